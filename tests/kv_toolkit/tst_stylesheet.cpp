/*
 * Tests kv::split, kv::split_string and kv::qt::stylesheet. split passes each piece to a callback
 * as a non-owning view into the input, and max caps how many splits happen; split_string returns
 * copied strings. stylesheet parses "name:value;" declarations into the empty selector, keeps the
 * last value given for a name, and writes declarations sorted by byte order before each named
 * selector block; apply sets the result on a widget.
 */
#include <kv/split.h>
#include <kv/stylesheet.h>

#include <QWidget>
#include <QtTest>

#include <functional>

namespace {

// Collects the pieces and sets views to whether every piece pointed inside text without owning its
// data; it starts true, so input with no pieces counts as views.
QStringList pieces_of(std::string const& text, char separator, int max, bool& views)
{
    QStringList pieces;
    views = true;
    kv::split(
        text, separator,
        [&](kv::array<char>& piece) {
            // A view into the text itself, never a copy.
            views = views && !piece.owned() && piece.data() >= text.data()
                && piece.data() + piece.size() <= text.data() + text.size();
            pieces << QString::fromUtf8(piece.data(), piece.size());
        },
        max);
    return pieces;
}

} // namespace

class tst_stylesheet : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void split_string_data();
    void split_string();
    void split_needs_callback();

    void declarations_data();
    void declarations();
    void selectors();
    void merge_into_widget_data();
    void merge_into_widget();
};

void tst_stylesheet::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("max");
    QTest::addColumn<QStringList>("pieces");

    // A max of 0 or below means no limit; a positive max allows at most that many splits and
    // leaves the rest, separators included, in the last piece. Empty text makes no call at all.
    QTest::addRow("empty: no call") << ""
                                    << ";" << 0 << QStringList{};
    QTest::addRow("no separator") << "abc"
                                  << ";" << 0 << QStringList{"abc"};
    QTest::addRow("max 1 keeps the rest") << "a;b;c"
                                          << ";" << 1 << QStringList{"a", "b;c"};
    QTest::addRow("max 2") << "a;b;c;d"
                           << ";" << 2 << QStringList{"a", "b", "c;d"};
    QTest::addRow("max above count") << "a;b"
                                     << ";" << 5 << QStringList{"a", "b"};
    QTest::addRow("negative max: no limit") << "a;b;c"
                                            << ";" << -1 << QStringList{"a", "b", "c"};
    QTest::addRow("trailing separator") << "a;"
                                        << ";" << 0 << QStringList{"a", ""};
    // Each separator ends a piece, so two separators give three empty pieces.
    QTest::addRow("only separators") << ";;"
                                     << ";" << 0 << QStringList{"", "", ""};
    QTest::addRow("stop at max leaves empty rest") << "a;"
                                                   << ";" << 1 << QStringList{"a", ""};
    // Splitting is purely by byte and ignores quotes and parentheses.
    QTest::addRow("quotes and parentheses split too") << "url(a;b)'c;d'"
                                                      << ";" << 0 << QStringList{"url(a", "b)'c", "d'"};
}

void tst_stylesheet::split()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(int, max);
    // Kept in a named string so the views pieces_of checks stay valid for the whole call.
    std::string const bytes = text.toStdString();
    bool views = false;
    QTEST(pieces_of(bytes, separator.toLatin1().at(0), max, views), "pieces");
    QVERIFY(views);
}

void tst_stylesheet::split_string_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QStringList>("pieces");

    // Unlike split, split_string returns one empty piece for empty text.
    QTest::addRow("empty: one empty piece") << "" << 0 << QStringList{""};
    QTest::addRow("max 1") << "a:b:c" << 1 << QStringList{"a", "b:c"};
    QTest::addRow("lone separator") << ":" << 0 << QStringList{"", ""};
    QTest::addRow("no limit") << "a:b:c" << 0 << QStringList{"a", "b", "c"};
    // The multi-byte UTF-8 sequences stay whole because the ':' byte never occurs inside them.
    QTest::addRow("utf-8 kept whole") << QString::fromUtf8("\xc3\xa9:\xe2\x82\xac") << 0
                                      << QStringList{QString::fromUtf8("\xc3\xa9"), QString::fromUtf8("\xe2\x82\xac")};
}

void tst_stylesheet::split_string()
{
    QFETCH(QString, text);
    QFETCH(int, max);
    QStringList got;
    for (std::string const& piece : kv::split_string(text.toStdString(), ':', max))
        got << QString::fromStdString(piece);
    QTEST(got, "pieces");
}

void tst_stylesheet::split_needs_callback()
{
    // An empty callback throws std::bad_function_call as soon as there is a piece; with empty text
    // no piece exists, so nothing throws.
    QVERIFY_EXCEPTION_THROWN(kv::split(std::string("a;b"), ';', kv::split_callback(), 0), std::bad_function_call);
    kv::split(std::string(), ';', kv::split_callback(), 0); // no piece, so no call
}

