/*
 * Qt Test cases for kv::exception and the KV_ASSERT macro. console_capture records stderr and
 * stdout during each case. The cases show that kv::exception prints its message and a newline to
 * stderr as soon as it is constructed. They also show that a false KV_ASSERT throws a std::string
 * naming the expression, file, line and function, and prints nothing.
 */
#include <kv/exception.h>
#include <kv/kv_assert.h>

#include <support/console_capture.h>

#include <QtTest>

namespace {

// The KV_ASSERT call sits exactly three lines below, so this equals the __LINE__ the macro
// records. Adding or removing a line between them breaks assert_false_throws_text.
int const assert_line = __LINE__ + 3;
// Returns half of an even value, so 8 gives 4; an odd value such as 7 fails the assert and throws.
int checked_half(int value)
{
    KV_ASSERT(value % 2 == 0);
    return value / 2;
}

} // namespace

class tst_exception : public QObject
{
    Q_OBJECT

private slots:
    void exception_prints_at_construction();
    void assert_true_does_nothing();
    void assert_false_throws_text();
    void assert_check_text();
};

void tst_exception::exception_prints_at_construction()
{
    console_capture console;
    kv::exception const e("layout misused: no widget");
    // Printed once, when made, before anything throws it.
    QCOMPARE(console.err(), std::string("layout misused: no widget\n"));
    QCOMPARE(std::string(e.what()), std::string("layout misused: no widget"));
    try {
        // This temporary prints "second" when it is built, so stderr gains that line even though
        // the throw is caught right here.
        throw kv::exception("second");
    } catch (std::exception const& caught) {
        QCOMPARE(std::string(caught.what()), std::string("second"));
    }
    QCOMPARE(console.err(), std::string("layout misused: no widget\nsecond\n"));
    QCOMPARE(console.out(), std::string());
}

void tst_exception::assert_true_does_nothing()
{
    console_capture console;
    QCOMPARE(checked_half(8), 4);
    QCOMPARE(console.err(), std::string());
}

void tst_exception::assert_false_throws_text()
{
    console_capture console;
    try {
        checked_half(7);
        QFAIL("no throw");
    } catch (std::string const& text) {
        // The function part is the full signature text that KV_ASSERT records, including the
        // anonymous-namespace spelling.
        std::string const expected = std::string("assert \"value % 2 == 0\" failed at ") + __FILE__ + ":"
            + std::to_string(assert_line) + " in int {anonymous}::checked_half(int)\n";
        QCOMPARE(text, expected);
    } catch (...) {
        QFAIL("threw something other than std::string");
    }
    // A failed assert only throws; unlike kv::exception, it writes nothing to stderr.
    QCOMPARE(console.err(), std::string());
}

void tst_exception::assert_check_text()
{
    try {
        // Calling assert_check directly pins down the message layout: expression in quotes, then
        // file:line, then the function text.
        kv::assert_check(false, "a.cpp", 7, "void g()", "x<1");
        QFAIL("no throw");
    } catch (std::string const& text) {
        QCOMPARE(text, std::string("assert \"x<1\" failed at a.cpp:7 in void g()\n"));
    }
    kv::assert_check(true, "a.cpp", 7, "void g()", "x<1");
}

QTEST_GUILESS_MAIN(tst_exception)
#include "tst_exception.moc"
