/*
 * Checks how cell properties write a layout cell's fields, its widget and its background, and how
 * layout places added widgets and nested layouts. The data-driven rows pass a function that
 * applies properties to a fresh cell. Each result is compared as a full map of named fields
 * against a default cell that has only the listed changes, so any unexpected write fails the row.
 * Other slots build layouts with fixed columns and rows, then either call setGeometry or show a
 * window. They check positions worked out from column shares, margins and fixed sizes.
 */
#include <kv/layout.h>

#include <QtTest>

#include <functional>
#include <memory>

using kv::qt::cell;
using kv::qt::layout;
namespace p = kv::qt::property;

using apply_fn = std::function<void(cell&)>;
// Registers the std::function type with Qt's meta-type system so it can be stored in a QTest data
// column and read back with QFETCH.
Q_DECLARE_METATYPE(apply_fn)

namespace {

// Every field that a property can write, by name.
QVariantMap fields(cell const& c)
{
    // Values keep the field's own type inside the QVariant, such as float for margins and widget
    // sizes, so test rows written with int literals only match after with() converts them.
    return {
        {"margin.left", c.margins.left},
        {"margin.right", c.margins.right},
        {"margin.top", c.margins.top},
        {"margin.bottom", c.margins.bottom},
        {"padding.left", c.paddings.left},
        {"padding.right", c.paddings.right},
        {"padding.top", c.paddings.top},
        {"padding.bottom", c.paddings.bottom},
        {"widget_width", c.widget_width},
        {"widget_height", c.widget_height},
        {"row_span", c.row_span},
        {"column_span", c.column_span},
        {"column_width", c.column_width},
        {"row_height", c.row_height},
        {"cell_column_width", c.cell_column_width},
        {"offset_x", c.offset_x},
        {"offset_y", c.offset_y},
        {"newline", c.newline},
        {"spanned", c.spanned},
    };
}

// Builds the expected field map: every field of a default-constructed cell, with the given entries
// laid over it. Example: after margin(1, 2, 3, 4), the entry {"margin.left", 4} is turned into a
// float 4 so that it matches c.margins.left.
QVariantMap with(QVariantMap changes)
{
    cell defaults;
    QVariantMap all = fields(defaults);
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        QVariant v = it.value();
        QVariant const& old = all.value(it.key());
        // convert() changes v in place to the type of the default field value, so both maps hold
        // values of the same types when QCOMPARE compares them.
        v.convert(old.userType());
        all[it.key()] = v;
    }
    return all;
}

} // namespace

// Test slots run by QtTest in declaration order. Each slot builds its own widgets and layouts, but
// layout::widgets_in_cells and the property objects under p are shared and keep their state from
// one slot to the next.
class tst_layout_add : public QObject
{
    Q_OBJECT

private slots:
    void cell_fields_data();
    void cell_fields();
    void widget_effects();
    void style_sheets_data();
    void style_sheets();
    void without_widget();
    void add_returns_widget_and_stores_cell();
    void add_null_widget();
    void add_layout_nests();
    void page_in_shown_window();
};

