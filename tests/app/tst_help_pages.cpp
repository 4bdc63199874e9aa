/*
 * Tests the bundled help pages in each language and how they are opened. initTestCase points
 * TMPDIR at a private folder, sets the application identity that QSettings uses, loads the
 * resources, and routes every file URL passed to QDesktopServices to record_url, so opening help
 * records the URL instead of launching a viewer. page_form checks each page's raw bytes and its
 * parsed XHTML. page_opens_unchanged picks a language through the lang setting and expects
 * open_help to copy that page byte for byte into the temp folder and open it once.
 */
#include <app/init_resources.h>
#include <kv/language.h>

#include <QDesktopServices>
#include <QResource>
#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

class tst_help_pages : public QObject
{
    Q_OBJECT

public slots:
    // Collects every file URL that QDesktopServices would have opened, once initTestCase has
    // registered this slot.
    void record_url(QUrl const& url) { opened << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void page_form_data();
    void page_form();
    void page_opens_unchanged_data();
    void page_opens_unchanged();

private:
    QTemporaryDir temp;
    QList<QUrl> opened;
};

void tst_help_pages::initTestCase()
{
    QVERIFY(temp.isValid());
    // Redirecting TMPDIR moves QDir::tempPath into the private folder, which is where
    // page_opens_unchanged looks for the copied page.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Huemill"));
    huemill_init_resources();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "record_url");
}

void tst_help_pages::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Removes the lang key that page_opens_unchanged wrote into the real settings.
    QSettings().remove(QStringLiteral("lang"));
}

void tst_help_pages::page_form_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("links");

    // Each row gives the language code, the expected title, the h1 heading, and the texts of the
    // two links.
    QTest::addRow("English") << QStringLiteral("en") << QStringLiteral("Help - Huemill") << QStringLiteral("Help")
                             << QStringList{QStringLiteral("Introduction to Huemill"), QStringLiteral("here")};
    QTest::addRow("German") << QStringLiteral("de") << QStringLiteral("Hilfe - Huemill") << QStringLiteral("Hilfe")
                            << QStringList{QStringLiteral("Einf\u00fchrung in Huemill"), QStringLiteral("hier")};
}

void tst_help_pages::page_form()
{
    QFETCH(QString, lang);
    QFETCH(QString, title);
    QFETCH(QString, heading);
    QFETCH(QStringList, links);

    QString const path = QStringLiteral(":/help/index_%1.html").arg(lang);
    QResource const resource(path);
    QVERIFY(resource.isValid());
    // The page must be stored uncompressed in the resources.
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray const bytes = file.readAll();
    QVERIFY(bytes.size() > 500 && bytes.size() < 2000);
    QVERIFY(bytes.startsWith("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\""));
    QVERIFY(bytes.contains("charset=UTF-8"));
    // Every byte must be ASCII, so the German umlaut appears as an entity.
    for (char c : bytes)
        QVERIFY2(uchar(c) < 0x80, "non-ASCII byte: letters beyond ASCII go in as entities");
    // Every newline must be part of a CRLF pair, and the file must end with one.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QVERIFY(bytes.endsWith("\r\n"));
    // Key names would be rewritten on the way to the browser.
    QVERIFY(!bytes.contains("Ctrl") && !bytes.contains("Strg"));

    // Well-formed XHTML (the external DTD declares the letter entities).
    QXmlStreamReader xml(bytes);
    QString seen_title, seen_heading;
    QStringList seen_links, targets;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("title")) {
            seen_title = xml.readElementText();
        } else if (xml.name() == QLatin1String("h1")) {
            seen_heading = xml.readElementText();
        } else if (xml.name() == QLatin1String("a")) {
            targets << xml.attributes().value(QLatin1String("href")).toString();
            // Link text is read with its child elements included, so markup inside an anchor does
            // not end the read early.
            seen_links << xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(seen_title, title);
    QCOMPARE(seen_heading, heading);
    QCOMPARE(seen_links.size(), 2);
    QString const page = QString::fromLatin1(bytes);
    // The raw bytes hold the entity rather than the letter, so the expected link text is rewritten
    // before searching.
    QString const html_first_link = QString(links.first()).replace(QStringLiteral("\u00fc"), QStringLiteral("&uuml;"));
    QVERIFY(page.contains(QStringLiteral(">%1</a>").arg(html_first_link)));
    // The second link must close its paragraph with a line break directly after it.
    QVERIFY(page.contains(QStringLiteral(">%1</a><br /></p>").arg(links.last())));
    QVERIFY(targets.value(1).endsWith(QStringLiteral("_%1.pdf").arg(lang)));
}

void tst_help_pages::page_opens_unchanged_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addRow("English") << QStringLiteral("en");
    QTest::addRow("German") << QStringLiteral("de");
}

void tst_help_pages::page_opens_unchanged()
{
    QFETCH(QString, lang);
    QSettings().setValue(QStringLiteral("lang"), lang);
    opened.clear();
    // The %1 in the path is filled from the lang setting written just above.
    kv::open_help(QStringLiteral(":/help/index_%1.html"));

    QString const target = QDir::tempPath() + QStringLiteral("/huemill_help_%1.html").arg(lang);
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QFile resource(QStringLiteral(":/help/index_%1.html").arg(lang));
    QVERIFY(resource.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), resource.readAll());
    // Exactly one URL must be opened: the local copy, not the resource path.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(target)});
}

QTEST_MAIN(tst_help_pages)
#include "tst_help_pages.moc"
