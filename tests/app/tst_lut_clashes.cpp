// The checks that refuse a run whose LUT files would overwrite each other:
// two outputs on one folder with different cube sizes, and two chosen
// patterns of one LUT name. Folders are real, since links and ".." are
// resolved on the disk.

#include <app/lut_clashes.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Every row works in one scratch folder made once: initTestCase fills it with the folders a, b, c
// and "%1 looks" and a link to a, and the rows name folders relative to it, so "gone" is the one
// folder a row uses that is never made.
class tst_lut_clashes : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;

    // The form the text uses for a folder as its field shows it: the scratch path joined to the
    // row's name, with native separators and unresolved, so "a/" keeps its slash and "link" stays
    // "link".
    QString shown(QString const& folder) const { return QDir::toNativeSeparators(scratch.filePath(folder)); }

private slots:
    void initTestCase();
    void cube_sizes_data();
    void cube_sizes();
    void lut_names_data();
    void lut_names();
};

void tst_lut_clashes::initTestCase()
{
    QVERIFY(scratch.isValid());
    // The name holding "%1" checks that a folder's name reaches the text as it is, not read as a
    // placeholder of QString::arg.
    for (char const* name : {"a", "b", "c", "%1 looks"})
        QVERIFY(QDir().mkpath(scratch.filePath(QLatin1String(name))));
    // "link" leads to "a".
    QVERIFY(QFile::link(scratch.filePath(QStringLiteral("a")), scratch.filePath(QStringLiteral("link"))));
}

void tst_lut_clashes::cube_sizes_data()
{
    // Folders of outputs 1 to 3 as their fields show them, in the scratch folder.
    QTest::addColumn<QStringList>("folders");
    // The cube size each writes; 0 for none.
    QTest::addColumn<QList<int>>("points");
    // The outputs and cube sizes the text names, in its order; empty: no clash.
    QTest::addColumn<QStringList>("conflict");
    // The folders the text names: the one both fields show, or the first
    // output's field, the second's and the folder both lead to.
    QTest::addColumn<QStringList>("named");

    QStringList const one{"a", "a", "a"};
    // Outputs 1 to 3 all in "a": with sizes 17, 32, 17, outputs 1 and 2 already differ, so the
    // text names that pair and not 2 and 3.
    QTest::addRow("one folder, cube 32 in output 2")
        << one << QList<int>{17, 32, 17} << QStringList{"1", "2", "17", "32"} << QStringList{"a"};
    // A cube size of 0 takes output 1 out; outputs 2 and 3 share "b" with 17 and 32.
    QTest::addRow("outputs 2 and 3") << QStringList{"a", "b", "b"} << QList<int>{0, 17, 32}
                                     << QStringList{"2", "3", "17", "32"} << QStringList{"b"};
    // "link" leads to "a", so outputs 1 and 2 meet on the disk though their fields differ: the
    // long form names both fields, then the folder they lead to, "a".
    QTest::addRow("through a linked folder") << QStringList{"a", "link", "c"} << QList<int>{32, 17, 0}
                                             << QStringList{"1", "2", "32", "17"} << QStringList{"a", "link", "a"};
    // Two fields of one text: the short form names "link" as typed, unresolved.
    QTest::addRow("one linked folder in both") << QStringList{"link", "link", "c"} << QList<int>{17, 32, 0}
                                               << QStringList{"1", "2", "17", "32"} << QStringList{"link"};
    // "a" and "a/" differ as text but not on the disk; output 2 writes no cube, so the pair is 1
    // and 3.
    QTest::addRow("a trailing slash") << QStringList{"a", "b", "a/"} << QList<int>{17, 0, 32}
                                      << QStringList{"1", "3", "17", "32"} << QStringList{"a", "a/", "a"};
    // "b/../c" resolves to "c", the folder of output 1.
    QTest::addRow("through ..") << QStringList{"c", "b/../c", "a"} << QList<int>{17, 32, 0}
                                << QStringList{"1", "2", "17", "32"} << QStringList{"c", "b/../c", "c"};
    // "gone" is not there, yet "gone" and "gone/" still count as one folder: outputs 1 and 3, with
    // 32 and 17, while output 2 in "b" stays apart.
    QTest::addRow("a folder that is not there, twice")
        << QStringList{"gone", "b", "gone/"} << QList<int>{32, 17, 17} << QStringList{"1", "3", "32", "17"}
        << QStringList{"gone", "gone/", "gone"};
    QTest::addRow("%%1 in the folder's name, one text")
        << QStringList{"%1 looks", "%1 looks", "c"} << QList<int>{32, 17, 0} << QStringList{"1", "2", "32", "17"}
        << QStringList{"%1 looks"};
    // The long form, where the name holding "%1" appears three times in the text.
    QTest::addRow("%%1 in the folder's name, two texts")
        << QStringList{"%1 looks", "%1 looks/", "c"} << QList<int>{32, 17, 0} << QStringList{"1", "2", "32", "17"}
        << QStringList{"%1 looks", "%1 looks/", "%1 looks"};
    // Outputs 1 and 3 agree on 32 and output 2 writes none, so sharing a folder is no clash.
    QTest::addRow("one folder, one cube size") << one << QList<int>{32, 0, 32} << QStringList() << QStringList();
    QTest::addRow("one folder, no cube") << one << QList<int>{0, 0, 0} << QStringList() << QStringList();
    QTest::addRow("folders of their own")
        << QStringList{"a", "b", "c"} << QList<int>{17, 32, 17} << QStringList() << QStringList();
}

