/*
 * Exercises the kv utilities through Qt data-driven rows: sleep durations, dates read from text
 * into timestamps and formatted back, single code points encoded and decoded in UTF-8 and UTF-16,
 * the working directory, directory listings, length-bounded snprintf and 32-bit MurmurHash3. init
 * sets TZ to UTC before each test function, so every date row's expected timestamp is a UTC value.
 * The one test that changes the zone therefore leaves no trace, and cleanupTestCase unsets TZ at
 * the end. The two std::array aliases are registered as metatypes so that encoder rows can carry
 * them in their columns.
 */
#include <kv/utilities.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <ctime>
#include <set>
#include <stdexcept>
#include <string>

#include <unistd.h>

using utf16_units = std::array<std::uint32_t, 2>;
using utf8_bytes = std::array<std::uint8_t, 4>;
// QTest::addColumn and QFETCH accept only registered metatypes, so these two declarations let the
// arrays travel in rows.
Q_DECLARE_METATYPE(utf16_units)
Q_DECLARE_METATYPE(utf8_bytes)

namespace {

void set_time_zone(char const* zone)
{
    // tzset makes the C library reread TZ; without it, local-time conversions would keep the zone
    // read earlier.
    qputenv("TZ", zone);
    tzset();
}

// Flattens each entry into "name[/] @ path", so one set comparison checks name, directory flag and
// path together, whatever the listing's order.
std::set<std::string> names(std::vector<kv::dir_entry> const& entries)
{
    std::set<std::string> result;
    for (auto const& e : entries)
        result.insert(e.name + (e.is_directory ? "/" : "") + " @ " + e.path);
    return result;
}

} // namespace

class tst_utilities : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void sleep_whole_seconds_data();
    void sleep_whole_seconds();
    void sleep_lasts_its_seconds();
    void dates_data();
    void dates();
    void date_read_as_standard_time();
    void date_field_without_digits_throws();
    void format_time();
    void utf16_encode_data();
    void utf16_encode();
    void utf8_encode_data();
    void utf8_encode();
    void utf8_decode_data();
    void utf8_decode();
    void utf16_decode_data();
    void utf16_decode();
    void utf16_missing_low_surrogate_asserts();
    void round_trip_every_code_point();
    void working_dir();
    void read_dir_listing();
    void read_dir_root_and_missing();
    void snprintf_length_data();
    void snprintf_length();
    void murmur3_data();
    void murmur3();
    void murmur3_reference_verification();
};

void tst_utilities::init()
{
    // Runs before every test function, so the CET zone set in date_read_as_standard_time does not
    // reach the tests after it.
    set_time_zone("UTC");
}

void tst_utilities::cleanupTestCase()
{
    qunsetenv("TZ");
    tzset();
}

void tst_utilities::sleep_whole_seconds_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("whole");
    // whole_seconds truncates toward zero and gives 0 for fractions below one, negatives and NaN.
    // Huge values, infinity included, stop at 1000000000000.
    QTest::addRow("0.9 is none") << 0.9 << qint64(0);
    QTest::addRow("negative") << -3.0 << qint64(0);
    QTest::addRow("not a number") << std::nan("") << qint64(0);
    QTest::addRow("one") << 1.0 << qint64(1);
    QTest::addRow("1.9 is one") << 1.9 << qint64(1);
    QTest::addRow("59.99") << 59.99 << qint64(59);
    QTest::addRow("infinite, capped") << HUGE_VAL << qint64(1000000000000);
    QTest::addRow("beyond any duration, capped") << 1e300 << qint64(1000000000000);
}

void tst_utilities::sleep_whole_seconds()
{
    QFETCH(double, seconds);
    QFETCH(qint64, whole);
    QCOMPARE(qint64(kv::whole_seconds(seconds)), whole);
}

// Whatever the machine's load, a sleep is never shorter than asked.
void tst_utilities::sleep_lasts_its_seconds()
{
    QElapsedTimer timer;
    timer.start();
    // Only the whole second, 1000 ms, is asked for, so the check holds whether or not the 0.9 is
    // slept too.
    kv::sleep_double(1.9);
    QVERIFY2(timer.elapsed() >= 1000, qPrintable(QString::number(timer.elapsed())));
}

