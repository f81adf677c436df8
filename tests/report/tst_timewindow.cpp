// A time window narrows every result the views read: the counts (a column's and the times', the
// hash path's), the single rows, the groups and the export of the rows, on both ways of reading
// (one statement, ranges of rowids side by side). Rows whose time is no readable text (NULL, a
// number, a blob, the empty text, a word) are outside every window, open ends included. Each
// result is checked against the report read through SQLite's C API with literal conditions.
#include "csvreader.h"
#include "reportcatalogue.h"
#include "reportfixtures.h"
#include "reportstatements.h"
#include "statementgate.h"
#include "statementworker.h"
#include "workerresults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace ReportStatements;
using SqliteValue::Value;
using TestSupport::ReportRow;
using WorkerResults::rowsOf;
using WorkerResults::run;

namespace {

// Times around an hour on the 5th, with fractions of a second and the ends of the window
// themselves, in an order that is not the ids'.
const QStringList readableTimes = {
    QStringLiteral("2024-03-05 09:07:00"),     QStringLiteral("2024-03-04 23:59:59"),
    QStringLiteral("2024-03-05 10:00:00"),     QStringLiteral("2024-03-05 08:59:59"),
    QStringLiteral("2024-03-05 09:00:00"),     QStringLiteral("2024-03-06 00:00:00"),
    QStringLiteral("2024-03-05 09:30:00"),     QStringLiteral("2024-03-05 09:59:59.750"),
    QStringLiteral("2024-03-05 09:00:00.250"), QStringLiteral("2024-03-05 09:35:30"),
    QStringLiteral("2024-03-05 10:45:10"),     QStringLiteral("2024-03-05 09:07:00"),
};

// Statements that read a range of the report's rowids, by any connection of the process.
std::atomic<int> rangeStatements{0};
// Whether the last result was read in ranges; counts afresh for the next.
bool readInRanges()
{
    return rangeStatements.exchange(0) > 0;
}

// Every readable time twice (users and sizes that differ), then the unreadable ones: NULL, the
// empty text, a word, texts before the digits, a year before 1000, and a blob whose bytes read
// as a time. Where the times have no declared type they may be numbers too; a TEXT column holds
// a number as the text of its digits, which lies among the times. The columns counted and
// grouped are TEXT, which the ranges compare as the statement does.
bool writeFixture(const QString &path, const QString &timeType)
{
    QStringList values;
    int id = 0;
    const auto add = [&](const QString &time) {
        ++id;
        values << QStringLiteral("(%1, %2, 'http://site%3.example/', '10.0.0.%4', 'u%5', %6)")
                      .arg(id)
                      .arg(time)
                      .arg(id % 2)
                      .arg(id % 4)
                      .arg(id % 3)
                      .arg(id * 100);
    };
    for (const QString &time : readableTimes) {
        add(QLatin1Char('\'') + time + QLatin1Char('\''));
        add(QLatin1Char('\'') + time + QLatin1Char('\''));
    }
    QStringList unreadable = {QStringLiteral("NULL"),
                              QStringLiteral("''"),
                              QStringLiteral("'garbage'"),
                              QStringLiteral("'+2024-03-05 09:10:00'"),
                              QStringLiteral("' 2024-03-05 09:10:00'"),
                              QStringLiteral("'0999-03-05 09:10:00'"),
                              QStringLiteral("CAST('2024-03-05 09:10:00' AS BLOB)")};
    if (timeType.isEmpty())
        unreadable << QStringLiteral("20240305") << QStringLiteral("2024.5");
    for (const QString &time : std::as_const(unreadable))
        add(time);
    return TestSupport::runSql(
        path, QStringLiteral("CREATE TABLE access_report (id INTEGER PRIMARY KEY, datet %1, url "
                             "TEXT, callerip TEXT, username TEXT, size INTEGER, callermac TEXT); "
                             "INSERT INTO access_report (id, datet, url, callerip, username, "
                             "size) VALUES %2")
                  .arg(timeType, values.join(QStringLiteral(", "))));
}

// The rows of the window, said as literals: a readable time is a text that begins with a year
// of four digits, the first not 0.
QString windowCondition(const TimeWindow &window)
{
    QString condition = QStringLiteral(
        "typeof(datet) = 'text' AND datet GLOB '[1-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] *'");
    if (!window.from.isEmpty())
        condition += QStringLiteral(" AND datet >= '%1'").arg(window.from);
    if (!window.to.isEmpty())
        condition += QStringLiteral(" AND datet < '%1'").arg(window.to);
    return condition;
}

QString textOf(const Value &value)
{
    switch (value.type) {
    case Value::Type::Null:
        return QStringLiteral("NULL");
    case Value::Type::Integer:
        return QString::number(value.integer);
    case Value::Type::Real:
        return QString::number(value.real, 'f', 0);
    default:
        return value.text();
    }
}

QList<QStringList> texts(const QList<QList<Value>> &rows, int columns)
{
    QList<QStringList> result;
    for (const QList<Value> &row : rows) {
        QStringList line;
        for (int column = 0; column < columns; ++column)
            line << textOf(row.at(column));
        result << line;
    }
    return result;
}

QList<QStringList> sorted(QList<QStringList> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<QStringList> queried(const QString &report, const QString &sql, const TimeWindow &window)
{
    QList<QStringList> rows = TestSupport::queryReport(report, sql.arg(windowCondition(window)));
    for (QStringList &row : rows)
        for (QString &field : row)
            if (field.isEmpty())
                field = QStringLiteral("NULL");
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(ReportStatements::TimeWindow)

class TimeWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyResultNarrowed_data();
    void everyResultNarrowed();

private:
    QString fixture(const QString &timeType) const
    {
        return dir.filePath(timeType.isEmpty() ? QStringLiteral("typeless.cvr")
                                               : QStringLiteral("text.cvr"));
    }
    QTemporaryDir dir;
};

void TimeWindowTest::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(StatementGate::install(100, [](const char *file, const char *sql) {
        if (QString::fromUtf8(file).endsWith(QLatin1String(".cvr"))
            && std::strstr(sql, "rowid >= ?"))
            ++rangeStatements;
    }));
    for (const QString &timeType : {QString(), QStringLiteral("TEXT")})
        QVERIFY(writeFixture(fixture(timeType), timeType));
}

void TimeWindowTest::everyResultNarrowed_data()
{
    QTest::addColumn<QString>("timeType");
    QTest::addColumn<TimeWindow>("window");
    QTest::addColumn<int>("ranges");
    const QList<std::pair<const char *, TimeWindow>> windows = {
        {"both ends",
         {QStringLiteral("2024-03-05 09:00:00"), QStringLiteral("2024-03-05 10:00:00")}},
        {"open from", {QString(), QStringLiteral("2024-03-05 09:30:00")}},
        {"open to", {QStringLiteral("2024-03-05 09:30:00"), QString()}},
        {"both open", {QString(), QString()}},
        {"no rows", {QStringLiteral("2024-03-05 11:00:00"), QStringLiteral("2024-03-05 12:00:00")}},
        {"within a ten-minute bucket",
         {QStringLiteral("2024-03-05 09:05:00"), QStringLiteral("2024-03-05 09:35:00")}},
        {"a second",
         {QStringLiteral("2024-03-05 09:00:00"), QStringLiteral("2024-03-05 09:00:01")}},
    };
    for (const auto &[name, window] : windows) {
        for (const char *timeType : {"", "TEXT"}) {
            const char *times = *timeType ? "text times" : "typeless times";
            QTest::addRow("%s, %s, one statement", name, times)
                << QString::fromLatin1(timeType) << window << 0;
            QTest::addRow("%s, %s, ranges", name, times)
                << QString::fromLatin1(timeType) << window << 4;
        }
    }
}

// Ranges read a result only where the column it compares has a type the ranges compare as the
// statement does: the times' counts only on text times.
void TimeWindowTest::everyResultNarrowed()
{
    QFETCH(QString, timeType);
    QFETCH(TimeWindow, window);
    QFETCH(int, ranges);
    const QString report = fixture(timeType);
    const bool timesInRanges = ranges > 0 && !timeType.isEmpty();
    StatementWorker worker(dir.filePath(QStringLiteral("copy")));
    worker.setRangeReading(ranges, 0);
    QSignalSpy opened(&worker, &StatementWorker::opened);
    worker.open(report, true);
    QVERIFY(opened.wait(TestSupport::eventuallyMs));
    QCOMPARE(opened.first().at(1).toString(), QString());
    readInRanges();
    const EntryConditions conditions{std::nullopt, std::nullopt, window};
    const Order byCount{QString(countAlias), Qt::DescendingOrder};

    const WorkerResults::Result users =
        run(worker, valueCounts(QStringLiteral("username"), conditions, byCount));
    QCOMPARE(users.error, QString());
    QCOMPARE(readInRanges(), ranges > 0);
    QCOMPARE(
        sorted(texts(rowsOf(worker, users), 3)),
        sorted(queried(report,
                       QStringLiteral("SELECT username, count(*), CAST(total(size) AS INTEGER) "
                                      "FROM "
                                      "access_report WHERE %1 GROUP BY username"),
                       window)));

    const WorkerResults::Result times =
        run(worker, valueCounts(QStringLiteral("datet"), conditions, byCount));
    QCOMPARE(times.error, QString());
    QCOMPARE(readInRanges(), timesInRanges);
    QCOMPARE(sorted(texts(rowsOf(worker, times), 2)),
             sorted(queried(report,
                            QStringLiteral("SELECT datet, count(*) FROM access_report WHERE %1 "
                                           "GROUP BY datet"),
                            window)));

    const QString columns = QStringLiteral("id, datet, username");
    const WorkerResults::Result rows =
        run(worker, entries(columns, conditions, {QStringLiteral("datet"), Qt::AscendingOrder}));
    QCOMPARE(rows.error, QString());
    // The rows are listed by their keys, in whichever way the runner finds them.
    readInRanges();
    const QList<QStringList> expectedRows = queried(
        report,
        QStringLiteral("SELECT id, datet, username FROM access_report WHERE %1 ORDER BY datet, id"),
        window);
    QCOMPARE(texts(rowsOf(worker, rows), 3), expectedRows);

    const QString groupBy = ReportCatalogue::groupingColumns(QString());
    const WorkerResults::Result groups = run(
        worker, groupedEntries(ReportCatalogue::groupedEntryColumns, conditions, groupBy, byCount));
    QCOMPARE(groups.error, QString());
    QCOMPARE(readInRanges(), ranges > 0);
    const QString keys = QString(ReportCatalogue::groupedEntryColumns).mid(4);
    QCOMPARE(sorted(texts(rowsOf(worker, groups), int(keys.count(QLatin1Char(','))) + 3)),
             sorted(queried(report,
                            QStringLiteral("SELECT min(id), %1, count(*) FROM access_report "
                                           "WHERE %3 GROUP BY %2")
                                .arg(keys, groupBy),
                            window)));

    // The export writes the rows of the view, without the id.
    const QString file = dir.filePath(QStringLiteral("export.csv"));
    QSignalSpy exported(&worker, &StatementWorker::exportFinished);
    worker.exportResult(worker.sourceOf(rows.table), file, std::nullopt, QStringLiteral(";"));
    QVERIFY(exported.wait(TestSupport::eventuallyMs));
    QCOMPARE(exported.first().at(3).toString(), QString());
    QVERIFY(exported.first().at(1).toBool());
    const CsvReader::Result csv = CsvReader::read(TestSupport::fileBytes(file), QLatin1Char(';'));
    QCOMPARE(csv.error, QString());
    QList<QStringList> expectedCsv;
    for (const QStringList &row : expectedRows)
        expectedCsv << row.mid(1);
    QCOMPARE(csv.rows, expectedCsv);
}

QTEST_GUILESS_MAIN(TimeWindowTest)
#include "tst_timewindow.moc"
