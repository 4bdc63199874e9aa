/*
 * Tests the text forms of SSE and AVX integer vectors. Each 32-bit lane is shown as hex of its
 * bytes in memory order, then all lanes as unsigned decimals. The named overloads prefix "name: "
 * and end with a space, and print_m128i and print_m256i write the plain form and a newline to
 * standard output, which console_capture collects. Vectors are built from uint32 arrays by copying
 * their bytes, so lane i holds element i.
 */
#include <kv/vector_print.h>

#include <support/console_capture.h>

#include <QtTest>

#include <cstdint>
#include <cstring>

namespace {

__m128i m128i_of(std::uint32_t const (&elements)[4])
{
    __m128i v;
    // memcpy puts each element into the lane in the host's byte order, so element 1 is the bytes
    // 01 00 00 00 and prints as 0x01000000.
    std::memcpy(&v, elements, sizeof v);
    return v;
}

// Filled in place: returning it by value would need AVX.
void set_m256i(__m256i& v, std::uint32_t const (&elements)[8])
{
    std::memcpy(&v, elements, sizeof v);
}

} // namespace

class tst_vector_print : public QObject
{
    Q_OBJECT

private slots:
    void m128i();
    void m256i();
    void print();
};

void tst_vector_print::m128i()
{
    __m128i const counting = m128i_of({1, 2, 3, 4});
    QCOMPARE(stringify_m128i(counting), std::string("0x01000000,0x02000000,0x03000000,0x04000000 1,2,3,4"));
    // Bytes in memory order, upper-case hex; decimals unsigned.
    __m128i const mixed = m128i_of({0xFFFFFFFFu, 0x12AB34CDu, 0x80000000u, 0});
    // 0x12AB34CD lies in memory as CD 34 AB 12, hence "0xCD34AB12", while its decimal value
    // 313210061 is read from the whole lane.
    QCOMPARE(stringify_m128i(mixed),
             std::string("0xFFFFFFFF,0xCD34AB12,0x00000080,0x00000000 4294967295,313210061,2147483648,0"));
    QCOMPARE(stringify_m128i("v", _mm_setzero_si128()),
             std::string("v: 0x00000000,0x00000000,0x00000000,0x00000000 0,0,0,0 "));
}

void tst_vector_print::m256i()
{
    __m256i v;
    set_m256i(v, {1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFFu});
    std::string const text = "0x01000000,0x02000000,0x03000000,0x04000000,0x05000000,0x06000000,0x07000000,"
                             "0xFFFFFFFF 1,2,3,4,5,6,7,4294967295";
    QCOMPARE(stringify_m256i(v), text);
    QCOMPARE(stringify_m256i("wide", v), "wide: " + text + " ");
}

void tst_vector_print::print()
{
    // The capture collects both streams from here on, so the second print's line must follow the
    // first's and nothing may reach standard error.
    console_capture console;
    print_m128i(m128i_of({1, 2, 3, 4}));
    __m256i wide;
    set_m256i(wide, {0, 0, 0, 0, 0, 0, 0, 9});
    print_m256i(wide);
    QCOMPARE(console.out(),
             std::string("0x01000000,0x02000000,0x03000000,0x04000000 1,2,3,4\n"
                         "0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,"
                         "0x00000000,0x09000000 0,0,0,0,0,0,0,9\n"));
    QCOMPARE(console.err(), std::string());
}

QTEST_GUILESS_MAIN(tst_vector_print)
#include "tst_vector_print.moc"
