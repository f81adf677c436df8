// Counts and first screens read in ranges of rowids side by side: the copy a view reads holds
// exactly what one statement gives, ties in their defined order (counts: value ascending; rows:
// table order), whether the ranges are read, fall back to the single statement, or are cancelled.
#include "rangereads.h"
#include "reportfixtures.h"
#include "reportstatements.h"
#include "statementgate.h"
#include "statementworker.h"

#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <functional>

using namespace ReportStatements;

namespace {

constexpr int fixtureRows = 20000;

const QString entryColumns =
    QStringLiteral("id, datet, url, callerip, username, callermac, action, size, mimetype");
const QString plainSchema =
    QStringLiteral("id INTEGER PRIMARY KEY, datet TEXT, url TEXT, callerip TEXT, username TEXT, "
                   "callermac TEXT, action TEXT, size INTEGER, mimetype TEXT");

// Statements started on the report (range statements apart), by any connection of the process.
std::atomic<int> rangeStatements{0};
std::atomic<int> wholeStatements{0};

bool isRange(const char *sql)
{
    return std::strstr(sql, "rowid >= ?");
}

bool onReport(const char *file)
{
    return QString::fromUtf8(file).endsWith(QLatin1String(".cvr"));
}

// The statement a view asks for, as the worker runs it on the report (its own look-ups apart).
bool isWhole(const char *file, const char *sql)
{
    return onReport(file) && !isRange(sql) && std::strncmp(sql, "SELECT", 6) == 0
           && std::strstr(sql, "access_report") && !std::strstr(sql, "min(rowid)")
           && !std::strstr(sql, "EXPLAIN");
}

// Every statement that starts on a report is counted.
void countStatement(const char *file, const char *sql)
{
    if (onReport(file) && isRange(sql))
        ++rangeStatements;
    else if (isWhole(file, sql))
        ++wholeStatements;
}

using TestSupport::execute;

// A report of `fixtureRows` rows under `schema`, with the ids 3, 6, 9... (and one negative),
// a few users holding most rows and many with as many as each other, NULL and empty values,
// and in `size` values of every storage class.
bool writeFixture(const QString &path, const QString &schema, bool withoutRowid = false,
                  const QString &index = QString(), const QString &encoding = QString())
{
    sqlite3 *db = nullptr;
    const bool opened = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    const auto close = qScopeGuard([db] { sqlite3_close(db); });
    if (!opened
        || (!encoding.isEmpty()
            && !execute(db, QStringLiteral("PRAGMA encoding = '%1'").arg(encoding)))
        || !execute(db,
                    QStringLiteral("CREATE TABLE access_report (%1)%2")
                        .arg(schema, withoutRowid ? QStringLiteral(" WITHOUT ROWID") : QString()))
        || !execute(db, QStringLiteral("BEGIN")))
        return false;
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO access_report VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1,
                           &insert, nullptr)
        != SQLITE_OK)
        return false;
    quint32 seed = 12345;
    const auto next = [&seed](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int i = 0; i <= fixtureRows; ++i) {
        const qint64 id = i == fixtureRows ? -5 : 3 * qint64(i + 1);
        sqlite3_bind_int64(insert, 1, id);
        const QByteArray datet = QStringLiteral("2026-05-%1 10:%2:00")
                                     .arg(1 + next(28), 2, 10, QLatin1Char('0'))
                                     .arg(next(60), 2, 10, QLatin1Char('0'))
                                     .toUtf8();
        sqlite3_bind_text(insert, 2, datet.constData(), -1, SQLITE_TRANSIENT);
        const QByteArray url =
            QStringLiteral("http://site%1.example/p%2").arg(next(40)).arg(next(50)).toUtf8();
        if (next(50) == 0)
            sqlite3_bind_null(insert, 3);
        else
            sqlite3_bind_text(insert, 3, url.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_null(insert, 4);
        // Three users hold most rows; sixty more hold about as many each, so counts tie.
        const quint32 pick = next(100);
        const QByteArray user = pick < 60 ? QByteArray("u") + QByteArray::number(pick % 3)
                                          : QByteArray("v") + QByteArray::number(next(60));
        if (pick == 99)
            sqlite3_bind_null(insert, 5);
        else if (pick == 98)
            sqlite3_bind_text(insert, 5, "", 0, SQLITE_STATIC);
        else
            sqlite3_bind_text(insert, 5, user.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, i % 7 == 0 ? "aa" : "AA", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, "TCP_MISS", -1, SQLITE_STATIC);
        switch (next(40)) {
        case 0:
            sqlite3_bind_text(insert, 8, "n/a", -1, SQLITE_STATIC);
            break;
        case 1:
            sqlite3_bind_double(insert, 8, 2.5);
            break;
        case 2:
            sqlite3_bind_blob(insert, 8, "\x01\x02", 2, SQLITE_STATIC);
            break;
        case 3:
            sqlite3_bind_null(insert, 8);
            break;
        default:
            sqlite3_bind_int64(insert, 8, next(20) * 100);
        }
        sqlite3_bind_text(insert, 9, "text/html", -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            sqlite3_finalize(insert);
            return false;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return (index.isEmpty() || execute(db, index)) && execute(db, QStringLiteral("COMMIT"));
}

// The counts of `column` as written by hand: each value's rows, its bytes (a size that is no
// number adds nothing) and its share of the rows; the grouping and order follow.
QString counted(const char *column)
{
    return QStringLiteral("SELECT %1, COUNT(*), TOTAL(IIF(typeof(size) IN ('integer', 'real'), "
                          "size, 0)), 100.0 * COUNT(*) / SUM(COUNT(*)) OVER () FROM access_report ")
        .arg(QLatin1String(column));
}

// Every row of `sql` on `path`, each value with its storage class, in the statement's order.
QStringList rowsOf(const QString &path, const QString &sql, const QVariantList &binds = {})
{
    sqlite3 *db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open %1").arg(path)};
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        rows << QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return rows;
    }
    for (int i = 0; i < binds.size(); ++i) {
        if (binds.at(i).isNull())
            sqlite3_bind_null(statement, i + 1);
        else
            sqlite3_bind_text(statement, i + 1, binds.at(i).toString().toUtf8().constData(), -1,
                              SQLITE_TRANSIENT);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            // The class before the text: reading a blob as text makes it one.
            const int type = sqlite3_column_type(statement, column);
            const char *text =
                reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            row << QStringLiteral("%1:%2").arg(type).arg(QString::fromUtf8(text ? text : ""));
        }
        rows << row.join(QLatin1Char('|'));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

struct Finished
{
    QString table;
    qint64 rows = -1;
    QString error;
    bool cancelled = false;
    // The rows the view could show before the end, and whether it got them before the
    // statement had a row of its own.
    qint64 firstRows = -1;
};

// `firstProgress`, when given, runs when the first rows can be shown.
// `makeRequest` makes the request once the result is listened for, since a result that comes before
// a connection exists is never delivered to it.
Finished waitForTable(StatementWorker &worker, const std::function<quint64()> &makeRequest,
                      const std::function<void()> &firstProgress = {})
{
    Finished result;
    QObject context;
    quint64 id = 0;
    QObject::connect(&worker, &StatementWorker::tableProgress, &context,
                     [&](quint64 request, const QString &, const QStringList &, qint64 rows) {
                         if (request != id || result.firstRows >= 0)
                             return;
                         result.firstRows = rows;
                         if (firstProgress)
                             firstProgress();
                     });
    bool done = false;
    QObject::connect(&worker, &StatementWorker::tableFinished, &context,
                     [&](quint64 request, const QString &table, const QStringList &, qint64 rows,
                         const QString &error, bool cancelled) {
                         if (request != id)
                             return;
                         result = {table, rows, error, cancelled, result.firstRows};
                         done = true;
                     });
    id = makeRequest();
    if (!QTest::qWaitFor([&] { return done; }, 120000))
        result.error = QStringLiteral("no result");
    return result;
}

// The rows of a result in the order the table shows them: its copy's, or the report's rows of
// its key list, read from the file as it is written, one row per key.
QStringList copiedRows(const StatementWorker &worker, const Finished &finished)
{
    const ResultSource source = worker.sourceOf(finished.table);
    if (source.kind != ResultSource::Kind::Keys)
        return rowsOf(worker.fileOf(finished.table),
                      QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(finished.table));
    QFile keys(worker.keysOf(finished.table));
    if (!keys.open(QIODevice::ReadOnly))
        return {QStringLiteral("no key list")};
    const QByteArray bytes = keys.readAll();
    QStringList rows;
    for (qsizetype at = 0; at + 8 <= bytes.size(); at += 8) {
        qint64 key = 0;
        std::memcpy(&key, bytes.constData() + at, 8);
        rows << rowsOf(source.reportName,
                       QStringLiteral("SELECT %1 FROM access_report WHERE rowid = %2")
                           .arg(source.columns)
                           .arg(key));
    }
    return rows;
}

bool openReport(StatementWorker &worker, const QString &path)
{
    QSignalSpy opened(&worker, &StatementWorker::opened);
    worker.open(path, true);
    // The worker may answer before a wait could begin, and a spy's wait() waits for one more:
    // the spy is looked at instead. Only a fault waits the whole minute.
    return QTest::qWaitFor([&opened] { return !opened.isEmpty(); }, 60000)
           && opened.first().at(1).toString().isEmpty();
}

// What reads a result: its ranges alone (a sort's statement still runs for the rows after the
// first screen), the ranges until they give up and then the statement, or the statement alone.
enum class Runs { Ranges, RangesThenStatement, Statement };

} // namespace

Q_DECLARE_METATYPE(Runs)
Q_DECLARE_METATYPE(RangeReads::Outcome)

class RangeReadsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameAsOneStatement_data();
    void sameAsOneStatement();
    void firstScreenBeforeTheSort_data();
    void firstScreenBeforeTheSort();
    void countsHandedOverInParts_data();
    void countsHandedOverInParts();
    void cancelStopsEveryRange_data();
    void cancelStopsEveryRange();
    void smallReportsAndFewCoresReadOnce();
    void rangesFromTheirSizeOn();
    void writersWaitForTheRanges();
    void liveWriteAheadLogIsReadOnce();
    void utf16ReportIsReadOnce();

private:
    QTemporaryDir dir;
};

