#include <kv/language.h>

#include <kv/message_box.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSettings>
#include <QTextStream>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

const QList<QLocale> supported_languages = {QLocale(QLocale::German), QLocale(QLocale::English)};

namespace {

const QMap<QLocale::Language, QString> language_codes = {
    {QLocale::English, QStringLiteral("en")},
    {QLocale::French, QStringLiteral("fr")},
    {QLocale::German, QStringLiteral("de")},
    {QLocale::Korean, QStringLiteral("kr")},
};

// The help page goes to a fixed name in the shared temporary folder, where
// another user may have planted a link or a file of their own under that name.
// Only an entry of ours is removed; the page is then created anew, exclusively
// and without following links, so nothing but our own new file is written.
// Returns the open descriptor, or -1 with a reason.
int create_private_page(const QString& path, QString* reason)
{
    QByteArray const name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) == 0) {
        if (info.st_uid != ::geteuid()) {
            *reason = QStringLiteral("it belongs to another user");
            return -1;
        }
        if (S_ISDIR(info.st_mode)) {
            *reason = QStringLiteral("it is a folder");
            return -1;
        }
        if (::unlink(name.constData()) != 0 && errno != ENOENT) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
            return -1;
        }
    }
    int const fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        *reason = QString::fromLocal8Bit(std::strerror(errno));
    return fd;
}

// The page of our own that this run made for each shared name it could not
// use; later clicks write it again instead of leaving one more file behind.
QHash<QString, QString>& own_pages()
{
    static QHash<QString, QString> pages;
    return pages;
}

// Our earlier page, emptied, while it is still the very file we made: ours,
// one name, no link (the sticky temporary folder keeps others from renaming
// it, but it may have been removed and the name taken since).
int reopen_own_page(const QString& path)
{
    QByteArray const name = QFile::encodeName(path);
    int const fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1
        || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// When the shared name is taken (another user's entry, a folder, anything we
// may not replace), the page goes to a file of our own next to it, made
// exclusively under a random name so that nobody can have planted it.
int create_fallback_page(const QString& stem, QString* path)
{
    QString const earlier = own_pages().value(stem);
    if (!earlier.isEmpty()) {
        int const fd = reopen_own_page(earlier);
        if (fd >= 0) {
            *path = earlier;
            return fd;
        }
    }
    QByteArray name = QFile::encodeName(stem + QStringLiteral("_XXXXXX.html"));
    int const fd = ::mkostemps(name.data(), 5, O_CLOEXEC);
    if (fd >= 0) {
        *path = QFile::decodeName(name);
        own_pages().insert(stem, *path);
    }
    return fd;
}

} // namespace

QString get_lang_value_for_locale(const QLocale& locale)
{
    return language_codes.value(locale.language());
}

QString get_language_suffix(const QString& key)
{
    QSettings settings;
    QString const stored = settings.value(key, QVariant()).toString();
    if (!stored.isEmpty())
        return stored;
    QLocale::Language const language = QLocale::system().language();
    if (language_codes.contains(language) && supported_languages.contains(QLocale(language)))
        return language_codes.value(language);
    return language_codes.value(QLocale::English);
}

bool ask_for_application_restart_if_language_changed(QWidget* parent, const QString& language)
{
    if (get_language_suffix(QStringLiteral("lang")) == language)
        return false;
    QMessageBox::StandardButton const answer = message_box::question(
        parent, QObject::tr("Application language changed"),
        QObject::tr("The application language has been changed.\nThe application needs to be restarted to use the "
                    "new language."),
        QObject::tr("Continue working"), QObject::tr("Quit now"), QMessageBox::Yes);
    if (answer != QMessageBox::No)
        return false;
    QCoreApplication::quit();
    return true;
}

QString adapt_help_key_names(QString text, bool command_key)
{
    if (command_key) {
        text.replace(QLatin1String("Ctrl"), QLatin1String("Cmd"));
        text.replace(QLatin1String("Strg"), QLatin1String("Cmd"));
    }
    text.replace(QLatin1String("StXrg"), QLatin1String("Ctrl"));
    text.replace(QLatin1String("CtXrl"), QLatin1String("Ctrl"));
    return text;
}

void open_help(const QString& path_template)
{
    QString code = get_language_suffix(QStringLiteral("lang"));
    if (!QFile::exists(path_template.arg(code)))
        code = QStringLiteral("en");

    QFile source(path_template.arg(code));
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open help file for language" << code << "with template" << path_template
                   << "resulting in" << source.fileName();
        return;
    }
    QString page = QString::fromUtf8(source.readAll());
#ifdef Q_OS_MACOS
    page = adapt_help_key_names(page, true);
#else
    // Only the Mac keyboard has a Command key to name.
    page = adapt_help_key_names(page, false);
#endif

    QString app_name = QCoreApplication::applicationName().toLower();
    app_name.remove(QLatin1Char(' '));
    QString const stem = QDir::tempPath() + QStringLiteral("/%1_help_%2").arg(app_name, code);
    QString target = stem + QStringLiteral(".html");

    QString reason;
    int fd = create_private_page(target, &reason);
    if (fd < 0)
        fd = create_fallback_page(stem, &target);
    if (fd < 0) {
        QString const fallback_reason = QString::fromLocal8Bit(std::strerror(errno));
        qWarning() << "Could not write help page" << target << "because" << reason << "nor a private one because"
                   << fallback_reason;
        return;
    }
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << page;
    out.flush();
    file.close();

    // From the local path, so that characters such as '#' or blanks in the
    // temporary folder's path cannot change which file the browser opens.
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

} // namespace kv
