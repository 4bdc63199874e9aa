#pragma once

// Answers modal dialogs and message boxes. exec() shows a dialog only after
// the call that opens it has started, so a test arranges the answer first and
// a watch polls for the active modal widget. Needs Qt Widgets, which every
// test that opens a dialog links through its library.

#include <QApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>

namespace test_support {

// Offers each visible modal widget to `take` while the watch lives, until
// `take` returns true for it; a widget taken is never offered again.
class modal_watch : public QObject
{
public:
    explicit modal_watch(std::function<bool(QWidget*)> take, QObject* parent = nullptr)
        : QObject(parent)
        , m_take(std::move(take))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    // A watch that ends itself once `take` has taken one widget, or after
    // `polls` polls without: a dialog that never came is then not answered
    // in a later test. The application owns it until then.
    static void once(std::function<bool(QWidget*)> take, int polls = 1000)
    {
        auto* watch = new modal_watch(std::move(take), qApp);
        watch->m_polls_left = polls;
    }

private:
    void poll()
    {
        bool const taken = offer();
        if (m_polls_left < 0 || (!taken && --m_polls_left > 0))
            return;
        m_timer.stop();
        // Last: `take` may have run nested event loops, which must not delete
        // the watch under it.
        deleteLater();
    }

    bool offer()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->property(taken_mark).toBool())
            return false;
        // Marked before `take` runs: taking it may run a nested event loop.
        w->setProperty(taken_mark, true);
        if (m_take(w))
            return true;
        w->setProperty(taken_mark, QVariant());
        return false;
    }

    static constexpr char const* taken_mark = "test_support_taken";

    std::function<bool(QWidget*)> m_take;
    int m_polls_left = -1; // -1: until the watch is destroyed
    QTimer m_timer;
};

// Hands the next visible modal widget of type W to `action`, once.
template<typename W = QWidget, typename F>
void on_modal(F action)
{
    modal_watch::once([action](QWidget* w) mutable {
        auto* target = qobject_cast<W*>(w);
        if (!target)
            return false;
        action(target);
        return true;
    });
}

} // namespace test_support
