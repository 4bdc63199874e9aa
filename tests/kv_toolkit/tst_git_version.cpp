/*
 * Checks the version table from git_version. It must have exactly three components, each mapped to
 * a seven-character lowercase hex hash. version() must equal the application entry, and
 * versions_formatted() must give one tab-separated line per component.
 */
#include <kv/git_version.h>

#include <QRegularExpression>
#include <QtTest>

class tst_git_version : public QObject
{
    Q_OBJECT

private slots:
    void table();
    void formatted();
};

void tst_git_version::table()
{
    auto const versions = git_version::versions();
    QCOMPARE(versions.size(), size_t(3));
    // \A and \z anchor the whole string, so a trailing newline or any extra character fails the
    // match.
    QRegularExpression const hash("\\A[0-9a-f]{7}\\z");
    for (char const* name : {"application", "kv_infrastructure", "kv_toolkit"}) {
        QVERIFY2(versions.count(name), name);
        QVERIFY2(hash.match(QString::fromStdString(versions.at(name))).hasMatch(), versions.at(name).c_str());
    }
    QCOMPARE(git_version::version(), versions.at("application"));
}

void tst_git_version::formatted()
{
    auto const versions = git_version::versions();
    // The expected lines run in the order application, kv_infrastructure, kv_toolkit, each ending
    // in a newline.
    std::string const expected = "Component: application\tVersion: " + versions.at("application") + "\n"
        + "Component: kv_infrastructure\tVersion: " + versions.at("kv_infrastructure") + "\n"
        + "Component: kv_toolkit\tVersion: " + versions.at("kv_toolkit") + "\n";
    QCOMPARE(git_version::versions_formatted(), expected);
}

QTEST_GUILESS_MAIN(tst_git_version)
#include "tst_git_version.moc"