void tst_utilities::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");

    // Every format is read as 01:00 local time on its day; in UTC that is 17959 days × 86400 +
    // 3600.
    qint64 const march_4_2019 = 1551661200; // 2019-03-04 01:00 UTC
    QTest::addRow("yyyy-mm-dd") << "2019-03-04" << march_4_2019;
    QTest::addRow("dd.mm.yyyy") << "04.03.2019" << march_4_2019;
    QTest::addRow("mm/dd/yyyy") << "03/04/2019" << march_4_2019;
    // Two-digit years from 00 to 69 are read as 20xx, so 19 is 2019.
    QTest::addRow("yy-mm-dd") << "19-03-04" << march_4_2019;
    QTest::addRow("dd.mm.yy") << "04.03.19" << march_4_2019;
    QTest::addRow("mm/dd/yy") << "03/04/19" << march_4_2019;
    // 1970-01-02 01:00 is one day plus one hour: 86400 + 3600 = 90000.
    QTest::addRow("70 is 1970") << "70-01-02" << qint64(90000);
    // 2069-01-02 is 99 × 365 + 25 leap days + 1 = 36161 days, and 36161 × 86400 + 3600 =
    // 3124314000.
    QTest::addRow("69 is 2069") << "69-01-02" << qint64(3124314000);
    // February 2019 has 28 days, so day 32 runs over into March 4 and gives the same timestamp.
    QTest::addRow("normalised day") << "2019-02-32" << march_4_2019;
    // No row of the table: day 0, month 0 of the year 2000 (eight characters)
    // or of the year 0 (any other length), that is 30 November 1999 or of the
    // year -1, 719560 days before the epoch.
    QTest::addRow("eight, no separators") << "20190304" << qint64(943923600);
    QTest::addRow("ten, dashes at 2 and 5") << "04-03-2019" << qint64(-719560LL * 86400 + 3600);
    QTest::addRow("nine characters") << "2019-3-04" << qint64(-719560LL * 86400 + 3600);
}

void tst_utilities::dates()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(kv::timestamp_conversion(text.toStdString())), expected);
}

void tst_utilities::date_read_as_standard_time()
{
    // Central European time, summer time from March to October: a July date is
    // still read as 01:00 standard time (UTC+1), not summer time.
    set_time_zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 1562198400 is 00:00 UTC on July 4, which is 01:00 at UTC+1. Summer time would have given
    // 23:00 UTC the day before.
    QCOMPARE(qint64(kv::timestamp_conversion("2019-07-04")), qint64(1562198400));
    // January already falls in standard time, so 04.01.2019 gives 00:00 UTC as well.
    QCOMPARE(qint64(kv::timestamp_conversion("04.01.2019")), qint64(1546560000));
}

void tst_utilities::date_field_without_digits_throws()
{
    // Ten dashes fill every length and separator test but leave no digits in any field, and such a
    // field throws std::invalid_argument.
    QVERIFY_EXCEPTION_THROWN(kv::timestamp_conversion("----------"), std::invalid_argument);
}

void tst_utilities::format_time()
{
    // With TZ set to UTC, 1551661200 formats back to the same hour the date rows parse to.
    QCOMPARE(kv::timestamp_conversion(1551661200L, "%Y-%m-%d %H:%M:%S"), std::string("2019-03-04 01:00:00"));
    // 0 is now.
    std::string const year = kv::timestamp_conversion(0L, "%Y");
    QCOMPARE(QString::fromStdString(year), QString::number(QDate::currentDate().year()));
    // 99 characters fit; a longer text gives nothing rather than a cut one.
    QCOMPARE(kv::timestamp_conversion(1551661200L, std::string(99, 'x')), std::string(99, 'x'));
    QCOMPARE(kv::timestamp_conversion(1551661200L, std::string(100, 'x')), std::string());
}