void RangeReadsTest::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(StatementGate::install(1000, countStatement));
}

// Each case: the report's schema, the statement the view asks for, the hand-written statement
// it must equal, and what reads it.
void RangeReadsTest::sameAsOneStatement_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<bool>("withoutRowid");
    QTest::addColumn<QString>("index");
    QTest::addColumn<SqlStatement>("statement");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QVariantList>("binds");
    QTest::addColumn<Runs>("runs");

    const Order byCount{QString(countAlias), Qt::DescendingOrder};
    const QString users = counted("username");
    QTest::newRow("users by count, ties by value")
        << plainSchema << false << QString() << valueCounts(QStringLiteral("username"), {}, byCount)
        << users + "GROUP BY username ORDER BY 2 DESC, 1 ASC" << QVariantList() << Runs::Ranges;
    QTest::newRow("users found by a part, fewest first")
        << plainSchema << false << QString()
        << valueCounts(QStringLiteral("username"),
                       {std::nullopt,
                        Search{QStringLiteral("username"), SearchMode::Like, QStringLiteral("v1")}},
                       {QString(countAlias), Qt::AscendingOrder})
        << users + "WHERE username LIKE '%v1%' GROUP BY username ORDER BY 2 ASC, 1 ASC"
        << QVariantList() << Runs::Ranges;
    QTest::newRow("the empty user, exactly")
        << plainSchema << false << QString()
        << valueCounts(
               QStringLiteral("username"),
               {std::nullopt, Search{QStringLiteral("username"), SearchMode::Exact, QString()}},
               byCount)
        << users + "WHERE username = '' GROUP BY username" << QVariantList() << Runs::Ranges;
    QTest::newRow("users by value, descending")
        << plainSchema << false << QString()
        << valueCounts(QStringLiteral("username"), {},
                       {QStringLiteral("username"), Qt::DescendingOrder})
        << users + "GROUP BY username ORDER BY 1 DESC" << QVariantList() << Runs::Ranges;
    QTest::newRow("sizes of every storage class")
        << plainSchema << false << QString() << valueCounts(QStringLiteral("size"), {}, byCount)
        << counted("size") + "GROUP BY size ORDER BY 2 DESC, 1 ASC" << QVariantList()
        << Runs::Ranges;
    QTest::newRow("addresses, NULL among them")
        << plainSchema << false << QString() << valueCounts(QStringLiteral("url"), {}, byCount)
        << counted("url") + "GROUP BY url ORDER BY 2 DESC, 1 ASC" << QVariantList() << Runs::Ranges;
    // "aa" and "AA" are one value to the report's own collation: the statement counts them.
    QTest::newRow("machines compared without case")
        << QString(plainSchema)
               .replace(QLatin1String("callermac TEXT"),
                        QLatin1String("callermac TEXT COLLATE NOCASE"))
        << false << QString() << valueCounts(QStringLiteral("callermac"), {}, byCount)
        << counted("callermac")
               + "GROUP BY callermac "
                 "ORDER BY 2 DESC, 1 ASC"
        << QVariantList() << Runs::Statement;
    QTest::newRow("users of a column without a type")
        << QString(plainSchema).replace(QLatin1String("username TEXT"), QLatin1String("username"))
        << false << QString() << valueCounts(QStringLiteral("username"), {}, byCount)
        << users + "GROUP BY username ORDER BY 2 DESC, 1 ASC" << QVariantList() << Runs::Statement;

    // Sizes of 2^62 add up beyond what a 64-bit integer holds, where SQLite's SUM() fails with
    // "integer overflow": the bytes are a total that goes on.
    const QString hugeSizes =
        QStringLiteral("UPDATE access_report SET size = 4611686018427387904 WHERE username = 'u0'");
    QTest::newRow("users by bytes, sizes beyond a 64-bit sum")
        << plainSchema << false << hugeSizes
        << valueCounts(QStringLiteral("username"), {}, {QString(bytesAlias), Qt::DescendingOrder})
        << users + "GROUP BY username ORDER BY 3 DESC, 1 ASC" << QVariantList() << Runs::Ranges;
    // A column without a type keeps a size written as text: it adds nothing, as a blob does.
    QTest::newRow("addresses by bytes, sizes that are texts of numbers")
        << QString(plainSchema).replace(QLatin1String("size INTEGER"), QLatin1String("size"))
        << false << QStringLiteral("UPDATE access_report SET size = '700' WHERE id % 2 = 0")
        << valueCounts(QStringLiteral("url"), {}, {QString(bytesAlias), Qt::AscendingOrder})
        << counted("url") + "GROUP BY url ORDER BY 3 ASC, 1 ASC" << QVariantList() << Runs::Ranges;
    QTest::newRow("users by share, fewest first")
        << plainSchema << false << QString()
        << valueCounts(QStringLiteral("username"), {}, {QString(shareAlias), Qt::AscendingOrder})
        << users + "GROUP BY username ORDER BY 4 ASC, 1 ASC" << QVariantList() << Runs::Ranges;

    const QString rows = QStringLiteral("SELECT %1 FROM access_report ").arg(entryColumns);
    const auto sorted = [&](const QString &column, Qt::SortOrder direction) {
        return entries(entryColumns, {}, {column, direction});
    };
    QTest::newRow("rows by address")
        << plainSchema << false << QString() << sorted(QStringLiteral("url"), Qt::AscendingOrder)
        << rows + "ORDER BY url ASC, id ASC" << QVariantList() << Runs::Ranges;
    QTest::newRow("rows by time, latest first")
        << plainSchema << false << QString() << sorted(QStringLiteral("datet"), Qt::DescendingOrder)
        << rows + "ORDER BY datet DESC, id ASC" << QVariantList() << Runs::Ranges;
    QTest::newRow("rows by size, every storage class")
        << plainSchema << false << QString() << sorted(QStringLiteral("size"), Qt::AscendingOrder)
        << rows + "ORDER BY size ASC, id ASC" << QVariantList() << Runs::Ranges;
    // The rowids are in order already: the statement gives its rows at once, with no sort.
    QTest::newRow("rows by id, which need no sort")
        << plainSchema << false << QString() << sorted(QStringLiteral("id"), Qt::DescendingOrder)
        << rows + "ORDER BY id DESC" << QVariantList() << Runs::Statement;
    QTest::newRow("rows of a pressed user by time")
        << plainSchema << false << QString()
        << entries(entryColumns,
                   {ValueFilter{QStringLiteral("username"), QStringLiteral("u1")}, std::nullopt},
                   {QStringLiteral("datet"), Qt::AscendingOrder})
        << rows + "WHERE username = ? ORDER BY datet, id" << QVariantList{"u1"} << Runs::Ranges;
    QTest::newRow("rows without a user, found by a part of the address")
        << plainSchema << false << QString()
        << entries(
               entryColumns,
               {ValueFilter{QStringLiteral("username"), QVariant(QMetaType(QMetaType::QString))},
                Search{QStringLiteral("url"), SearchMode::Like, QStringLiteral("site1")}},
               {QStringLiteral("url"), Qt::DescendingOrder})
        << rows + "WHERE username IS NULL AND url LIKE '%site1%' ORDER BY url DESC, id"
        << QVariantList() << Runs::Ranges;
    // Without the rowid as the id, rows that sort alike have no order the ranges could agree on.
    QTest::newRow("ids that are not the rowid")
        << QString(plainSchema)
               .replace(QLatin1String("id INTEGER PRIMARY KEY"), QLatin1String("id INTEGER"))
        << false << QString() << sorted(QStringLiteral("url"), Qt::AscendingOrder)
        << rows + "ORDER BY url ASC, id ASC" << QVariantList() << Runs::Statement;
    // Each id is a value of its own: the ranges give up, and the statement's sorter counts.
    // Every value its own, and all of them within the counts' memory.
    QTest::newRow("ids, each its own value")
        << plainSchema << false << QString() << valueCounts(QStringLiteral("id"), {}, byCount)
        << counted("id") + "GROUP BY id ORDER BY 2 DESC, 1 ASC" << QVariantList() << Runs::Ranges;
    // An index gives the values grouped, and a sort's first rows in order, at once.
    QTest::newRow("users with an index of their own")
        << plainSchema << false << "CREATE INDEX users ON access_report (username)"
        << valueCounts(QStringLiteral("username"), {}, byCount)
        << users + "GROUP BY username ORDER BY 2 DESC, 1 ASC" << QVariantList() << Runs::Statement;
    QTest::newRow("rows by an address with an index")
        << plainSchema << false << "CREATE INDEX addresses ON access_report (url)"
        << sorted(QStringLiteral("url"), Qt::AscendingOrder) << rows + "ORDER BY url ASC, id ASC"
        << QVariantList() << Runs::Statement;
    QTest::newRow("a table without rowids, by count")
        << plainSchema << true << QString() << valueCounts(QStringLiteral("username"), {}, byCount)
        << users + "GROUP BY username ORDER BY 2 DESC, 1 ASC" << QVariantList() << Runs::Statement;
}

