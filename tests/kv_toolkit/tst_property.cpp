/*
 * Checks the property globals in kv::qt::property: their starting values, their fixed ids 0 to 28,
 * that each newly constructed property takes the next id from type_counter while copies keep
 * theirs, how property_vector lists are built with the comma operator and make_property_vector,
 * and that calling a property stores its value and returns a list holding just that property.
 * initial_values has to run before setting_values because both touch the same globals.
 */
#include <kv/property.h>

#include <QtTest>

namespace p = kv::qt::property;

// Lets kv::property* be used as a QTest data column in global_ids_data.
Q_DECLARE_METATYPE(kv::property*)

class tst_property : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing has written to the globals yet.
    void initial_values();
    void global_ids_data();
    void global_ids();
    void later_properties();
    void lists();
    void setting_values();
};

void tst_property::initial_values()
{
    // Properties with several values start as four zeros or, for pairs, two zeros.
    for (auto* multi : {&p::margin, &p::padding})
        QCOMPARE(multi->value, std::vector<int>({0, 0, 0, 0}));
    for (auto* pair : {&p::size, &p::offset})
        QCOMPARE(pair->value, std::vector<int>({0, 0}));
    QVERIFY(p::style_sheet.value.isEmpty());
    QVERIFY(p::background_style_sheet.value.isEmpty());
    for (auto* single :
         {&p::margin_top, &p::margin_bottom, &p::margin_left, &p::margin_right, &p::padding_top, &p::padding_bottom,
          &p::padding_left, &p::padding_right, &p::width, &p::height, &p::row_height, &p::row_span, &p::column_span,
          &p::column_width, &p::cell_column_width, &p::offset_x, &p::offset_y})
        QCOMPARE(single->value, 0);
}

// The ids are the order in which the 29 globals are constructed, margin first and
// widget_size_as_cell_column_width last.
void tst_property::global_ids_data()
{
    QTest::addColumn<kv::property*>("property");
    QTest::addColumn<int>("id");
    auto row = [](char const* name, kv::property& prop, int id) { QTest::addRow("%s", name) << &prop << id; };
    row("margin", p::margin, 0);
    row("margin_top", p::margin_top, 1);
    row("margin_bottom", p::margin_bottom, 2);
    row("margin_left", p::margin_left, 3);
    row("margin_right", p::margin_right, 4);
    row("padding", p::padding, 5);
    row("padding_top", p::padding_top, 6);
    row("padding_bottom", p::padding_bottom, 7);
    row("padding_left", p::padding_left, 8);
    row("padding_right", p::padding_right, 9);
    row("width", p::width, 10);
    row("height", p::height, 11);
    row("size", p::size, 12);
    row("style_sheet", p::style_sheet, 13);
    row("background_style_sheet", p::background_style_sheet, 14);
    row("background_disable", p::background_disable, 15);
    row("row_height", p::row_height, 16);
    row("row_span", p::row_span, 17);
    row("column_span", p::column_span, 18);
    row("column_width", p::column_width, 19);
    row("hide", p::hide, 20);
    row("disable", p::disable, 21);
    row("cell_column_width", p::cell_column_width, 22);
    row("newline", p::newline, 23);
    row("offset_x", p::offset_x, 24);
    row("offset_y", p::offset_y, 25);
    row("offset", p::offset, 26);
    row("widget_size", p::widget_size, 27);
    row("widget_size_as_cell_column_width", p::widget_size_as_cell_column_width, 28);
}

void tst_property::global_ids()
{
    QFETCH(kv::property*, property);
    QFETCH(int, id);
    QCOMPARE(property->id, id);
    // A pointer to a property compares equal to the same property object.
    QVERIFY(property == *property);
}

void tst_property::later_properties()
{
    kv::property first;
    // The 29 globals take ids 0 to 28, so any later property gets at least 29.
    QVERIFY(first.id >= 29);
    // A flag_property draws from the same counter as a plain property.
    kv::flag_property second; // every construction takes the next id
    QCOMPARE(second.id, first.id + 1);
    kv::property copy = first;
    QCOMPARE(copy.id, first.id);
    // type_counter holds the next id to hand out.
    QCOMPARE(type_counter, second.id + 1); // copies take no id
    // Equality goes by id, not address: a copy equals its source, a null pointer never equals
    // anything, and no global equals a local property.
    QVERIFY(&copy == first);
    QVERIFY(!(&first == second));
    QVERIFY(!(static_cast<kv::property*>(nullptr) == first));
    for (kv::property* global : {static_cast<kv::property*>(&p::margin), static_cast<kv::property*>(&p::offset),
                                 static_cast<kv::property*>(&p::widget_size_as_cell_column_width)})
        QVERIFY(!(global == first));
}

void tst_property::lists()
{
    QVERIFY(kv::make_property_vector().empty());
    QCOMPARE(kv::_convert_to_property_vector(p::hide), kv::property_vector({&p::hide}));

    kv::property a, b;
    // The comma appends its left operand after the list's elements, so (b, {&a}) gives {&a, &b};
    // with an empty list it gives just that property.
    QCOMPARE((b, kv::property_vector{&a}), kv::property_vector({&a, &b}));
    QCOMPARE((a, kv::property_vector{}), kv::property_vector({&a}));

    kv::property_vector two{&a, &b};
    // Arguments are flattened in order, single properties appended and lists spliced in;
    // duplicates such as &b stay.
    QCOMPARE(kv::make_property_vector(two, p::newline, kv::property_vector{&b}, p::hide),
             kv::property_vector({&a, &b, &p::newline, &b, &p::hide}));
    QCOMPARE(two.size(), size_t(2)); // a list passed by name is copied, not taken
}

void tst_property::setting_values()
{
    // Calling a property stores the value and returns a one-element list, so calls can be passed
    // straight to list builders.
    QCOMPARE(p::margin_left(10), kv::property_vector({&p::margin_left}));
    QCOMPARE(p::margin_left.value, 10);
    QCOMPARE(p::style_sheet(QStringLiteral("color:red;")), kv::property_vector({&p::style_sheet}));
    QCOMPARE(p::style_sheet.value, QStringLiteral("color:red;"));

    QCOMPARE(p::size(23, 22), kv::property_vector({&p::size}));
    QCOMPARE(p::size.value, std::vector<int>({23, 22}));
    p::size(90, 60); // replaces, never appends
    QCOMPARE(p::size.value, std::vector<int>({90, 60}));
    p::margin(1, 2, 3, 4);
    QCOMPARE(p::margin.value, std::vector<int>({1, 2, 3, 4}));
}

QTEST_GUILESS_MAIN(tst_property)
#include "tst_property.moc"
