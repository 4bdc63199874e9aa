#pragma once

#include <QProxyStyle>

namespace kv {

// The application style: the platform's own, with combo boxes that drop down
// a plain list, sliders that jump to a left click, and settable tool-tip delays.
class proxy_style : public QProxyStyle
{
    Q_OBJECT

public:
    // Needs an application object; both delays start as the current style's.
    proxy_style();
    ~proxy_style() override;

    int styleHint(QStyle::StyleHint hint, QStyleOption const* option = nullptr, QWidget const* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

public slots:
    // Milliseconds a pointer rests on a widget before its tool tip shows.
    void set_tooltip_delay(int delay);
    // Milliseconds after a tool tip during which the next one shows at once.
    void set_tooltip_cooldown(int delay);

private:
    int m_tooltip_wake_up_delay;
    int m_tooltip_fall_asleep_delay;
};

} // namespace kv
