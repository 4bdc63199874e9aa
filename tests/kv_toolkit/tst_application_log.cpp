/*
 * Exercises copy_streambuf and kv::application_log. copy_streambuf mirrors what a std::ostream
 * writes into a second stream in chunks of 1023 bytes. application_log captures std::cout and
 * std::cerr into tabs of a log window, with a filter and command line, reports and saving.
 * initTestCase puts stringbufs in place of the console buffers and isolates the desktop.
 * singleton_keeps_first_log creates the process-wide log under a heap owner, later tests reach it
 * through instance(), and destruction_restores_streams deletes that owner last. Tests that need a
 * clean log build a local one, which cannot take the streams. Captured text reaches a tab only at
 * a drain-timer tick while the window is visible.
 */
#include <kv/application_log.h>
#include <kv/copy_streambuf.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <support/modal.h>
#include <support/settings.h>

namespace {

// The name of the application's own tab; it matches the name set in initTestCase, so get_tab with
// it finds the default tab.
QString const app_name = QStringLiteral("Huemill");

QLineEdit* filter_of(kv::application_log& log)
{
    // The log window holds one line edit, which is both the filter and the command line.
    return log.log_window()->findChild<QLineEdit*>();
}

QTabWidget* tabs_of(kv::application_log& log)
{
    return log.log_window()->findChild<QTabWidget*>();
}

QTextEdit* view_of(kv::application_log& log, QString const& name)
{
    // get_tab gives a tab's entry: its view shows the filtered text, its text holds everything,
    // and its index is the position among the tabs.
    return log.get_tab(name).view;
}

void type_line(kv::application_log& log, QString const& line)
{
    filter_of(log)->setText(line);
    // Only Return runs the line as a command; setText alone just filters.
    QTest::keyClick(filter_of(log), Qt::Key_Return);
}

// Lets the log's drain timer tick once. The spy hears the tick after the
// drain, which was connected first: whatever was captured before the call has
// then reached the tab, or waits on while the window is hidden.
bool drained(kv::application_log& log)
{
    // Only direct children are searched, so timers inside the window's widgets do not count; any
    // count other than one means the drain timer cannot be told apart, and the helper reports
    // failure.
    QList<QTimer*> const timers = log.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    if (timers.size() != 1)
        return false;
    QSignalSpy tick(timers.first(), &QTimer::timeout);
    // QSignalSpy::wait gives up after its default of five seconds and then returns false.
    return tick.wait();
}

QPushButton* button_of(kv::application_log& log, QString const& text)
{
    for (QPushButton* button : log.log_window()->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    // Returns nullptr when no button has that caption.
    return nullptr;
}

// Record of the boxes seen by box_answerer: count covers every box, so tests can assert that
// exactly one appeared, and the other fields keep the last box.
struct seen_box
{
    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
};

// Answers every modal box that opens while it lives with `answer`.
class box_answerer
{
public:
    explicit box_answerer(QMessageBox::StandardButton answer)
        : answer(answer)
    {
    }

    seen_box seen;

private:
    bool take(QWidget* w)
    {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Returns false for modal widgets that are not message boxes, so this watcher leaves them
        // unanswered.
        if (!box)
            return false;
        ++seen.count;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.parent = box->parentWidget();
        // The box must offer the configured button: Ok for the save boxes, Yes or No for the clear
        // question.
        box->button(answer)->click();
        return true;
    }

    QMessageBox::StandardButton answer;
    // Members are initialised in declaration order, so answer is set before the watch can call
    // take; the watch lives exactly as long as the answerer.
    test_support::modal_watch watch{[this](QWidget* w) { return take(w); }};
};

QString read_file(QString const& path)
{
    QFile file(path);
    // An unreadable file gives an empty string, so it fails the content checks instead of raising
    // an error.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class tst_application_log : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void streambuf_chunks_data();
    void streambuf_chunks();
    void streambuf_destructor_flushes_and_restores();
    void streambuf_unserialised_writers_data();
    void streambuf_unserialised_writers();

    void singleton_keeps_first_log();
    void capture_while_hidden_arrives_at_first_drain();
    void closing_window_keeps_capturing_and_application();
    void character_split_between_drains_survives();
    void shortcuts_open_then_activate();
    void tab_bar_hidden_until_second_tab();
    void filter_lines_data();
    void filter_lines();
    void filter_applies_to_new_data_and_tab_switch();
    void unfiltered_view_shows_the_text();
    void text_with_tags_stays_plain();
    void commands_data();
    void commands();
    void help_lists_visible_commands();
    void flags_text_data();
    void flags_text();
    void report_layout();
    void save_writes_full_report();
    void save_within_one_second_replaces();
    void save_onto_desktop_data();
    void save_onto_desktop();
    void clear_log_data();
    void clear_log();
    void network_report_window();
    void concurrent_writers_lose_nothing();

    // Must stay last: it destroys the process-wide log.
    void destruction_restores_streams();

private:
    std::stringbuf console_out;
    std::stringbuf console_err;
    std::streambuf* real_cout = nullptr;
    std::streambuf* real_cerr = nullptr;
    // The parent of the process-wide log. It is created in singleton_keeps_first_log, and deleting
    // it in the last test destroys the log.
    QObject* owner = nullptr;
    QString desktop;
};

void tst_application_log::initTestCase()
{
    // Saved logs go to a desktop of our own.
    QString const home = test_support::isolate_settings();
    QVERIFY(QFileInfo(home).isDir());
    desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop is derived from the isolated home; this check makes sure saved logs never reach
    // a real desktop.
    QVERIFY(desktop.startsWith(home));
    QVERIFY(QDir().mkpath(desktop));
    QCoreApplication::setApplicationName(app_name);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    // Stand-ins for the console, so that what reaches it can be read back.
    real_cout = std::cout.rdbuf(&console_out);
    real_cerr = std::cerr.rdbuf(&console_err);
}

void tst_application_log::cleanupTestCase()
{
    // Puts the real console buffers back, so output after the tests reaches the terminal again.
    std::cout.rdbuf(real_cout);
    std::cerr.rdbuf(real_cerr);
}

void tst_application_log::streambuf_chunks_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("with_endl");
    QTest::addColumn<int>("passed_before_flush");

    // The buffer holds 1023 bytes: 1022 wait for a flush; at 1023 the full buffer goes out as one
    // chunk; 1500 passes 1023 and keeps 477; 3000 passes 2 × 1023 = 2046 and keeps 954.
    QTest::addRow("1022 wait for a flush") << 1022 << false << 0;
    QTest::addRow("1023rd passes a chunk") << 1023 << false << 1023;
    QTest::addRow("1500 leave 477 pending") << 1500 << false << 1023;
    QTest::addRow("3000 two chunks") << 3000 << false << 2046;
    // endl flushes, so the text and its newline pass at once: 10 + 1 = 11, or 1500 + 1 = 1501.
    QTest::addRow("short line with endl") << 10 << true << 11;
    QTest::addRow("1500 with endl") << 1500 << true << 1501;
}

void tst_application_log::streambuf_chunks()
{
    QFETCH(int, length);
    QFETCH(bool, with_endl);
    QFETCH(int, passed_before_flush);

    std::string text;
    for (int i = 0; i < length; ++i)
        text += char('a' + i % 26);
    // The text is cut at the NUL if a chunk is treated as a C string, which the comparisons below
    // would catch.
    text[5] = '\0'; // a NUL must not cut the chunk short

    std::ostringstream console;
    std::ostringstream copy;
    {
        copy_streambuf<char> redirect(console, copy);
        console << text;
        if (with_endl)
            console << std::endl;
        // Without endl, passed_before_flush never exceeds length, so the appended "\n" is always
        // cut off; with endl it is counted.
        std::string const expected = (text + "\n").substr(0, size_t(passed_before_flush));
        QCOMPARE(console.str(), expected);
        QCOMPARE(copy.str(), expected);

        console.flush();
        std::string const all = text + (with_endl ? "\n" : "");
        QCOMPARE(console.str(), all);
        QCOMPARE(copy.str(), all);
        // The stream stays good, so the buffer's flush reported success.
        QVERIFY(console.good());
    }
}

void tst_application_log::streambuf_destructor_flushes_and_restores()
{
    std::ostringstream console;
    std::ostringstream copy;
    std::ostream& stream = console; // ostringstream::rdbuf() names its own buffer only
    std::streambuf* const before = stream.rdbuf();
    {
        copy_streambuf<char> redirect(console, copy);
        // The constructor installs the copy buffer as the console's rdbuf.
        QCOMPARE(stream.rdbuf(), static_cast<std::streambuf*>(&redirect));
        console << "pending";
        // Seven bytes stay in the buffer, so nothing reaches either stream before a flush.
        QCOMPARE(console.str(), std::string());
    }
    // The destructor first flushes what is pending to both streams and then puts the old buffer
    // back, so later writes reach only the console.
    QCOMPARE(stream.rdbuf(), before);
    QCOMPARE(console.str(), std::string("pending"));
    QCOMPARE(copy.str(), std::string("pending"));
    console << " after";
    QCOMPARE(console.str(), std::string("pending after"));
    QCOMPARE(copy.str(), std::string("pending"));
}

void tst_application_log::streambuf_unserialised_writers_data()
{
    QTest::addColumn<bool>("flush_each");
    QTest::addRow("writes only") << false;
    QTest::addRow("flush after each write") << true;
}

// Writers that bypass the message handler's lock (an exception's message on
// a worker thread) must neither overrun the buffer nor lose text.
void tst_application_log::streambuf_unserialised_writers()
{
    QFETCH(bool, flush_each);
    int const writers = 4;
    // With 4 × 5000 lines of about 20 bytes, the 1023-byte buffer fills and passes its chunks many
    // times while the writers run concurrently.
    int const lines = 5000;

    std::ostringstream console;
    std::ostringstream copy;
    std::mutex copy_guard;
    {
        // The third argument hands the test's mutex to the buffer; afterwards only completeness is
        // checked, not order.
        copy_streambuf<char> redirect(console, copy, &copy_guard);
        std::ostream& stream = console;
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            threads.emplace_back([&, w] {
                for (int i = 0; i < lines; ++i) {
                    std::string const line = "writer " + std::to_string(w) + " line " + std::to_string(i) + "\n";
                    stream.write(line.data(), std::streamsize(line.size()));
                    if (flush_each)
                        stream.flush();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        stream.flush();
    }

    auto sorted_lines = [](std::string const& text) {
        // The threads interleave, so only the sorted sets of lines are compared; SkipEmptyParts
        // drops the empty piece after the last line feed.
        QStringList list = QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        list.sort();
        return list;
    };
    QStringList expected;
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < lines; ++i)
            expected << QStringLiteral("writer %1 line %2").arg(w).arg(i);
    }
    expected.sort();
    QCOMPARE(sorted_lines(console.str()), expected);
    QCOMPARE(sorted_lines(copy.str()), expected);
}

void tst_application_log::singleton_keeps_first_log()
{
    // No log exists yet: this is the first case to create one, and the order of the slots keeps it
    // so.
    QCOMPARE(kv::application_log::instance(), nullptr);
    owner = new QObject;
    kv::application_log::init(owner);
    kv::application_log* const log = kv::application_log::instance();
    QVERIFY(log);
    QCOMPARE(log->parent(), owner);
    // init replaces the stringbufs with the log's own buffers on both streams.
    QVERIFY(std::cout.rdbuf() != &console_out);
    QVERIFY(std::cerr.rdbuf() != &console_err);

    std::streambuf* const installed_cout = std::cout.rdbuf();
    QObject other;
    // A second init with another parent keeps the first instance and leaves the installed buffers
    // alone.
    kv::application_log::init(&other);
    QCOMPARE(kv::application_log::instance(), log);
    QCOMPARE(std::cout.rdbuf(), installed_cout);

    // A second log cannot take the streams over either.
    kv::application_log extra(nullptr);
    // Installing a log that is not the singleton must not displace the singleton's buffers.
    extra.install();
    QCOMPARE(std::cout.rdbuf(), installed_cout);
}

void tst_application_log::capture_while_hidden_arrives_at_first_drain()
{
    kv::application_log& log = *kv::application_log::instance();
    QVERIFY(!log.log_window()->isVisible());
    // Emptied so that the comparisons below see only this test's output.
    console_out.str(std::string());
    console_err.str(std::string());

    std::cout << "hidden out" << std::endl;
    std::cerr << "hidden err" << std::endl;
    // The console sees the lines at once, whatever the window does.
    QCOMPARE(console_out.str(), std::string("hidden out\n"));
    QCOMPARE(console_err.str(), std::string("hidden err\n"));

    // While hidden, the tick passes but the tab gains nothing; the captured lines wait.
    QVERIFY(drained(log));
    QVERIFY(!log.get_tab(app_name).text.contains(QLatin1String("hidden")));

    log.open_log_window();
    QVERIFY(log.log_window()->isVisible());
    // Once the window is visible, the next tick moves the waiting lines into the tab's text and
    // its view.
    QVERIFY(drained(log));
    QVERIFY(log.get_tab(app_name).text.endsWith(QLatin1String("hidden out\nhidden err\n")));
    QVERIFY(view_of(log, app_name)->toPlainText().contains(QLatin1String("hidden err")));

    // While visible, a new line shows at the next drain.
    std::cout << "visible line" << std::endl;
    QVERIFY(drained(log));
    QVERIFY(log.get_tab(app_name).text.endsWith(QLatin1String("visible line\n")));
}

void tst_application_log::closing_window_keeps_capturing_and_application()
{
    kv::application_log& log = *kv::application_log::instance();
    QSignalSpy last_closed(qApp, &QGuiApplication::lastWindowClosed);
    log.open_log_window();
    // Closing only hides the window: it is not deleted, and lastWindowClosed, which could quit the
    // application, is not emitted.
    QVERIFY(log.log_window()->close());
    QCOMPARE(last_closed.count(), 0);
    QVERIFY(!log.log_window()->testAttribute(Qt::WA_DeleteOnClose));

    std::cout << "after close" << std::endl;
    QVERIFY(drained(log));
    // Hidden again, so capture waits just as it did before the first opening.
    QVERIFY(!log.get_tab(app_name).text.contains(QLatin1String("after close")));
    log.open_log_window();
    QVERIFY(drained(log));
    QVERIFY(log.get_tab(app_name).text.endsWith(QLatin1String("after close\n")));
    log.log_window()->close();
}

void tst_application_log::character_split_between_drains_survives()
{
    kv::application_log& log = *kv::application_log::instance();
    log.open_log_window();
    // The 1023rd byte is the first half of a two-byte letter: the chunk leaves
    // with it, and its second half waits in the stream until the flush.
    std::cout << std::string(1022, 'a') << "\xc3\xbc";
    QVERIFY(drained(log));
    QString const first = QString(1022, QLatin1Char('a'));
    QVERIFY(log.get_tab(app_name).text.endsWith(first));
    std::cout << std::endl;
    QVERIFY(drained(log));
    QString const expected = first + QStringLiteral("\u00fc\n");
    QCOMPARE(log.get_tab(app_name).text.right(expected.size()), expected);
    log.log_window()->close();
}

void tst_application_log::shortcuts_open_then_activate()
{
    kv::application_log& log = *kv::application_log::instance();
    QVERIFY(!log.log_window()->isVisible());

    QWidget main_window;
    log.install_shortcuts(&main_window);
    // install_shortcuts adds two shortcuts as children of the given window: Ctrl+Shift+L makes the
    // log window visible, and Ctrl+Shift+R keeps it visible and makes it the active window.
    QCOMPARE(main_window.findChildren<QShortcut*>().size(), 2);
    main_window.show();
    main_window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main_window));

