#pragma once

#include <QLabel>

namespace kv {

// A label that emits clicked() on every left press. Built as clickable it
// also shows a pointing hand and underlines its text under the pointer.
class clickable_label : public QLabel
{
    Q_OBJECT
public:
    clickable_label(QString const& text, bool clickable, QWidget* parent = nullptr);
    ~clickable_label() override;

    void apply_style(bool underline);

    bool clickable;
    // modifiers held at the last press; none after a release
    Qt::KeyboardModifiers press_modifiers = Qt::NoModifier;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

} // namespace kv
