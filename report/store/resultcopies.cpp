#include "resultcopies.h"
#include "groupcopy.h"
#include "sortdirection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

#include <sqlite3.h>

using Store::direction;

namespace {

// Rows copied before the view first shows the result: the first screen of a table.
constexpr qint64 firstScreenRows = ReportStatements::firstScreenRows;
// Later rows become readable for the view in commits about this far apart.
constexpr qint64 commitIntervalMs = 250;

QString errorText(sqlite3 *db)
{
    return Sqlite::lastError(db).text;
}

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool exec(sqlite3 *db, const QByteArray &sql)
{
    return exec(db, sql.constData());
}

sqlite3_stmt *prepare(sqlite3 *db, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

QStringList columnNames(sqlite3_stmt *statement)
{
    QStringList names;
    for (int column = 0; column < sqlite3_column_count(statement); ++column)
        names << QString::fromUtf8(sqlite3_column_name(statement, column));
    return names;
}

Sqlite::Error interruptedError()
{
    return {SQLITE_INTERRUPT, QStringLiteral("interrupted")};
}

// The merged counts' order, as the statement's own: by the value, or by its rows, bytes or share
// and then by the value, ascending.
QString mergedOrder(const ReportStatements::Order &order)
{
    using namespace ReportStatements;
    const QStringList counted{QString(countAlias), QString(bytesAlias), QString(shareAlias)};
    const qsizetype at = counted.indexOf(order.column);
    if (at < 0)
        return QStringLiteral("c0%1").arg(direction(order));
    return QStringLiteral("c%1%2, c0 ASC").arg(at + 1).arg(direction(order));
}

} // namespace

ResultCopies::~ResultCopies()
{
    for (sqlite3 *db : std::as_const(copies))
        sqlite3_close(db);
}

QString ResultCopies::copy(ViewRun &run, const SqlStatement &statement, const QString &table,
                           QStringList &columns, qint64 &rows)
{
    run.interrupted = false;
    rows = 0;
    sqlite3 *report = run.report.connection();
    if (!report)
        return QStringLiteral("The report is not open.");
    if (run.isCancelled())
        return QStringLiteral("interrupted");
    Sqlite::Error error;
    Sqlite::Statement select = Sqlite::Statement::prepare(report, statement.text, error);
    if (!select) {
        run.interrupted = error.isInterrupt();
        return error.text;
    }
    select.bindAll(statement.values);
    columns = columnNames(select.get());
    sqlite3 *scratch = startCopy(run, table, int(columns.size()), error);
    if (!scratch)
        return error.text;
    error = fill(run, select, scratch, statement, table, columns, rows);
    if (!error.isError())
        return {};
    // Let go only once a cancel can reach the copy's connection no more.
    run.interrupted = error.isInterrupt();
    run.release(table);
    return error.text;
}

// The rows of the copy, from the ranges or the statement, while a cancel interrupts its writes.
Sqlite::Error ResultCopies::fill(ViewRun &run, Sqlite::Statement &select, sqlite3 *scratch,
                                 const SqlStatement &statement, const QString &table,
                                 const QStringList &columns, qint64 &rows)
{
    sqlite3 *report = run.report.connection();
    const RequestCancel::Watch watchCopy = run.cancel.interrupts(scratch);
    // The ranges, when the statement is read in ranges, run inside one read of this connection:
    // in rollback-journal mode it keeps writers out until the copy ends, so that every range and
    // the statement read the same report.
    const auto endRead = qScopeGuard([report] {
        if (!sqlite3_get_autocommit(report))
            exec(report, "COMMIT");
    });
    if (const std::optional<Sqlite::Error> counted =
            copyInRanges(run, statement, table, columns, rows))
        return *counted;
    return copyRows(run, select, scratch, table, columns, rows);
}

// A new scratch file for `table` with a table of `columns` columns; null with the reason when it
// cannot be made.
sqlite3 *ResultCopies::startCopy(ViewRun &run, const QString &table, int columns,
                                 Sqlite::Error &error)
{
    run.release(table);
    sqlite3 *scratch = openCopy(run.fileOf(table), error);
    if (!scratch)
        return nullptr;
    copies.insert(table, scratch);
    ResultSource source;
    source.kind = ResultSource::Kind::Copy;
    source.file = run.fileOf(table);
    source.table = table;
    run.sources.set(table, source);
    QStringList definitions;
    for (int column = 0; column < columns; ++column)
        definitions << QStringLiteral("c%1").arg(column);
    if (!exec(scratch, QStringLiteral("CREATE TABLE %1 (%2)")
                           .arg(table, definitions.join(QLatin1Char(',')))
                           .toUtf8())) {
        error = Sqlite::lastError(scratch);
        run.release(table);
        return nullptr;
    }
    return scratch;
}

// The counts read in ranges where they pay: the copy's outcome, or none when the single
// statement is to count them (or to say what is wrong).
std::optional<Sqlite::Error> ResultCopies::copyInRanges(ViewRun &run, const SqlStatement &statement,
                                                        const QString &table,
                                                        const QStringList &columns, qint64 &rows)
{
    const std::optional<RangeReads::Ranges> ranges = run.rangesFor(statement);
    if (!ranges || statement.ranges->kind == RangeReading::Kind::FirstRows)
        return std::nullopt;
    const RangeReading &reading = *statement.ranges;
    QString reason;
    RangeReads::Outcome outcome = RangeReads::Outcome::TooManyValues;
    if (reading.kind == RangeReading::Kind::Counts && !reading.manyValues)
        outcome = copyCounts(run, reading, *ranges, table, columns, rows, reason);
    if (outcome == RangeReads::Outcome::TooManyValues && GroupCopy::applies(reading, columns)) {
        outcome = copyGrouped(run, reading, *ranges, table, columns, rows, reason);
        // Rows the view already shows are not written again by the statement.
        if (outcome == RangeReads::Outcome::Failed && run.announced)
            return Sqlite::Error{SQLITE_IOERR, reason};
    }
    switch (outcome) {
    case RangeReads::Outcome::Done:
        return Sqlite::Error();
    case RangeReads::Outcome::Interrupted:
        return interruptedError();
    case RangeReads::Outcome::TooManyValues:
    case RangeReads::Outcome::Failed:
        break;
    }
    rows = 0;
    return std::nullopt;
}

// Steps `select` and inserts each row into the copy, committing after the first screen and then
// every quarter second, each commit looked at: a full disk often shows only there.
Sqlite::Error ResultCopies::copyRows(ViewRun &run, Sqlite::Statement &select, sqlite3 *scratch,
                                     const QString &table, const QStringList &columns, qint64 &rows)
{
    Sqlite::Error error;
    QStringList parameters;
    for (int column = 0; column < columns.size(); ++column)
        parameters << QStringLiteral("?");
    Sqlite::Statement insert = Sqlite::Statement::prepare(
        scratch,
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, parameters.join(QLatin1Char(','))),
        error);
    if (!insert)
        return error;
    const auto write = [&](const char *sql) {
        if (exec(scratch, sql))
            return true;
        error = Sqlite::lastError(scratch);
        return false;
    };
    const auto rollBack = qScopeGuard([scratch] {
        if (!sqlite3_get_autocommit(scratch))
            exec(scratch, "ROLLBACK");
    });
    // SQLite forgets an interrupt that comes while none of the connection's statements runs, so
    // a cancel during the preparation is looked at once more here and after each row.
    if (run.isCancelled())
        return interruptedError();
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    int step = SQLITE_ROW;
    while ((step = select.step()) == SQLITE_ROW) {
        if (sqlite3_get_autocommit(scratch) && !write("BEGIN"))
            return error;
        for (int column = 0; column < columns.size(); ++column)
            sqlite3_bind_value(insert.get(), column + 1,
                               sqlite3_column_value(select.get(), column));
        if (insert.step() != SQLITE_DONE)
            return Sqlite::lastError(scratch);
        insert.reset();
        ++rows;
        if (rows == firstScreenRows
            || ((rows & 1023) == 0 && sinceCommit.elapsed() >= commitIntervalMs)) {
            if (!write("COMMIT"))
                return error;
            run.show(table, columns, rows);
            sinceCommit.restart();
        }
        if (run.isCancelled())
            return interruptedError();
    }
    // A result finished after its cancel is not shown either; an interrupt of SQLite's own keeps
    // its code, so that the request can tell one meant for an earlier request.
    if (step == SQLITE_DONE && run.isCancelled())
        return interruptedError();
    if (step != SQLITE_DONE)
        return Sqlite::lastError(run.report.connection());
    if (!sqlite3_get_autocommit(scratch) && !write("COMMIT"))
        return error;
    return {};
}

