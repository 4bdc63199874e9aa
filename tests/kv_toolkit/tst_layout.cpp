/*
 * Exercises kv::qt::layout, a grid layout that places each added cell at a cursor, wrapping after
 * a given count of columns or, when vertical, of rows. The page helper gives a fixed-size parent
 * that owns the layout. Tests add cells, may then overwrite the layout's column_widths and
 * row_heights vectors directly, and call place() to run the pass Qt would run through setGeometry.
 * Results are read from widget geometries and from layout::widgets_in_cells, a static map from
 * each widget to its stored cell. Other tests cover the refused QLayout entry points, the guard
 * against repeated passes at one size, and how cell backgrounds are shared, reparented and freed.
 */
#include <kv/exception.h>
#include <kv/layout.h>

#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

using kv::qt::cell;
using kv::qt::layout;

namespace {

// A fixed-size parent with a layout on it; widgets are children of the parent.
struct page
{
    // The layout is built with &parent, so the parent widget owns it and grid is never deleted
    // here. A wrap of 0 means no wrapping, as the "no wrap" row shows with five cells in row 0.
    page(int width, int height, int wrap = 0, bool vertical = false)
    {
        parent.resize(width, height);
        grid = new layout(&parent, wrap, vertical);
    }
    // Returns the widget because add_ keeps its own stored cell; positions must be read through
    // widgets_in_cells or the layout's cells map, not through this local cell.
    QWidget* add(cell c)
    {
        grid->add_(c);
        return c.cell_widget;
    }
    QWidget* add_widget() { return add(cell(new QWidget)); }
    // Mimics Qt's layout pass: setGeometry with the parent's full rect places every widget.
    // Repeated calls at one size are limited by the guard that relayout_guard tests.
    void place() { grid->setGeometry(parent.rect()); }

    QWidget parent;
    layout* grid;
};

// Reads the stored cell instead of widget geometry, so positions are known without a placement
// pass. x is the column and y the row, matching the expected data. at() throws if w was never
// added.
QPoint position_of(QWidget* w)
{
    cell* stored = layout::widgets_in_cells.at(w);
    return QPoint(stored->column, stored->row);
}

} // namespace

// Each slot is one QtTest case; a slot ending in _data feeds rows to the slot of the same name
// without that suffix.
class tst_layout : public QObject
{
    Q_OBJECT

private slots:
    void cursor_data();
    void cursor();
    void column_span_leaves_placeholder();
    void sizes_taken_from_cells();
    void last_row_and_column();
    void sizes_of_new_and_sized_grid();
    void items_for_qt();
    void add_item_refused();

    void areas_data();
    void areas();
    void fit_data();
    void fit();
    void rows_stack();
    void hidden_widget_keeps_place();
    void cells_without_widget_keep_their_column_data();
    void cells_without_widget_keep_their_column();
    void relayout_guard();
    void resize_operations_data();
    void resize_operations();

    void widget_map_follows_cells();
    void background_lifetime();
    void replaced_backgrounds_do_not_pile_up();
    void added_to_shown_window();
};

