/*
 * Tests kv's Qt message handler. Most tests call kv::qt_message_handler directly through log()
 * with a made-up context, capture stdout and stderr with console_capture, and match the output
 * against a regular expression built from the pattern set in initTestCase. Fatal and out-of-memory
 * tests first arm answer_next_box, so the modal QMessageBox is recorded and closed with Ok instead
 * of blocking the run. piece_recorder stands in for a stream's buffer to count how many writes one
 * line takes. cleanup clears log_message_hook and resets the handler settings after each test, so
 * one test's settings never reach the next.
 */
#include <kv/message_handler.h>

#include <support/console_capture.h>
#include <support/modal.h>

#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Filled in by answer_next_box's callback while the box is up and read by the test after the
// logging call returns; shown stays false if no box appeared.
struct box_seen
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    bool on_gui_thread = false;
    std::string err_at_show;
};

// Waits for the next modal message box, notes what it shows and presses Ok.
void answer_next_box(box_seen* seen, console_capture const* console = nullptr)
{
    test_support::on_modal<QMessageBox>([seen, console](QMessageBox* box) {
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->buttons = box->standardButtons();
        // defaultButton() can be null, which maps to NoButton; otherwise the push button is turned
        // back into its StandardButton value so tests can compare it with QMessageBox::Ok.
        seen->default_button = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        // Compares the box's thread affinity with the application's thread, which tells whether
        // the box was made on the GUI thread even when the message was logged from a worker.
        seen->on_gui_thread = box->thread() == qApp->thread();
        // Taking the captured stderr at the moment the box shows lets a test prove the console
        // line was written before the dialog opened.
        if (console)
            seen->err_at_show = console->err();
        // Pressing Ok ends the modal loop, so the logging call that opened the box can return and
        // the test can go on.
        box->button(QMessageBox::Ok)->click();
    });
}

// Records every piece in which text reaches the stream buffer, and whether a
// flush followed the last one.
class piece_recorder : public std::streambuf
{
public:
    std::vector<std::string> pieces;
    bool flushed = false;

protected:
    // The base streambuf has no put area, so single characters land here one at a time; each is
    // recorded as its own piece, EOF is ignored, and not_eof reports success.
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            record(std::string(1, traits_type::to_char_type(c)));
        return traits_type::not_eof(c);
    }
    // A block write becomes one piece, so a line written with a single call shows up as exactly
    // one entry.
    std::streamsize xsputn(char const* text, std::streamsize count) override
    {
        record(std::string(text, size_t(count)));
        return count;
    }
    // Called on flush; marks that nothing has been written since the last flush.
    int sync() override
    {
        flushed = true;
        return 0;
    }

private:
    void record(std::string piece)
    {
        pieces.push_back(std::move(piece));
        // Each new piece clears the flag, so flushed is true only if a flush followed the last
        // write.
        flushed = false;
    }
};

// Matches the %{time hh:mm:ss.zzz} field of the pattern set in initTestCase, for example
// 09:05:07.123.
QString const time_re = QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d");

// Calls the handler directly rather than through qDebug and the like, so the type and context are
// exactly the given ones; the line is always 42, and file or function may be null to test missing
// source information.
void log(QtMsgType type, QString const& text, char const* category = "default", char const* file = "source.cpp",
         char const* function = "void f()")
{
    // QMessageLogContext only holds the pointers, so the string literals or QByteArray data the
    // callers pass must outlive the call, which they do.
    QMessageLogContext const context(file, 42, function, category);
    kv::qt_message_handler(type, context, text);
}

} // namespace

class tst_message_handler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void levels_data();
    void levels();
    void dropped_libpng_text_data();
    void dropped_libpng_text();
    void unknown_type_is_silent();
    void source_position_data();
    void source_position();
    void hook_gets_raw_text();
    void install_and_uninstall();
    void lines_of_threads_do_not_interleave();
    void line_is_written_in_one_piece_data();
    void line_is_written_in_one_piece();
    void fatal_on_gui_thread();
    void fatal_from_worker_shows_on_gui_thread();
    void fatal_from_worker_while_gui_is_blocked();
    void out_of_memory_data();
    void out_of_memory();
};

// The pattern puts the time first and the category only when it is not the default one; the
// display name set here is the one the fatal dialog's text is checked against.
void tst_message_handler::initTestCase()
{
    qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
    QApplication::setApplicationDisplayName(QStringLiteral("Huemill Test"));
    QVERIFY(kv::console_output_mutex() != nullptr);
}