void RangeReadsTest::sameAsOneStatement()
{
    QFETCH(QString, schema);
    QFETCH(bool, withoutRowid);
    QFETCH(QString, index);
    QFETCH(SqlStatement, statement);
    QFETCH(QString, expected);
    QFETCH(QVariantList, binds);
    QFETCH(Runs, runs);

    const QString report = dir.filePath(QStringLiteral("%1.cvr").arg(QTest::currentDataTag()));
    if (!QFile::exists(report))
        QVERIFY(writeFixture(report, schema, withoutRowid, index));
    const QStringList oracle = rowsOf(report, expected, binds);
    QVERIFY(oracle.size() > 0);
    // The sizes are large enough: SQLite's own SUM() gives no row for them.
    if (QByteArray(QTest::currentDataTag()).contains("64-bit"))
        QCOMPARE(rowsOf(report, QStringLiteral("SELECT SUM(size) FROM access_report")), {});

    StatementWorker worker(dir.filePath(QStringLiteral("copy")));
    worker.setRangeReading(4, 0);
    QVERIFY(openReport(worker, report));
    rangeStatements = 0;
    wholeStatements = 0;
    // The first screen of a sort comes from the ranges when they are quicker than the sort:
    // here the sort waits until the ranges have it.
    const bool counts = statement.ranges->kind == RangeReading::Kind::Counts;
    const bool sortWaits = !counts && runs == Runs::Ranges;
    StatementGate::Hold sort(
        [sortWaits](const char *file, const char *sql) { return sortWaits && isWhole(file, sql); });
    const Finished finished = waitForTable(
        worker, [&] { return worker.runTable(statement); }, [&sort] { sort.release(); });
    // Taken before the check's own reads of the rows.
    const int ranged = rangeStatements.load();
    const int whole = wholeStatements.load();
    QCOMPARE(finished.error, QString());
    QCOMPARE(finished.rows, qint64(oracle.size()));
    QCOMPARE(copiedRows(worker, finished), oracle);
    // The sort did wait for the ranges.
    QCOMPARE(sort.heldSoFar(), sortWaits ? 1 : 0);
    // Counts read in ranges need no statement of their own; a sort still runs it for the rest.
    switch (runs) {
    case Runs::Ranges:
        QCOMPARE(ranged, 4);
        QCOMPARE(whole, counts ? 0 : 1);
        break;
    case Runs::RangesThenStatement:
        QVERIFY(ranged > 0);
        QCOMPARE(whole, 1);
        break;
    case Runs::Statement:
        QCOMPARE(ranged, 0);
        QCOMPARE(whole, 1);
        break;
    }
}