void tst_utilities::utf16_encode_data()
{
    QTest::addColumn<uint>("code_point");
    QTest::addColumn<utf16_units>("units");
    // Code points up to 0xFFFF, surrogates excepted, take one unit, and the second unit is 0.
    QTest::addRow("ascii") << 0x41u << utf16_units{0x41, 0};
    QTest::addRow("last below surrogates") << 0xD7FFu << utf16_units{0xD7FF, 0};
    QTest::addRow("first above surrogates") << 0xE000u << utf16_units{0xE000, 0};
    QTest::addRow("FFFF") << 0xFFFFu << utf16_units{0xFFFF, 0};
    QTest::addRow("10000") << 0x10000u << utf16_units{0xD800, 0xDC00};
    // 0x1F600 − 0x10000 = 0xF600. Its upper 10 bits, 0x3D, are added to 0xD800, giving 0xD83D, and
    // its lower 10 bits, 0x200, are added to 0xDC00, giving 0xDE00.
    QTest::addRow("emoji") << 0x1F600u << utf16_units{0xD83D, 0xDE00};
    QTest::addRow("10FFFF") << 0x10FFFFu << utf16_units{0xDBFF, 0xDFFF};
    // Surrogates and values above 0x10FFFF are encoded as {0, 0}.
    QTest::addRow("high surrogate") << 0xD800u << utf16_units{0, 0};
    QTest::addRow("low surrogate") << 0xDC00u << utf16_units{0, 0};
    QTest::addRow("110000") << 0x110000u << utf16_units{0, 0};
}

void tst_utilities::utf16_encode()
{
    QFETCH(uint, code_point);
    QFETCH(utf16_units, units);
    QVERIFY(kv::unicode_character_to_utf16(code_point) == units);
}

void tst_utilities::utf8_encode_data()
{
    QTest::addColumn<uint>("code_point");
    QTest::addColumn<utf8_bytes>("bytes");
    // The edges of each length: 0x7F is the last one-byte code point, 0x7FF the last two-byte one,
    // and 0x800 the first three-byte one.
    QTest::addRow("7F") << 0x7Fu << utf8_bytes{0x7F, 0, 0, 0};
    QTest::addRow("80") << 0x80u << utf8_bytes{0xC2, 0x80, 0, 0};
    QTest::addRow("7FF") << 0x7FFu << utf8_bytes{0xDF, 0xBF, 0, 0};
    QTest::addRow("800") << 0x800u << utf8_bytes{0xE0, 0xA0, 0x80, 0};
    // 0x20AC is split 4, 6 and 6 bits into 1110 0010, 10 000010 and 10 101100, that is E2 82 AC.
    QTest::addRow("euro") << 0x20ACu << utf8_bytes{0xE2, 0x82, 0xAC, 0};
    // Unlike the UTF-16 encoder, this one encodes a surrogate as three bytes; only values above
    // 0x10FFFF give all zeros.
    QTest::addRow("surrogate") << 0xD800u << utf8_bytes{0xED, 0xA0, 0x80, 0};
    QTest::addRow("10000") << 0x10000u << utf8_bytes{0xF0, 0x90, 0x80, 0x80};
    QTest::addRow("10FFFF") << 0x10FFFFu << utf8_bytes{0xF4, 0x8F, 0xBF, 0xBF};
    QTest::addRow("110000") << 0x110000u << utf8_bytes{0, 0, 0, 0};
}

void tst_utilities::utf8_encode()
{
    QFETCH(uint, code_point);
    QFETCH(utf8_bytes, bytes);
    QVERIFY(kv::unicode_character_to_utf8(code_point) == bytes);
}

