/*
 * Tests the language helpers in kv/language.h: locale-to-code mapping, choosing the suffix from
 * settings or the system, the restart question, key-name rewriting and writing and opening a help
 * page. TMPDIR points at a private folder, and file URLs are routed to record_url, so pages are
 * recorded instead of shown. init clears the stored lang key and the temp files before each case.
 * main doubles as a child process that prints the suffix for its own locale.
 */
#include <kv/language.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include <support/modal.h>

namespace {

// Shared by main, which checks for it, and by the parent case that starts a child with it.
char const* const print_suffix_switch = "--print-language-suffix";

void set_identity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Huemill"));
}

// An empty value removes the key so the system language decides. sync writes the change out before
// a child process reads the settings.
void store_lang(QString const& value)
{
    QSettings settings;
    if (value.isEmpty())
        settings.remove(QStringLiteral("lang"));
    else
        settings.setValue(QStringLiteral("lang"), value);
    settings.sync();
}

QByteArray read_file(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opens and every byte is written.
bool write_file(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class tst_language : public QObject
{
    Q_OBJECT

public slots:
    // setUrlHandler looks this up by name, so it must stay a slot; each opened URL is appended in
    // order.
    void record_url(QUrl const& url) { opened << url; }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void codes_for_locales_data();
    void codes_for_locales();
    void suffix_from_system_and_settings_data();
    void suffix_from_system_and_settings();
    void restart_question_data();
    void restart_question();
    void key_names_data();
    void key_names();
    void help_page_written_and_opened_data();
    void help_page_written_and_opened();
    void help_page_missing_warns();
    void help_page_never_follows_planted_entries_data();
    void help_page_never_follows_planted_entries();

private:
    // pages holds the source page templates; temp becomes QDir::tempPath, where open_help writes
    // its copies.
    QTemporaryDir pages;
    QTemporaryDir temp;
    QString page_template;
    QList<QUrl> opened;
};

void tst_language::initTestCase()
{
    QVERIFY(pages.isValid() && temp.isValid());
    // TMPDIR must be set before anything reads QDir::tempPath. The compare proves the switch took
    // effect, because otherwise help pages would land in the real temp folder.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    set_identity();
    QCOMPARE(QDir::tempPath(), QDir(temp.path()).canonicalPath());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "record_url");

    page_template = pages.path() + QStringLiteral("/page_%1.html");
    // The English page holds both key-name spellings, their X-escaped forms and non-ASCII bytes.
    // Together they let one write check both the key rewriting and the byte-exact copy.
    QVERIFY(write_file(page_template.arg(QStringLiteral("en")),
                       "English Ctrl+S Strg+S CtXrl+Click StXrg+X Gr\xc3\xbc\xc3\x9f"
                       "e\r\n"));
    QVERIFY(write_file(page_template.arg(QStringLiteral("de")), "Deutsch\r\n"));
}

void tst_language::init()
{
    opened.clear();
    // help_page_written_and_opened changes the application name, and settings are kept per name,
    // so it is restored first.
    QCoreApplication::setApplicationName(QStringLiteral("Huemill"));
    store_lang(QString());
    QDir tmp(QDir::tempPath());
    // Files and System entries, which include links, are removed so that no help page from an
    // earlier case remains. A planted folder is not covered and is removed by its own case.
    for (QString const& name : tmp.entryList(QDir::Files | QDir::System))
        tmp.remove(name);
}

void tst_language::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void tst_language::codes_for_locales_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("code");

    QTest::addRow("English") << QLocale(QLocale::English) << QStringLiteral("en");
    QTest::addRow("British English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QStringLiteral("en");
    QTest::addRow("German") << QLocale(QLocale::German) << QStringLiteral("de");
    QTest::addRow("Austrian German") << QLocale(QLocale::German, QLocale::Austria) << QStringLiteral("de");
    QTest::addRow("French") << QLocale(QLocale::French) << QStringLiteral("fr");
    QTest::addRow("Korean is kr, not ko") << QLocale(QLocale::Korean) << QStringLiteral("kr");
    QTest::addRow("Italian has none") << QLocale(QLocale::Italian) << QString();
    QTest::addRow("C locale has none") << QLocale::c() << QString();
}

void tst_language::codes_for_locales()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, code);
    QCOMPARE(kv::get_lang_value_for_locale(locale), code);
    // Only German and English are listed as supported, in that order.
    QCOMPARE(kv::supported_languages, (QList<QLocale>{QLocale(QLocale::German), QLocale(QLocale::English)}));
}