void tst_lut_clashes::cube_sizes()
{
    QFETCH(QStringList, folders);
    QFETCH(QList<int>, points);
    QFETCH(QStringList, conflict);
    QFETCH(QStringList, named);

    std::vector<output_cube> outputs;
    // Entry i of the list is output i + 1 of the text, each given the full path of its field.
    for (int i = 0; i < folders.size(); ++i)
        outputs.push_back({scratch.filePath(folders[i]), points[i]});
    QString const text = cube_size_clash(outputs);
    if (conflict.isEmpty()) {
        // A run without a clash gets an empty text.
        QCOMPARE(text, QString());
        return;
    }
    // One name means both fields show the same text, stated once by the short form. The text is
    // filled by one arg call, which replaces all markers in a single pass, so a "%1" inside a
    // folder name stays as it is.
    if (named.size() == 1)
        QCOMPARE(text,
                 QStringLiteral("Output %1 and output %2 both export to %3, one as cube %4 and the other as cube %5, "
                                "so one .cube file would overwrite the other. Please select the same cube format in "
                                "both outputs, or different folders, before converting filters")
                     .arg(conflict[0], conflict[1], shown(named[0]), conflict[2], conflict[3]));
    else
        QCOMPARE(text,
                 QStringLiteral("Output %1 (%2) and output %3 (%4) both export to %5, one as cube %6 and the other "
                                "as cube %7, so one .cube file would overwrite the other. Please select the same cube "
                                "format in both outputs, or different folders, before converting filters")
                     .arg(conflict[0], shown(named[0]), conflict[1], shown(named[1]),
                          QDir::toNativeSeparators(QDir(scratch.path()).canonicalPath() + QLatin1Char('/') + named[2]),
                          conflict[2], conflict[3]));
}

// A LUT's name is its pattern's file name without the last suffix, as the rows bear out:
// "a.b.jpeg" gives "a.b", "look.jpg" gives "look".
void tst_lut_clashes::lut_names_data()
{
    // The chosen patterns: names in the folder "a", or paths.
    QTest::addColumn<QStringList>("names");
    // The text's line for each group of patterns that share a LUT name; empty: no clash.
    QTest::addColumn<QStringList>("groups");

    QTest::addRow("look.jpg and look.jpeg")
        << QStringList{"look.jpg", "look.jpeg"} << QStringList{"LUTs named look from look.jpg, look.jpeg"};
    QTest::addRow("three, two of them sharing") << QStringList{"look.jpg", "sunset_warm.jpg", "look.jpeg"}
                                                << QStringList{"LUTs named look from look.jpg, look.jpeg"};
    // Groups come in the order their first pattern was chosen, each listing its patterns in chosen
    // order: a.b.jpeg before a.b.jpg, then look.
    QTest::addRow("two groups, in the order chosen")
        << QStringList{"a.b.jpeg", "look.jpeg", "a.b.jpg", "look.jpg"}
        << QStringList{"LUTs named a.b from a.b.jpeg, a.b.jpg", "LUTs named look from look.jpeg, look.jpg"};
    QTest::addRow("a.b.jpg and a.b.jpeg")
        << QStringList{"a.b.jpg", "a.b.jpeg"} << QStringList{"LUTs named a.b from a.b.jpg, a.b.jpeg"};
    QString const here = scratch.filePath(QStringLiteral("a/sunset_warm.jpg"));
    QString const there = scratch.filePath(QStringLiteral("b/sunset_warm.jpg"));
    // Patterns of one folder are shown by file name; these two, in two folders, by their full
    // native paths.
    QTest::addRow("one name in two folders")
        << QStringList{here, there}
        << QStringList{QStringLiteral("LUTs named sunset_warm from %1, %2")
                           .arg(QDir::toNativeSeparators(here), QDir::toNativeSeparators(there))};
    QTest::addRow("%%1 in a name") << QStringList{"%1.jpg", "%1.jpeg"}
                                   << QStringList{"LUTs named %1 from %1.jpg, %1.jpeg"};
    // Names that differ only in case are not one name here.
    QTest::addRow("look.jpg and Look.jpg") << QStringList{"look.jpg", "Look.jpg"} << QStringList();
    QTest::addRow("a.jpg and a.b.jpg") << QStringList{"a.jpg", "a.b.jpg"} << QStringList();
    QTest::addRow("nothing chosen") << QStringList() << QStringList();
}

void tst_lut_clashes::lut_names()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, groups);

    QStringList chosen;
    // Relative names become paths in "a"; absolute ones stand as they are. No pattern file is
    // made, so the check works from the paths alone.
    for (QString const& name : names)
        chosen << (QDir::isAbsolutePath(name) ? name : scratch.filePath(QStringLiteral("a/") + name));
    QString const text = lut_name_clash(chosen);
    if (groups.isEmpty()) {
        QCOMPARE(text, QString());
        return;
    }
    // Each group is one line, joined by line breaks into the single marker of the text, so a "%1"
    // in a name survives.
    QCOMPARE(text,
             QStringLiteral("Some of the chosen patterns would write LUTs of one name, so the LUTs of one would "
                            "overwrite those of another:\n%1\nPlease rename them, or choose only one of each, before "
                            "converting filters")
                 .arg(groups.join(QLatin1Char('\n'))));
}

// No widgets are made, so a core application runs the tests.
QTEST_GUILESS_MAIN(tst_lut_clashes)
#include "tst_lut_clashes.moc"