void tst_message_handler::cleanup()
{
    kv::log_message_hook = nullptr;
    // Uninstalls the handler and turns the with-context setting off; install_and_uninstall shows
    // that this setting persists while nothing is installed, so it has to be reset explicitly.
    kv::install_qt_message_handler(false, false);
}

// Each row gives the message type, the category, which stream must get the line, and the regex the
// whole output must match. Only critical goes to stderr here, and the category shows up only when
// it is not "default".
void tst_message_handler::levels_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<bool>("to_err");
    QTest::addColumn<QString>("expected");

    QTest::addRow("debug") << int(QtDebugMsg) << QByteArray("default") << false << "Debug: " + time_re + " hello";
    QTest::addRow("info") << int(QtInfoMsg) << QByteArray("default") << false << "Info: " + time_re + " hello";
    QTest::addRow("warning") << int(QtWarningMsg) << QByteArray("default") << false << "Warning: " + time_re + " hello";
    QTest::addRow("warning in a category")
        << int(QtWarningMsg) << QByteArray("lut.reader") << false << "Warning: " + time_re + " lut\\.reader: hello";
    QTest::addRow("critical") << int(QtCriticalMsg) << QByteArray("default") << true
                              << "Critical: " + time_re + " hello";
}

void tst_message_handler::levels()
{
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(bool, to_err);
    QFETCH(QString, expected);

    console_capture console;
    log(QtMsgType(type), QStringLiteral("hello"), category.constData());
    // The expected stream must hold the line and the other one must stay empty.
    std::string const written = to_err ? console.err() : console.out();
    std::string const other = to_err ? console.out() : console.err();
    // The \A and \z anchors make the whole captured buffer exactly one line with a single trailing
    // newline.
    QVERIFY2(QRegularExpression("\\A" + expected + "\\n\\z").match(QString::fromStdString(written)).hasMatch(),
             written.c_str());
    QCOMPARE(other, std::string());
}

// The libpng text is dropped at every level, but only when it equals the whole message exactly and
// in the same case; one added character or a case change lets it through.
void tst_message_handler::dropped_libpng_text_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dropped");

    QString const png = QStringLiteral("libpng warning: iCCP: known incorrect sRGB profile");
    QTest::addRow("warning, exact") << int(QtWarningMsg) << png << true;
    QTest::addRow("debug, exact") << int(QtDebugMsg) << png << true;
    QTest::addRow("critical, exact") << int(QtCriticalMsg) << png << true;
    QTest::addRow("text added after") << int(QtWarningMsg) << png + "!" << false;
    QTest::addRow("text added before") << int(QtWarningMsg) << " " + png << false;
    QTest::addRow("other case") << int(QtWarningMsg) << png.toUpper() << false;
}

void tst_message_handler::dropped_libpng_text()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(bool, dropped);

    int hook_calls = 0;
    kv::log_message_hook = [&](QString const&) { ++hook_calls; };
    console_capture console;
    log(QtMsgType(type), text);
    // A dropped message leaves both streams empty and never reaches the hook.
    bool const written = !console.out().empty() || !console.err().empty();
    QCOMPARE(written, !dropped);
    QCOMPARE(hook_calls, dropped ? 0 : 1);
}

void tst_message_handler::unknown_type_is_silent()
{
    int hook_calls = 0;
    kv::log_message_hook = [&](QString const&) { ++hook_calls; };
    console_capture console;
    // 42 is not one of the QtMsgType enumerators; such a message writes nothing and does not reach
    // the hook.
    log(QtMsgType(42), QStringLiteral("odd"));
    QCOMPARE(console.out(), std::string());
    QCOMPARE(console.err(), std::string());
    QCOMPARE(hook_calls, 0);
}

// The suffix " (file:42, function)" appears only when with-context is on and both file and
// function are present; a missing one drops the whole suffix, not half of it.
void tst_message_handler::source_position_data()
{
    QTest::addColumn<bool>("with_context");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("ending");

    QTest::addRow("on, both present") << true << QByteArray("kv/a.cpp") << QByteArray("void kv::f(int)")
                                      << " text \\(kv/a\\.cpp:42, void kv::f\\(int\\)\\)";
    QTest::addRow("on, no file") << true << QByteArray() << QByteArray("void kv::f(int)") << " text";
    QTest::addRow("on, no function") << true << QByteArray("kv/a.cpp") << QByteArray() << " text";
    QTest::addRow("off") << false << QByteArray("kv/a.cpp") << QByteArray("void kv::f(int)") << " text";
}

