#pragma once

#include <QColor>
#include <QLineEdit>

namespace kv {

// A dark line edit with a 1-pixel border in border_color.
class lineedit : public QLineEdit
{
    Q_OBJECT
public:
    explicit lineedit(QWidget* parent = nullptr);
    ~lineedit() override;

    void update_style();
    // changes border_color and restyles
    void set_border_color(QColor const& color);

    QColor default_border_color{99, 99, 99};
    QColor border_color{default_border_color};
};

} // namespace kv