void tst_utilities::utf8_decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("available");
    QTest::addColumn<uint>("code_point");
    QTest::addColumn<int>("advance");

    // available caps the bytes the decoder may look at. When it falls short of the sequence, it
    // gives 0 and leaves the pointer where it was.
    QTest::addRow("ascii") << QByteArray("A") << 1 << 0x41u << 1;
    QTest::addRow("zero byte") << QByteArray(1, '\0') << 1 << 0u << 1;
    QTest::addRow("nothing available") << QByteArray("A") << 0 << 0u << 0;
    QTest::addRow("two bytes") << QByteArray("\xC3\xA9") << 2 << 0xE9u << 2;
    QTest::addRow("two bytes, one available") << QByteArray("\xC3\xA9") << 1 << 0u << 0;
    QTest::addRow("three bytes") << QByteArray("\xE2\x82\xAC") << 3 << 0x20ACu << 3;
    QTest::addRow("three bytes, two available") << QByteArray("\xE2\x82\xAC") << 2 << 0u << 0;
    QTest::addRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << 4 << 0x1F600u << 4;
    QTest::addRow("four bytes, three available") << QByteArray("\xF0\x9F\x98\x80") << 3 << 0u << 0;
    // A lone continuation byte and an F8 lead are refused in the same way: 0, and no advance.
    QTest::addRow("continuation byte") << QByteArray("\x80xxx") << 4 << 0u << 0;
    QTest::addRow("F8 lead") << QByteArray("\xF8\x80\x80\x80") << 4 << 0u << 0;
    // The overlong C0 80 is decoded to 0 and still consumes both bytes.
    QTest::addRow("overlong accepted") << QByteArray("\xC0\x80") << 2 << 0u << 2;
    // The second byte's top bits go unchecked: (0xC3 & 0x1F) << 6 | (0x29 & 0x3F) = 0xC0 | 0x29 =
    // 0xE9.
    QTest::addRow("continuation not checked") << QByteArray("\xC3\x29") << 2 << 0xE9u << 2;
}

void tst_utilities::utf8_decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, available);
    QFETCH(uint, code_point);
    QFETCH(int, advance);
    char* start = bytes.data();
    // The decoder takes the pointer by reference and moves it past what it consumed, so the
    // advance is text − start.
    char* text = start;
    QCOMPARE(uint(kv::utf8_to_unicode_character(text, size_t(available))), code_point);
    QCOMPARE(int(text - start), advance);
}

void tst_utilities::utf16_decode_data()
{
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("second");
    QTest::addColumn<int>("available");
    QTest::addColumn<uint>("code_point");
    QTest::addColumn<int>("advance");

    QTest::addRow("plain unit") << 0x20ACu << 0x41u << 2 << 0x20ACu << 1;
    // A low surrogate with no high one before it comes back as itself, one unit long.
    QTest::addRow("lone low surrogate") << 0xDC00u << 0x41u << 2 << 0xDC00u << 1;
    QTest::addRow("pair") << 0xD83Du << 0xDE00u << 2 << 0x1F600u << 2;
    QTest::addRow("highest pair") << 0xDBFFu << 0xDFFFu << 2 << 0x10FFFFu << 2;
    // A high surrogate with only one unit available gives 0 and no advance, just as a truncated
    // UTF-8 sequence does.
    QTest::addRow("pair, one available") << 0xD83Du << 0xDE00u << 1 << 0u << 0;
    QTest::addRow("nothing available") << 0x41u << 0x41u << 0 << 0u << 0;
}

void tst_utilities::utf16_decode()
{
    QFETCH(uint, first);
    QFETCH(uint, second);
    QFETCH(int, available);
    QFETCH(uint, code_point);
    QFETCH(int, advance);
    wchar_t units[2] = {wchar_t(first), wchar_t(second)};
    wchar_t* text = units;
    QCOMPARE(uint(kv::utf16_to_unicode_character(text, size_t(available))), code_point);
    QCOMPARE(int(text - units), advance);
}

void tst_utilities::utf16_missing_low_surrogate_asserts()
{
    // A high surrogate followed by 'A', which is not a low surrogate, with both units available.
    wchar_t units[2] = {0xD83D, 0x41};
    wchar_t* text = units;
    try {
        kv::utf16_to_unicode_character(text, 2);
        QFAIL("no throw");
    } catch (std::string const& message) {
        QVERIFY2(QString::fromStdString(message).startsWith("assert \"0xDC00<=ptr[1]&&ptr[1]<=0xDFFF\" failed at "),
                 message.c_str());
        QVERIFY(message.find("kv::utf16_to_unicode_character(wchar_t*&") != std::string::npos);
        QVERIFY(message.back() == '\n');
    }
    // The throw comes before the pointer moves, so it still points at the first unit.
    QVERIFY(text == units);
}