// Each row pairs a function that applies properties to a cell with only the fields it is expected
// to change; every other field must keep its default.
void tst_layout_add::cell_fields_data()
{
    QTest::addColumn<apply_fn>("apply");
    QTest::addColumn<QVariantMap>("changed");

    QTest::addRow("no lists") << apply_fn([](cell& c) { cell::apply_properties(c); }) << QVariantMap{};
    QTest::addRow("empty list") << apply_fn([](cell& c) { cell::apply_properties(c, kv::make_property_vector()); })
                                << QVariantMap{};
    // margin takes its four values in the order top, right, bottom, left, as in CSS shorthand.
    QTest::addRow("margin top right bottom left")
        << apply_fn([](cell& c) { cell::apply_properties(c, p::margin(1, 2, 3, 4)); })
        << QVariantMap{{"margin.top", 1}, {"margin.right", 2}, {"margin.bottom", 3}, {"margin.left", 4}};
    // Properties apply in argument order: here the later margin_left overrides the left side set
    // by margin, while in the next row the later margin overwrites the earlier margin_left.
    QTest::addRow("margin then margin_left")
        << apply_fn([](cell& c) { cell::apply_properties(c, p::margin(1, 2, 3, 4), p::margin_left(10)); })
        << QVariantMap{{"margin.top", 1}, {"margin.right", 2}, {"margin.bottom", 3}, {"margin.left", 10}};
    QTest::addRow("margin_left then margin")
        << apply_fn([](cell& c) { cell::apply_properties(c, p::margin_left(10), p::margin(1, 2, 3, 4)); })
        << QVariantMap{{"margin.top", 1}, {"margin.right", 2}, {"margin.bottom", 3}, {"margin.left", 4}};
    QTest::addRow("single margins") << apply_fn([](cell& c) {
        cell::apply_properties(c, p::margin_top(5), p::margin_bottom(6), p::margin_right(7));
    }) << QVariantMap{{"margin.top", 5}, {"margin.bottom", 6}, {"margin.right", 7}};
    QTest::addRow("padding top right bottom left")
        << apply_fn([](cell& c) { cell::apply_properties(c, p::padding(1, 2, 3, 4)); })
        << QVariantMap{{"padding.top", 1}, {"padding.right", 2}, {"padding.bottom", 3}, {"padding.left", 4}};
    QTest::addRow("single paddings") << apply_fn([](cell& c) {
        cell::apply_properties(c, p::padding_top(5), p::padding_bottom(6), p::padding_left(7), p::padding_right(8));
    }) << QVariantMap{{"padding.top", 5}, {"padding.bottom", 6}, {"padding.left", 7}, {"padding.right", 8}};
    // width replaces only the width set by size, so the height stays at 60.
    QTest::addRow("size then width") << apply_fn([](cell& c) {
        cell::apply_properties(c, p::size(90, 60), p::width(70));
    }) << QVariantMap{{"widget_width", 70}, {"widget_height", 60}};
    QTest::addRow("height") << apply_fn([](cell& c) { cell::apply_properties(c, p::height(12)); })
                            << QVariantMap{{"widget_height", 12}};
    QTest::addRow("spans and sizes of row and column") << apply_fn([](cell& c) {
        cell::apply_properties(c, p::row_span(2), p::column_span(3), p::column_width(108), p::row_height(79),
                               p::cell_column_width(33));
    })
                                                       << QVariantMap{{"row_span", 2},
                                                                      {"column_span", 3},
                                                                      {"column_width", 108},
                                                                      {"row_height", 79},
                                                                      {"cell_column_width", 33}};
    QTest::addRow("offset then offset_y")
        << apply_fn([](cell& c) { cell::apply_properties(c, p::offset(3, 4), p::offset_y(-2)); })
        << QVariantMap{{"offset_x", 3}, {"offset_y", -2}};
    QTest::addRow("offset_x") << apply_fn([](cell& c) { cell::apply_properties(c, p::offset_x(9)); })
                              << QVariantMap{{"offset_x", 9}};
    QTest::addRow("newline flag") << apply_fn([](cell& c) { cell::apply_properties(c, p::newline); })
                                  << QVariantMap{{"newline", true}};
    // widget_size comes after size(50, 40) and the fields keep 50 by 40; the earlier width(5) has
    // already been overwritten by size.
    QTest::addRow("widget size after size")
        << apply_fn([](cell& c) { cell::apply_properties(c, p::width(5), p::size(50, 40), p::widget_size); })
        << QVariantMap{{"widget_width", 50}, {"widget_height", 40}};
    // An empty property_vector among the arguments adds nothing, and
    // widget_size_as_cell_column_width also copies the width, 50, into cell_column_width.
    QTest::addRow("widget size as cell column width") << apply_fn([](cell& c) {
        cell::apply_properties(c, p::size(50, 40), kv::property_vector{}, p::widget_size_as_cell_column_width);
    }) << QVariantMap{{"widget_width", 50}, {"widget_height", 40}, {"cell_column_width", 50}};
    // Calling a property with a value stores that value in the shared property object; passing the
    // object's address in a property_vector later applies the stored value, here 21.
    QTest::addRow("stored value applied again") << apply_fn([](cell& c) {
        p::margin_top(21);
        cell::apply_properties(c, kv::property_vector{&p::margin_top});
    }) << QVariantMap{{"margin.top", 21}};
    // A default-constructed property and a null pointer in the vector change no field, and
    // row_span(4) after them still applies.
    QTest::addRow("unknown property skipped") << apply_fn([](cell& c) {
        static kv::property stranger;
        cell::apply_properties(c, kv::property_vector{&stranger, nullptr}, p::row_span(4));
    }) << QVariantMap{{"row_span", 4}};
}

void tst_layout_add::cell_fields()
{
    QFETCH(apply_fn, apply);
    QFETCH(QVariantMap, changed);
    // The widget is declared before the cell built on it, so it is destroyed after the cell.
    QWidget w;
    cell c(&w);
    apply(c);
    QCOMPARE(fields(c), with(changed));
}