// Groups or counts the rows in ranges by hash aggregation into `table`; Done when the copy holds
// the result.
RangeReads::Outcome ResultCopies::copyGrouped(ViewRun &run, const RangeReading &reading,
                                              const RangeReads::Ranges &ranges,
                                              const QString &table, const QStringList &columns,
                                              qint64 &rows, QString &error)
{
    RangeReads reads(run.report.rangeConnector());
    const RequestCancel::Watch watch = run.cancel.interrupts(&reads);
    if (run.isCancelled())
        return RangeReads::Outcome::Interrupted;
    const GroupCopy::Target target{copies.value(table), table, columns,
                                   run.fileOf(table) + QLatin1String("-groups"),
                                   [&](qint64 copied) { run.show(table, columns, copied); }};
    const RangeReads::Outcome outcome =
        GroupCopy::copy(reads, reading, ranges, target, rows, error);
    return run.isCancelled() ? RangeReads::Outcome::Interrupted : outcome;
}

// Counts the values of a column in ranges and writes each with its rows into `table`, in
// the statement's order; Done when the copy holds the result.
RangeReads::Outcome ResultCopies::copyCounts(ViewRun &run, const RangeReading &reading,
                                             const RangeReads::Ranges &ranges, const QString &table,
                                             const QStringList &columns, qint64 &rows,
                                             QString &error)
{
    RangeReads reads(run.report.rangeConnector());
    const RequestCancel::Watch watch = run.cancel.interrupts(&reads);
    if (run.isCancelled() || columns.size() != 4)
        return RangeReads::Outcome::Interrupted;

    // The ranges hand their counts over in parts as they go, so that their memory stays
    // small whatever the number of values: the parts wait in the scratch file.
    sqlite3 *scratch = copies.value(table);
    const QString parts = table + QLatin1String("_ranges");
    exec(scratch, "BEGIN");
    const auto rollBack = [&](RangeReads::Outcome outcome) {
        exec(scratch, "ROLLBACK");
        return outcome;
    };
    if (!exec(scratch, QStringLiteral("CREATE TABLE %1 (v, n, b)").arg(parts).toUtf8())) {
        error = errorText(scratch);
        return rollBack(RangeReads::Outcome::Failed);
    }
    sqlite3_stmt *insert =
        prepare(scratch, QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(parts));
    const auto finalize = qScopeGuard([&insert] { sqlite3_finalize(insert); });
    const auto take = [&](const RangeReads::Counts &counts, QString &reason) {
        const bool written = insert && writeCountPart(insert, counts);
        if (!written)
            reason = errorText(scratch);
        return written;
    };
    const RangeReads::Outcome outcome = reads.counts(reading, ranges, take, error);
    if (outcome != RangeReads::Outcome::Done)
        return rollBack(outcome);
    if (run.isCancelled())
        return rollBack(RangeReads::Outcome::Interrupted);
    sqlite3_finalize(insert);
    insert = nullptr;
    return mergeCountParts(run, scratch, reading, table, parts, rows, error);
}

