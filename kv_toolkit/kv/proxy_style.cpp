/*
 * Overrides four style hints on top of the platform style; every other hint goes to the base
 * style.
 */
#include <kv/proxy_style.h>

#include <QApplication>

namespace kv {

// Reads both delays from the application style once; later changes there are not followed.
proxy_style::proxy_style()
    : m_tooltip_wake_up_delay(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay))
    , m_tooltip_fall_asleep_delay(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay))
{
}

proxy_style::~proxy_style() = default;

int proxy_style::styleHint(QStyle::StyleHint hint, QStyleOption const* option, QWidget const* widget,
                           QStyleHintReturn* returnData) const
{
    switch (hint) {
    case QStyle::SH_ComboBox_Popup:
        // Zero asks for a plain drop-down list instead of a popup placed over the current item.
        return 0;
    case QStyle::SH_Slider_AbsoluteSetButtons:
        return Qt::LeftButton;
    case QStyle::SH_ToolTip_WakeUpDelay:
        // The setters only store values; each new query reads them.
        return m_tooltip_wake_up_delay;
    case QStyle::SH_ToolTip_FallAsleepDelay:
        return m_tooltip_fall_asleep_delay;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

void proxy_style::set_tooltip_delay(int delay)
{
    m_tooltip_wake_up_delay = delay;
}

void proxy_style::set_tooltip_cooldown(int delay)
{
    m_tooltip_fall_asleep_delay = delay;
}

} // namespace kv