// The statement is held back until the ranges have their first screen: the view gets the
// first rows from the ranges, and the statement's rows follow them without a gap or a repeat.
void RangeReadsTest::firstScreenBeforeTheSort_data()
{
    QTest::addColumn<SqlStatement>("statement");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole table by address")
        << entries(entryColumns, {}, {QStringLiteral("url"), Qt::DescendingOrder})
        << QStringLiteral("SELECT %1 FROM access_report ORDER BY url DESC, id").arg(entryColumns);
    // Fewer rows than a screen: the ranges give them all, and the statement adds none.
    QTest::newRow("fewer rows than a screen")
        << entries(entryColumns,
                   {std::nullopt, Search{QStringLiteral("url"), SearchMode::Like,
                                         QStringLiteral("site3.example/p4")}},
                   {QStringLiteral("datet"), Qt::AscendingOrder})
        << QStringLiteral("SELECT %1 FROM access_report WHERE url LIKE '%site3.example/p4%' "
                          "ORDER BY datet, id")
               .arg(entryColumns);
}

void RangeReadsTest::firstScreenBeforeTheSort()
{
    QFETCH(SqlStatement, statement);
    QFETCH(QString, expected);
    const QString report = dir.filePath(QStringLiteral("screen.cvr"));
    if (!QFile::exists(report))
        QVERIFY(writeFixture(report, plainSchema));
    const QStringList oracle = rowsOf(report, expected);

    StatementWorker worker(dir.filePath(QStringLiteral("copy")));
    worker.setRangeReading(4, 0);
    QVERIFY(openReport(worker, report));
    StatementGate::Hold sort(isWhole);
    const Finished finished = waitForTable(
        worker, [&] { return worker.runTable(statement); }, [&sort] { sort.release(); });
    QCOMPARE(finished.error, QString());
    QCOMPARE(finished.firstRows, qint64(qMin<qsizetype>(firstScreenRows, oracle.size())));
    QCOMPARE(sort.heldSoFar(), 1);
    QCOMPARE(copiedRows(worker, finished), oracle);
}