void tst_layout_add::widget_effects()
{
    QWidget w;
    cell c(&w);
    // size sets the widget's minimum and maximum together, and hide and disable act on the widget
    // at once; the field values from the same call are checked in the cell_fields rows.
    cell::apply_properties(c, p::size(90, 60), p::width(70), p::hide, p::disable);
    QCOMPARE(w.minimumSize(), QSize(90, 60)); // fixed at once; width alone resizes nothing
    QCOMPARE(w.maximumSize(), QSize(90, 60));
    QVERIFY(w.isHidden());
    QVERIFY(!w.isEnabled());
}

void tst_layout_add::style_sheets_data()
{
    // widget_sheet is set on the widget before the cell exists; widget_result and
    // background_result are the expected sheets of the widget and of the cell's background widget,
    // which QTEST reads by column name.
    QTest::addColumn<QString>("widget_sheet");
    QTest::addColumn<apply_fn>("apply");
    QTest::addColumn<QString>("widget_result");
    QTest::addColumn<QString>("background_result");

    // background_disable appends this text to the background widget's sheet and leaves the
    // widget's own sheet alone.
    QString const none = QStringLiteral("background-color:none;background-image:none;");
    QTest::addRow("background disable") << ""
                                        << apply_fn([](cell& c) { cell::apply_properties(c, p::background_disable); })
                                        << "" << none;
    // The background sheet is kept as given and background_disable appends after it, so both texts
    // appear in that order.
    QTest::addRow("background then disable") << "" << apply_fn([](cell& c) {
        cell::apply_properties(c, p::background_style_sheet("background-image:url(:/images/Head_Dark.png);"),
                               p::background_disable);
    }) << ""
                                             << "background-image:url(:/images/Head_Dark.png);" + none;
    // background_style_sheet appends without merging, so applying the stored "x:1;" a second time
    // through the vector doubles it.
    QTest::addRow("background twice appends twice") << "" << apply_fn([](cell& c) {
        cell::apply_properties(c, p::background_style_sheet("x:1;"), kv::property_vector{&p::background_style_sheet});
    }) << ""
                                                    << "x:1;x:1;";
    // style_sheet merges into the sheet already on the widget: color:blue replaces color:red,
    // border:none is kept, and the result is written with properties sorted by name.
    QTest::addRow("merge replaces and sorts")
        << "color:red;border:none;"
        << apply_fn([](cell& c) { cell::apply_properties(c, p::style_sheet("color:blue;")); })
        << "border:none;color:blue;"
        << "";
    // Applying the same sheet again leaves one copy of each property, sorted, instead of the
    // doubled text that background_style_sheet gives.
    QTest::addRow("style sheet twice") << "" << apply_fn([](cell& c) {
        cell::apply_properties(c, p::style_sheet("b:1;a:2;"), kv::property_vector{&p::style_sheet});
    }) << "a:2;b:1;"
                                       << "";
    // Two separate apply_properties calls: the second merge starts from the sheet the first one
    // left, so a becomes 2 and c is added.
    QTest::addRow("later entries merge into the earlier result") << "" << apply_fn([](cell& c) {
        p::style_sheet("a:1;");
        cell::apply_properties(c, kv::property_vector{&p::style_sheet});
        p::style_sheet("a:2;c:3;");
        cell::apply_properties(c, kv::property_vector{&p::style_sheet});
    }) << "a:2;c:3;"
                                                                 << "";
    // The widget and the background get separate texts: style_sheet sorts its properties onto the
    // widget, and background_disable goes only to the background widget.
    QTest::addRow("logo") << "" << apply_fn([](cell& c) {
        cell::apply_properties(c, p::size(229, 66), p::margin_right(16),
                               p::style_sheet("background-image:url(:/images/logo.png);background-color:none;"),
                               p::background_disable);
    }) << "background-color:none;background-image:url(:/images/logo.png);"
                          << none;
}

void tst_layout_add::style_sheets()
{
    QFETCH(QString, widget_sheet);
    QFETCH(apply_fn, apply);
    QWidget w;
    // Set before the cell is built so that the style_sheet merge starts from this text.
    w.setStyleSheet(widget_sheet);
    cell c(&w);
    apply(c);
    QTEST(w.styleSheet(), "widget_result");
    // Rows that apply no background property expect an empty sheet here, so background() yields a
    // widget in those rows as well.
    QTEST(c.background()->styleSheet(), "background_result");
}