void tst_message_handler::source_position()
{
    QFETCH(bool, with_context);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, function);
    QFETCH(QString, ending);

    kv::install_qt_message_handler(true, with_context);
    console_capture console;
    // Null QByteArray rows are passed as null pointers, not as empty strings, which is what a
    // context without source information holds.
    log(QtInfoMsg, QStringLiteral("text"), "default", file.isNull() ? nullptr : file.constData(),
        function.isNull() ? nullptr : function.constData());
    QString const line = QString::fromStdString(console.out());
    QVERIFY2(QRegularExpression("\\AInfo: " + time_re + ending + "\\n\\z").match(line).hasMatch(), qPrintable(line));
}

// The hook gets only the level prefix, the message and a newline, with no time, category or
// position; the console line gets all of them.
void tst_message_handler::hook_gets_raw_text()
{
    kv::install_qt_message_handler(true, true);
    QStringList received;
    kv::log_message_hook = [&](QString const& text) { received << text; };
    console_capture console;
    // The message holds a non-ASCII character, so the console output is also checked for UTF-8
    // encoding.
    log(QtWarningMsg, QStringLiteral("w\u00e4rm"), "lut.reader");
    QCOMPARE(received, QStringList{QString::fromUtf8("Warning: w\u00e4rm\n")});
    // The console line still has time, category and position, in UTF-8.
    QString const line = QString::fromUtf8(console.out().c_str());
    QVERIFY2(QRegularExpression("\\AWarning: " + time_re
                                + " lut\\.reader: w\u00e4rm \\(source\\.cpp:42, void f\\(\\)\\)\\n\\z")
                 .match(line)
                 .hasMatch(),
             qPrintable(line));
}

void tst_message_handler::install_and_uninstall()
{
    {
        kv::install_qt_message_handler(true, false);
        console_capture console;
        // With the handler installed, ordinary qInfo calls go through it and get the "Info: "
        // prefix.
        qInfo("through the handler");
        QVERIFY(QString::fromStdString(console.out()).startsWith("Info: "));
    }
    {
        // The with-context setting is stored even when nothing is installed.
        kv::install_qt_message_handler(false, true);
        console_capture console;
        qInfo("through Qt's default handler");
        // Once uninstalled, qInfo no longer reaches the captured stdout.
        QCOMPARE(console.out(), std::string());
        // A direct call to the handler still uses the stored with-context flag, so the position
        // suffix appears.
        log(QtInfoMsg, QStringLiteral("x"));
        QVERIFY(QString::fromStdString(console.out()).endsWith(" x (source.cpp:42, void f())\n"));
    }
}

// Four threads each log 300 lines, 1200 in all; even threads use debug and odd ones warning, which
// both go to stdout. Each message is its text repeated four times, so a line long enough to be
// torn by another thread would fail the pattern.
void tst_message_handler::lines_of_threads_do_not_interleave()
{
    console_capture console;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 300; ++i)
                log(t % 2 ? QtWarningMsg : QtDebugMsg, QStringLiteral("thread %1 line %2 ").arg(t).arg(i).repeated(4));
        });
    for (auto& t : threads)
        t.join();
    QStringList const lines = QString::fromStdString(console.out()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1200);
    // Every line must be exactly one prefix, one time and four intact repeats, with nothing from
    // another thread mixed in.
    QRegularExpression const whole("\\A(Debug|Warning): " + time_re + " (thread \\d line \\d+ ){4}\\z");
    for (QString const& line : lines)
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
}

// Rows cover both streams, with fatal going to stderr like critical.
void tst_message_handler::line_is_written_in_one_piece_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("to_err");
    QTest::addColumn<QString>("expected");

    QTest::addRow("debug") << int(QtDebugMsg) << false << "Debug: " + time_re + " one piece";
    QTest::addRow("warning") << int(QtWarningMsg) << false << "Warning: " + time_re + " one piece";
    QTest::addRow("critical") << int(QtCriticalMsg) << true << "Critical: " + time_re + " one piece";
    QTest::addRow("fatal") << int(QtFatalMsg) << true << "Fatal: " + time_re + " one piece";
}

