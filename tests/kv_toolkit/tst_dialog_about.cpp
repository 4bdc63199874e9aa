/*
 * Tests the about dialog and the third-party library list that it opens. The dialog reads its logo
 * path from a process-wide string storage that initTestCase fills in, scales the image into a
 * fixed band, shows version, site and notice rows, and fixes its own size. Clicking the library
 * link opens a modal list built by default_3rdparty_libs; the tests inspect that modal widget
 * through test_support::on_modal and reject it so the click returns. The helpers find labels by
 * their exact style strings or text, so changing those strings in the dialog breaks the tests.
 * Slot order matters, because the logo is read only once per process.
 */
#include <kv/clickable_label.h>
#include <kv/dialog_3rd_part_lib_info.h>
#include <kv/dialog_about.h>
#include <kv/git_version.h>
#include <kv/global_storage.h>
#include <kv/label.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <support/modal.h>

#include <map>
#include <string>

namespace {
using string_storage = kv::global_storage<std::string, std::string, std::map<std::string, std::string>>;

// the product's strip is not in the toolkit's resources
const QString band_style = "#logobg{ background-color:rgb(20,20,20);}";

QStringList entry_names(QWidget* list)
{
    QStringList names;
    for (QLabel* l : list->findChildren<QLabel*>())
        if (l->styleSheet() == "font-size:14px; font-weight:bold;")
            names << l->text();
    return names;
}

// Description labels are told apart from name labels by the 12px style string alone.
QStringList descriptions(QWidget* list)
{
    QStringList texts;
    for (QLabel* l : list->findChildren<QLabel*>())
        if (l->styleSheet() == "font-size:12px;")
            texts << l->text();
    return texts;
}

// A licence notice has to send the reader to the library itself.
const QString qt_text = "This software dynamically links to Qt which is licensed under the LGPL license.\n"
                        "The source code for Qt SDK can be found at https://download.qt.io/.";
const QString exiftool_text = "This application uses Exiftool by Phil Harvey\n"
                              "For more information visit https://exiftool.org/";
// This notice is three lines long, which is why its line count in the rows below is 3.
const QString freeimage_text = "This software uses the FreeImage open source image library.\n"
                               "See https://freeimage.sourceforge.io/ for details.\n"
                               "FreeImage is used under the FIPL, version 1.0.";
const QString littlecms_text = "This software uses the Little CMS open source color management library.\n"
                               "See https://www.littlecms.com/ for details.";

// -1 flags a description that ends in a newline, which would otherwise count as an extra empty
// line. Otherwise the value is the number of lines, so a text with one newline gives 2.
QList<int> description_line_counts(QWidget* list)
{
    QList<int> counts;
    for (QLabel* l : list->findChildren<QLabel*>())
        if (l->styleSheet() == "font-size:12px;")
            counts << (l->text().endsWith('\n') ? -1 : l->text().count('\n') + 1);
    return counts;
}

// kv::label has no meta-object of its own: look for it inside the band only
kv::label* logo_label(QWidget* about)
{
    // The static_cast is needed because findChild<kv::label*> cannot match a type without a
    // meta-object; the first QLabel inside the band is taken to be the logo.
    return static_cast<kv::label*>(about->findChild<QWidget*>("logobg")->findChild<QLabel*>());
}

kv::clickable_label* library_link(QWidget* about)
{
    // The dialog is expected to hold a single clickable label: the link that opens the library
    // list.
    return about->findChild<kv::clickable_label*>();
}

// Returns the first label whose text matches exactly, or nullptr, so a QVERIFY on the result
// checks that the label is present.
QLabel* label_with_text(QWidget* w, const QString& text)
{
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->text() == text)
            return l;
    return nullptr;
}
} // namespace