// Writes one range's part of the counts into the parts table through `insert`, each value bound
// by its storage class; false when a write failed.
bool ResultCopies::writeCountPart(sqlite3_stmt *insert, const RangeReads::Counts &counts)
{
    const auto put = [insert](const auto &bind, qint64 n, double sizes) {
        bind();
        sqlite3_bind_int64(insert, 2, n);
        sqlite3_bind_double(insert, 3, sizes);
        const bool written = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        return written;
    };
    bool written = true;
    if (counts.nulls > 0)
        written = put([&] { sqlite3_bind_null(insert, 1); }, counts.nulls, counts.nullSizes);
    counts.forEach([&](const ValueCounts::Value &value) {
        written = put([&] { bindCounted(insert, value); }, value.rows, value.sizes);
        return written;
    });
    return written;
}

void ResultCopies::bindCounted(sqlite3_stmt *insert, const ValueCounts::Value &value)
{
    switch (value.type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(insert, 1, value.integer());
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(insert, 1, value.real());
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(insert, 1, value.bytes, value.size, SQLITE_STATIC);
        break;
    default:
        sqlite3_bind_blob(insert, 1, value.bytes, value.size, SQLITE_STATIC);
        break;
    }
}

// SQLite groups and orders the ranges' counts, so that the values come exactly as the
// statement's own: by count, then value ascending, or by value. Ends the copy's transaction.
RangeReads::Outcome ResultCopies::mergeCountParts(ViewRun &run, sqlite3 *scratch,
                                                  const RangeReading &reading, const QString &table,
                                                  const QString &parts, qint64 &rows,
                                                  QString &error)
{
    bool written = exec(scratch, QStringLiteral("INSERT INTO %1 SELECT v AS c0, SUM(n) AS c1, "
                                                "TOTAL(b) AS c2, SUM(n) * 100.0 / "
                                                "SUM(SUM(n)) OVER () AS c3 "
                                                "FROM %2 GROUP BY v ORDER BY %3")
                                     .arg(table, parts, mergedOrder(reading.order))
                                     .toUtf8());
    rows = written ? qint64(sqlite3_changes64(scratch)) : 0;
    written = written && exec(scratch, QStringLiteral("DROP TABLE %1").arg(parts).toUtf8());
    if (written)
        written = exec(scratch, "COMMIT");
    if (!written) {
        error = errorText(scratch);
        exec(scratch, "ROLLBACK");
        return run.isCancelled() ? RangeReads::Outcome::Interrupted : RangeReads::Outcome::Failed;
    }
    if (run.isCancelled())
        return RangeReads::Outcome::Interrupted;
    return RangeReads::Outcome::Done;
}

// A file of the viewer's own for one result, rebuilt whenever it is needed: losing it in a crash
// loses nothing. Its write-ahead log lets the view read while rows are being added, and it is
// never checkpointed on close, since the file goes as a whole.
sqlite3 *ResultCopies::openCopy(const QString &fileName, Sqlite::Error &error)
{
    removeCopyFiles(fileName);
    Sqlite::Connection db =
        Sqlite::Connection::open(fileName, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!db)
        return nullptr;
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA cache_size = -512");
    return db.release();
}

QStringList ResultCopies::copyFiles(const QString &fileName)
{
    QStringList files;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        files << fileName + QLatin1String(suffix);
    return files;
}

void ResultCopies::removeCopyFiles(const QString &fileName)
{
    for (const QString &file : copyFiles(fileName))
        QFile::remove(file);
}

QStringList ResultCopies::closeLeavingFiles(const QString &table, const QString &fileName)
{
    sqlite3_close(copies.take(table));
    return copyFiles(fileName);
}

void ResultCopies::close(const QString &table, const QString &fileName)
{
    sqlite3_close(copies.take(table));
    removeCopyFiles(fileName);
}