    QTest::keyClick(&main_window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(log.log_window()->isVisible());

    // The main window is activated again, so the second chord goes to it rather than to the log
    // window.
    main_window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main_window));
    QTest::keyClick(&main_window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(log.log_window()->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), log.log_window());
    log.log_window()->close();
}

void tst_application_log::tab_bar_hidden_until_second_tab()
{
    // A local log is not installed on the streams; it has its own window, tabs and drain timer.
    kv::application_log log(nullptr);
    log.log_window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(log.log_window()));
    QTabWidget* const tabs = tabs_of(log);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), app_name);
    QTabBar* const bar = tabs->findChild<QTabBar*>();
    // With a single tab the bar is hidden. Data from a new source adds a second tab and shows the
    // bar, while the current tab stays the first.
    QVERIFY(!bar->isVisible());

    log.add_data(QStringLiteral("Plug-in"), QStringLiteral("other source\n"));
    QCOMPARE(tabs->count(), 2);
    QVERIFY(bar->isVisible());
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(log.get_tab(QStringLiteral("Plug-in")).index, 1);
}

void tst_application_log::filter_lines_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QString const text = QStringLiteral("Debug: FOO started\n\nWarning: bar\nInfo: foo done\n");
    // The filter is a case-insensitive substring match without trimming or wildcards; empty lines
    // drop out, and a last line without a line feed gets one.
    QTest::addRow("empty filter keeps all") << QString() << text << text;
    QTest::addRow("case-insensitive, empty lines dropped")
        << QStringLiteral("foo") << text << QStringLiteral("Debug: FOO started\nInfo: foo done\n");
    QTest::addRow("upper-case filter") << QStringLiteral("WARN") << text << QStringLiteral("Warning: bar\n");
    QTest::addRow("blank is kept, not trimmed") << QStringLiteral(" bar") << text << QStringLiteral("Warning: bar\n");
    QTest::addRow("no wildcards") << QStringLiteral("f*o") << text << QString();
    QTest::addRow("last line without line feed")
        << QStringLiteral("tail") << QStringLiteral("head\ntail") << QStringLiteral("tail\n");
}

