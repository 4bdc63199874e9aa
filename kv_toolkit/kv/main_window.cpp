/*
 * Passes the parent and window flags on to QMainWindow and adds nothing else.
 */
#include <kv/main_window.h>

namespace kv {

main_window::main_window(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
}

} // namespace kv