void tst_utilities::round_trip_every_code_point()
{
    // All 0x110000 code points are checked in both encodings, each decoded back with exactly its
    // own length available.
    for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
        auto const bytes = kv::unicode_character_to_utf8(c);
        char buffer[4];
        std::copy(bytes.begin(), bytes.end(), buffer);
        // The UTF-8 length follows from the range: for example 0x7FF gives 2 and 0x800 gives 3.
        std::size_t const length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        char* text = buffer;
        if (kv::utf8_to_unicode_character(text, length) != c || text != buffer + length)
            QFAIL(qPrintable(QString("UTF-8 of %1").arg(c, 0, 16)));

        // Surrogates are skipped only for UTF-16, whose encoder turns them into {0, 0}.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        auto const units = kv::unicode_character_to_utf16(c);
        wchar_t pair[2] = {wchar_t(units[0]), wchar_t(units[1])};
        wchar_t* unit = pair;
        // Every code point from 0x10000 up needs a pair, so decoding must advance by two units.
        std::size_t const count = c < 0x10000 ? 1 : 2;
        if (kv::utf16_to_unicode_character(unit, count) != c || unit != pair + count)
            QFAIL(qPrintable(QString("UTF-16 of %1").arg(c, 0, 16)));
    }
}

void tst_utilities::working_dir()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::string const before = kv::current_working_dir();
    QVERIFY(QDir::setCurrent(dir.path()));
    std::string const inside = kv::current_working_dir();
    // The old directory is restored before the comparison, so a failing QCOMPARE, which returns at
    // once, does not leave the process inside a directory about to be deleted.
    QVERIFY(QDir::setCurrent(QString::fromStdString(before)));
    // The comparison is with the canonical path, since the directory reported after the change has
    // any links in the temporary path resolved.
    QCOMPARE(QString::fromStdString(inside), QDir(dir.path()).canonicalPath());
}

void tst_utilities::read_dir_listing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString const root = dir.path();
    QVERIFY(QDir(root).mkdir("sub"));
    // A hidden name and a name holding a backslash. The expected path below has the backslash as
    // '/', while the name keeps it.
    for (char const* name : {"a.jpg", ".hidden", "back\\slash"}) {
        QFile file(root + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A link to a directory is listed with the directory flag; a dangling link is listed as a
    // plain entry.
    QVERIFY(QFile::link(root + "/sub", root + "/link_to_sub"));
    QVERIFY(QFile::link(root + "/nowhere", root + "/broken_link"));

    std::string const path = root.toStdString();
    // No "." or ".." entries are expected, and the set compares equal only with exactly these six.
    std::set<std::string> const expected{
        "sub/ @ " + path + "/sub",
        "a.jpg @ " + path + "/a.jpg",
        ".hidden @ " + path + "/.hidden",
        "back\\slash @ " + path + "/back/slash",
        "link_to_sub/ @ " + path + "/link_to_sub",
        "broken_link @ " + path + "/broken_link",
    };
    QCOMPARE(names(kv::read_dir(path)), expected);
    // A trailing slash on the folder must give the same paths, with no doubled '/'.
    QCOMPARE(names(kv::read_dir(path + "/")), expected);
}

void tst_utilities::read_dir_root_and_missing()
{
    // A folder that does not exist gives an empty list rather than an error.
    QVERIFY(kv::read_dir("/no/such/folder").empty());
    auto const entries = kv::read_dir("/");
    QVERIFY(!entries.empty());
    bool found_tmp = false;
    for (auto const& e : entries) {
        // Each entry's path at the root is "/" + name, with no doubled slash.
        QVERIFY2(e.path == "/" + e.name, e.path.c_str());
        found_tmp = found_tmp || (e.name == "tmp" && e.is_directory);
    }
    QVERIFY(found_tmp);
}

void tst_utilities::snprintf_length_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");
    // length is the most characters kept from the formatted "7-ab": 4 fits exactly, 3 cuts the
    // last one and 0 gives nothing.
    QTest::addRow("room to spare") << 10 << "7-ab";
    QTest::addRow("exact") << 4 << "7-ab";
    QTest::addRow("cut") << 3 << "7-a";
    QTest::addRow("nothing") << 0 << "";
}

