// The report generator: a fixed seed gives the same report, in the table the viewer reads.
#include "reportfixtures.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace TestSupport;

// Runs the generator program as a child process and judges it from outside: by its exit code, by
// the bytes of the file it leaves and by SQL queries on that file. Each slot writes under file
// names of its own in the one temporary directory they share, so the slots depend neither on their
// order nor on each other's output.
class TestReportGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameSeedSameReport();
    void tableAsTheViewerReadsIt();
    void refusesToOverwrite();
    void writeAheadLog();

private:
    static int generate(const QStringList &arguments);
    QTemporaryDir dir;
};

// Gives the exit code of a run that ended normally, and -1 for one that did not start, crashed or
// took over 60 seconds, so none of these can pass for the 0 of success.
int TestReportGenerator::generate(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(REPORTGEN_PATH), arguments);
    if (!process.waitForFinished(60000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestReportGenerator::sameSeedSameReport()
{
    const QString first = dir.filePath(QStringLiteral("a.cvr"));
    const QString second = dir.filePath(QStringLiteral("b.cvr"));
    const QString other = dir.filePath(QStringLiteral("c.cvr"));
    QCOMPARE(generate({"--rows", "2000", "--seed", "5", first}), 0);
    QCOMPARE(generate({"--rows", "2000", "--seed", "5", second}), 0);
    QCOMPARE(generate({"--rows", "2000", "--seed", "6", other}), 0);
    QCOMPARE(fileBytes(first), fileBytes(second));
    // Without this a generator that ignored its seed would pass the comparison above.
    QVERIFY(fileBytes(first) != fileBytes(other));
}

void TestReportGenerator::tableAsTheViewerReadsIt()
{
    const QString path = dir.filePath(QStringLiteral("table.cvr"));
    QCOMPARE(generate({"--rows", "3000", "--seed", "1", path}), 0);
    QStringList columns;
    for (const QStringList &row :
         queryReport(path, QStringLiteral("SELECT name FROM pragma_table_info('access_report')")))
        columns << row.first();
    QCOMPARE(columns, reportColumns());
    QCOMPARE(queryReport(path, QStringLiteral("SELECT COUNT(*) FROM access_report")),
             (QList<QStringList>{{QStringLiteral("3000")}}));
    // A skewed spread: the most frequent user has far more rows than an even share, and some
    // values are NULL as in real reports.
    const QList<QStringList> users =
        queryReport(path, QStringLiteral("SELECT COUNT(*), (SELECT COUNT(DISTINCT username) FROM "
                                         "access_report) FROM access_report GROUP BY username "
                                         "ORDER BY 1 DESC LIMIT 1"));
    // With 100 different users an even share of 3000 rows is 30, so the top user needs more than 3
    // * 3000 / 100 = 90. Multiplying first keeps the integer division from rounding the share down
    // before it is tripled.
    QVERIFY(users.first().at(0).toInt() > 3 * 3000 / users.first().at(1).toInt());
    QVERIFY(queryReport(path, QStringLiteral("SELECT COUNT(*) FROM access_report "
                                             "WHERE link IS NULL"))
                .first()
                .first()
                .toInt()
            > 0);
}

void TestReportGenerator::refusesToOverwrite()
{
    const QString path = dir.filePath(QStringLiteral("kept.cvr"));
    QCOMPARE(generate({"--rows", "10", "--seed", "1", path}), 0);
    const QByteArray before = fileBytes(path);
    // Another seed and row count, so that a file written over in spite of the refusal would show
    // in its bytes.
    QVERIFY(generate({"--rows", "20", "--seed", "2", path}) != 0);
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(generate({"--rows", "20", "--seed", "2", "--force", path}), 0);
    QVERIFY(fileBytes(path) != before);
}

void TestReportGenerator::writeAheadLog()
{
    const QString path = dir.filePath(QStringLiteral("wal.cvr"));
    QCOMPARE(generate({"--rows", "100", "--seed", "1", "--wal", path}), 0);
    // SQLite keeps this mode in the database file itself, so it can still be asked for after the
    // generator has ended.
    QCOMPARE(queryReport(path, QStringLiteral("PRAGMA journal_mode")),
             (QList<QStringList>{{QStringLiteral("wal")}}));
}

QTEST_GUILESS_MAIN(TestReportGenerator)
#include "tst_reportgen.moc"
