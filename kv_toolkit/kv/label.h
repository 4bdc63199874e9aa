#pragma once

#include <QLabel>

#include <functional>

class QPainter;

namespace kv {

// A label with a dark tool tip; custom_paint, when set, replaces all of
// QLabel's painting.
class label : public QLabel
{
public:
    explicit label(QString const& text, QWidget* parent = nullptr);
    ~label() override;

    std::function<void(QPainter&)> custom_paint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kv