// A report of `rows` rows with only an address, the one `urlOf` gives for each row.
bool writeAddresses(const QString &path, int rows, const std::function<QString(int)> &urlOf)
{
    sqlite3 *db = nullptr;
    const bool opened = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    const auto close = qScopeGuard([db] { sqlite3_close(db); });
    if (!opened
        || !execute(db, QStringLiteral("CREATE TABLE access_report (id INTEGER PRIMARY "
                                       "KEY, url TEXT, size INTEGER)"))
        || !execute(db, QStringLiteral("BEGIN")))
        return false;
    for (int i = 0; i < rows; ++i) {
        if (!execute(db, QStringLiteral("INSERT INTO access_report (id, url) VALUES (%1, '%2')")
                             .arg(i + 1)
                             .arg(urlOf(i))))
            return false;
    }
    return execute(db, QStringLiteral("COMMIT"));
}

// With a small share of memory the counts of all ranges go to the sink many times, a value in
// several parts: the parts add up to the statement's counts, value by value and class by class.
// A column whose values keep coming new once the memory is outgrown is given up.
void RangeReadsTest::countsHandedOverInParts_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("column");
    QTest::addColumn<qint64>("sharedBytes");
    QTest::addColumn<RangeReads::Outcome>("outcome");
    QTest::addColumn<bool>("inParts");
    const auto done = RangeReads::Outcome::Done;
    QTest::newRow("rare addresses, in parts")
        << QStringLiteral("rare") << QStringLiteral("url") << qint64(4096) << done << true;
    QTest::newRow("sizes of every storage class")
        << QStringLiteral("plain") << QStringLiteral("size") << qint64(4096) << done << false;
    QTest::newRow("addresses, at once") << QStringLiteral("plain") << QStringLiteral("url")
                                        << RangeReads::sharedValueBytes << done << false;
    QTest::newRow("ids, each its own value, given up")
        << QStringLiteral("plain") << QStringLiteral("id") << qint64(4096)
        << RangeReads::Outcome::TooManyValues << false;
    // Within the memory, but a new value in every third row of many.
    QTest::newRow("new in every third row, given up early")
        << QStringLiteral("thirds") << QStringLiteral("url") << RangeReads::sharedValueBytes
        << RangeReads::Outcome::TooManyValues << false;
}