void tst_stylesheet::declarations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");

    // The name is everything before the first ':', blanks included, and the value is everything
    // after it. Declarations without a name, a colon or a value are dropped, and output is sorted
    // by the name's bytes, each declaration ending with ';'.
    QTest::addRow("last value wins") << "color:red;color:blue;"
                                     << "color:blue;";
    QTest::addRow("sorted, last piece without ;") << "b:1;a:2"
                                                  << "a:2;b:1;";
    QTest::addRow("byte order: upper case first") << "Z:1;a:2;"
                                                  << "Z:1;a:2;";
    QTest::addRow("byte order: utf-8 after ascii")
        << QString::fromUtf8("\xc3\xa9:1;z:2;") << QString::fromUtf8("z:2;\xc3\xa9:1;");
    QTest::addRow("prefix first") << "ab:1;a:2;"
                                  << "a:2;ab:1;";
    QTest::addRow("blanks kept") << "color: red ;"
                                 << "color: red ;";
    // " color" starts with a blank, so it is a different name from "color" and sorts first because
    // a space comes before letters.
    QTest::addRow("blank makes another name") << "color: red ; color:blue;"
                                              << " color:blue;color: red ;";
    QTest::addRow("empty") << ""
                           << "";
    QTest::addRow("lone ;") << ";"
                            << "";
    QTest::addRow("two ;") << ";;"
                           << "";
    QTest::addRow("no colon") << "nocolon;"
                              << "";
    QTest::addRow("no name") << ":x;"
                             << "";
    QTest::addRow("no value") << "x:;"
                              << "";
    QTest::addRow("colons stay in the value") << "background-image:url(:/images/logo.png);"
                                              << "background-image:url(:/images/logo.png);";
    // Braces have no meaning here: "QPushButton{border" becomes a name with value "none", and the
    // "}" piece has no colon, so it is dropped.
    QTest::addRow("braces are plain text") << "QPushButton{border:none;}"
                                           << "QPushButton{border:none;";
    // The newline belongs to the name "\nb", which sorts before "a".
    QTest::addRow("line breaks kept") << "a:1;\nb:2;"
                                      << "\nb:2;a:1;";
}

void tst_stylesheet::declarations()
{
    QFETCH(QString, text);
    kv::qt::stylesheet sheet(text);
    // Plain declarations always go under the empty selector, which comes first in the ordered
    // selectors map.
    QCOMPARE(sheet.selectors.begin()->first, std::string());
    QTEST(QString::fromStdString(sheet.to_string()), "result");
}

void tst_stylesheet::selectors()
{
    kv::qt::stylesheet sheet(QStringLiteral("color:red;"));
    sheet.selectors["QPushButton"]["border"] = "none";
    // A selector without declarations is left out of the output entirely.
    sheet.selectors["QLabel"]; // no declarations: writes nothing
    sheet.selectors["#a"]["x"] = "1";
    sheet.set("b:2;");
    // Root declarations come first without braces, then each selector as name{...} on its own line
    // in sorted order, so "#a" comes before "QPushButton".
    QCOMPARE(QString::fromStdString(sheet.to_string()),
             QStringLiteral("b:2;color:red;#a{x:1;}\nQPushButton{border:none;}\n"));

    // With an empty root only the selector blocks are written.
    kv::qt::stylesheet only_selectors{QString()};
    only_selectors.selectors["QLabel"]["a"] = "b";
    QCOMPARE(QString::fromStdString(only_selectors.to_string()), QStringLiteral("QLabel{a:b;}\n"));
}

void tst_stylesheet::merge_into_widget_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("result");

    QTest::addRow("replaces a name, keeps the rest") << "color:red;border:none;"
                                                     << "color:blue;"
                                                     << "border:none;color:blue;";
    // The current sheet lacks a final ';', so the concatenated text merges it with the added
    // declaration into one value.
    QTest::addRow("joined without separator") << "border:none"
                                              << "color:red;"
                                              << "border:nonecolor:red;";
    QTest::addRow("non-ascii value") << "" << QString::fromUtf8("font-family:\xc3\x89t\xc3\xa9;")
                                     << QString::fromUtf8("font-family:\xc3\x89t\xc3\xa9;");
}

void tst_stylesheet::merge_into_widget()
{
    QFETCH(QString, current);
    QFETCH(QString, added);
    QWidget w;
    w.setStyleSheet(current);
    // The widget's current sheet and the added text are parsed as one, so later values for a name
    // replace earlier ones before apply sets the result.
    kv::qt::stylesheet(w.styleSheet() + added).apply(&w);
    QTEST(w.styleSheet(), "result");
}

QTEST_MAIN(tst_stylesheet)
#include "tst_stylesheet.moc"
