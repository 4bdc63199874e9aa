/*
 * Builds the application information text from the operating system, ABI, compiler, application
 * name and version, build time, component versions and caller-supplied lines. It binds an
 * application-wide Ctrl+Shift+G shortcut on a widget to show that text in an information box. The
 * build time is one string shared by the setter and the getter, and it starts as this file's
 * compile time.
 */
#include <kv/application_information_box.h>

#include <kv/git_version.h>
#include <kv/message_box.h>

#include <QCoreApplication>
#include <QShortcut>
#include <QSysInfo>

namespace kv {

namespace {
#if defined(__clang__)
// Clang is tested first because it also defines __GNUC__.
const char* const compiler_name = "Clang";
const char* const compiler_version = __VERSION__;
#elif defined(__GNUC__)
const char* const compiler_name = "GCC";
const char* const compiler_version = __VERSION__;
#elif defined(_MSC_VER)
// Two macro levels, so that _MSC_FULL_VER is expanded to its number before # turns it into a
// string.
#define KV_STRINGIFY2(x) #x
#define KV_STRINGIFY(x) KV_STRINGIFY2(x)
const char* const compiler_name = "MSVC";
const char* const compiler_version = KV_STRINGIFY(_MSC_FULL_VER);
#else
const char* const compiler_name = "unknown compiler";
const char* const compiler_version = "unknown";
#endif
// A partial rebuild may leave this file's compile time far behind the program's.
QString& stamped_build_time()
{
    // Made on the first call; the setter replaces it for every later reader.
    static QString time = QStringLiteral(__DATE__ " " __TIME__);
    return time;
}
} // namespace

void application_information_box::set_build_time(QString const& time)
{
    stamped_build_time() = time;
}

QString application_information_box::build_time()
{
    return stamped_build_time();
}

QString application_information_box::text(QMap<QString, QString> const& extra)
{
    // Every piece is filled in one pass, so a value holding "%1" stays as it is.
    QString text;
    text += QStringLiteral("OS: %1\n").arg(QSysInfo::prettyProductName());
    text += QStringLiteral("ABI: %1\n").arg(QSysInfo::buildAbi());
    text += QLatin1String(compiler_name) + QStringLiteral(" Version: \"") + QLatin1String(compiler_version)
        + QStringLiteral("\"\n");
    text += QStringLiteral("\nApplication: %1\nVersion: %2\n")
                .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    text += QStringLiteral("Build: ") + build_time() + QLatin1Char('\n');
    text += QLatin1Char('\n') + QString::fromStdString(git_version::versions_formatted());
    if (!extra.isEmpty()) {
        text += QLatin1Char('\n');
        // QMap walks its keys in order, so the extra lines come out sorted by label.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            text += QStringLiteral("%1:\t\t%2\n").arg(it.key(), it.value());
    }
    return text;
}

void application_information_box::install(QWidget* widget, QMap<QString, QString> extra)
{
    // With the application context, the shortcut fires while any window of the application is
    // active. Parented to widget, it goes when the widget goes.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_G), widget, nullptr, nullptr,
                                   Qt::ApplicationShortcut);
    // extra is captured by copy, and the text is rebuilt on every press, so a build time set after
    // install still shows.
    QObject::connect(shortcut, &QShortcut::activated, widget, [widget, extra] {
        message_box::information(widget, QStringLiteral("Application Information"), text(extra));
    });
}

} // namespace kv