void RangeReadsTest::countsHandedOverInParts()
{
    QFETCH(QString, fixture);
    QFETCH(QString, column);
    QFETCH(qint64, sharedBytes);
    QFETCH(RangeReads::Outcome, outcome);
    QFETCH(bool, inParts);

    const QString report = dir.filePath(fixture + QStringLiteral(".cvr"));
    if (!QFile::exists(report)) {
        if (fixture == QLatin1String("plain")) {
            QVERIFY(writeFixture(report, plainSchema));
        } else if (fixture == QLatin1String("rare")) {
            // One frequent address, and rare ones in a few rows each.
            QVERIFY(writeAddresses(report, 30000, [](int i) {
                return i % 20 == 0 ? QStringLiteral("http://rare%1.example/").arg(i % 3000)
                                   : QStringLiteral("http://often.example/");
            }));
        } else {
            QVERIFY(writeAddresses(report, 200000, [](int i) {
                return QStringLiteral("http://site%1.example/").arg(i / 3);
            }));
        }
    }
    const QStringList span =
        rowsOf(report, QStringLiteral("SELECT min(rowid), max(rowid) + 1 FROM access_report"));
    QCOMPARE(span.size(), 1);
    const RangeReads::Ranges ranges{
        span.first().section(QLatin1Char('|'), 0, 0).mid(2).toLongLong(),
        span.first().section(QLatin1Char('|'), 1, 1).mid(2).toLongLong(), 8};
    RangeReads reads(
        [&report](QString &) {
            sqlite3 *db = nullptr;
            if (sqlite3_open_v2(QFile::encodeName(report).constData(), &db, SQLITE_OPEN_READONLY,
                                nullptr)
                == SQLITE_OK)
                return db;
            sqlite3_close(db);
            return static_cast<sqlite3 *>(nullptr);
        },
        sharedBytes);

    // Each value as the oracle writes it: its storage class, then its text.
    QHash<QString, qint64> sums;
    QHash<QString, int> parts;
    const auto add = [&](const QString &value, qint64 n) {
        sums[value] += n;
        ++parts[value];
    };
    const RangeReads::CountsSink sink = [&](const RangeReads::Counts &counts, QString &) {
        if (counts.nulls > 0)
            add(QStringLiteral("%1:").arg(SQLITE_NULL), counts.nulls);
        counts.forEach([&](const ValueCounts::Value &value) {
            QString text;
            switch (value.type) {
            case SQLITE_INTEGER:
                text = QString::number(value.integer());
                break;
            case SQLITE_FLOAT:
                text = QStringLiteral("%1").arg(value.real());
                break;
            default:
                text = QString::fromUtf8(value.bytes, value.size);
                break;
            }
            add(QStringLiteral("%1:%2").arg(value.type).arg(text), value.rows);
            return true;
        });
        return true;
    };
    const SqlStatement statement = valueCounts(column, {}, {column, Qt::AscendingOrder});
    QString error;
    QCOMPARE(reads.counts(*statement.ranges, ranges, sink, error), outcome);
    QCOMPARE(error, QString());
    if (outcome != RangeReads::Outcome::Done)
        return;

    QStringList counted;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        counted << QStringLiteral("%1|1:%2").arg(it.key()).arg(it.value());
    counted.sort();
    QStringList oracle = rowsOf(report, QStringLiteral("SELECT %1, COUNT(*) FROM access_report "
                                                       "GROUP BY %1")
                                            .arg(column));
    oracle.sort();
    QCOMPARE(counted, oracle);
    const bool split =
        std::any_of(parts.cbegin(), parts.cend(), [](int handed) { return handed > 1; });
    QCOMPARE(split, inParts);
}