void tst_application_log::filter_lines()
{
    QFETCH(QString, filter);
    QFETCH(QString, text);
    QFETCH(QString, shown);

    kv::application_log log(nullptr);
    filter_of(log)->setText(filter);
    log.add_data(app_name, text);
    // filtered_text is checked directly, and the view through a probe QTextEdit, so both sides go
    // through the same plain-text conversion.
    QCOMPARE(log.filtered_text(text), shown);
    // A final line feed may or may not leave an empty last paragraph.
    auto lines = [](QString text) {
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text;
    };
    QTextEdit probe;
    probe.setText(shown);
    QCOMPARE(lines(view_of(log, app_name)->toPlainText()), lines(probe.toPlainText()));
}

void tst_application_log::filter_applies_to_new_data_and_tab_switch()
{
    kv::application_log log(nullptr);
    log.add_data(app_name, QStringLiteral("alpha one\nbeta two\n"));
    log.add_data(QStringLiteral("Second"), QStringLiteral("beta three\ngamma\n"));
    filter_of(log)->setText(QStringLiteral("beta"));
    // Setting the filter re-renders the current tab at once.
    QCOMPARE(view_of(log, app_name)->toPlainText(), QStringLiteral("beta two\n"));

    log.add_data(app_name, QStringLiteral("beta four\nalpha five\n"));
    // New data is filtered as it arrives and appended to the view.
    QCOMPARE(view_of(log, app_name)->toPlainText(), QStringLiteral("beta two\nbeta four\n"));

    tabs_of(log)->setCurrentIndex(1);
    // Switching tabs renders the new current tab with the same filter.
    QCOMPARE(view_of(log, QStringLiteral("Second"))->toPlainText(), QStringLiteral("beta three\n"));

    // The full text is kept underneath the filter.
    filter_of(log)->clear();
    // The tab's text keeps everything, whatever the filter showed.
    QCOMPARE(log.get_tab(app_name).text, QStringLiteral("alpha one\nbeta two\nbeta four\nalpha five\n"));
    QVERIFY(view_of(log, QStringLiteral("Second"))->toPlainText().contains(QLatin1String("gamma")));
}