// Each token is one cell: "" plain, "newline", "span2" (columns), "rows2" (rows).
void tst_layout::cursor_data()
{
    // Expected points are (column, row). With wrap 3 the fourth cell goes to (0, 1). Vertical
    // fills down a column first, so with wrap 2 the third cell lands at (1, 0).
    QTest::addColumn<int>("wrap");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QVector<QPoint>>("expected");

    QTest::addRow("wrap 3") << 3 << false << QStringList{"", "", "", ""}
                            << QVector<QPoint>{{0, 0}, {1, 0}, {2, 0}, {0, 1}};
    QTest::addRow("no wrap") << 0 << false << QStringList{"", "", "", "", ""}
                             << QVector<QPoint>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    QTest::addRow("vertical wrap 2") << 2 << true << QStringList{"", "", "", ""}
                                     << QVector<QPoint>{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    QTest::addRow("page column") << 1 << false << QStringList{"", "", ""} << QVector<QPoint>{{0, 0}, {0, 1}, {0, 2}};
    // A newline cell keeps its own place and sends the following cell to the next line: (0, 0),
    // then (0, 1).
    QTest::addRow("newline") << 3 << false << QStringList{"newline", "", ""} << QVector<QPoint>{{0, 0}, {0, 1}, {1, 1}};
    QTest::addRow("vertical newline") << 0 << true << QStringList{"", "newline", ""}
                                      << QVector<QPoint>{{0, 0}, {0, 1}, {1, 0}};
    // A two-column span at (0, 0) pushes the next cell to (2, 0). With wrap 3 the third cell then
    // starts row 1.
    QTest::addRow("column span") << 3 << false << QStringList{"span2", "", ""}
                                 << QVector<QPoint>{{0, 0}, {2, 0}, {0, 1}};
    QTest::addRow("span wraps past the line")
        << 3 << false << QStringList{"", "span2", "", ""} << QVector<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The rows2 cell also covers (0, 1), so the third cell skips to (1, 1) and the fourth goes to
    // (0, 2).
    QTest::addRow("row span skips covered")
        << 2 << false << QStringList{"rows2", "", "", ""} << QVector<QPoint>{{0, 0}, {1, 0}, {1, 1}, {0, 2}};
}

void tst_layout::cursor()
{
    QFETCH(int, wrap);
    QFETCH(bool, vertical);
    QFETCH(QStringList, cells);
    QFETCH(QVector<QPoint>, expected);

    page p(300, 300, wrap, vertical);
    QVector<QPoint> got;
    QList<QWidget*> widgets;
    for (QString const& token : cells) {
        cell c(new QWidget);
        c.newline = token == "newline";
        if (token == "span2")
            c.column_span = 2;
        if (token == "rows2")
            c.row_span = 2;
        widgets << p.add(c);
    }
    // Positions are read only after every add, from the stored cells, so no placement pass is
    // needed.
    for (QWidget* w : widgets)
        got << position_of(w);
    QCOMPARE(got, expected);
}

void tst_layout::column_span_leaves_placeholder()
{
    page p(300, 100, 3);
    cell first(new QWidget);
    first.column_span = 2;
    p.add(first);
    // The cursor already stands past the placeholder.
    QCOMPARE(p.grid->cursor.x, 2);
    QCOMPARE(p.grid->cursor.y, 0);
    // The covered column holds a spanned cell with no widget: the placeholder.
    QVERIFY(p.grid->cells.at({1, 0}).spanned);
    QVERIFY(!p.grid->cells.at({1, 0}).cell_widget);
    p.add_widget();
    // count() includes that placeholder, so the spanning widget, its placeholder and the second
    // widget make 3. column_widths has grown to one entry per column, 0 to 2.
    QCOMPARE(p.grid->count(), 3);
    QCOMPARE(p.grid->column_widths.size(), size_t(3));
}

void tst_layout::sizes_taken_from_cells()
{
    // Wrap 1 puts the three cells in rows 0, 1 and 2 of a single column.
    page p(300, 300, 1);
    cell first(new QWidget);
    first.column_width = 108;
    first.row_height = 40;
    p.add(first);
    cell second(new QWidget); // -1: leaves the column alone
    p.add(second);
    cell third(new QWidget);
    third.column_width = 0; // not positive either
    p.add(third);
    // Only a positive column_width reaches the layout, so the column keeps 108. Each new row gets
    // a height entry of 0, and only the first cell's 40 was set.
    QCOMPARE(p.grid->column_widths, std::vector<int>({108}));
    QCOMPARE(p.grid->row_heights, std::vector<int>({40, 0, 0}));
}

void tst_layout::last_row_and_column()
{
    page p(300, 300, 2);
    p.add_widget();
    p.add_widget();
    // With wrap 2 the first two cells fill row 0, so "last column" is column 1. After the third
    // cell opens row 1, "last row" is row 1.
    p.grid->set_last_column_width(33);
    p.add_widget();
    p.grid->set_last_row_height(30);
    QCOMPARE(p.grid->column_widths, std::vector<int>({0, 33}));
    QCOMPARE(p.grid->row_heights, std::vector<int>({0, 30}));

    layout empty(0, false); // nothing added yet: must not write past the vectors
    empty.set_last_row_height(12);
    empty.set_last_column_width(7);
    // On an empty layout both setters create the first entry, which gives vectors of size 1.
    QCOMPARE(empty.row_heights, std::vector<int>({12}));
    QCOMPARE(empty.column_widths, std::vector<int>({7}));
}

void tst_layout::sizes_of_new_and_sized_grid()
{
    layout fresh(0, false);
    QCOMPARE(fresh.count(), 0);
    QCOMPARE(fresh.minimumSize(), QSize(0, 0));
    QCOMPARE(fresh.sizeHint(), QSize(0, 0));
    QCOMPARE(fresh.expandingDirections(), Qt::Horizontal | Qt::Vertical);

    fresh.column_widths = {0, 50};
    fresh.row_heights = {30, 0};
    // minimumSize sums the entries: 0 + 50 and 30 + 0. Here the hint is 20 above the minimum on
    // each axis, giving 70 and 50.
    QCOMPARE(fresh.minimumSize(), QSize(50, 30));
    QCOMPARE(fresh.sizeHint(), QSize(70, 50));
}

void tst_layout::items_for_qt()
{
    page p(300, 100, 0);
    QWidget* a = p.add_widget();
    cell spanning(new QWidget);
    spanning.column_span = 2;
    QWidget* b = p.add(spanning);
    p.grid->add_(cell(), 5, 0, false); // no widget: not an item
    // count() is 3: a, b, and the placeholder that b's span leaves at column 2. That placeholder
    // is item 2 and has no widget; the widgetless cell at column 5 is not counted.
    QCOMPARE(p.grid->count(), 3);
    QCOMPARE(p.grid->itemAt(0)->widget(), a);
    QCOMPARE(p.grid->itemAt(1)->widget(), b);
    QVERIFY(p.grid->itemAt(2));
    QVERIFY(!p.grid->itemAt(2)->widget());
    // Indices outside 0 to count() - 1 give null.
    QVERIFY(!p.grid->itemAt(-1));
    QVERIFY(!p.grid->itemAt(3));
    // takeAt hands nothing out and removes nothing, so Qt cannot pull widgets out of this layout.
    QVERIFY(!p.grid->takeAt(0));
    QCOMPARE(p.grid->count(), 3);
}

void tst_layout::add_item_refused()
{
    page p(100, 100);
    QPointer<QWidget> w = new QWidget(&p.parent);
    try {
        // addWidget must throw kv::exception with exactly this message; reaching QFAIL means it
        // accepted the widget.
        p.grid->addWidget(w);
        QFAIL("addWidget went through");
    } catch (kv::exception const& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("This layout works different. Use add() instead."));
    }
    QVERIFY(w); // the widget itself is left alone
    QCOMPARE(p.grid->count(), 0);
    // addItem is refused the same way.
    QVERIFY_EXCEPTION_THROWN(p.grid->addItem(new QSpacerItem(1, 1)), kv::exception);
}