void tst_utilities::snprintf_length()
{
    QFETCH(int, length);
    QFETCH(QString, expected);
    std::string const text = kv::snprintf(size_t(length), "%d-%s", 7, "ab");
    QCOMPARE(QString::fromStdString(text), expected);
    // Comparing sizes as well ensures no terminating zero or padding stays inside the std::string.
    QCOMPARE(text.size(), size_t(expected.size()));
}

void tst_utilities::murmur3_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("seed");
    QTest::addColumn<uint>("hash");

    // An empty key with seed 0 hashes to 0. Some rows share values, such as one zero byte with
    // seed 0 and the empty key with seed 1.
    QTest::addRow("empty, seed 0") << QByteArray() << 0u << 0u;
    QTest::addRow("empty, seed 1") << QByteArray() << 1u << 0x514E28B7u;
    QTest::addRow("empty, seed ffffffff") << QByteArray() << 0xFFFFFFFFu << 0x81F16F39u;
    QTest::addRow("ff ff ff ff") << QByteArray("\xFF\xFF\xFF\xFF") << 0u << 0x76293B50u;
    QTest::addRow("21 43 65 87") << QByteArray("\x21\x43\x65\x87") << 0u << 0xF55B516Bu;
    QTest::addRow("21 43 65 87, seed 5082edee") << QByteArray("\x21\x43\x65\x87") << 0x5082EDEEu << 0x2362F9DEu;
    QTest::addRow("21 43 65") << QByteArray("\x21\x43\x65") << 0u << 0x7E4A8634u;
    QTest::addRow("21 43") << QByteArray("\x21\x43") << 0u << 0xA0F7B07Au;
    QTest::addRow("21") << QByteArray("\x21") << 0u << 0x72661CF4u;
    QTest::addRow("four zeros") << QByteArray(4, '\0') << 0u << 0x2362F9DEu;
    QTest::addRow("three zeros") << QByteArray(3, '\0') << 0u << 0x85F0B427u;
    QTest::addRow("two zeros") << QByteArray(2, '\0') << 0u << 0x30F4C306u;
    QTest::addRow("one zero") << QByteArray(1, '\0') << 0u << 0x514E28B7u;
    QTest::addRow("Hello, world!") << QByteArray("Hello, world!") << 1234u << 0xFAF6CDB3u;
    QTest::addRow("quick brown fox") << QByteArray("The quick brown fox jumps over the lazy dog") << 0x9747B28Cu
                                     << 0x2FA826CDu;
    QTest::addRow("aaaa") << QByteArray("aaaa") << 0x9747B28Cu << 0x5A97808Au;
    QTest::addRow("abc") << QByteArray("abc") << 0u << 0xB3DD93FAu;
}

void tst_utilities::murmur3()
{
    QFETCH(QByteArray, data);
    QFETCH(uint, seed);
    QFETCH(uint, hash);
    // The hash takes unsigned bytes, so the QByteArray's data is reinterpreted and not copied.
    auto const* bytes = reinterpret_cast<unsigned char const*>(data.constData());
    QCOMPARE(uint(kv::hash_murmur3_32(bytes, size_t(data.size()), seed)), hash);
}

void tst_utilities::murmur3_reference_verification()
{
    // The reference test suite's check: hash the keys {}, {0}, {0,1}, ...,
    // {0..254} with seeds 256 down to 1, then hash the 256 results with seed 0.
    unsigned char key[256];
    unsigned char hashes[256 * 4];
    for (int i = 0; i < 256; ++i) {
        // key[i] is set before the call but lies beyond the i bytes hashed, so step i hashes
        // key[0..i−1] with seed 256 − i.
        key[i] = static_cast<unsigned char>(i);
        std::uint32_t const h = kv::hash_murmur3_32(key, size_t(i), std::uint32_t(256 - i));
        for (int b = 0; b < 4; ++b)
            hashes[i * 4 + b] = static_cast<unsigned char>(h >> (8 * b));
    }
    QCOMPARE(uint(kv::hash_murmur3_32(hashes, sizeof hashes, 0)), 0xB0F57EE3u);
}

QTEST_GUILESS_MAIN(tst_utilities)
#include "tst_utilities.moc"
