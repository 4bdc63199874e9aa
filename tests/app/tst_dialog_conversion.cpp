/*
 * Tests the conversion progress dialog and the shared progress-bar styling. A dialog is built with
 * a file count and a parent, and each filter_done call advances its bar; the bar's range and text
 * follow that count. The dialog ignores Escape, reject and close, so only hide removes it. With
 * files it is application-modal with a fixed frame, but a run with zero files shows it without
 * taking focus. The styling helper gives a bar a child style object that is destroyed together
 * with the bar.
 */
#include <app/hm_dialog_conversion.h>
#include <kv/style_progressbar.h>

#include <QProgressBar>
#include <QStyle>
#include <QtTest>

class tst_dialog_conversion : public QObject
{
    Q_OBJECT

private slots:
    void bar_counts_files_data();
    void bar_counts_files();
    void cannot_be_dismissed();
    void empty_run_blocks_nothing();
    void dialog_frame();
    void progressbar_style();
};

void tst_dialog_conversion::bar_counts_files_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("done");
    QTest::addColumn<QString>("text");

    // Each row gives the file count, how many times filter_done is called, and the bar text
    // expected after those calls.
    QTest::addRow("none yet") << 3 << 0 << QStringLiteral("Converting filter 0/3");
    QTest::addRow("two of five") << 5 << 2 << QStringLiteral("Converting filter 2/5");
    QTest::addRow("all") << 3 << 3 << QStringLiteral("Converting filter 3/3");
    // Reports beyond the count are clamped: with 2 files and 5 calls the value stops at 2 and the
    // text reads 2/2.
    QTest::addRow("more reports than files") << 2 << 5 << QStringLiteral("Converting filter 2/2");
}

void tst_dialog_conversion::bar_counts_files()
{
    QFETCH(int, count);
    QFETCH(int, done);
    QFETCH(QString, text);

    hm_dialog_conversion dialog(count, nullptr);
    QCOMPARE(dialog.progress_bar->minimum(), 0);
    QCOMPARE(dialog.progress_bar->maximum(), count);
    for (int i = 0; i < done; ++i)
        dialog.filter_done();
    // qMin mirrors that clamp, so every row expects the value to stop at the count.
    QCOMPARE(dialog.progress_bar->value(), qMin(done, count));
    QCOMPARE(dialog.progress_bar->text(), text);
}

void tst_dialog_conversion::cannot_be_dismissed()
{
    QWidget parent;
    parent.show();
    // The dialog lives on the heap under a stack parent, so the parent deletes it when the test
    // returns.
    auto* dialog = new hm_dialog_conversion(2, &parent);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    // Escape, reject() and close() must each leave the dialog visible, and close() also reports
    // the refusal by returning false.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    dialog->reject();
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->close());
    QVERIFY(dialog->isVisible());

    // The run's end hides it.
    dialog->hide();
    QVERIFY(dialog->isHidden());
}

// The flash of a run without files must leave the keyboard where it is: a
// modal dialog would be handed the main window's focus.
void tst_dialog_conversion::empty_run_blocks_nothing()
{
    QWidget parent;
    parent.show();
    // A count of zero is the case that must be neither modal nor activated when shown.
    auto* dialog = new hm_dialog_conversion(0, &parent);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(dialog->testAttribute(Qt::WA_ShowWithoutActivating));
    dialog->hide();
}

void tst_dialog_conversion::dialog_frame()
{
    QWidget parent;
    hm_dialog_conversion dialog(1, &parent);
    QCOMPARE(dialog.parentWidget(), &parent);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Converting filters"));
    // With one file the dialog is application-modal, unlike the zero-file run above.
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog.minimumSize(), QSize(250, 100));
    QCOMPARE(dialog.maximumSize(), QSize(250, 100));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.styleSheet(), QStringLiteral("background-color: rgb(47,47,47);color: rgb(198,213,210);"));
    QCOMPARE(dialog.progress_bar->parentWidget(), &dialog);
}

void tst_dialog_conversion::progressbar_style()
{
    // A guarded pointer lets the test see the style being deleted after the bar's scope has
    // closed.
    QPointer<QStyle> style;
    {
        QProgressBar bar;
        kv::style_progressbar(&bar);
        // Owned by the bar; the style sheet wraps it for drawing.
        style = bar.findChild<QStyle*>();
        QVERIFY(style);
        QVERIFY(style->inherits("QFusionStyle"));
        QCOMPARE(bar.styleSheet(),
                 QStringLiteral("QProgressBar{    color: rgb(198,213,210);    background-color: rgb(47,47,47);"
                                "    border: 2px solid rgb(55,63,61);    border-radius: 4px;    text-align: center;}"
                                "QProgressBar::chunk{    background-color: rgb(91,91,91);    width: 5px}"));
    }
    // The style went with its bar.
    QVERIFY(style.isNull());
}

QTEST_MAIN(tst_dialog_conversion)
#include "tst_dialog_conversion.moc"
