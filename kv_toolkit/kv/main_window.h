#pragma once

#include <QMainWindow>

namespace kv {

// Base of the toolkit's top-level windows.
class main_window : public QMainWindow
{
    Q_OBJECT

public:
    explicit main_window(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
};

} // namespace kv