void tst_message_handler::line_is_written_in_one_piece()
{
    QFETCH(int, type);
    QFETCH(bool, to_err);
    QFETCH(QString, expected);

    // Writes that bypass the console lock (another thread's plain std::cerr
    // output) can only land between whole lines if each line is one write.
    piece_recorder recorder;
    // The stream whose buffer is swapped must be the one the type writes to, or the recorder would
    // see nothing.
    std::ostream& stream = to_err ? std::cerr : std::cout;
    // Put back right after the call, so nothing else written later gets recorded.
    std::streambuf* const previous = stream.rdbuf(&recorder);
    box_seen seen;
    // A fatal message opens a dialog, which must be answered or the call would never return.
    if (type == QtFatalMsg)
        answer_next_box(&seen);
    log(QtMsgType(type), QStringLiteral("one piece"));
    stream.rdbuf(previous);

    // One piece holding the whole line with its newline, followed by a flush.
    QCOMPARE(int(recorder.pieces.size()), 1);
    QString const piece = QString::fromStdString(recorder.pieces.front());
    QVERIFY2(QRegularExpression("\\A" + expected + "\\n\\z").match(piece).hasMatch(), qPrintable(piece));
    QVERIFY(recorder.flushed);
}

// The handler shows the box and returns once Ok is pressed. The title is fixed, the text starts
// with the application display name, only Ok is offered, and nothing goes to stdout.
void tst_message_handler::fatal_on_gui_thread()
{
    box_seen seen;
    console_capture console;
    answer_next_box(&seen, &console);
    log(QtFatalMsg, QStringLiteral("disk on fire"));

    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("Fatal error"));
    QCOMPARE(seen.text, QStringLiteral("Huemill Test encountered a fatal error and must be terminated:\ndisk on fire"));
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The console line is out before the dialog appears.
    QVERIFY(QRegularExpression("\\AFatal: " + time_re + " disk on fire\\n\\z")
                .match(QString::fromStdString(seen.err_at_show))
                .hasMatch());
    QCOMPARE(console.out(), std::string());
}

void tst_message_handler::fatal_from_worker_shows_on_gui_thread()
{
    box_seen seen;
    console_capture console;
    answer_next_box(&seen);
    std::atomic<bool> returned{false};
    // The fatal message comes from a worker thread, but the box must still appear on the GUI
    // thread.
    std::thread worker([&] {
        log(QtFatalMsg, QStringLiteral("worker failed"));
        returned = true;
    });
    // QTRY_VERIFY_WITH_TIMEOUT processes events while it polls for up to 10000 ms, which lets the
    // GUI thread show and answer the box while the worker waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(returned, 10000);
    worker.join();
    QVERIFY(seen.shown);
    QVERIFY(seen.on_gui_thread);
    QCOMPARE(seen.text,
             QStringLiteral("Huemill Test encountered a fatal error and must be terminated:\nworker failed"));
    QVERIFY(QString::fromStdString(console.err()).startsWith("Fatal: "));
}

void tst_message_handler::fatal_from_worker_while_gui_is_blocked()
{
    // The GUI thread joins the worker, so it can never show the dialog: the
    // handler must give up rather than hang, and no box may appear later.
    console_capture console;
    std::thread worker([] { log(QtFatalMsg, QStringLiteral("nobody listens")); });
    worker.join();
    QVERIFY(QString::fromStdString(console.err()).contains("Fatal: "));
    // Lets any queued request to show a box run before checking that no modal widget or top-level
    // message box exists.
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QMessageBox*>(w));
}

// The out-of-memory box must appear on the GUI thread whether it is asked for from there or from a
// worker.
void tst_message_handler::out_of_memory_data()
{
    QTest::addColumn<bool>("from_worker");
    QTest::addRow("GUI thread") << false;
    QTest::addRow("worker thread") << true;
}

void tst_message_handler::out_of_memory()
{
    QFETCH(bool, from_worker);

    box_seen seen;
    answer_next_box(&seen);
    if (from_worker) {
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            // The size ends up at the end of the text as "4096 123", width before height.
            kv::show_out_of_memory_message(QSize(4096, 123));
            returned = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(returned, 10000);
        worker.join();
    } else {
        kv::show_out_of_memory_message(QSize(4096, 123));
    }
    QVERIFY(seen.shown);
    QVERIFY(seen.on_gui_thread);
    QCOMPARE(seen.title, QStringLiteral("Out Of Memory while creating an image."));
    QCOMPARE(seen.text,
             QStringLiteral("There seems to be not enough usable memory.\nYou can work with smaller images or "
                            "use a 64-bit version of this program to avoid this problem. 4096 123"));
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.default_button, QMessageBox::Ok);
}

QTEST_MAIN(tst_message_handler)
#include "tst_message_handler.moc"