void tst_application_log::unfiltered_view_shows_the_text()
{
    kv::application_log log(nullptr);
    log.add_data(app_name, QStringLiteral("Debug: one\n"));
    log.add_data(app_name, QStringLiteral("Debug: two\nDebug: three\n"));
    log.add_data(app_name, QStringLiteral("\n"));
    log.add_data(app_name, QStringLiteral("Debug: after a blank line\n"));
    QCOMPARE(view_of(log, app_name)->toPlainText(),
             QStringLiteral("Debug: one\nDebug: two\nDebug: three\n\nDebug: after a blank line"));
}

void tst_application_log::text_with_tags_stays_plain()
{
    kv::application_log log(nullptr);
    QString const first = QStringLiteral("<b>a.jpg</b> could not be read\n<i>b.jpg</i> neither\n");
    QString const second = QStringLiteral("<p>c.jpg</p> &amp; more\n");
    log.add_data(app_name, first);
    log.add_data(app_name, second);
    // Tags and the entity show literally, so the data is added as plain text, not as HTML.
    QCOMPARE(view_of(log, app_name)->toPlainText(),
             QStringLiteral("<b>a.jpg</b> could not be read\n<i>b.jpg</i> neither\n<p>c.jpg</p> &amp; more"));

    filter_of(log)->setText(QStringLiteral("jpg"));
    // Filtered, the view keeps the final line feed, unlike the unfiltered case above.
    QCOMPARE(view_of(log, app_name)->toPlainText(), first + second);
    log.add_data(app_name, QStringLiteral("<br>d.jpg\n"));
    QCOMPARE(view_of(log, app_name)->toPlainText(), first + second + QStringLiteral("<br>d.jpg\n"));

    filter_of(log)->clear();
    QString const all = first + second + QStringLiteral("<br>d.jpg\n");
    QCOMPARE(view_of(log, app_name)->toPlainText(), all);
    QCOMPARE(log.get_tab(app_name).text, all);
}