void tst_layout::areas_data()
{
    QTest::addColumn<int>("parent_width");
    QTest::addColumn<QVector<int>>("columns");
    QTest::addColumn<int>("first_cell_column_width");
    QTest::addColumn<QVector<int>>("x");
    QTest::addColumn<QVector<int>>("width");

    // Columns of width 0 share what the sized columns leave: 300 - 100 = 200, split into 100 and
    // 100.
    QTest::addRow("sized then shared") << 300 << QVector<int>{100, 0, 0} << 0 << QVector<int>{0, 100, 200}
                                       << QVector<int>{100, 100, 100};
    // 100 / 3 truncates to 33, so the last pixel stays unused and x runs 0, 33, 66.
    QTest::addRow("thirds cut toward zero")
        << 100 << QVector<int>{0, 0, 0} << 0 << QVector<int>{0, 33, 66} << QVector<int>{33, 33, 33};
    // When every column is sized, the widths are used as given; the 390 pixels left over stay
    // empty.
    QTest::addRow("all sized") << 500 << QVector<int>{50, 60} << 0 << QVector<int>{0, 50} << QVector<int>{50, 60};
    // 80 + 40 exceeds 100, so the shared column gets 0 rather than a negative width, and the third
    // column starts right at 80.
    QTest::addRow("overfull share") << 100 << QVector<int>{80, 0, 40} << 0 << QVector<int>{0, 80, 60}
                                    << QVector<int>{80, 0, 40};
    // A cell's own cell_column_width of 150 wins over its column's 100. It also moves the
    // following cells to 150 and 250, even past the 300-pixel parent.
    QTest::addRow("cell column width") << 300 << QVector<int>{100, 100, 100} << 150 << QVector<int>{0, 150, 250}
                                       << QVector<int>{150, 100, 100};
}

