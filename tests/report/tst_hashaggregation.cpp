// Groupings and the counts of the times by hash aggregation over ranges of rowids: the copy a
// view reads holds exactly what SQLite's single statement gives (values of every storage class,
// NULL and the empty text, ties in their defined order), the ranges are what reads them, their
// files are gone when the work ends, and a Cancel in any of its passes stops it.
#include "groupkey.h"
#include "hashaggregation.h"
#include "reportcatalogue.h"
#include "reportstatements.h"
#include "statementgate.h"
#include "statementworker.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace ReportStatements;

namespace {

constexpr int fixtureRows = 3000;

// A fixture's columns by name, each an SQL expression of the row number.
using Columns = QHash<QString, QString>;

std::atomic<int> rangeStatements{0};
std::atomic<int> wholeStatements{0};

// Every statement that starts on a report is counted: the ranges' apart from the view's own.
void countStatement(const char *file, const char *sql)
{
    if (!QString::fromUtf8(file).endsWith(QLatin1String(".cvr")))
        return;
    if (std::strstr(sql, "rowid >= ?"))
        ++rangeStatements;
    else if (std::strncmp(sql, "SELECT", 6) == 0 && std::strstr(sql, "GROUP BY"))
        ++wholeStatements;
}

bool execute(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    qWarning("%s: %s", qPrintable(sql), message);
    sqlite3_free(message);
    return false;
}

// A report whose columns are the SQL expressions `values` gives, of the row number `i`
// (1 to fixtureRows); the id is 3 * i unless `values` says otherwise.
bool writeFixture(const QString &path, const Columns &values)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    const bool opened = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    const auto close = qScopeGuard([db] { sqlite3_close(db); });
    QStringList selected{values.value(QStringLiteral("id"), QStringLiteral("3 * i"))};
    const QStringList columns = QString(ReportCatalogue::entryColumns).split(QStringLiteral(", "));
    for (const QString &column : columns.mid(1))
        selected << values.value(column, QStringLiteral("'x'"));
    return opened
           && execute(db, QStringLiteral("CREATE TABLE access_report (id INTEGER PRIMARY KEY, "
                                         "datet TEXT, url TEXT, callerip TEXT, username TEXT, "
                                         "callermac TEXT, action TEXT, size INTEGER, "
                                         "mimetype TEXT)"))
           && execute(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                         "FROM n WHERE i < %1) INSERT INTO access_report "
                                         "SELECT %2 FROM n")
                              .arg(fixtureRows)
                              .arg(selected.join(QStringLiteral(", "))));
}

// Each value of a row with its storage class, so that 1, '1' and x'31' never pass for one
// another.
QString cellText(sqlite3_stmt *statement, int column)
{
    const int type = sqlite3_column_type(statement, column);
    if (type == SQLITE_NULL)
        return QStringLiteral("NULL");
    if (type == SQLITE_INTEGER)
        return QStringLiteral("I:%1").arg(sqlite3_column_int64(statement, column));
    if (type == SQLITE_FLOAT)
        return QStringLiteral("R:%1").arg(sqlite3_column_double(statement, column), 0, 'g', 17);
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
    const QByteArray value(bytes, sqlite3_column_bytes(statement, column));
    return (type == SQLITE_TEXT ? QStringLiteral("T:") : QStringLiteral("B:"))
           + QString::fromLatin1(value.toHex());
}

QStringList rowsOf(const QString &file, const QString &sql, const QVariantList &binds,
                   QString &error)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto close = qScopeGuard([db] { sqlite3_close(db); });
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
        return {};
    }
    for (int i = 0; i < binds.size(); ++i)
        SqliteValue::bind(statement, i + 1, binds.at(i));
    QStringList rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            row << cellText(statement, column);
        rows << row.join(QLatin1Char('|'));
    }
    sqlite3_finalize(statement);
    return rows;
}

struct Finished
{
    QString table;
    qint64 rows = -1;
    QString error;
    bool cancelled = false;
};

// Runs `statement` to its end, `during` called once it has been asked for.
Finished run(StatementWorker &worker, const SqlStatement &statement,
             const std::function<void()> &during = {})
{
    Finished finished;
    QObject context;
    quint64 id = 0;
    bool done = false;
    QObject::connect(&worker, &StatementWorker::tableFinished, &context,
                     [&](quint64 request, const QString &table, const QStringList &, qint64 rows,
                         const QString &error, bool cancelled) {
                         if (request == id) {
                             finished = {table, rows, error, cancelled};
                             done = true;
                         }
                     });
    id = worker.runTable(statement);
    if (during)
        during();
    if (!QTest::qWaitFor([&] { return done; }, 120000))
        finished.error = QStringLiteral("no result");
    return finished;
}