void tst_application_log::commands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("ran");
    QTest::addColumn<QString>("argument");

    // Names match case-insensitively at the start of the line, and the longest registered match
    // wins; the rest of the line passes verbatim, with its case and blanks. A bare prefix or a
    // leading blank runs nothing.
    QTest::addRow("exact name") << QStringLiteral("run") << QStringLiteral("run") << QString();
    QTest::addRow("capitals") << QStringLiteral("RUN") << QStringLiteral("run") << QString();
    QTest::addRow("longest name wins, case and blank kept")
        << QStringLiteral("Runner Fast") << QStringLiteral("runner") << QStringLiteral(" Fast");
    QTest::addRow("shorter name followed by letters")
        << QStringLiteral("runabc") << QStringLiteral("run") << QStringLiteral("abc");
    QTest::addRow("longer name glued to letters")
        << QStringLiteral("runnerx") << QStringLiteral("runner") << QStringLiteral("x");
    QTest::addRow("hidden command runs") << QStringLiteral("secret  now") << QStringLiteral("secret")
                                         << QStringLiteral("  now");
    QTest::addRow("prefix of a name runs nothing") << QStringLiteral("ru") << QString() << QString();
    QTest::addRow("leading blank runs nothing") << QStringLiteral(" run") << QString() << QString();
}

void tst_application_log::commands()
{
    QFETCH(QString, line);
    QFETCH(QString, ran);
    QFETCH(QString, argument);

    kv::application_log log(nullptr);
    QString got_name;
    QString got_argument;
    auto handler = [&](QString const& name) {
        // The name is captured by value because the outer parameter is gone once handler returns;
        // each closure records which registration ran and what argument it got.
        return [&, name](QString arg) {
            got_name = name;
            got_argument = arg;
        };
    };
    log.add_command(QStringLiteral("Run"), handler(QStringLiteral("run")), false);
    log.add_command(QStringLiteral("runner"), handler(QStringLiteral("runner")), false);
    log.add_command(QStringLiteral("secret"), handler(QStringLiteral("secret")), true);
    // A second registration of a name is dropped.
    log.add_command(QStringLiteral("RUN"), handler(QStringLiteral("duplicate")), false);

    type_line(log, line);
    QCOMPARE(got_name, ran);
    QCOMPARE(got_argument, argument);
    // A command empties the field; other text stays there as a filter.
    QCOMPARE(filter_of(log)->text(), ran.isEmpty() ? line : QString());
}

void tst_application_log::help_lists_visible_commands()
{
    kv::application_log& log = *kv::application_log::instance();
    bool hidden_ran = false;
    // Added to the shared instance, so these commands stay registered for the later tests that use
    // it.
    log.add_command(
        QStringLiteral("Zeta"), [](QString) {}, false);
    log.add_command(
        QStringLiteral("backdoor"), [&](QString) { hidden_ran = true; }, true);

    console_out.str(std::string());
    type_line(log, QStringLiteral("hel"));
    // "hel" is only a prefix of help, so nothing is printed and the text stays as a filter.
    QCOMPARE(console_out.str(), std::string());
    QCOMPARE(filter_of(log)->text(), QStringLiteral("hel"));

    type_line(log, QStringLiteral("HELP me"));
    // Help prints the visible commands lower-cased and in order; "backdoor" is left out because it
    // was added as hidden.
    QCOMPARE(console_out.str(), std::string("List of commands:\n    help\n    zeta\n"));
    QCOMPARE(filter_of(log)->text(), QString());

    type_line(log, QStringLiteral("backdoor"));
    QVERIFY(hidden_ran);
}