void tst_layout::areas()
{
    QFETCH(int, parent_width);
    QFETCH(QVector<int>, columns);
    QFETCH(int, first_cell_column_width);
    QFETCH(QVector<int>, x);
    QFETCH(QVector<int>, width);

    // There is one row and no row heights, so every widget takes the full 40-pixel height.
    page p(parent_width, 40, 0);
    QList<QWidget*> widgets;
    for (int i = 0; i < columns.size(); ++i) {
        cell c(new QWidget);
        if (i == 0)
            c.cell_column_width = first_cell_column_width;
        widgets << p.add(c);
    }
    // Written after the adds, which grow the vector, and before place(), which reads it.
    p.grid->column_widths = std::vector<int>(columns.begin(), columns.end());
    p.place();
    QVector<int> got_x, got_width;
    for (QWidget* w : widgets) {
        QCOMPARE(w->parentWidget(), &p.parent);
        QCOMPARE(w->y(), 0);
        QCOMPARE(w->height(), 40);
        // Fixed, not just resized: nothing else may size a placed widget.
        QCOMPARE(w->minimumSize(), w->size());
        QCOMPARE(w->maximumSize(), w->size());
        got_x << w->x();
        got_width << w->width();
    }
    QCOMPARE(got_x, x);
    QCOMPARE(got_width, width);
}

