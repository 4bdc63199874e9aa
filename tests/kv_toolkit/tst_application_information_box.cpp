/*
 * Checks the text that kv::application_information_box composes and the shortcut that shows it in
 * a message box. initTestCase fixes the application name and version, so the later tests can
 * compare whole lines. text() is expected to give an OS, ABI and compiler block, a blank line, an
 * application, version and build block, a blank line, the git_version component listing, and then
 * any extra key-value lines. The shortcut test installs on one widget and activates another. It
 * catches the modal box through test_support::on_modal, which has to be set up before the key
 * click because the box blocks until it is answered.
 */
#include <kv/application_information_box.h>
#include <kv/git_version.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QtTest>

#include <support/modal.h>

namespace {
// The component listing exactly as the box formats it, used as the expected tail of the composed
// text.
QString components()
{
    return QString::fromStdString(git_version::versions_formatted());
}
} // namespace

class tst_application_information_box : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Other tests compare literal "Application:" and "Version:" lines, so these values must be
        // set before any test runs.
        QCoreApplication::setApplicationName("Huemill");
        QCoreApplication::setApplicationVersion("2.1.0");
    }

    void text_blocks_in_order()
    {
        // An empty map adds no extra lines, so the text has to end right after the component
        // listing.
        const QString text = kv::application_information_box::text({});
        const QStringList lines = text.split('\n');
        QCOMPARE(lines.at(0), "OS: " + QSysInfo::prettyProductName());
        QCOMPARE(lines.at(1), "ABI: " + QSysInfo::buildAbi());
        // Only the compiler family and a quoted, non-empty version are checked, since the exact
        // string depends on the toolchain that built the test.
        QVERIFY2(QRegularExpression("^(GCC|Clang) Version: \"[^\"]+\"$").match(lines.at(2)).hasMatch(),
                 qPrintable(lines.at(2)));
        QCOMPARE(lines.at(3), QString());
        QCOMPARE(lines.at(4), QString("Application: Huemill"));
        QCOMPARE(lines.at(5), QString("Version: 2.1.0"));
        // Accepts a month abbreviation, a space-padded day, a four-digit year and a 24-hour time,
        // e.g. "Build: Mar  5 2031 07:08:09".
        QVERIFY2(QRegularExpression("^Build: [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$")
                     .match(lines.at(6))
                     .hasMatch(),
                 qPrintable(lines.at(6)));
        QCOMPARE(lines.at(7), QString());
        // nothing follows the component listing without extra lines
        QVERIFY(text.endsWith("\n\n" + components()));
        // The listing has to open with the application's own component entry, separated by a tab.
        QVERIFY(components().startsWith("Component: application\t"));
    }

    void build_line_shows_the_stamped_time()
    {
        // The compiled stamp is saved so it can be put back; the last comparison then proves that
        // the override does not leak into later texts.
        const QString compiled = kv::application_information_box::build_time();
        kv::application_information_box::set_build_time("Mar  5 2031 07:08:09");
        const QStringList lines = kv::application_information_box::text({}).split('\n');
        kv::application_information_box::set_build_time(compiled);
        QCOMPARE(lines.at(6), QString("Build: Mar  5 2031 07:08:09"));
        QCOMPARE(kv::application_information_box::text({}).split('\n').at(6), "Build: " + compiled);
    }

    void extra_lines_sorted_after_empty_line()
    {
        // The keys are given out of order. Each one must come out sorted after the listing as key,
        // colon, two tabs and value, and the text then ends with a line feed.
        const QString text = kv::application_information_box::text({{"b", "2"}, {"a", "1"}});
        QVERIFY(text.endsWith(components() + "\na:\t\t1\nb:\t\t2\n"));
    }

    void placeholders_in_values_stay()
    {
        // Percent markers in the name, the key and the value must all appear literally, so nothing
        // may substitute them into one another.
        QCoreApplication::setApplicationName("Hue%1mill");
        const QString text = kv::application_information_box::text({{"%1", "%2 and %1"}});
        // The name is restored before the checks, so a failing check does not leave the altered
        // name for later tests.
        QCoreApplication::setApplicationName("Huemill");
        QVERIFY(text.contains("\nApplication: Hue%1mill\nVersion: 2.1.0\n"));
        QVERIFY(text.endsWith("\n%1:\t\t%2 and %1\n"));
    }

    void shortcut_shows_box_from_any_window()
    {
        QWidget owner;
        kv::application_information_box::install(&owner, {{"Key", "Value"}});
        auto shortcuts = owner.findChildren<QShortcut*>();
        QCOMPARE(shortcuts.size(), 1);
        // The expected chord is Ctrl+Shift+G; install has to add exactly one shortcut, as a child
        // of the given owner.
        QCOMPARE(shortcuts.at(0)->key(), QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_G));
        // The application context lets the shortcut fire while a window other than the owner is
        // active.
        QCOMPARE(shortcuts.at(0)->context(), Qt::ApplicationShortcut);

        // another window is active, as when the log window has the focus
        owner.show();
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        QString title, text;
        QWidget* parent = nullptr;
        QStringList buttons;
        bool ok_is_default = false;
        // Registered before the key click: the box runs modally, so keyClick returns only after
        // this handler has clicked Ok.
        test_support::on_modal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            parent = box->parentWidget();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            ok_is_default = box->defaultButton() == box->button(QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
        });
        // Sent to the other window, not to the owner, to prove the application-wide context.
        QTest::keyClick(&other, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(title, QString("Application Information"));
        QCOMPARE(text, kv::application_information_box::text({{"Key", "Value"}}));
        // The box is parented to the widget given to install, not to whichever window was active.
        QCOMPARE(parent, &owner);
        QCOMPARE(buttons.size(), 1);
        QVERIFY(ok_is_default);
    }
};

QTEST_MAIN(tst_application_information_box)
#include "tst_application_information_box.moc"