void tst_language::suffix_from_system_and_settings_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("suffix");

    QTest::addRow("German system") << QStringLiteral("de_DE.UTF-8") << QString() << QStringLiteral("de");
    QTest::addRow("Austrian system") << QStringLiteral("de_AT.UTF-8") << QString() << QStringLiteral("de");
    QTest::addRow("English system") << QStringLiteral("en_US.UTF-8") << QString() << QStringLiteral("en");
    QTest::addRow("French system gives en") << QStringLiteral("fr_FR.UTF-8") << QString() << QStringLiteral("en");
    QTest::addRow("Korean system gives en") << QStringLiteral("ko_KR.UTF-8") << QString() << QStringLiteral("en");
    QTest::addRow("Italian system gives en") << QStringLiteral("it_IT.UTF-8") << QString() << QStringLiteral("en");
    QTest::addRow("C locale gives en") << QStringLiteral("C") << QString() << QStringLiteral("en");
    // A stored code is returned as is, even when it is unknown or not in supported_languages.
    QTest::addRow("stored value wins") << QStringLiteral("de_DE.UTF-8") << QStringLiteral("en") << QStringLiteral("en");
    QTest::addRow("stored unknown code kept")
        << QStringLiteral("en_US.UTF-8") << QStringLiteral("xx") << QStringLiteral("xx");
    QTest::addRow("stored unsupported code kept")
        << QStringLiteral("de_DE.UTF-8") << QStringLiteral("fr") << QStringLiteral("fr");
}

// The system language is read once per process, so each row asks a fresh
// process of this test started under that locale.
void tst_language::suffix_from_system_and_settings()
{
    QFETCH(QString, system);
    QFETCH(QString, stored);
    QFETCH(QString, suffix);

    store_lang(stored);
    QProcess child;
    // LANGUAGE is dropped and LC_ALL, LC_MESSAGES and LANG all get the row's locale, so the child
    // sees that locale and no other.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LANGUAGE"));
    for (char const* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        environment.insert(QString::fromLatin1(name), system);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(print_suffix_switch)});
    // Waits up to 10 seconds. The child prints the suffix with no newline, so its output equals
    // the suffix exactly.
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), suffix);
}

void tst_language::restart_question_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("in_use");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("quits");

    // The question appears only when the stored code differs from in_use, compared
    // case-sensitively, so DE against de still asks. Yes keeps working and No quits.
    QTest::addRow("same code asks nothing") << QStringLiteral("de") << QStringLiteral("de") << 0 << false << false;
    QTest::addRow("continue working") << QStringLiteral("de") << QStringLiteral("en") << int(QMessageBox::Yes) << true
                                      << false;
    QTest::addRow("quit now") << QStringLiteral("de") << QStringLiteral("en") << int(QMessageBox::No) << true << true;
    QTest::addRow("case counts") << QStringLiteral("DE") << QStringLiteral("de") << int(QMessageBox::Yes) << true
                                 << false;
}

void tst_language::restart_question()
{
    QFETCH(QString, stored);
    QFETCH(QString, in_use);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, quits);

    store_lang(stored);
    QWidget parent;
    QMessageBox* seen = nullptr;
    QString title, text, yes_text, no_text;
    QAbstractButton* default_button = nullptr;
    QAbstractButton* yes_button = nullptr;
    // Answers only the first message box; any other widget, or a second box, is left alone by
    // returning false.
    test_support::modal_watch answerer([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || seen)
            return false;
        seen = box;
        title = box->windowTitle();
        text = box->text();
        yes_button = box->button(QMessageBox::Yes);
        yes_text = yes_button ? yes_button->text() : QString();
        no_text = box->button(QMessageBox::No) ? box->button(QMessageBox::No)->text() : QString();
        default_button = box->defaultButton();
        box->button(QMessageBox::StandardButton(answer))->click();
        return true;
    });

    // Run inside an event loop, so that quitting the application shows as
    // that loop ending early.
    bool result = false;
    QEventLoop loop;
    // The call runs inside this loop. A 200 ms timer then exits with 1, so a result of 0 means the
    // quit request ended the loop first.
    QTimer::singleShot(0, &loop, [&] {
        result = kv::ask_for_application_restart_if_language_changed(&parent, in_use);
        QTimer::singleShot(200, &loop, [&] { loop.exit(1); });
    });
    int const loop_result = loop.exec();
    if (quits) {
        // The quit request would end every later modal box at once; running
        // the application's own loop once takes it back.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    QCOMPARE(result, quits);
    QCOMPARE(loop_result == 0, quits);
    QCOMPARE(seen != nullptr, asked);
    if (asked) {
        QCOMPARE(title, QStringLiteral("Application language changed"));
        QCOMPARE(text,
                 QStringLiteral("The application language has been changed.\nThe application needs to be "
                                "restarted to use the new language."));
        QCOMPARE(yes_text, QStringLiteral("Continue working"));
        QCOMPARE(no_text, QStringLiteral("Quit now"));
        QCOMPARE(default_button, yes_button);
    }
}