// The cell under test sits in the second column (x = 50, area width 100) of a
// page 40 high, or in the second row (y = 20, area height 60) of a page 100
// wide. Margins, paddings, size and offset are those along that axis.
void tst_layout::fit_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<float>("margin_start");
    QTest::addColumn<float>("margin_end");
    QTest::addColumn<float>("padding_start");
    QTest::addColumn<float>("padding_end");
    QTest::addColumn<float>("widget_size");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("background_position");
    QTest::addColumn<int>("background_size");

    // -1 means unset: no margins and no fixed size, so the widget fills the area from 50 to 150
    // and the background matches it.
    QTest::addRow("horizontal: fills") << false << -1.f << -1.f << 0.f << 0.f << -1.f << 0 << 50 << 100 << 50 << 100;
    // Margins shrink the background to 50 + 5 = 55 and 100 - 10 = 90. Paddings shrink the widget
    // inside it to 57 and 86.
    QTest::addRow("horizontal: fills inside margins and paddings")
        << false << 5.f << 5.f << 2.f << 2.f << -1.f << 0 << 57 << 86 << 55 << 90;
    // A widget size of 0 fills like -1: the start margin moves it to 55 and leaves a width of 95.
    QTest::addRow("horizontal: zero width fills")
        << false << 5.f << -1.f << 0.f << 0.f << 0.f << 0 << 55 << 95 << 55 << 95;
    // A fixed 40 is centred: 50 + (100 - 40) / 2 = 80.
    QTest::addRow("horizontal: centred") << false << -1.f << -1.f << 0.f << 0.f << 40.f << 0 << 80 << 40 << 80 << 40;
    // (100 - 41) / 2 is 29.5, cut to 29, which gives 79.
    QTest::addRow("horizontal: centred half pixel")
        << false << -1.f << -1.f << 0.f << 0.f << 41.f << 0 << 79 << 41 << 79 << 41;
    // An end margin alone aligns to the end: 150 - 10 - 40 = 100.
    QTest::addRow("horizontal: right aligned")
        << false << -1.f << 10.f << 0.f << 0.f << 40.f << 0 << 100 << 40 << 100 << 40;
    // A start margin alone aligns to the start: 50 + 18 = 68.
    QTest::addRow("horizontal: left aligned")
        << false << 18.f << -1.f << 0.f << 0.f << 40.f << 0 << 68 << 40 << 68 << 40;
    // With both margins set and a fixed size, the widget sits at the area's start, 50.
    QTest::addRow("horizontal: both margins: at the start")
        << false << 5.f << 5.f << 0.f << 0.f << 40.f << 0 << 50 << 40 << 50 << 40;
    // The widget is still centred at 80. The background spreads by the paddings: 80 - 4 = 76, and
    // 40 + 4 + 6 = 50.
    QTest::addRow("horizontal: fixed width, background grows by paddings")
        << false << -1.f << -1.f << 4.f << 6.f << 40.f << 0 << 80 << 40 << 76 << 50;
    // The offset shifts the widget to 53 while the background stays at 50.
    QTest::addRow("horizontal: offset moves the widget only")
        << false << -1.f << -1.f << 0.f << 0.f << -1.f << 3 << 53 << 100 << 50 << 100;
    // Margins of 60 + 60 exceed the 100-pixel area, so the size is clamped to 0 at 50 + 60 = 110.
    QTest::addRow("horizontal: too narrow: no negative size")
        << false << 60.f << 60.f << 0.f << 0.f << -1.f << 0 << 110 << 0 << 110 << 0;
    // The same rules apply down the 60-pixel row at y 20: background at 24 with 60 - 10 = 50,
    // widget at 25 with 50 - 4 = 46.
    QTest::addRow("vertical: fills inside margins and paddings")
        << true << 4.f << 6.f << 1.f << 3.f << -1.f << 0 << 25 << 46 << 24 << 50;
    // 20 + (60 - 20) / 2 = 40. Bottom aligned gives 80 - 5 - 20 = 55; top aligned gives 20 + 7 =
    // 27.
    QTest::addRow("vertical: centred") << true << -1.f << -1.f << 0.f << 0.f << 20.f << 0 << 40 << 20 << 40 << 20;
    QTest::addRow("vertical: bottom aligned") << true << -1.f << 5.f << 0.f << 0.f << 20.f << 0 << 55 << 20 << 55 << 20;
    QTest::addRow("vertical: top aligned") << true << 7.f << -1.f << 0.f << 0.f << 20.f << 0 << 27 << 20 << 27 << 20;
    // An offset of -4 lifts the widget to 16; the background stays at 20.
    QTest::addRow("vertical: offset moves the widget only")
        << true << -1.f << -1.f << 0.f << 0.f << -1.f << -4 << 16 << 60 << 20 << 60;
    QTest::addRow("vertical: too short: no negative size")
        << true << 40.f << 40.f << 0.f << 0.f << -1.f << 0 << 60 << 0 << 60 << 0;
}