void tst_layout_add::without_widget()
{
    // A cell without a widget: only its fields and its background can be affected.
    cell c;
    cell::apply_properties(c, p::size(90, 60), p::hide, p::disable, p::style_sheet("a:1;"), p::widget_size,
                           p::background_style_sheet("b:2;"));
    // hide, disable, style_sheet and widget_size leave no trace in the fields; only size changes
    // the width and the height.
    QCOMPARE(fields(c), with({{"widget_width", 90}, {"widget_height", 60}}));
    QCOMPARE(c.background()->styleSheet(), QStringLiteral("b:2;"));
    // disable acts on the cell's widget, not on its background, which stays enabled.
    QVERIFY(c.background()->isEnabled());
}

void tst_layout_add::add_returns_widget_and_stores_cell()
{
    QWidget parent;
    parent.resize(300, 80);
    // The parent is 300 by 80 with three columns; the parentWidget check below shows that add()
    // makes each added widget a child of that parent.
    auto* row = new layout(&parent, 3, false);
    auto* about = new QWidget;
    QCOMPARE(row->add(about, p::size(23, 22), p::margin_right(10)), about);
    auto* save = new QWidget;
    QCOMPARE(row->add(save, p::size(90, 60), p::margin_left(18), p::background_disable), save);
    auto* logo = new QWidget;
    QCOMPARE(row->add(logo, p::size(229, 66), p::margin_right(16), p::style_sheet("x:1;"), p::background_disable),
             logo);
    QCOMPARE(about->parentWidget(), &parent);

    // widgets_in_cells maps each widget to its cell. save, the second widget added, sits at {1, 0}
    // in cells, and the map points at that same stored cell.
    cell* stored = layout::widgets_in_cells.at(save);
    QCOMPARE(stored, &row->cells.at({1, 0}));
    QCOMPARE(stored->margins.left, 18.f);
    QCOMPARE(stored->widget_width, 90.f);
    // background_disable wrote this sheet onto the stored cell's background widget.
    QCOMPARE(stored->background()->styleSheet(), QStringLiteral("background-color:none;background-image:none;"));

    // 300 / 3 = 100 per column: right-aligned by its right margin, left-aligned by its left one.
    row->setGeometry(parent.rect());
    // Each fixed height is centred in the 80-pixel row: (80 - 22) / 2 = 29, (80 - 60) / 2 = 10,
    // (80 - 66) / 2 = 7.
    QCOMPARE(about->geometry(), QRect(100 - 23 - 10, 29, 23, 22));
    QCOMPARE(save->geometry(), QRect(100 + 18, 10, 90, 60));
    QCOMPARE(logo->geometry(), QRect(200 + 100 - 229 - 16, 7, 229, 66));
}

void tst_layout_add::add_null_widget()
{
    layout grid(0, false);
    // A null widget still records a cell at {0, 0} with its properties. add returns nullptr, and
    // no item joins the layout, so count() stays 0.
    QCOMPARE(grid.add(nullptr, p::column_span(1), p::margin_top(4), p::hide), nullptr);
    QCOMPARE(grid.cells.at({0, 0}).margins.top, 4.f);
    QCOMPARE(grid.count(), 0);
    auto w = std::make_unique<QWidget>();
    grid.add(w.get());
    // The first cell left its position free; the cursor had moved on all the same.
    QCOMPARE(layout::widgets_in_cells.at(w.get())->column, 1);
    // Clears any parent of the widget so that the unique_ptr alone deletes it when the scope ends.
    w->setParent(nullptr);
}