// A pass held where it is told of, until the test lets it go.
class PassHold
{
public:
    explicit PassHold(HashAggregation::Pass pass) : held(pass)
    {
        HashAggregation::setPassObserver([this](HashAggregation::Pass reached) {
            if (reached != held)
                return;
            std::unique_lock<std::mutex> locker(lock);
            waiting = true;
            changed.notify_all();
            changed.wait(locker, [this] { return released; });
        });
    }
    ~PassHold()
    {
        release();
        HashAggregation::setPassObserver({});
    }
    bool isWaiting()
    {
        std::lock_guard<std::mutex> locker(lock);
        return waiting;
    }
    void release()
    {
        std::lock_guard<std::mutex> locker(lock);
        released = true;
        changed.notify_all();
    }

private:
    HashAggregation::Pass held;
    std::mutex lock;
    std::condition_variable changed;
    bool waiting = false;
    bool released = false;
};

// A key of one value, as the aggregation packs it.
std::string keyOf(const GroupKey::Value &value)
{
    std::string key;
    GroupKey::appendValue(value, key);
    return key;
}

} // namespace

Q_DECLARE_METATYPE(HashAggregation::Pass)
Q_DECLARE_METATYPE(ReportStatements::Order)
Q_DECLARE_METATYPE(std::optional<ReportStatements::ValueFilter>)
Q_DECLARE_METATYPE(std::optional<ReportStatements::Search>)

class HashAggregationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void valuesRankAsInSqlite();
    void groupingAsOneStatement_data();
    void groupingAsOneStatement();
    void timeCountsAsOneStatement_data();
    void timeCountsAsOneStatement();
    void cancelInEachPass_data();
    void cancelInEachPass();

private:
    void compareWithStatement(const SqlStatement &statement, const QString &expected,
                              bool inRanges = true);
    QStringList leftFiles() const;

    QTemporaryDir dir;
    std::unique_ptr<StatementWorker> worker;
    QString report;
};

void HashAggregationTest::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(StatementGate::install(1000, countStatement));
    report = dir.filePath(QStringLiteral("report.cvr"));
}

void HashAggregationTest::init()
{
    QDir(dir.filePath(QStringLiteral("scratch"))).removeRecursively();
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("scratch"))));
    worker = std::make_unique<StatementWorker>(dir.filePath(QStringLiteral("scratch/view")));
    worker->setRangeReading(4, 1);
    rangeStatements = 0;
    wholeStatements = 0;
}

void HashAggregationTest::cleanup()
{
    worker.reset();
}