void tst_layout::fit()
{
    QFETCH(bool, vertical);
    QFETCH(float, margin_start);
    QFETCH(float, margin_end);
    QFETCH(float, padding_start);
    QFETCH(float, padding_end);
    QFETCH(float, widget_size);
    QFETCH(int, offset);

    // Horizontal: one row with columns of 50 and 100 that sum to the 150 width. Vertical: wrap 1
    // stacks rows of 20 and 80 - 20 = 60 in an 80-high page.
    page p(vertical ? 100 : 150, vertical ? 80 : 40, vertical ? 1 : 0);
    // The first cell takes column or row 0, so the cell under test lands in the second.
    p.add_widget();
    cell c(new QWidget);
    (vertical ? c.margins.top : c.margins.left) = margin_start;
    (vertical ? c.margins.bottom : c.margins.right) = margin_end;
    (vertical ? c.paddings.top : c.paddings.left) = padding_start;
    (vertical ? c.paddings.bottom : c.paddings.right) = padding_end;
    (vertical ? c.widget_height : c.widget_width) = widget_size;
    (vertical ? c.offset_y : c.offset_x) = offset;
    // Sizes are overwritten only after the adds, so placement sees exactly these values.
    QWidget* w = p.add(c);
    if (vertical)
        p.grid->row_heights = {20, 0};
    else
        p.grid->column_widths = {50, 100};
    p.place();

    QRect const placed = w->geometry();
    // c is a copy of the stored cell. Copies share one background, as background_lifetime shows,
    // so this is the placed background.
    QRect const background = c.background()->geometry();
    QTEST(vertical ? placed.y() : placed.x(), "position");
    QTEST(vertical ? placed.height() : placed.width(), "size");
    QTEST(vertical ? background.y() : background.x(), "background_position");
    QTEST(vertical ? background.height() : background.width(), "background_size");
    // Across the axis the widget fills the page.
    QCOMPARE(vertical ? placed.x() : placed.y(), 0);
    QCOMPARE(vertical ? placed.width() : placed.height(), vertical ? 100 : 40);
    QCOMPARE(c.background()->parentWidget(), &p.parent);
    // The widget was a child before its background; it must still end up in front.
    QVERIFY(p.parent.children().indexOf(w) > p.parent.children().indexOf(c.background()));
}

void tst_layout::rows_stack()
{
    page p(80, 200, 1);
    QWidget* a = p.add_widget();
    QWidget* b = p.add_widget();
    QWidget* c = p.add_widget();
    // Rows of 30 and 70 leave 200 - 100 = 100 for the zero row, so the rows stack at y 0, 30 and
    // 130.
    p.grid->row_heights = {30, 0, 70};
    p.place();
    QCOMPARE(a->geometry(), QRect(0, 0, 80, 30));
    QCOMPARE(b->geometry(), QRect(0, 30, 80, 100));
    QCOMPARE(c->geometry(), QRect(0, 130, 80, 70));
}

void tst_layout::hidden_widget_keeps_place()
{
    page p(200, 40, 0);
    QWidget* a = p.add_widget();
    a->setVisible(false);
    QWidget* b = p.add_widget();
    p.place();
    // The hidden widget still takes column 0 of the shared 200 pixels, and placing does not show
    // it.
    QCOMPARE(a->geometry(), QRect(0, 0, 100, 40));
    QCOMPARE(b->geometry(), QRect(100, 0, 100, 40));
    QVERIFY(a->isHidden());
}

// Positions in row 1 of a 3 x 2 grid with 100-pixel columns; the widget in
// column 2 must start at 200 whatever stands before it.
void tst_layout::cells_without_widget_keep_their_column_data()
{
    QTest::addColumn<QString>("before");
    QTest::addRow("row span from above") << "row span";
    QTest::addRow("cell without widget") << "no widget";
    QTest::addRow("hole") << "hole";
}

void tst_layout::cells_without_widget_keep_their_column()
{
    QFETCH(QString, before);
    // Three columns of 0 share 300, so each is 100 wide.
    page p(300, 100, 3);
    cell top_left(new QWidget);
    // A row span of 2 makes the top-left cell also cover (0, 1).
    if (before == "row span")
        top_left.row_span = 2;
    p.add(top_left);
    p.add_widget();
    p.add_widget();
    if (before == "no widget")
        p.grid->add_(cell(), 0, 1, false);
    QWidget* middle = new QWidget;
    QWidget* right = new QWidget;
    // Explicit (column, row) arguments put these at columns 1 and 2 of row 1, whatever is at
    // column 0.
    p.grid->add_(cell(middle), 1, 1, true);
    p.grid->add_(cell(right), 2, 1, true);
    if (before == "hole")
        QVERIFY(p.grid->cells.find({0, 1}) == p.grid->cells.end());
    p.place();
    QCOMPARE(middle->x(), 100);
    QCOMPARE(right->x(), 200);
}