void tst_layout_add::add_layout_nests()
{
    QWidget parent;
    parent.resize(200, 100);
    // page has one column, header two and buttons three; add_layout wraps each nested layout in a
    // widget of its own, called carrier below.
    auto* page = new layout(&parent, 1, false);
    auto* header = new layout(2, false);
    auto* left = new QWidget;
    auto* right = new QWidget;
    header->add(left);
    header->add(right);
    // Fixes the last column of header, which holds right, at 33 pixels; the first column takes the
    // rest.
    header->set_last_column_width(33);
    page->add_layout(header);
    // set_last_row_height acts on the row just added to page, so it must follow each add_layout.
    page->set_last_row_height(30);
    auto* buttons = new layout(3, false);
    // background_style_sheet goes unchanged to the cell's background widget and style_sheet goes
    // to the carrier widget; the merge adds the missing trailing semicolon, as the check below
    // shows.
    page->add_layout(buttons, p::background_style_sheet("background-image:url(:/images/Head_Dark.png);"),
                     p::style_sheet("background-color:none;background-image:none"));
    page->set_last_row_height(79);

    QWidget* carrier = header->parentWidget();
    QVERIFY(carrier);
    QCOMPARE(carrier->layout(), header);
    QCOMPARE(carrier->parentWidget(), &parent);
    QCOMPARE(left->parentWidget(), carrier);
    // page has a single column, so the second nested layout sits at {0, 1}.
    cell const& button_row = page->cells.at({0, 1});
    QCOMPARE(button_row.cell_widget->layout(), buttons);
    QCOMPARE(button_row.cell_widget->styleSheet(), QStringLiteral("background-color:none;background-image:none;"));
    QCOMPARE(button_row.background_widget->styleSheet(),
             QStringLiteral("background-image:url(:/images/Head_Dark.png);"));

    page->setGeometry(parent.rect());
    // Rows stack by their fixed heights: the header covers 0 to 30, and the buttons row starts at
    // 30 and is 79 high.
    QCOMPARE(carrier->geometry(), QRect(0, 0, 200, 30));
    QCOMPARE(button_row.cell_widget->geometry(), QRect(0, 30, 200, 79));
    // The nested header is laid out by giving it the carrier's rect directly; with a width of 200
    // and the last column fixed at 33, left gets 200 - 33 = 167.
    header->setGeometry(carrier->rect());
    QCOMPARE(left->geometry(), QRect(0, 0, 167, 30));
    QCOMPARE(right->geometry(), QRect(167, 0, 33, 30));
}

// The main window's shape, laid out by Qt itself: nested layouts, fixed rows.
void tst_layout_add::page_in_shown_window()
{
    QWidget window;
    window.resize(400, 250);
    // page is created without a parent and only placed on the window with setLayout once all its
    // rows are added.
    auto* page = new layout(1, false);
    auto* header = new layout(2, false);
    auto* about = header->add(new QWidget, p::size(23, 22), p::margin_right(10));
    auto* help = header->add(new QWidget, p::size(23, 22), p::margin_right(10));
    header->set_last_column_width(33);
    auto* buttons = new layout(3, false);
    auto* save = buttons->add(new QWidget, p::size(90, 60), p::margin_left(18), p::background_disable);
    auto* convert = buttons->add(new QWidget, p::size(90, 60), p::margin_left(30), p::background_disable);
    auto* logo = buttons->add(new QWidget, p::size(229, 66), p::margin_right(16), p::background_disable);
    page->add_layout(header);
    page->set_last_row_height(30);
    page->add_layout(buttons, p::background_style_sheet("x:1;"), p::style_sheet("y:2;"));
    page->set_last_row_height(79);
    auto* location = new QWidget;
    // add_ takes a cell that is already built; this row is then fixed at 70 pixels and starts at
    // 30 + 79 = 109.
    page->add_(cell(location));
    page->set_last_row_height(70);
    window.setLayout(page);
    window.show();
    // Waits until the window is on screen so that Qt runs the layouts; QTRY_COMPARE below also
    // retries until the geometry settles.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Maps each widget's origin into window coordinates, because the widgets sit inside carrier
    // widgets whose own offsets add up.
    auto in_window = [&window](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
    QTRY_COMPARE(in_window(location), QRect(0, 109, 400, 70));
    // The header's last column runs from 367 to 400, and help is right-aligned in it by its
    // 10-pixel margin; about is placed the same way in the first column, which ends at 367. Both
    // are centred in the 30-pixel row: (30 - 22) / 2 = 4.
    QTRY_COMPARE(in_window(help), QRect(400 - 10 - 23, 4, 23, 22));
    QCOMPARE(in_window(about), QRect(367 - 10 - 23, 4, 23, 22));
    // The button row: three shares of 133.33 pixels, 79 high.
    QCOMPARE(in_window(save), QRect(18, 30 + 9, 90, 60));
    // convert starts at the second share, 133.33 cut to 133, plus its 30-pixel left margin; the
    // vertical offsets are (79 - 60) / 2 = 9.5 and (79 - 66) / 2 = 6.5, cut to 9 and 6.
    QCOMPARE(in_window(convert), QRect(133 + 30, 30 + 9, 90, 60));
    QCOMPARE(in_window(logo), QRect(400 - 229 - 16, 30 + 6, 229, 66)); // 266.67 + 133.33, not cut before the sum
    // Every widget, including those inside nested layouts, is visible once the window is shown.
    for (QWidget* w : {about, help, save, convert, logo, location})
        QVERIFY(w->isVisible());
}

QTEST_MAIN(tst_layout_add)
#include "tst_layout_add.moc"
