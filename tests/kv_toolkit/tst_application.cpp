#include <kv/application.h>

#include <QPointer>
#include <QWidget>
#include <QtTest>

// Answers every event with a result of its own choosing and counts them.
class probe_window : public QWidget
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            ++forwarded;
        QWidget::event(e);
        return answer;
    }
    int forwarded = 0;
    bool answer = true;
};

class tst_application : public QObject
{
    Q_OBJECT

private slots:
    void forwards_only_while_visible();
    void forgets_a_deleted_window();
    void queued_calls_run_once();
};

namespace {
kv::application<probe_window>* app()
{
    return static_cast<kv::application<probe_window>*>(qApp);
}
} // namespace

void tst_application::forwards_only_while_visible()
{
    QEvent user(QEvent::User);
    app()->window.clear();
    bool const own = app()->event(&user);

    // Hidden: the application's own answer.
    auto* window = new probe_window;
    app()->window = window;
    window->answer = !own;
    QCOMPARE(app()->event(&user), own);
    QCOMPARE(window->forwarded, 0);

    // Visible: the window's answer replaces the application's, either way.
    window->show();
    window->answer = !own;
    QCOMPARE(app()->event(&user), !own);
    window->answer = own;
    QCOMPARE(app()->event(&user), own);
    QCOMPARE(window->forwarded, 2);

    // Events of other objects do not pass through.
    QObject other;
    QCoreApplication::sendEvent(&other, &user);
    QCOMPARE(window->forwarded, 2);

    window->hide();
    app()->event(&user);
    QCOMPARE(window->forwarded, 2);
    delete window;
}

void tst_application::forgets_a_deleted_window()
{
    QEvent user(QEvent::User);
    app()->window.clear();
    bool const own = app()->event(&user);

    auto* window = new probe_window;
    app()->window = window;
    window->show();
    window->answer = !own;
    QCOMPARE(app()->event(&user), !own);
    delete window;
    QVERIFY(app()->window.isNull());
    QCOMPARE(app()->event(&user), own);
}

// Work posted to the application from another thread (the message boxes of
// the message handler) must run once, not again on the window.
void tst_application::queued_calls_run_once()
{
    auto* window = new probe_window;
    app()->window = window;
    window->show();
    int runs = 0;
    QMetaObject::invokeMethod(
        app(), [&runs] { ++runs; }, Qt::QueuedConnection);
    QTRY_COMPARE(runs, 1);
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
    delete window;
}

int main(int argc, char** argv)
{
    kv::application<probe_window> application(argc, argv);
    tst_application test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