void RangeReadsTest::cancelStopsEveryRange_data()
{
    QTest::addColumn<SqlStatement>("statement");
    QTest::addColumn<int>("running"); // the statements that run side by side: ranges and sort
    QTest::newRow("counts") << valueCounts(QStringLiteral("username"), {},
                                           {QString(countAlias), Qt::DescendingOrder})
                            << 4;
    QTest::newRow("first screen") << entries(entryColumns, {},
                                             {QStringLiteral("url"), Qt::AscendingOrder})
                                  << 5;
}

// A cancel reaches the ranges' own connections: the request ends cancelled, leaves no copy, and
// the next one is answered. Every statement is held until the cancel has stopped it.
void RangeReadsTest::cancelStopsEveryRange()
{
    QFETCH(SqlStatement, statement);
    QFETCH(int, running);
    const QString report = dir.filePath(QStringLiteral("cancel.cvr"));
    if (!QFile::exists(report))
        QVERIFY(writeFixture(report, plainSchema));

    StatementWorker worker(dir.filePath(QStringLiteral("copy")));
    worker.setRangeReading(4, 0);
    QVERIFY(openReport(worker, report));
    StatementGate::Hold all([](const char *file, const char *sql) {
        return onReport(file) && (isRange(sql) || isWhole(file, sql));
    });
    const quint64 id = worker.runTable(statement);
    QTRY_COMPARE_WITH_TIMEOUT(all.waiting(), running, 60000);
    worker.cancelAll();
    const Finished finished = waitForTable(worker, [id] { return id; });
    QVERIFY(finished.cancelled);
    QVERIFY(!QFile::exists(worker.fileOf(finished.table)));
    QVERIFY(!QFile::exists(worker.keysOf(finished.table)));

    all.release();
    const Finished next = waitForTable(worker, [&] { return worker.runTable(statement); });
    QCOMPARE(next.error, QString());
    QVERIFY(next.rows > 0);
}

// Below the size where they pay, and with fewer ranges than two, the statement runs alone.
void RangeReadsTest::smallReportsAndFewCoresReadOnce()
{
    const QString report = dir.filePath(QStringLiteral("small.cvr"));
    QVERIFY(writeFixture(report, plainSchema));
    const SqlStatement statement =
        valueCounts(QStringLiteral("username"), {}, {QString(countAlias), Qt::DescendingOrder});
    for (const auto &[count, minimum] :
         {std::pair<int, qint64>{4, 3 * fixtureRows + 100}, std::pair<int, qint64>{1, 0}}) {
        StatementWorker worker(dir.filePath(QStringLiteral("copy")));
        worker.setRangeReading(count, minimum);
        QVERIFY(openReport(worker, report));
        rangeStatements = 0;
        const Finished finished = waitForTable(worker, [&] { return worker.runTable(statement); });
        QCOMPARE(finished.error, QString());
        QCOMPARE(rangeStatements.load(), 0);
    }
}

// The ranges begin at their size exactly: a report whose rowids span that many is read in ranges,
// one that spans a rowid fewer is read at once.
void RangeReadsTest::rangesFromTheirSizeOn()
{
    const QString report = dir.filePath(QStringLiteral("threshold.cvr"));
    QVERIFY(writeFixture(report, plainSchema));
    const QStringList spanned =
        rowsOf(report, QStringLiteral("SELECT max(rowid) - min(rowid) + 1 FROM access_report"));
    QCOMPARE(spanned.size(), 1);
    bool whole = false;
    const qint64 span = spanned.first().section(QLatin1Char(':'), -1).toLongLong(&whole);
    QVERIFY2(whole, qPrintable(spanned.first()));
    const SqlStatement statement =
        valueCounts(QStringLiteral("username"), {}, {QString(countAlias), Qt::DescendingOrder});
    for (const auto &[minimum, ranges] :
         {std::pair<qint64, bool>{span, true}, std::pair<qint64, bool>{span + 1, false}}) {
        StatementWorker worker(dir.filePath(QStringLiteral("copy")));
        worker.setRangeReading(4, minimum);
        QVERIFY(openReport(worker, report));
        rangeStatements = 0;
        const Finished finished = waitForTable(worker, [&] { return worker.runTable(statement); });
        QCOMPARE(finished.error, QString());
        QVERIFY2((rangeStatements.load() > 0) == ranges,
                 qPrintable(QStringLiteral("%1 range statements with ranges from %2 rowids on, "
                                           "on a span of %3")
                                .arg(rangeStatements.load())
                                .arg(minimum)
                                .arg(span)));
    }
}