void tst_layout::relayout_guard()
{
    page p(100, 50);
    QWidget* w = p.add_widget();
    // Four passes at an unchanged size.
    for (int i = 0; i < 4; ++i)
        p.place();
    // Moving w by hand shows whether the next pass places it again.
    w->move(77, 0);
    p.place(); // the fifth pass at this size still places
    QCOMPARE(w->x(), 0);
    w->move(77, 0);
    p.place(); // the sixth does nothing
    QCOMPARE(w->x(), 77);
    p.place();
    QCOMPARE(w->x(), 77);

    // A new size places again and resets the counter to 0.
    p.parent.resize(120, 50);
    p.place();
    QCOMPARE(w->geometry(), QRect(0, 0, 120, 50));
    QCOMPARE(p.grid->same_size_count, 0);
}

void tst_layout::resize_operations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("placed_again");

    // The column starts at width 60, the row shares the window's 100 pixels.
    QTest::addRow("row and column, new height") << "row_column" << 60 << 30 << true;
    QTest::addRow("row and column, nothing new") << "row_column" << 60 << 0 << false;
    QTest::addRow("column, new width") << "column" << 45 << 0 << true;
    QTest::addRow("column, same width") << "column" << 60 << 0 << false;
    QTest::addRow("row, new height") << "row" << 60 << 30 << true;
    QTest::addRow("row, same height") << "row" << 60 << 0 << false;
}

void tst_layout::resize_operations()
{
    QFETCH(QString, operation);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, placed_again);

    QWidget window;
    window.resize(200, 100);
    auto* outer = new QVBoxLayout(&window); // the cell's layout sits inside another widget
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner_parent = new QWidget;
    outer->addWidget(inner_parent);
    auto* grid = new layout(inner_parent, 0, false);
    auto* w = new QWidget;
    grid->add_(cell(w));
    // Column width 60, while the single row shares the window height, so the shown geometry is (0,
    // 0, 60, 100).
    grid->set_last_column_width(60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(w->geometry(), QRect(0, 0, 60, 100));
    for (int i = 0; i < 6; ++i)
        grid->setGeometry(inner_parent->rect()); // exhaust the guard at this size
    // A marker position: a pass puts w back at (0, 0), and no pass leaves it at (5, 5).
    w->move(5, 5);

    cell* held = layout::widgets_in_cells.at(w);
    QCOMPARE(held->owner, grid);
    // A width or height that differs from the current one places again, even with the guard spent;
    // equal values place nothing. The window keeps its 200 x 100 size either way.
    if (operation == "row_column")
        held->resize_row_column(width, height, 0);
    else if (operation == "column")
        held->resize_column(width, 0);
    else
        held->resize_row(height, 0);

    QCOMPARE(grid->column_widths, std::vector<int>({width}));
    QCOMPARE(grid->row_heights, std::vector<int>({height}));
    QCOMPARE(window.size(), QSize(200, 100));
    if (placed_again)
        QCOMPARE(w->geometry(), QRect(0, 0, width, height ? height : 100));
    else
        QCOMPARE(w->pos(), QPoint(5, 5));
}

void tst_layout::widget_map_follows_cells()
{
    // w outlives both layouts so the map can still be checked after they are gone.
    auto w = std::make_unique<QWidget>();
    {
        layout first(0, false);
        first.add_(cell(w.get()));
        cell* stored = layout::widgets_in_cells.at(w.get());
        QCOMPARE(stored, &first.cells.at({0, 0}));
        QCOMPARE(stored->owner, &first);

        QWidget other;
        layout second(0, false);
        second.add_(cell(&other));
        // Adding w to a second layout points the map at the new cell, column 1 there, and replaces
        // the entry for first.
        second.add_(cell(w.get()));
        QCOMPARE(layout::widgets_in_cells.at(w.get()), &second.cells.at({1, 0}));
        QCOMPARE(layout::widgets_in_cells.at(w.get())->column, 1);
        w->setParent(nullptr);
    }
    // The layouts are gone: their cells must not be reachable any more.
    QCOMPARE(layout::widgets_in_cells.count(w.get()), size_t(0));
}