void tst_language::key_names_data()
{
    QTest::addColumn<bool>("command_key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("adapted");

    // With the Command key, Ctrl+ and Strg+ become Cmd+. Without it they stay as they are. The
    // escaped forms CtXrl and StXrg become Ctrl either way, and lowercase ctrl is never touched.
    QString const page = QStringLiteral("Ctrl+S, Strg+S, CtXrl+Click, StXrg+X, ctrl");
    QTest::addRow("Command key") << true << page << QStringLiteral("Cmd+S, Cmd+S, Ctrl+Click, Ctrl+X, ctrl");
    QTest::addRow("no Command key") << false << page << QStringLiteral("Ctrl+S, Strg+S, Ctrl+Click, Ctrl+X, ctrl");
}

void tst_language::key_names()
{
    QFETCH(bool, command_key);
    QFETCH(QString, text);
    QFETCH(QString, adapted);
    QCOMPARE(kv::adapt_help_key_names(text, command_key), adapted);
}

void tst_language::help_page_written_and_opened_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("app_name");
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<QByteArray>("content_start");

    // The written file is named from the lowercased application name, then _help_, then the code.
    QTest::addRow("German page") << QStringLiteral("de") << QStringLiteral("Huemill")
                                 << QStringLiteral("huemill_help_de.html") << QByteArray("Deutsch\r\n");
    QTest::addRow("English page") << QStringLiteral("en") << QStringLiteral("Huemill")
                                  << QStringLiteral("huemill_help_en.html") << QByteArray("English ");
    // An unknown stored code writes and opens the English page.
    QTest::addRow("unknown code falls back to English")
        << QStringLiteral("xx") << QStringLiteral("Huemill") << QStringLiteral("huemill_help_en.html")
        << QByteArray("English ");
    QTest::addRow("blanks and capitals leave the name")
        << QStringLiteral("en") << QStringLiteral("My App") << QStringLiteral("myapp_help_en.html")
        << QByteArray("English ");
    // A %1 in the application name stays literal in the file name instead of being filled in.
    QTest::addRow("percent in the name is no placeholder")
        << QStringLiteral("de") << QStringLiteral("A%1b") << QStringLiteral("a%1b_help_de.html")
        << QByteArray("Deutsch");
}

void tst_language::help_page_written_and_opened()
{
    QFETCH(QString, stored);
    QFETCH(QString, app_name);
    QFETCH(QString, file_name);
    QFETCH(QByteArray, content_start);

    // The settings belong to the application name.
    QCoreApplication::setApplicationName(app_name);
    store_lang(stored);
    kv::open_help(page_template);
    // Cleared under the row's own name before the name is restored, because init only clears the
    // settings of the default name.
    store_lang(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Huemill"));

    QString const target = QDir::tempPath() + QLatin1Char('/') + file_name;
    QByteArray const written = read_file(target);
    // QVERIFY2 prints the written bytes if the start does not match.
    QVERIFY2(written.startsWith(content_start), written.constData());
    if (content_start.startsWith("English")) {
        // UTF-8 in and out; only the escaped key names change on this keyboard.
        QCOMPARE(written,
                 QByteArray("English Ctrl+S Strg+S Ctrl+Click Ctrl+X Gr\xc3\xbc\xc3\x9f"
                            "e\r\n"));
    }
    // Exactly one URL is opened, and it converts back to the same local path.
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first(), QUrl::fromLocalFile(target));
    QCOMPARE(opened.first().toLocalFile(), target);
}

void tst_language::help_page_missing_warns()
{
    store_lang(QStringLiteral("de"));
    // Neither the German nor the English page exists for this template. The expected warning names
    // en although de is stored, and nothing may be written or opened.
    QString const missing = pages.path() + QStringLiteral("/none_%1.html");
    QByteArray const warning = QByteArray("Could not open help file for language \"en\" with template \"")
        + missing.toUtf8() + "\" resulting in \"" + pages.path().toUtf8() + "/none_en.html\"";
    QTest::ignoreMessage(QtWarningMsg, warning.constData());
    kv::open_help(missing);
    QVERIFY(opened.isEmpty());
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/huemill_help_en.html")));
}

// planted is what sits at the help page name beforehand, foreign says whether another user owns
// it, and shared says whether open_help reuses that name or writes a fallback file.
void tst_language::help_page_never_follows_planted_entries_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<bool>("shared");

    QTest::addRow("own earlier page is replaced") << QStringLiteral("file") << false << true;
    QTest::addRow("own link is removed, not followed") << QStringLiteral("link") << false << true;
    QTest::addRow("foreign link is left alone") << QStringLiteral("link") << true << false;
    QTest::addRow("foreign file is left alone") << QStringLiteral("file") << true << false;
    QTest::addRow("dangling foreign link is left alone") << QStringLiteral("dangling") << true << false;
    QTest::addRow("folder at the name") << QStringLiteral("folder") << false << false;
}