// In rollback-journal mode the ranges read inside one read of the worker's own connection: a
// writer cannot commit until they have ended, so that they all count the same report.
void RangeReadsTest::writersWaitForTheRanges()
{
    const QString report = dir.filePath(QStringLiteral("writer.cvr"));
    QVERIFY(writeFixture(report, plainSchema));
    const QString expected = counted("username") + "GROUP BY username ORDER BY 2 DESC, 1 ASC";
    const QStringList before = rowsOf(report, expected);

    StatementWorker worker(dir.filePath(QStringLiteral("copy")));
    worker.setRangeReading(4, 0);
    QVERIFY(openReport(worker, report));
    StatementGate::Hold ranges(
        [](const char *file, const char *sql) { return onReport(file) && isRange(sql); });
    const quint64 id = worker.runTable(
        valueCounts(QStringLiteral("username"), {}, {QString(countAlias), Qt::DescendingOrder}));
    QTRY_COMPARE_WITH_TIMEOUT(ranges.waiting(), 4, 60000);

    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(report).constData(), &writer), SQLITE_OK);
    const auto close = qScopeGuard([writer] { sqlite3_close(writer); });
    QVERIFY(execute(writer, QStringLiteral("BEGIN IMMEDIATE")));
    QVERIFY(execute(writer, QStringLiteral("INSERT INTO access_report (id, username) "
                                           "VALUES (1, 'late')")));
    QCOMPARE(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_BUSY);

    ranges.release();
    const Finished finished = waitForTable(worker, [id] { return id; });
    QCOMPARE(finished.error, QString());
    QCOMPARE(copiedRows(worker, finished), before);
    QVERIFY(execute(writer, QStringLiteral("COMMIT")));
}

// With a write-ahead log each connection could see a state of its own: the statement runs
// alone, and counts the rows another program has committed to the log.
void RangeReadsTest::liveWriteAheadLogIsReadOnce()
{
    const QString report = dir.filePath(QStringLiteral("wal.cvr"));
    QVERIFY(writeFixture(report, plainSchema));
    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(report).constData(), &writer), SQLITE_OK);
    const auto close = qScopeGuard([writer] { sqlite3_close(writer); });
    QVERIFY(execute(writer, QStringLiteral("PRAGMA journal_mode = WAL")));
    QVERIFY(execute(writer, QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
    QVERIFY(execute(writer, QStringLiteral("INSERT INTO access_report (id, username) "
                                           "VALUES (1, 'late')")));
    QVERIFY(QFile::exists(report + QLatin1String("-wal")));

    StatementWorker worker(dir.filePath(QStringLiteral("copy")));
    worker.setRangeReading(4, 0);
    QVERIFY(openReport(worker, report));
    rangeStatements = 0;
    const Finished finished = waitForTable(worker, [&] {
        return worker.runTable(valueCounts(QStringLiteral("username"), {},
                                           {QString(countAlias), Qt::DescendingOrder}));
    });
    QCOMPARE(finished.error, QString());
    QCOMPARE(rangeStatements.load(), 0);
    const QStringList copied = copiedRows(worker, finished);
    QCOMPARE(copied,
             rowsOf(report, counted("username") + "GROUP BY username ORDER BY 2 DESC, 1 ASC"));
    // The late row has no size: its user has no bytes.
    QCOMPARE(copied.filter(QStringLiteral("3:late|")).value(0).section(QLatin1Char('|'), 0, 2),
             QStringLiteral("3:late|1:1|2:0.0"));
}

// A UTF-16 report orders its texts by their UTF-16 bytes, which the copy's UTF-8 would not.
void RangeReadsTest::utf16ReportIsReadOnce()
{
    const QString report = dir.filePath(QStringLiteral("utf16.cvr"));
    QVERIFY(writeFixture(report, plainSchema, false, QString(), QStringLiteral("UTF-16le")));
    StatementWorker worker(dir.filePath(QStringLiteral("copy")));
    worker.setRangeReading(4, 0);
    QVERIFY(openReport(worker, report));
    rangeStatements = 0;
    const Finished finished = waitForTable(worker, [&] {
        return worker.runTable(valueCounts(QStringLiteral("username"), {},
                                           {QStringLiteral("username"), Qt::AscendingOrder}));
    });
    QCOMPARE(finished.error, QString());
    QCOMPARE(rangeStatements.load(), 0);
    QCOMPARE(copiedRows(worker, finished),
             rowsOf(report, counted("username") + "GROUP BY username ORDER BY 1"));
}

QTEST_GUILESS_MAIN(RangeReadsTest)
#include "tst_rangereads.moc"
