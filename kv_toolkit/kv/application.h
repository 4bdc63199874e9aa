#pragma once

#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace kv {

// The program's QApplication. Events addressed to the application itself are
// handed on to the main window while it is shown, so that the window can react
// to application-wide events as if they were its own.
template<class W>
class application : public QApplication
{
public:
    application(int& argc, char** argv)
        : QApplication(argc, argv)
    {
    }

    ~application() override { window.clear(); }

    bool event(QEvent* e) override
    {
        bool const result = QApplication::event(e);
        // A queued call is bound to the application object: handed on, it
        // would run a second time, or call a method of the window by the
        // application's method index.
        if (e->type() == QEvent::MetaCall)
            return result;
        if (window && window->isVisible())
            return window->event(e);
        return result;
    }

    // Null until main records the window; null again once it has been destroyed.
    QPointer<W> window;
};

} // namespace kv