void tst_application_log::flags_text_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("text");

    QTest::addRow("none") << 0 << QString();
    QTest::addRow("one") << int(QNetworkInterface::CanMulticast) << QStringLiteral("CanMulticast");
    // Names come in the table's order, not in the order the flags were combined, joined by "|".
    QTest::addRow("in table order") << int(QNetworkInterface::IsLoopBack | QNetworkInterface::IsUp
                                           | QNetworkInterface::IsRunning)
                                    << QStringLiteral("IsUp|IsRunning|IsLoopBack");
    QTest::addRow("all") << 0x3f
                         << QStringLiteral("IsUp|IsRunning|CanBroadcast|IsLoopBack|IsPointToPoint|CanMulticast");
}

void tst_application_log::flags_text()
{
    QFETCH(int, flags);
    QFETCH(QString, text);
    kv::application_log log(nullptr);
    QCOMPARE(log.interface_flags_text(QNetworkInterface::InterfaceFlags(flags)), text);
}

void tst_application_log::report_layout()
{
    kv::application_log log(nullptr);
    log.add_data(app_name, QStringLiteral("own line\n"));
    log.add_data(QStringLiteral("Zed"), QStringLiteral("zed text"));
    log.add_data(QStringLiteral("Alpha"), QStringLiteral("alpha text\n"));
    // A filter that hides every line shows that the report uses the full texts.
    filter_of(log)->setText(QStringLiteral("no such line"));

    QString const report = log.compose_report();
    QString const ruler(80, QLatin1Char('-'));
    QStringList const head = report.split(QLatin1Char('\n')).mid(0, 3);
    QCOMPARE(head.value(0), QStringLiteral("Application: Huemill (2.1.0)"));
    QCOMPARE(head.value(1), QStringLiteral("Installed at: ") + QCoreApplication::applicationDirPath());
    QVERIFY(head.value(2).startsWith(QLatin1String("Date: ")));
    // The date line parses in Qt::TextDate, and the clock must be within a minute of it.
    QDateTime const date = QDateTime::fromString(head.value(2).mid(6), Qt::TextDate);
    QVERIFY(date.isValid());
    QVERIFY(qAbs(date.secsTo(QDateTime::currentDateTime())) < 60);

    // Header, ruler, network report and ruler come first, then the own tab's text. Each other tab
    // follows in name order (Alpha before Zed, though added later) after two line feeds, a ruler
    // and "Application: name"; a text without a final line feed stays so.
    QString const expected = head.join(QLatin1Char('\n')) + QLatin1Char('\n') + ruler + QLatin1Char('\n')
        + log.network_report() + ruler + QStringLiteral("\n\n") + QStringLiteral("own line\n") + QStringLiteral("\n\n")
        + ruler + QStringLiteral("\nApplication: Alpha\nalpha text\n") + QStringLiteral("\n\n") + ruler
        + QStringLiteral("\nApplication: Zed\nzed text");
    QCOMPARE(report, expected);
}

void tst_application_log::save_writes_full_report()
{
    kv::application_log log(nullptr);
    log.add_data(app_name, QStringLiteral("Gr\u00fc\u00dfe line\n"));
    log.add_data(QStringLiteral("Other"), QStringLiteral("other text\n"));
    filter_of(log)->setText(QStringLiteral("nothing matches"));

    box_answerer answerer(QMessageBox::Ok);
    // The click returns only after the answerer has closed the information box.
    QTest::mouseClick(button_of(log, QStringLiteral("Save to disk")), Qt::LeftButton);
    QCOMPARE(answerer.seen.count, 1);
    QCOMPARE(answerer.seen.title, QStringLiteral("Application logs saved"));
    QCOMPARE(answerer.seen.icon, QMessageBox::Information);
    QCOMPARE(answerer.seen.parent, log.log_window());
    QString const prefix = QStringLiteral("The application logs were saved to\n");
    QVERIFY(answerer.seen.text.startsWith(prefix));
    // The saved path is everything after the fixed prefix of the box text.
    QString const path = answerer.seen.text.mid(prefix.size());

    QFileInfo const info(path);
    QCOMPARE(info.absolutePath(), desktop);
    // The digits are seconds since the epoch, as the names built in save_onto_desktop show.
    QVERIFY(QRegularExpression(QStringLiteral("^Huemill Log \\d+\\.log$")).match(info.fileName()).hasMatch());
    QString const saved = read_file(path);
    QVERIFY(saved.startsWith(QLatin1String("Application: Huemill (2.1.0)\n")));
    // The full texts despite the filter, in UTF-8.
    QVERIFY(saved.contains(QString(80, QLatin1Char('-')) + QStringLiteral("\n\nGr\u00fc\u00dfe line\n")));
    QVERIFY(saved.endsWith(QStringLiteral("\nApplication: Other\nother text\n")));
}

