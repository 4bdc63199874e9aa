/*
 * Checks kv::proxy_style against previous_style installed as the application style. A new proxy
 * takes its tooltip wake-up and fall-asleep delays from the current style, each setter (also
 * callable as a slot) changes one of them, two hints have fixed answers, and the sampled other
 * hints match the wrapped base style.
 */
#include <kv/proxy_style.h>

#include <QApplication>
#include <QStyleFactory>
#include <QtTest>

namespace {

// Stands in for the style that is current before the proxy is made.
class previous_style : public QProxyStyle
{
public:
    // Fusion underneath, overriding only the two tooltip delays with the recognisable values 1234
    // and 4321.
    previous_style()
        : QProxyStyle(QStyleFactory::create("Fusion"))
    {
    }
    int styleHint(StyleHint hint, QStyleOption const* option, QWidget const* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 1234;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return 4321;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

Q_DECLARE_METATYPE(QStyle::StyleHint)

class tst_proxy_style : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void delays_start_from_current_style();
    void setters_change_one_delay_each();
    void fixed_hints();
    void other_hints_are_the_wrapped_styles_data();
    void other_hints_are_the_wrapped_styles();
};

void tst_proxy_style::initTestCase()
{
    // Installed before any proxy_style is made so that its delays are the ones copied; the
    // application takes ownership of the style.
    QApplication::setStyle(new previous_style);
}

void tst_proxy_style::delays_start_from_current_style()
{
    kv::proxy_style const style;
    QCOMPARE(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 1234);
    QCOMPARE(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 4321);
}

void tst_proxy_style::setters_change_one_delay_each()
{
    kv::proxy_style style;
    style.set_tooltip_delay(2000);
    QCOMPARE(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 2000);
    QCOMPARE(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 4321);
    style.set_tooltip_cooldown(50);
    QCOMPARE(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 2000);
    QCOMPARE(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 50);
    // Slots, so that a signal can drive them.
    QVERIFY(QMetaObject::invokeMethod(&style, "set_tooltip_delay", Q_ARG(int, 10)));
    QCOMPARE(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 10);
}

void tst_proxy_style::fixed_hints()
{
    kv::proxy_style const style;
    // These two answers are fixed, whatever the wrapped style says.
    QCOMPARE(style.styleHint(QStyle::SH_ComboBox_Popup), 0);
    QCOMPARE(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::LeftButton));
}

void tst_proxy_style::other_hints_are_the_wrapped_styles_data()
{
    QTest::addColumn<QStyle::StyleHint>("hint");
    QTest::addRow("slider page set buttons") << QStyle::SH_Slider_PageSetButtons;
    QTest::addRow("scroll bar middle click") << QStyle::SH_ScrollBar_MiddleClickAbsolutePosition;
    QTest::addRow("combo box list tracking") << QStyle::SH_ComboBox_ListMouseTracking;
    QTest::addRow("sub-menu delay") << QStyle::SH_Menu_SubMenuPopupDelay;
    QTest::addRow("tool tip opacity") << QStyle::SH_ToolTipLabel_Opacity;
    QTest::addRow("dialog button layout") << QStyle::SH_DialogButtonLayout;
}

void tst_proxy_style::other_hints_are_the_wrapped_styles()
{
    QFETCH(QStyle::StyleHint, hint);
    kv::proxy_style const style;
    // baseStyle() must exist, because every other hint is expected to come from it unchanged.
    QStyle const* wrapped = style.baseStyle();
    QVERIFY(wrapped);
    QCOMPARE(style.styleHint(hint), wrapped->styleHint(hint));
}

QTEST_MAIN(tst_proxy_style)
#include "tst_proxy_style.moc"
