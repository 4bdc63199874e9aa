/*
 * Checks that the build-time script, run by cmake in script mode, turns a fixed SOURCE_DATE_EPOCH
 * into a generated source whose huemill_build_time() returns the stamp in the __DATE__ " "
 * __TIME__ form. Each data row pairs an epoch with the expected text. The test runs cmake with
 * that environment, reads the written file and looks for the exact function line, skipping when
 * cmake is not on the path.
 */
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The executable's build time is stamped by app/build_time.cmake when it is
// linked; the information box shows it in the form of __DATE__ " " __TIME__.
class tst_build_time : public QObject
{
    Q_OBJECT

private slots:
    void stamp_has_the_compiler_form_data();
    void stamp_has_the_compiler_form();
};

void tst_build_time::stamp_has_the_compiler_form_data()
{
    QTest::addColumn<QByteArray>("epoch");
    QTest::addColumn<QString>("shown");

    QTest::addRow("two-digit day") << QByteArray("1700558743") << QStringLiteral("Nov 21 2023 09:25:43");
    // __DATE__ pads a one-digit day with a space, so the 5th shows as "Mar  5", not "Mar 05".
    QTest::addRow("one-digit day is right-aligned")
        << QByteArray("1709622489") << QStringLiteral("Mar  5 2024 07:08:09");
    QTest::addRow("last second of a year") << QByteArray("1924991999") << QStringLiteral("Dec 31 2030 23:59:59");
}

void tst_build_time::stamp_has_the_compiler_form()
{
    QFETCH(QByteArray, epoch);
    QFETCH(QString, shown);

    QString const cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    if (cmake.isEmpty())
        QSKIP("cmake is not on the path");
    QTemporaryDir dir;
    QString const output = dir.filePath(QStringLiteral("build_time.cpp"));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QString::fromLatin1(epoch));
    // The epoch is read as UTC, so the expected times hold on any machine.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // A German locale must still yield English month names such as "Nov".
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(
        cmake, {QStringLiteral("-DOUTPUT=") + output, QStringLiteral("-P"), QStringLiteral(HUEMILL_BUILD_TIME_SCRIPT)});
    // Fails if cmake has not finished within 60 seconds.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString const source = QString::fromUtf8(file.readAll());
    // On a mismatch the whole generated source is printed.
    QVERIFY2(source.contains(QStringLiteral("char const* huemill_build_time() { return \"%1\"; }").arg(shown)),
             qPrintable(source));
}

QTEST_GUILESS_MAIN(tst_build_time)
#include "tst_build_time.moc"