void tst_application_log::save_within_one_second_replaces()
{
    kv::application_log log(nullptr);
    // Both saves must fall in the same second to share a file name, so up to five attempts are
    // made.
    for (int attempt = 0; attempt < 5; ++attempt) {
        log.get_tab(app_name).text = QStringLiteral("first save\n");
        QString const first = log.save_log();
        log.get_tab(app_name).text = QStringLiteral("second save\n");
        QString const second = log.save_log();
        QVERIFY(!first.isEmpty());
        if (first != second)
            continue; // a second boundary fell between them
        QString const saved = read_file(second);
        // The second save replaced the first file's contents rather than appending to them.
        QVERIFY(saved.endsWith(QLatin1String("second save\n")));
        QVERIFY(!saved.contains(QLatin1String("first save")));
        return;
    }
    QFAIL("no two saves within one second");
}

void tst_application_log::save_onto_desktop_data()
{
    QTest::addColumn<QString>("home"); // what the account's home holds
    QTest::addColumn<QString>("box"); // the one box shown, its text as a pattern
    QString const saved = QStringLiteral("^The application logs were saved to\n(.+)$");
    QTest::addRow("no desktop folder") << "nothing" << saved;
    QTest::addRow("home is a file") << "file"
                                    << "^Can't save the application logs to\n(.+)\n\nYou might not have write "
                                       "permission or the disk might be full\\.$";
    QTest::addRow("disk full") << "full device"
                               << "^Failed to write the complete application logs to\n(.+)\n\nCould only write "
                                  "-1/(\\d+) bytes\\. The disk might be full\\.$";
}

// A desktop folder that is not there yet is made, as file managers do; the
// warnings are for what really fails.
void tst_application_log::save_onto_desktop()
{
    QFETCH(QString, home);
    QFETCH(QString, box);

    QTemporaryDir other_home;
    // For "file", HOME is a regular file, so no desktop folder can be made below it.
    QString const home_path =
        home == QLatin1String("file") ? other_home.filePath(QStringLiteral("file")) : other_home.path();
    if (home == QLatin1String("file")) {
        QFile file(home_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QString const old_home = QString::fromLocal8Bit(qgetenv("HOME"));
    // QStandardPaths follows HOME for the desktop, so the log saves below the temporary directory.
    qputenv("HOME", QFile::encodeName(home_path));
    QString const target = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QVERIFY(target.startsWith(home_path));
    kv::application_log log(nullptr);
    log.add_data(app_name, QStringLiteral("some text\n"));
    // The UTF-8 size of the report is the byte count the disk-full box must name.
    int const report_size = log.compose_report().toUtf8().size();

    if (home == QLatin1String("full device")) {
        QVERIFY(QFileInfo::exists(QStringLiteral("/dev/full")));
        QVERIFY(QDir().mkpath(target));
        // Every name the next seconds can give leads to the full device.
        qint64 const now = QDateTime::currentSecsSinceEpoch();
        for (qint64 second = now; second < now + 10; ++second) {
            QString const name = QStringLiteral("%1/Huemill Log %2.log").arg(target).arg(second);
            // Links for the next ten seconds' names point to /dev/full, where writes fail, so the
            // save fails whichever second it names.
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), name));
        }
    }

    box_answerer answerer(QMessageBox::Ok);
    // Every box of the save is answered before the click returns.
    QTest::mouseClick(button_of(log, QStringLiteral("Save to disk")), Qt::LeftButton);
    qputenv("HOME", QFile::encodeName(old_home));

    QCOMPARE(answerer.seen.count, 1);
    bool const saved = home == QLatin1String("nothing");
    QCOMPARE(answerer.seen.icon, saved ? QMessageBox::Information : QMessageBox::Warning);
    QCOMPARE(answerer.seen.title,
             saved ? QStringLiteral("Application logs saved") : QStringLiteral("Failed to save application logs"));
    QCOMPARE(answerer.seen.parent, log.log_window());
    QRegularExpressionMatch const match = QRegularExpression(box).match(answerer.seen.text);
    QVERIFY2(match.hasMatch(), qPrintable(answerer.seen.text));
    // In all three cases the box names a file directly inside the target desktop.
    QCOMPARE(QFileInfo(match.captured(1)).absolutePath(), target);
    if (saved)
        QVERIFY(read_file(match.captured(1)).endsWith(QLatin1String("some text\n")));
    if (home == QLatin1String("full device"))
        QCOMPARE(match.captured(2).toInt(), report_size);
}

void tst_application_log::clear_log_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::addRow("no") << int(QMessageBox::No) << false;
    QTest::addRow("yes") << int(QMessageBox::Yes) << true;
}