class tst_dialog_about : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        // The dialog's version row reads the version, and the list heading reads the display name.
        QCoreApplication::setApplicationVersion("2.1.0");
        QGuiApplication::setApplicationDisplayName("Huemill");
        QVERIFY(dir.isValid());
        // the product's logo lives in the product's resources; a stand-in of its size
        QImage logo(229, 70, QImage::Format_ARGB32);
        // This fill colour is the one the scaling test samples in the label's far corner.
        logo.fill(QColor(200, 40, 40));
        const QString path = dir.filePath("logo.png");
        QVERIFY(logo.save(path));
        // The storage is shared across the process and guarded by its mutex. The key must be set
        // before any dialog is built, because the logo is read only once.
        std::lock_guard<std::mutex> guard(string_storage::lock());
        string_storage::data()["image_logo"] = path.toStdString();
    }

    void storage_returns_default_for_missing_key()
    {
        using other = kv::global_storage<std::string, std::string, std::map<std::string, std::string>>;
        QCOMPARE(other::get("no such key", "fallback"), std::string("fallback"));
        // This passes only because initTestCase stored image_logo, so the fallback is not used.
        QVERIFY(other::get("image_logo", ":/images/logo.png") != ":/images/logo.png");
    }

    void logo_size_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<int>("band");
        QTest::addColumn<int>("margin");
        QTest::addColumn<QSize>("expected");
        // The height is the band minus the margin, 97 - 10 = 87, and the width follows the aspect
        // ratio: 229 * 87 / 70 = 284.6, truncated to 284.
        QTest::addRow("main window's logo") << QSize(229, 70) << 97 << 10 << QSize(284, 87);
        // 60 - 20 = 40 high and, since the image is square, 40 wide.
        QTest::addRow("square") << QSize(50, 50) << 60 << 20 << QSize(40, 40);
        // The width is capped at 999999, and the height of a very thin image comes out as 0.
        QTest::addRow("extremely wide") << QSize(2000000, 1) << 97 << 10 << QSize(999999, 0);
        QTest::addRow("unreadable logo") << QSize(0, 0) << 97 << 10 << QSize(0, 0);
        // When the margin takes the whole band no height is left, so the size is empty.
        QTest::addRow("margin fills band") << QSize(229, 70) << 10 << 10 << QSize(0, 0);
    }
    void logo_size()
    {
        QFETCH(QSize, image);
        QFETCH(int, band);
        QFETCH(int, margin);
        QFETCH(QSize, expected);
        QCOMPARE(kv::dialog_about::logo_size(image, band, margin), expected);
    }

    void logo_is_centred_in_band()
    {
        kv::dialog_about about(nullptr, true, band_style, 97, 10);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QWidget* band = about.findChild<QWidget*>("logobg");
        QVERIFY(band);
        QCOMPARE(band->height(), 97);
        QCOMPARE(band->styleSheet(), band_style);
        kv::label* logo = logo_label(&about);
        QVERIFY(logo);
        QCOMPARE(logo->size(), QSize(284, 87));
        // Half the margin sits above the logo: 10 / 2 = 5.
        QCOMPARE(logo->y(), 5);
        // Centring uses integer halves, so one pixel of slack is allowed.
        QVERIFY(qAbs(logo->x() - (band->width() - 284) / 2) <= 1);
        // the logo is scaled into the label, not cropped
        const QImage shot = logo->grab().toImage();
        // An unscaled 229x70 image would leave pixel (283, 86) blank, so finding the logo colour
        // there proves the image was scaled up to fill the label.
        QCOMPARE(shot.pixelColor(283, 86), QColor(200, 40, 40));
    }

    void information_rows_and_notice()
    {
        kv::dialog_about about(nullptr, true, band_style, 97, 10);
        QCOMPARE(about.windowTitle(), QString("About"));
        QCOMPARE(about.font().family(), QString("FreeSans"));
        QVERIFY(!(about.windowFlags() & Qt::WindowMaximizeButtonHint));
        // The version row appends " - 64 Bit" to the application version set in initTestCase.
        QVERIFY(label_with_text(&about, "2.1.0 - 64 Bit"));
        QVERIFY(label_with_text(&about, "Webseite:"));
        // The website label is the one whose text holds an anchor, and it must open links by
        // itself.
        QLabel* site = nullptr;
        for (QLabel* l : about.findChildren<QLabel*>())
            if (l->text().contains("href"))
                site = l;
        QVERIFY(site);
        QVERIFY(site->openExternalLinks());
        QCOMPARE(site->text(),
                 QString("<a style=\"color:#728a84;\" href=\"%1\">%2</a>")
                     .arg(kv::dialog_about::web_address(), kv::dialog_about::web_domain()));

        const QString year = QString::number(QDateTime::currentDateTimeUtc().date().year());
        const QString hash = QString::fromStdString(git_version::version());
        QLabel* notice = label_with_text(&about, kv::dialog_about::notice());
        QVERIFY(notice);
        // The notice spans from 2013 to the current UTC year and ends with the short git hash in
        // brackets.
        QVERIFY(notice->text().contains("2013-" + year + " "));
        QVERIFY(notice->text().endsWith(" (" + hash + ")"));
        QCOMPARE(hash.size(), 7);
    }

    void size_is_fixed_and_widened()
    {
        kv::dialog_about about(nullptr, true, band_style, 97, 10);
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QCOMPARE(about.maximumHeight(), about.sizeHint().height());
        // The width is the size hint widened by 1.2 and truncated to int; because the minimum and
        // maximum sizes are equal, the dialog cannot be resized.
        QCOMPARE(about.maximumWidth(), int(about.sizeHint().width() * 1.2));
    }

    void library_list_data()
    {
        QTest::addColumn<bool>("exiftool");
        QTest::addColumn<bool>("images");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QStringList>("texts");
        // QT_VERSION_STR is a string literal, so it joins "Qt " at compile time.
        const QString qt = "Qt " QT_VERSION_STR;
        QTest::addRow("Qt only") << false << false << QStringList{qt} << QList<int>{2} << QStringList{qt_text};
        QTest::addRow("with Exiftool") << true << false << QStringList{qt, "Exiftool"} << QList<int>{2, 2}
                                       << QStringList{qt_text, exiftool_text};
        // The image libraries are added as a pair, and the FreeImage notice is the only three-line
        // description.
        QTest::addRow("with image libraries")
            << false << true << QStringList{qt, "FreeImage", "Little CMS"} << QList<int>{2, 3, 2}
            << QStringList{qt_text, freeimage_text, littlecms_text};
        QTest::addRow("everything") << true << true << QStringList{qt, "Exiftool", "FreeImage", "Little CMS"}
                                    << QList<int>{2, 2, 3, 2}
                                    << QStringList{qt_text, exiftool_text, freeimage_text, littlecms_text};
    }
    void library_list()
    {
        QFETCH(bool, exiftool);
        QFETCH(bool, images);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, lines);
        QFETCH(QStringList, texts);
        kv::dialog_about about(nullptr, true, band_style, 97, 10);
        about.default_3rdparty_libs(exiftool, images);
        QStringList seen, seen_texts;
        QList<int> seen_lines;
        QString heading;
        QSize fixed;
        // The callback runs while the list is modal. It records the names, line counts, texts, the
        // first label's heading and, when the minimum and maximum sizes match, the fixed size. It
        // then rejects the dialog so the click returns.
        test_support::on_modal([&](QWidget* w) {
            seen = entry_names(w);
            seen_lines = description_line_counts(w);
            seen_texts = descriptions(w);
            heading = w->findChild<QLabel*>()->text();
            fixed = w->minimumSize() == w->maximumSize() ? w->size() : QSize();
            static_cast<QDialog*>(w)->reject();
        });
        QTest::mousePress(library_link(&about), Qt::LeftButton);
        QCOMPARE(seen, names);
        QCOMPARE(seen_lines, lines);
        QCOMPARE(seen_texts, texts);
        QCOMPARE(heading, QString("Huemill uses the following open source and/or 3rd party libraries:"));
        QVERIFY(fixed.isValid());
        // Exactly one list exists, and it is parented to the about dialog rather than being
        // top-level.
        auto lists = about.findChildren<kv::dialog_3rd_part_lib_info*>();
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.at(0)->parentWidget(), static_cast<QWidget*>(&about));
    }

    void link_without_list_does_nothing()
    {
        kv::dialog_about about(nullptr, true, band_style, 97, 10);
        QTest::mousePress(library_link(&about), Qt::LeftButton);
        // Without default_3rdparty_libs there is nothing to list, so the click creates no dialog.
        QVERIFY(about.findChildren<kv::dialog_3rd_part_lib_info*>().isEmpty());
    }

    void each_click_opens_another_list()
    {
        kv::dialog_about about(nullptr, true, band_style, 97, 10);
        about.default_3rdparty_libs(false, false);
        // A handler is registered before each click, one for each dialog opened.
        for (int i = 0; i < 2; ++i) {
            test_support::on_modal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
            QTest::mousePress(library_link(&about), Qt::LeftButton);
        }
        // Lists are not reused: both remain as children after being rejected.
        QCOMPARE(about.findChildren<kv::dialog_3rd_part_lib_info*>().size(), 2);
    }

    void licence_text_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addRow("readable") << true;
        QTest::addRow("missing") << false;
    }
    void licence_text()
    {
        QFETCH(bool, exists);
        const QString path = dir.filePath(exists ? "licence.txt" : "nothing-here.txt");
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file is written as UTF-8 with a non-ASCII character, so reading it back checks
            // the decoding.
            f.write(QString("Licence \u00e9\nsecond line").toUtf8());
        }
        kv::dialog_3rd_part_lib_info list(nullptr);
        list.add_entry({"Lib", "Line", path});
        auto* text = list.findChild<QTextEdit*>();
        QVERIFY(text);
        QVERIFY(text->isReadOnly());
        // A missing file does not fail the entry; its text box shows an error that names the path
        // instead.
        QCOMPARE(text->toPlainText(),
                 exists ? QString("Licence \u00e9\nsecond line") : "Could not open license text resource at " + path);
        // entries without a licence get no text box
        kv::dialog_3rd_part_lib_info plain(nullptr);
        // A list with no entries has no text box at all.
        QVERIFY(!plain.findChild<QTextEdit*>());
    }

    void exec_centered_on_data()
    {
        QTest::addColumn<bool>("fits");
        QTest::addRow("centred when it fits") << true;
        QTest::addRow("left alone at the screen edge") << false;
    }
    void exec_centered_on()
    {
        QFETCH(bool, fits);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QWidget anchor;
        // A 301x201 anchor around the screen centre leaves room to centre the dialog; a 21x21
        // anchor in the bottom-right corner does not.
        if (fits)
            anchor.setGeometry(QRect(screen.center() - QPoint(150, 100), QSize(301, 201)));
        else
            anchor.setGeometry(QRect(screen.right() - 20, screen.bottom() - 20, 21, 21));
        kv::dialog_about about(nullptr, true, band_style, 97, 10);
        // A known starting position lets the edge case check that the geometry stays unchanged.
        about.setGeometry(QRect(QPoint(3, 4), about.size()));
        const QRect before = about.geometry();
        bool ran = false;
        QRect during;
        // The geometry is captured while the dialog is modal, after exec_centered_on has
        // positioned it and before it returns.
        test_support::on_modal([&](QWidget* w) {
            ran = w == &about;
            during = about.geometry();
            about.reject();
        });
        about.exec_centered_on(&anchor);
        QVERIFY(ran);
        // exec_centered_on leaves the dialog application-modal.
        QCOMPARE(about.windowModality(), Qt::ApplicationModal);
        if (fits) {
            QCOMPARE(during.size(), before.size());
            QVERIFY(qAbs(during.center().x() - anchor.geometry().center().x()) <= 1);
            QVERIFY(qAbs(during.center().y() - anchor.geometry().center().y()) <= 1);
        } else {
            // Near the screen edge the dialog is not moved at all.
            QCOMPARE(during, before);
        }
    }

    // Runs last: the logo was read by the first dialog of the process.
    void logo_is_read_once()
    {
        // A 50x50 logo would produce a different label size if it were read again.
        QImage square(50, 50, QImage::Format_ARGB32);
        square.fill(Qt::blue);
        const QString path = dir.filePath("square.png");
        QVERIFY(square.save(path));
        {
            // The write is guarded by the storage mutex, as in initTestCase.
            std::lock_guard<std::mutex> guard(string_storage::lock());
            string_storage::data()["image_logo"] = path.toStdString();
        }
        kv::dialog_about about(nullptr, true, band_style, 97, 10);
        // The label keeps the 284x87 size of the first logo, which shows that the new storage
        // value is ignored.
        QCOMPARE(logo_label(&about)->size(), QSize(284, 87));
    }
};

QTEST_MAIN(tst_dialog_about)
#include "tst_dialog_about.moc"