QStringList HashAggregationTest::leftFiles() const
{
    return QDir(dir.filePath(QStringLiteral("scratch")))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// Every pair of values ranks as SQLite's own comparison ranks it, across the storage classes,
// an INTEGER against a REAL near the ends of 64 bits, texts with NUL and invalid UTF-8 among them.
void HashAggregationTest::valuesRankAsInSqlite()
{
    using GroupKey::Value;
    const auto integer = [](qint64 v) { return Value{GroupKey::Integer, v, 0, nullptr, 0}; };
    const auto real = [](double v) { return Value{GroupKey::Real, 0, v, nullptr, 0}; };
    const auto bytes = [](GroupKey::Class type, const char *v, int size) {
        return Value{type, 0, 0, v, size};
    };
    const QList<Value> values{
        Value{},
        integer(0),
        integer(-1),
        integer(std::numeric_limits<qint64>::max()),
        integer(std::numeric_limits<qint64>::min()),
        integer((qint64(1) << 53) + 1),
        real((qint64(1) << 53)),
        real(-0.0),
        real(0.5),
        real(-1.5),
        real(9223372036854775808.0),
        real(-9223372036854775808.0),
        real(1e300),
        bytes(GroupKey::Text, "", 0),
        bytes(GroupKey::Text, "a", 1),
        bytes(GroupKey::Text, "a\0b", 3),
        bytes(GroupKey::Text, "ab", 2),
        bytes(GroupKey::Text, "\xc3\xa9", 2),
        bytes(GroupKey::Text, "\x80", 1),
        bytes(GroupKey::Blob, "", 0),
        bytes(GroupKey::Blob, "\0", 1),
        bytes(GroupKey::Blob, "a", 1),
        bytes(GroupKey::Blob, "\xff", 1),
    };
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    const auto close = qScopeGuard([db] { sqlite3_close(db); });
    sqlite3_stmt *rank = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT (?1 > ?2) - (?1 < ?2)", -1, &rank, nullptr), SQLITE_OK);
    const auto finalize = qScopeGuard([rank] { sqlite3_finalize(rank); });
    for (int a = 0; a < values.size(); ++a) {
        for (int b = 0; b < values.size(); ++b) {
            // Each value goes through its packed key, as the runs hold it.
            const std::string keyA = keyOf(values.at(a));
            const std::string keyB = keyOf(values.at(b));
            const Value x = GroupKey::valueAt(keyA.data(), 0);
            const Value y = GroupKey::valueAt(keyB.data(), 0);
            GroupKey::bind(rank, 1, x);
            GroupKey::bind(rank, 2, y);
            QCOMPARE(sqlite3_step(rank), SQLITE_ROW);
            // NULL against anything compares as NULL in SQL, and ranks first in an ORDER BY.
            const int expected = sqlite3_column_type(rank, 0) == SQLITE_NULL
                                     ? (a == 0 ? (b == 0 ? 0 : -1) : 1)
                                     : sqlite3_column_int(rank, 0);
            sqlite3_reset(rank);
            const int got = GroupKey::compare(x, y);
            QVERIFY2((got > 0) - (got < 0) == expected,
                     qPrintable(QStringLiteral("values %1 and %2").arg(a).arg(b)));
            // Equal keys are exactly the values SQLite takes for one group.
            if (x.type == y.type)
                QCOMPARE(keyA == keyB, expected == 0);
        }
    }
}

// The result's copy against the statement run whole by SQLite on the fixture, every column with
// its storage class; the ranges read it and the statement itself never runs (or, without
// `inRanges`, the statement alone does), no file is left.
void HashAggregationTest::compareWithStatement(const SqlStatement &statement,
                                               const QString &expected, bool inRanges)
{
    QString error;
    const QStringList want = rowsOf(report, expected, statement.values, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!want.isEmpty());
    if (!inRanges)
        worker->setRangeReading(1, 1);
    rangeStatements = 0;
    wholeStatements = 0;
    bool opened = false;
    QObject context;
    connect(worker.get(), &StatementWorker::opened, &context,
            [&](quint64, const QString &why, bool) {
                opened = true;
                error = why;
            });
    worker->open(report, true);
    QVERIFY(QTest::qWaitFor([&] { return opened; }, 60000));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const Finished finished = run(*worker, statement);
    QVERIFY2(finished.error.isEmpty(), qPrintable(finished.error));
    QCOMPARE(finished.rows, qint64(want.size()));
    const QStringList got =
        rowsOf(worker->fileOf(finished.table),
               QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(finished.table), {}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (int row = 0; row < want.size(); ++row)
        QVERIFY2(got.value(row) == want.at(row),
                 qPrintable(QStringLiteral("row %1: %2, expected %3")
                                .arg(row)
                                .arg(got.value(row), want.at(row))));
    QCOMPARE(rangeStatements.load(), inRanges ? 4 : 0);
    QCOMPARE(wholeStatements.load(), inRanges ? 0 : 1);
    const QStringList left = leftFiles().filter(QStringLiteral("-groups"));
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

// Each case: the fixture's columns, and the grouping's filter, search and order. The group's id
// is the lowest of its rows' (SQLite's own choice for the bare column is any of them).
void HashAggregationTest::groupingAsOneStatement_data()
{
    QTest::addColumn<Columns>("values");
    QTest::addColumn<std::optional<ValueFilter>>("filter");
    QTest::addColumn<std::optional<Search>>("search");
    QTest::addColumn<Order>("order");
    QTest::addColumn<qint64>("tableLimit");
    QTest::addColumn<qint64>("rangeTableLimit");

    const Order byCount{QString(countAlias), Qt::DescendingOrder};
    const Columns tied{{QStringLiteral("url"), QStringLiteral("'u' || (i % 13)")},
                       {QStringLiteral("username"), QStringLiteral("'n' || (i % 5)")}};
    QTest::newRow("every group distinct")
        << Columns{{QStringLiteral("url"), QStringLiteral("'http://s/' || i")}}
        << std::optional<ValueFilter>() << std::optional<Search>() << byCount << qint64(0)
        << qint64(0);
    QTest::newRow("one giant group")
        << Columns() << std::optional<ValueFilter>() << std::optional<Search>() << byCount
        << qint64(0) << qint64(0);
    QTest::newRow("ties, fewest first")
        << tied << std::optional<ValueFilter>() << std::optional<Search>()
        << Order{QString(countAlias), Qt::AscendingOrder} << qint64(0) << qint64(0);
    QTest::newRow("header sort, descending")
        << tied << std::optional<ValueFilter>() << std::optional<Search>()
        << Order{QStringLiteral("username"), Qt::DescendingOrder} << qint64(0) << qint64(0);
    QTest::newRow("pressed value and search")
        << tied
        << std::optional<ValueFilter>(ValueFilter{QStringLiteral("url"), QStringLiteral("u3")})
        << std::optional<Search>(
               Search{QStringLiteral("username"), SearchMode::Like, QStringLiteral("n")})
        << byCount << qint64(0) << qint64(0);
    // Keys long enough for a partition's table to outgrow a small limit: it is cut in parts.
    QTest::newRow("long keys, tables cut into parts")
        << Columns{{QStringLiteral("url"),
                    QStringLiteral("'http://s/' || (i % 2000) || hex(zeroblob(400))")}}
        << std::optional<ValueFilter>() << std::optional<Search>() << byCount << qint64(8 * 1024)
        << qint64(0);
    // Ranges whose tables go to the partition files every few hundred groups: a group that
    // recurs within them is added up there, one that recurs later comes in parts, which add up
    // to its rows and its lowest id.
    const Columns repeated{{QStringLiteral("url"), QStringLiteral("'u' || (i % 400)")},
                           {QStringLiteral("username"), QStringLiteral("'n' || (i % 5)")}};
    const Columns distinct{{QStringLiteral("url"), QStringLiteral("'http://s/' || i")}};
    const qint64 spillLimit = 16 * 1024;
    // Every other row one of seven groups among distinct ones: each of the seven is added up in
    // the range's table between its spills.
    const Columns mixed{
        {QStringLiteral("url"),
         QStringLiteral("'u' || (i % 7) || CASE WHEN i % 2 = 0 THEN '' ELSE '/' || i END")}};
    QTest::newRow("spilled, groups added up in the range between spills")
        << mixed << std::optional<ValueFilter>() << std::optional<Search>() << byCount << qint64(0)
        << spillLimit;
    QTest::newRow("spilled, groups in parts")
        << repeated << std::optional<ValueFilter>() << std::optional<Search>() << byCount
        << qint64(0) << spillLimit;
    QTest::newRow("spilled, groups in parts, by a key")
        << repeated << std::optional<ValueFilter>() << std::optional<Search>()
        << Order{QStringLiteral("url"), Qt::DescendingOrder} << qint64(0) << spillLimit;
    QTest::newRow("spilled, every group distinct")
        << distinct << std::optional<ValueFilter>() << std::optional<Search>() << byCount
        << qint64(0) << spillLimit;
    // Ids below zero and beyond 32 bits, each group's lowest among them.
    Columns farIds = repeated;
    farIds.insert(QStringLiteral("id"), QStringLiteral("(1500 - i) * 4294967311"));
    QTest::newRow("spilled, ids below zero and beyond 32 bits")
        << farIds << std::optional<ValueFilter>() << std::optional<Search>() << byCount
        << qint64(8 * 1024) << spillLimit;
    const Columns distinctLong{
        {QStringLiteral("url"), QStringLiteral("'http://s/' || i || hex(zeroblob(400))")}};
    QTest::newRow("spilled, every group distinct, tables cut into parts")
        << distinctLong << std::optional<ValueFilter>() << std::optional<Search>() << byCount
        << qint64(8 * 1024) << spillLimit;
    // NULL, the empty text and blobs beside texts, with as many rows as each other.
    for (const QString &column : {QStringLiteral("url"), QStringLiteral("callerip"),
                                  QStringLiteral("username"), QStringLiteral("callermac")}) {
        Columns values = tied;
        values.insert(column, QStringLiteral("CASE i % 6 WHEN 0 THEN NULL WHEN 1 THEN '' "
                                             "WHEN 2 THEN x'' WHEN 3 THEN x'61' ELSE "
                                             "char(97 + i % 4) END"));
        QTest::addRow("NULL and empty text in %s", qPrintable(column))
            << values << std::optional<ValueFilter>() << std::optional<Search>() << byCount
            << qint64(0) << qint64(0);
        QTest::addRow("NULL and empty text in %s, by it", qPrintable(column))
            << values << std::optional<ValueFilter>() << std::optional<Search>()
            << Order{column, Qt::AscendingOrder} << qint64(0) << qint64(0);
    }
}

void HashAggregationTest::groupingAsOneStatement()
{
    QFETCH(Columns, values);
    QFETCH(std::optional<ValueFilter>, filter);
    QFETCH(std::optional<Search>, search);
    QFETCH(Order, order);
    QFETCH(qint64, tableLimit);
    QFETCH(qint64, rangeTableLimit);
    HashAggregation::setTableLimit(tableLimit);
    HashAggregation::setRangeTableLimit(rangeTableLimit);
    const auto defaultLimit = qScopeGuard([] {
        HashAggregation::setTableLimit(0);
        HashAggregation::setRangeTableLimit(0);
    });
    QVERIFY(writeFixture(report, values));
    const SqlStatement statement = groupedEntries(
        ReportCatalogue::groupedEntryColumns, {filter, search},
        ReportCatalogue::groupingColumns(filter ? filter->column : QString()), order);
    // Both give a group's lowest id.
    QVERIFY(statement.text.startsWith(QLatin1String("SELECT min(id) AS id, ")));
    compareWithStatement(statement, statement.text);
}

// Each case: the times, the search and the order, the order as the hand-written counts say it,
// and whether the ranges read them (else the statement does).
void HashAggregationTest::timeCountsAsOneStatement_data()
{
    QTest::addColumn<QString>("datet");
    QTest::addColumn<std::optional<Search>>("search");
    QTest::addColumn<Order>("order");
    QTest::addColumn<QString>("ordered");
    QTest::addColumn<bool>("inRanges");

    // Times that tie in twos and threes, a few of their own, NULL, the empty text and a blob.
    const QString tied = QStringLiteral(
        "CASE WHEN i % 97 = 0 THEN NULL WHEN i % 89 = 0 THEN '' WHEN i % 83 = 0 THEN x'32' "
        "ELSE '2026-05-01 10:' || (i % 1200) END");
    const QString unique = QStringLiteral("'2026-05-01 ' || (100000 + i)");
    const Order mostFirst{QString(countAlias), Qt::DescendingOrder};
    const std::optional<Search> none;
    QTest::newRow("ties, most first") << tied << none << mostFirst << "2 DESC, 1" << true;
    QTest::newRow("ties, fewest first")
        << tied << none << Order{QString(countAlias), Qt::AscendingOrder} << "2 ASC, 1" << true;
    QTest::newRow("by time") << tied << none << Order{QStringLiteral("datet"), Qt::AscendingOrder}
                             << "1 ASC" << true;
    QTest::newRow("by time, descending")
        << tied << none << Order{QStringLiteral("datet"), Qt::DescendingOrder} << "1 DESC" << true;
    QTest::newRow("searched") << tied
                              << std::optional<Search>(Search{QStringLiteral("datet"),
                                                              SearchMode::Like,
                                                              QStringLiteral(":11")})
                              << mostFirst << "2 DESC, 1" << true;
    QTest::newRow("every time distinct") << unique << none << mostFirst << "2 DESC, 1" << true;
    // Bytes and share in both directions, read either way: many times tie on both.
    const QList<std::pair<QString, int>> counted{{QString(bytesAlias), 3},
                                                 {QString(shareAlias), 4}};
    for (const auto &[column, section] : counted) {
        for (const Qt::SortOrder direction : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const char *way = direction == Qt::AscendingOrder ? "ASC" : "DESC";
            for (const bool inRanges : {true, false})
                QTest::addRow("by %s %s, %s", qPrintable(column), way,
                              inRanges ? "ranges" : "statement")
                    << tied << none << Order{column, direction}
                    << QStringLiteral("%1 %2, 1").arg(section).arg(QLatin1String(way)) << inRanges;
        }
    }
    QTest::newRow("most first, statement") << tied << none << mostFirst << "2 DESC, 1" << false;
}

// The times' rows, bytes and share against counts written by hand, on sizes of every kind: NULL,
// texts and blobs add nothing, reals add their value, and the five times whose sizes are 2^62
// add up past any 64-bit sum.
void HashAggregationTest::timeCountsAsOneStatement()
{
    QFETCH(QString, datet);
    QFETCH(std::optional<Search>, search);
    QFETCH(Order, order);
    QFETCH(QString, ordered);
    QFETCH(bool, inRanges);
    const QString size = QStringLiteral(
        "CASE WHEN i % 1200 < 5 AND i % 97 <> 0 AND i % 89 <> 0 AND i % 83 <> 0 "
        "THEN 4611686018427387904 WHEN i % 11 = 0 THEN NULL WHEN i % 11 = 1 THEN 'x7' "
        "WHEN i % 11 = 2 THEN x'0102' WHEN i % 11 = 3 THEN 0.25 * i ELSE i % 50 END");
    QVERIFY(
        writeFixture(report, {{QStringLiteral("datet"), datet}, {QStringLiteral("size"), size}}));
    const QString where = search ? QStringLiteral(" WHERE datet LIKE ?1") : QString();
    const QString byHand =
        QStringLiteral("SELECT datet, COUNT(*), TOTAL(CASE WHEN typeof(size) IN ('integer', "
                       "'real') THEN size ELSE 0 END), COUNT(*) * 100.0 / (SELECT COUNT(*) FROM "
                       "access_report%1) FROM access_report%1 GROUP BY datet ORDER BY %2")
            .arg(where, ordered);
    compareWithStatement(valueCounts(QStringLiteral("datet"), {std::nullopt, search}, order),
                         byHand, inRanges);
}

// A Cancel while a pass is held ends the result as cancelled, with no copy and no file left,
// and the next request runs as usual.
void HashAggregationTest::cancelInEachPass_data()
{
    QTest::addColumn<HashAggregation::Pass>("pass");
    QTest::addColumn<bool>("grouped");
    QTest::newRow("keys into partitions") << HashAggregation::Pass::Partition << true;
    QTest::newRow("partitions added up") << HashAggregation::Pass::Aggregate << true;
    QTest::newRow("runs merged") << HashAggregation::Pass::Merge << true;
    QTest::newRow("times, keys into partitions") << HashAggregation::Pass::Partition << false;
    QTest::newRow("times, partitions added up") << HashAggregation::Pass::Aggregate << false;
    QTest::newRow("times, runs merged") << HashAggregation::Pass::Merge << false;
}

void HashAggregationTest::cancelInEachPass()
{
    QFETCH(HashAggregation::Pass, pass);
    QFETCH(bool, grouped);
    QVERIFY(writeFixture(report, {{QStringLiteral("url"), QStringLiteral("'u' || i")},
                                  {QStringLiteral("datet"), QStringLiteral("'t' || i")}}));
    bool opened = false;
    QObject context;
    connect(worker.get(), &StatementWorker::opened, &context, [&] { opened = true; });
    worker->open(report, true);
    QVERIFY(QTest::qWaitFor([&] { return opened; }, 60000));
    const SqlStatement statement =
        grouped
            ? groupedEntries(ReportCatalogue::groupedEntryColumns, {},
                             ReportCatalogue::groupingColumns(QString()),
                             {QString(countAlias), Qt::DescendingOrder})
            : valueCounts(QStringLiteral("datet"), {}, {QString(countAlias), Qt::DescendingOrder});
    Finished finished;
    {
        PassHold hold(pass);
        finished = run(*worker, statement, [&] {
            QVERIFY(QTest::qWaitFor([&] { return hold.isWaiting(); }, 60000));
            QVERIFY(!leftFiles().filter(QStringLiteral("-groups")).isEmpty());
            worker->cancelAll();
            hold.release();
        });
    }
    QVERIFY(finished.cancelled);
    QVERIFY(!finished.error.isEmpty());
    QVERIFY2(leftFiles().isEmpty(), qPrintable(leftFiles().join(QLatin1Char(' '))));

    const Finished next = run(*worker, statement);
    QVERIFY2(next.error.isEmpty(), qPrintable(next.error));
    QCOMPARE(next.rows, qint64(fixtureRows));
}

QTEST_GUILESS_MAIN(HashAggregationTest)
#include "tst_hashaggregation.moc"