void tst_layout::background_lifetime()
{
    QPointer<QWidget> lone;
    QPointer<QWidget> shared;
    {
        cell c;
        // background() gives a widget with no parent, and it is destroyed with the cell.
        lone = c.background();
        QVERIFY(lone);
        QVERIFY(!lone->parent());
    }
    QVERIFY(!lone); // a cell that never reached a layout leaves nothing behind

    QPointer<QWidget> placed;
    {
        QWidget parent;
        parent.resize(100, 100);
        {
            auto copy = std::make_unique<cell>();
            shared = copy->background();
            // A copied cell refers to the same background, which goes once the last copy is gone.
            cell second = *copy;
            QCOMPARE(second.background(), shared.data());
            copy.reset();
            QVERIFY(shared); // the copy still refers to it
        }
        QVERIFY(!shared);

        auto* grid = new layout(&parent, 0, false);
        cell c(new QWidget);
        placed = c.background();
        grid->add_(c);
        // Placing reparents the background to the layout's parent.
        grid->setGeometry(parent.rect());
        QCOMPARE(placed->parentWidget(), &parent);
        delete grid; // the parent keeps what was placed
        QVERIFY(placed);
    }
    // Once the parent is destroyed, the background it held goes with it.
    QVERIFY(!placed);
}

void tst_layout::replaced_backgrounds_do_not_pile_up()
{
    page p(300, 300, 3);
    p.place();
    // Counts only the parent's direct children, where placed widgets and backgrounds live.
    auto children = [&p] { return p.parent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(); };
    cell spanning(new QWidget);
    spanning.column_span = 2;
    spanning.row_span = 2;
    // A 2 x 2 span at (0, 0) leaves placeholders at (1, 0), (0, 1) and (1, 1).
    p.add(spanning);
    // Every add lays the placeholders anew; on a placed layout the old ones' backgrounds must go.
    for (int i = 0; i < 6; ++i) {
        p.add_widget();
        // A new width on each pass keeps the relayout guard from skipping it.
        p.parent.resize(300 + i, 300);
        p.place();
    }
    int widgets = 0;
    for (auto const& entry : p.grid->cells)
        widgets += entry.second.cell_widget ? 1 : 0;
    // Expects one background per stored cell, placeholders included, plus one per widget.
    QCOMPARE(children(), int(p.grid->cells.size()) + widgets);
}

void tst_layout::added_to_shown_window()
{
    QWidget window;
    window.resize(200, 50);
    auto* grid = new layout(&window, 0, false);
    grid->add_(cell(new QWidget));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Added later: it must appear, unless it was hidden on purpose.
    auto* late = new QWidget;
    auto* hidden = new QWidget;
    hidden->setVisible(false);
    grid->add_(cell(late));
    grid->add_(cell(hidden));
    // The resize triggers a pass. Three columns of 0 share 300, so each is 100 wide.
    window.resize(300, 50);
    // QTRY_VERIFY keeps polling, because the pass runs only when Qt processes the resize.
    QTRY_VERIFY(late->isVisible());
    QCOMPARE(late->geometry(), QRect(100, 0, 100, 50));
    // hidden stays hidden but still gets its column, starting at 200.
    QVERIFY(hidden->isHidden());
    QCOMPARE(hidden->geometry(), QRect(200, 0, 100, 50));
}

// QTEST_MAIN creates the QApplication that widgets need. The moc include supplies the Q_OBJECT
// code for a class defined in a .cpp file.
QTEST_MAIN(tst_layout)
#include "tst_layout.moc"