void tst_language::help_page_never_follows_planted_entries()
{
    QFETCH(QString, planted);
    QFETCH(bool, foreign);
    QFETCH(bool, shared);

    // chown and lchown to another user id need root, so the foreign rows are skipped for other
    // users.
    uid_t const other_user = 65534;
    if (foreign && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");

    store_lang(QStringLiteral("de"));
    // The victim file lies outside the temp folder and must still read "precious" afterwards,
    // proving that open_help did not write through a link.
    QTemporaryDir victim_dir;
    QString const victim = victim_dir.path() + QStringLiteral("/victim.txt");
    QVERIFY(write_file(victim, "precious"));
    QString const target = QDir::tempPath() + QStringLiteral("/huemill_help_de.html");
    QByteArray const target_name = QFile::encodeName(target);

    if (planted == QLatin1String("file")) {
        QVERIFY(write_file(target, "earlier"));
        if (foreign)
            QCOMPARE(::chown(target_name.constData(), other_user, other_user), 0);
    } else if (planted == QLatin1String("link") || planted == QLatin1String("dangling")) {
        // A dangling link points at a file not yet made in victim_dir; the check below proves
        // open_help did not create it through the link.
        QString const pointee = planted == QLatin1String("link") ? victim : victim_dir.path() + QStringLiteral("/new");
        QVERIFY(QFile::link(pointee, target));
        if (foreign)
            QCOMPARE(::lchown(target_name.constData(), other_user, other_user), 0);
    } else {
        QVERIFY(QDir().mkdir(target));
    }

    kv::open_help(page_template);

    QCOMPARE(read_file(victim), QByteArray("precious"));
    QVERIFY(!QFileInfo::exists(victim_dir.path() + QStringLiteral("/new")));
    QFileInfo const info(target);
    QStringList const fallbacks =
        QDir(QDir::tempPath()).entryList({QStringLiteral("huemill_help_de_*.html")}, QDir::Files | QDir::System);
    QString page = target;
    // Our own file or link is replaced under the shared name with no fallback. A foreign entry or
    // a folder is left as it was, and exactly one fallback page matching huemill_help_de_*.html is
    // made instead.
    if (shared) {
        QVERIFY(fallbacks.isEmpty());
    } else {
        // Nothing of the other user's is touched; the page is a new one of ours.
        if (planted == QLatin1String("file"))
            QCOMPARE(read_file(target), QByteArray("earlier"));
        if (planted == QLatin1String("folder"))
            QVERIFY(info.isDir());
        else
            QVERIFY(info.isSymLink() == (planted != QLatin1String("file")));
        QCOMPARE(fallbacks.size(), 1);
        page = QDir::tempPath() + QLatin1Char('/') + fallbacks.first();
    }
    QByteArray const page_name = QFile::encodeName(page);
    struct stat status;
    // lstat does not follow links, so a link at page would fail S_ISREG. The page must be a
    // regular file owned by this user with mode 0600.
    QCOMPARE(::lstat(page_name.constData(), &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    QCOMPARE(status.st_uid, ::geteuid());
    QCOMPARE(int(status.st_mode & 0777), 0600);
    QCOMPARE(read_file(page), QByteArray("Deutsch\r\n"));
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(page)});

    // The next click writes the same page again: no new file for every click
    // while the shared name stays taken.
    QVERIFY(write_file(page, "stale and longer than the page"));
    kv::open_help(page_template);
    QCOMPARE(read_file(page), QByteArray("Deutsch\r\n"));
    QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(page), QUrl::fromLocalFile(page)}));
    // The fallback list is unchanged, so the second call reused the same fallback file.
    QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("huemill_help_de_*.html")}, QDir::Files | QDir::System),
             fallbacks);

    // init removes only files, so a planted folder must be removed here; a file or link is removed
    // as well.
    if (info.isDir())
        QDir(target).removeRecursively();
    else
        QFile::remove(target);
}

int main(int argc, char* argv[])
{
    // In child mode it prints only the suffix and exits. It sets the same identity so it reads the
    // settings the parent stored.
    if (argc == 2 && qstrcmp(argv[1], print_suffix_switch) == 0) {
        QCoreApplication app(argc, argv);
        set_identity();
        std::cout << kv::get_language_suffix(QStringLiteral("lang")).toStdString();
        return 0;
    }
    // A QApplication, not a QCoreApplication, is needed for the message boxes and the desktop URL
    // handler used by the cases.
    QApplication app(argc, argv);
    tst_language test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_language.moc"