void tst_application_log::clear_log()
{
    QFETCH(int, answer);
    QFETCH(bool, cleared);

    kv::application_log log(nullptr);
    log.log_window()->show();
    log.add_data(app_name, QStringLiteral("own text\n"));
    log.add_data(QStringLiteral("Other"), QStringLiteral("other text\n"));
    QTabBar* const bar = tabs_of(log)->findChild<QTabBar*>();
    QVERIFY(bar->isVisible());

    // Answers the confirmation question with the row's button.
    box_answerer answerer{QMessageBox::StandardButton(answer)};
    QTest::mouseClick(button_of(log, QStringLiteral("Clear log")), Qt::LeftButton);
    QCOMPARE(answerer.seen.count, 1);
    QCOMPARE(answerer.seen.icon, QMessageBox::Question);
    QCOMPARE(answerer.seen.title, QStringLiteral("Clear application logs"));
    QCOMPARE(answerer.seen.text, QStringLiteral("Do you really want to clear the application logs?"));

    for (QString const& name : {app_name, QStringLiteral("Other")}) {
        QCOMPARE(log.get_tab(name).text.isEmpty(), cleared);
        QCOMPARE(view_of(log, name)->toPlainText().isEmpty(), cleared);
    }
    // Clearing empties the texts and views but keeps both tabs and the bar.
    QCOMPARE(tabs_of(log)->count(), 2);
    QVERIFY(bar->isVisible());
}

void tst_application_log::network_report_window()
{
    kv::application_log log(nullptr);
    auto report_windows = [] {
        // Report windows are found by title among top-level widgets; each window is itself a
        // QTextEdit.
        QList<QTextEdit*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == QLatin1String("Network report"))
                found << qobject_cast<QTextEdit*>(widget);
        }
        return found;
    };
    QPushButton* const button = button_of(log, QStringLiteral("Network report"));
    QTest::mouseClick(button, Qt::LeftButton);
    QList<QTextEdit*> windows = report_windows();
    QCOMPARE(windows.size(), 1);
    QTextEdit* const report = windows.first();
    QVERIFY(report);
    QVERIFY(report->isVisible());
    QVERIFY(report->isReadOnly());
    // Application modality blocks synthetic mouse clicks on the button, hence the button's click()
    // below.
    QCOMPARE(report->windowModality(), Qt::ApplicationModal);
    QCOMPARE(report->wordWrapMode(), QTextOption::NoWrap);
    QCOMPARE(report->toPlainText(), log.network_report());

    // Application modality keeps the button from a real click; a fresh
    // window comes with each press all the same.
    button->click();
    QCOMPARE(report_windows().size(), 2);
    for (QTextEdit* window : report_windows())
        window->close();
    // topLevelWidgets also lists hidden widgets, so closing must delete the windows; QTRY allows
    // for deferred deletion.
    QTRY_COMPARE(report_windows().size(), 0);
}

void tst_application_log::concurrent_writers_lose_nothing()
{
    kv::application_log& log = *kv::application_log::instance();
    log.open_log_window();
    // Earlier output must not count as this round's.
    QVERIFY(drained(log));
    int const writers = 4;
    int const lines = 300;

    for (int round = 0; round < 3; ++round) {
        QString const before = log.get_tab(app_name).text;
        console_out.str(std::string());
        console_err.str(std::string());
        // One lock for both streams, as the message handler serialises its
        // lines (std::cerr flushes std::cout, its tie, before every write). A
        // std::mutex rather than the handler's QMutex, whose hand-over inside
        // Qt ThreadSanitizer cannot see.
        std::mutex console_lock;
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            threads.emplace_back([&, w] {
                // Odd writers use std::cerr and even ones std::cout, so both buffers run at once.
                std::ostream& out = (w % 2) ? std::cerr : std::cout;
                for (int i = 0; i < lines; ++i) {
                    std::lock_guard<std::mutex> hold(console_lock);
                    out << "round " << round << " writer " << w << " line " << i << std::endl;
                }
                ++finished;
            });
        }
        // Keep the drain running while the writers write.
        while (finished < writers)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (std::thread& thread : threads)
            thread.join();

        // Every line is captured by now; the next drain takes what is left.
        QVERIFY(drained(log));
        // Only what this round appended is examined.
        QString const added = log.get_tab(app_name).text.mid(before.size());
        // 4 × 300 = 1200 line feeds, and each expected line present: together no line lost and
        // none doubled.
        QCOMPARE(added.count(QLatin1Char('\n')), writers * lines);
        for (int w = 0; w < writers; ++w) {
            for (int i = 0; i < lines; ++i) {
                QString const line = QStringLiteral("round %1 writer %2 line %3\n").arg(round).arg(w).arg(i);
                QVERIFY2(added.contains(line), qPrintable(line));
            }
        }
        std::string const console = console_out.str() + console_err.str();
        QCOMPARE(int(std::count(console.begin(), console.end(), '\n')), writers * lines);
    }
    log.log_window()->close();
}

void tst_application_log::destruction_restores_streams()
{
    QPointer<QWidget> window = kv::application_log::instance()->log_window();
    // The log is a child of the owner, so this destroys it, clears the instance and puts the
    // stringbufs back.
    delete owner;
    owner = nullptr;
    QCOMPARE(kv::application_log::instance(), nullptr);
    QCOMPARE(std::cout.rdbuf(), static_cast<std::streambuf*>(&console_out));
    QCOMPARE(std::cerr.rdbuf(), static_cast<std::streambuf*>(&console_err));
    console_out.str(std::string());
    std::cout << "plain again";
    QCOMPARE(console_out.str(), std::string("plain again"));
    // The log window goes away as well; QTRY allows for deferred deletion.
    QTRY_VERIFY(window.isNull());
}

QTEST_MAIN(tst_application_log)
#include "tst_application_log.moc"
