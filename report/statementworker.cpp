#include "statementworker.h"
#include "backgroundpriority.h"
#include "chunkedexport.h"
#include "csvexport.h"
#include "csvrowstream.h"
#include "keylisting.h"
#include "rangereads.h"
#include "reportconnection.h"
#include "sqlitevalue.h"
#include "viewexport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QHash>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

namespace {

// Rows copied before the view first shows the result: the first screen of a table.
constexpr qint64 firstScreenRows = ReportStatements::firstScreenRows;
// Later rows become readable for the view in commits about this far apart.
constexpr qint64 commitIntervalMs = 250;
// The first and the last rowid of the report.
constexpr char spanStatement[] = "SELECT (SELECT min(rowid) FROM access_report), "
                                 "(SELECT max(rowid) FROM access_report)";
// How long a statement waits for another program's lock before it fails.
constexpr int busyTimeoutMs = 2000;

QString errorText(sqlite3 *db)
{
    return Sqlite::lastError(db).text;
}

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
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

sqlite3_stmt *prepare(sqlite3 *db, const SqlStatement &statement)
{
    sqlite3_stmt *prepared = prepare(db, statement.text);
    for (int i = 0; prepared && i < statement.values.size(); ++i)
        SqliteValue::bind(prepared, i + 1, statement.values.at(i));
    return prepared;
}

QStringList columnNames(sqlite3_stmt *statement)
{
    QStringList names;
    for (int column = 0; column < sqlite3_column_count(statement); ++column)
        names << QString::fromUtf8(sqlite3_column_name(statement, column));
    return names;
}

} // namespace

// Request ids are unique across every worker of the process, so that a result still on its way
// from a worker that is gone never passes for one of its successor's.
namespace {
std::atomic<quint64> nextRequestId{1};
} // namespace

struct StatementWorker::Shared
{
    // Requests with an id up to this one are cancelled.
    std::atomic<quint64> cancelledUpTo{0};
    // The connections a cancel interrupts; changed only under the lock.
    QMutex lock;
    sqlite3 *report = nullptr;
    sqlite3 *scratch = nullptr;
    RangeReads *ranges = nullptr;
    ChunkedExport *exporting = nullptr;
    // Why the viewer's scratch folder cannot be written, when it cannot; under the lock.
    QString scratchProblem;
    // Where each result's rows are, for the views that show them; under its own lock.
    mutable QMutex sourcesLock;
    QHash<QString, ResultSource> sources;
    // How many ranges a statement is read in side by side, and from how many rowids on.
    std::atomic<int> rangeCount{StatementWorker::defaultRangeCount()};
    std::atomic<qint64> rangeMinimumRows{StatementWorker::defaultRangeMinimumRows};
    // How many threads format an export of report rows.
    std::atomic<int> exportThreads{StatementWorker::defaultExportThreads()};
    std::atomic<qint64> exportChunkRows{ChunkPlan::defaultChunkRows};

    // Makes `reads` reachable for a cancel, or nothing (null); under the lock.
    void setRanges(RangeReads *reads)
    {
        QMutexLocker locker(&lock);
        ranges = reads;
    }

    bool isCancelled(quint64 id) const { return id <= cancelledUpTo.load(); }

    void setSource(const QString &table, const ResultSource &source)
    {
        QMutexLocker locker(&sourcesLock);
        sources.insert(table, source);
    }
};

class StatementWorker::Engine : public QObject
{
public:
    Engine(StatementWorker *worker, std::shared_ptr<Shared> state)
        : owner(worker), shared(std::move(state))
    {
    }
    ~Engine() override { closeAll(); }

    void open(quint64 id, const QString &fileName, bool check)
    {
        closeReport();
        reportName = fileName;
        // Taken before the open, so that a write between the two counts as a change.
        openedAs = ReportConnection::signature(fileName);
        const ReportConnection::OpenParameters parameters =
            ReportConnection::openParameters(fileName);
        readAsImmutable = parameters.immutable;
        QString error;
        // Tuned after the read check, so that a report another program holds locked is waited
        // for once, by the check.
        sqlite3 *db = connect(parameters.databaseName, parameters.immutable, error, false, !check);
        if (!db) {
            Q_EMIT owner->opened(id, error, false);
            return;
        }
        connectedName = parameters.databaseName;
        if (check)
            error = readProblem(db);
        if (!error.isEmpty()) {
            sqlite3_close(db);
            Q_EMIT owner->opened(id, error, true);
            return;
        }
        if (check)
            tune(db);
        keyColumn = chooseKeyColumn(db);
        {
            QMutexLocker locker(&shared->lock);
            shared->report = db;
        }
        Q_EMIT owner->opened(id, QString(), true);
    }

    void runTable(quint64 id, const SqlStatement &statement)
    {
        QString table = QStringLiteral("r%1").arg(id);
        // Without a scratch folder only the table order, which writes nothing, can be shown:
        // anything else would write its keys or SQLite's sorts elsewhere.
        if (const QString problem = scratchProblem();
            !problem.isEmpty() && !(statement.keys && statement.keys->order.isEmpty())) {
            Q_EMIT owner->tableFinished(id, table, {}, 0, problem, false);
            return;
        }
        QStringList columns;
        qint64 rows = 0;
        QString error;
        int rereads = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            error = readCurrentReport();
            if (!error.isEmpty())
                break;
            const bool wasImmutable = readAsImmutable;
            announced = false;
            error = statement.keys && !keyColumn.isEmpty()
                        ? listKeys(id, statement, table, columns, rows)
                        : copy(id, statement, table, columns, rows);
            if (wasImmutable && !shared->isCancelled(id) && changedDuringRead()) {
                // The file changed under an immutable read: what it copied may mix both states
                // or end in an error. It is read again, into a table of its own, from the report
                // read as an ordinary one; the view switches to it at its first rows.
                if (error.isEmpty() && !announced)
                    release(table);
                table = QStringLiteral("r%1_%2").arg(id).arg(++rereads);
                --attempt;
                continue;
            }
            // An interrupt meant for the request before this one can still reach its first
            // statement; it is run once more.
            if (error.isEmpty() || shared->isCancelled(id) || !interrupted)
                break;
        }
        const bool cancelled = !error.isEmpty() && shared->isCancelled(id);
        Q_EMIT owner->tableFinished(id, table, columns, rows, error, cancelled);
    }

    void runRows(quint64 id, const SqlStatement &statement)
    {
        QList<QVariantList> rows;
        QString error;
        if (shared->isCancelled(id)) {
            error = QStringLiteral("interrupted");
        } else {
            error = readCurrentReport();
            const bool wasImmutable = readAsImmutable;
            if (error.isEmpty())
                error = readRows(statement, rows);
            // A change under an immutable read: read again from the report as it is now.
            if (wasImmutable && changedDuringRead()) {
                rows.clear();
                error = readCurrentReport();
                if (error.isEmpty())
                    error = readRows(statement, rows);
            }
            // A cancel that came before the first step reached no running statement.
            if (error.isEmpty() && shared->isCancelled(id))
                error = QStringLiteral("interrupted");
        }
        if (!error.isEmpty())
            rows.clear();
        Q_EMIT owner->rowsFinished(id, rows, error, !error.isEmpty() && shared->isCancelled(id));
    }

    void exportResult(quint64 id, const ResultSource &source, const QString &fileName,
                      const std::optional<QStringList> &header, const QString &delimiter)
    {
        if (shared->isCancelled(id)) {
            Q_EMIT owner->exportFinished(id, false, 0, QStringLiteral("interrupted"), true);
            return;
        }
        // Without a scratch folder no view but the table order is shown, and an export refuses
        // with the same reason.
        if (const QString problem = scratchProblem(); !problem.isEmpty()) {
            Q_EMIT owner->exportFinished(id, false, 0, problem, false);
            return;
        }
        if (ViewExport::readsInChunks(source)) {
            exportInChunks(id, source, fileName, header, delimiter);
            return;
        }
        QString error;
        Sqlite::Connection copyDb;
        std::unique_ptr<CsvRowStream> rows = exportRows(source, copyDb, error);
        if (!rows) {
            Q_EMIT owner->exportFinished(id, false, 0, error, false);
            return;
        }
        {
            QMutexLocker locker(&shared->lock);
            shared->scratch = copyDb.get();
        }
        const auto stopInterrupts = qScopeGuard([this] {
            QMutexLocker locker(&shared->lock);
            shared->scratch = nullptr;
        });
        // A statement run again on the report holds its read for as long as it writes.
        const auto endRead = qScopeGuard([this] {
            if (shared->report && !sqlite3_get_autocommit(shared->report))
                exec(shared->report, "COMMIT");
        });
        const Csv::ExportResult result =
            Csv::exportToFile(*rows, fileName, header, delimiter, progressOf(id));
        const bool cancelled = !result.written && shared->isCancelled(id);
        Q_EMIT owner->exportFinished(id, result.written, result.rows, result.error, cancelled);
    }

    // The rows written so far, told every quarter second; false once the export is cancelled.
    Csv::ExportProgress progressOf(quint64 id)
    {
        QElapsedTimer sinceReport;
        sinceReport.start();
        return [this, id, sinceReport](qint64 written) mutable {
            if (sinceReport.elapsed() >= commitIntervalMs) {
                Q_EMIT owner->exportProgress(id, written);
                sinceReport.restart();
            }
            return !shared->isCancelled(id);
        };
    }

    // A view of report rows is formatted chunk by chunk on threads of their own and written
    // in order, straight from the report.
    void exportInChunks(quint64 id, const ResultSource &source, const QString &fileName,
                        const std::optional<QStringList> &header, const QString &delimiter)
    {
        if (const QString error = readCurrentReport(); !error.isEmpty()) {
            Q_EMIT owner->exportFinished(id, false, 0, error, false);
            return;
        }
        const ViewExport::Context context{
            shared->report,
            [name = connectedName, uri = readAsImmutable](QString &reason) {
                return connect(name, uri, reason, true, true, true);
            },
            readAsImmutable,
            shared->exportThreads,
            shared->exportChunkRows,
            [this, id](ChunkedExport *chunks) { setExporting(chunks, id); }};
        const Csv::ExportResult result =
            ViewExport::run(context, source, fileName, header, delimiter, progressOf(id));
        const bool cancelled = !result.written && shared->isCancelled(id);
        Q_EMIT owner->exportFinished(id, result.written, result.rows, result.error, cancelled);
    }

    // Makes `chunks` reachable for a cancel, or nothing (null).
    void setExporting(ChunkedExport *chunks, quint64 id)
    {
        QMutexLocker locker(&shared->lock);
        shared->exporting = chunks;
        // A cancel before that reached no thread.
        if (chunks && shared->isCancelled(id))
            chunks->interrupt();
    }

    // The rows of a view to export when they are not read in chunks: a copy's own (counts,
    // groups), or the view's statement run again on the report while its key list is still
    // being made.
    std::unique_ptr<CsvRowStream> exportRows(const ResultSource &source, Sqlite::Connection &copyDb,
                                             QString &error)
    {
        if (source.kind == ResultSource::Kind::Copy) {
            Sqlite::Error failed;
            copyDb = Sqlite::Connection::open(source.file, SQLITE_OPEN_READONLY, failed);
            if (!copyDb) {
                error = failed.text;
                return nullptr;
            }
            return std::make_unique<CsvRowStream>(
                copyDb.get(), QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(source.table),
                QVariantList());
        }
        error = readCurrentReport();
        if (!error.isEmpty())
            return nullptr;
        if (!source.readsReport()) {
            error = QStringLiteral("The entries could not be read.");
            return nullptr;
        }
        return std::make_unique<CsvRowStream>(shared->report, source.statement.text,
                                              source.statement.values);
    }

    // A copy no view shows any more goes with its file, at once whatever its size.
    void release(const QString &table)
    {
        sqlite3 *db = copies.take(table);
        {
            // A cancel must never reach a connection that is closed.
            QMutexLocker locker(&shared->lock);
            if (shared->scratch == db)
                shared->scratch = nullptr;
        }
        sqlite3_close(db);
        removeCopyFiles(owner->fileOf(table));
        QFile::remove(owner->keysOf(table));
        QMutexLocker locker(&shared->sourcesLock);
        shared->sources.remove(table);
    }

    void closeAll()
    {
        closeReport();
        const QStringList tables = copies.keys();
        for (const QString &table : tables)
            release(table);
        QStringList listed;
        {
            QMutexLocker locker(&shared->sourcesLock);
            listed = shared->sources.keys();
        }
        for (const QString &table : listed)
            release(table);
    }

private:
    static bool exec(sqlite3 *db, const QByteArray &sql) { return ::exec(db, sql.constData()); }
    static bool exec(sqlite3 *db, const char *sql) { return ::exec(db, sql); }

    // SQLite's reason when the report's schema or its table cannot be read, else empty.
    static QString readProblem(sqlite3 *db)
    {
        for (const QString &check : ReportConnection::readCheckStatements()) {
            sqlite3_stmt *probe = prepare(db, check);
            if (!probe)
                return errorText(db);
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(probe)) == SQLITE_ROW) {
            }
            sqlite3_finalize(probe);
            if (step != SQLITE_DONE)
                return errorText(db);
        }
        return {};
    }

    // Opens the report read-only with the worker's busy timeout and tuning; null with SQLite's
    // reason when it cannot.
    // `range`: the connection reads one range of rowids, each page of it once.
    // `ownThread`: one thread alone uses the connection, which then takes no lock of its own
    // for each call.
    static sqlite3 *connect(const QString &databaseName, bool uri, QString &error,
                            bool range = false, bool tuned = true, bool ownThread = false)
    {
        int flags = SQLITE_OPEN_READONLY;
        if (uri)
            flags |= SQLITE_OPEN_URI;
        if (ownThread)
            flags |= SQLITE_OPEN_NOMUTEX;
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(databaseName).constData(), &db, flags, nullptr)
            != SQLITE_OK) {
            error = db ? errorText(db) : QStringLiteral("out of memory");
            sqlite3_close(db);
            return nullptr;
        }
        // Whatever another program leaves in a log stays its own to move into the report.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // A range prepares one statement and only steps it: the memory SQLite keeps for many
        // small allocations, and all but a few pages of its cache, would be spent once per
        // core and never used.
        if (range)
            sqlite3_db_config(db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0);
        sqlite3_busy_timeout(db, busyTimeoutMs);
        if (tuned)
            tune(db, range);
        return db;
    }

    // The connection's settings. Setting the page cache reads the schema, which waits for
    // another program's lock as long as the busy timeout allows.
    static void tune(sqlite3 *db, bool range = false)
    {
        for (const QString &tuning : ReportConnection::tuningStatements())
            exec(db, tuning.toUtf8().constData());
        if (range)
            exec(db, "PRAGMA cache_size = -64");
    }

    // An immutable read trusts the file never to change; once another program has written it,
    // the report is read by its path as an ordinary one, which follows a writer's log and locks.
    // Empty when the connection reads the report as it is; otherwise why it cannot.
    QString readCurrentReport()
    {
        if (!shared->report)
            return QStringLiteral("The report is not open.");
        if (!readAsImmutable || !ReportConnection::changedSince(openedAs))
            return {};
        closeReport();
        readAsImmutable = false;
        QString error;
        sqlite3 *db = connect(reportName, false, error);
        if (!db)
            return error;
        connectedName = reportName;
        QMutexLocker locker(&shared->lock);
        shared->report = db;
        return {};
    }

    bool changedDuringRead() const
    {
        return readAsImmutable && ReportConnection::changedSince(openedAs);
    }

    QString readRows(const SqlStatement &statement, QList<QVariantList> &rows)
    {
        sqlite3_stmt *prepared = prepare(shared->report, statement);
        if (!prepared)
            return errorText(shared->report);
        QString error;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(prepared)) == SQLITE_ROW) {
            QVariantList row;
            for (int column = 0; column < sqlite3_column_count(prepared); ++column)
                row << SqliteValue::column(prepared, column);
            rows << row;
        }
        if (step != SQLITE_DONE)
            error = errorText(shared->report);
        sqlite3_finalize(prepared);
        return error;
    }

    void closeReport()
    {
        QMutexLocker locker(&shared->lock);
        sqlite3_close(shared->report);
        shared->report = nullptr;
    }

    // The keys of a sort's first screen, read in ranges on a thread of its own and written into
    // the key list while the statement itself still sorts.
    class EarlyScreen
    {
    public:
        EarlyScreen(Engine *engine, quint64 id, const RangeReading &reading,
                    const RangeReads::Ranges &ranges, const QString &table,
                    const QStringList &columns, KeyListWriter &writer)
            : reads(engine->rangeConnector()), worker(engine)
        {
            engine->shared->setRanges(&reads);
            // A cancel before that reached no range.
            if (engine->shared->isCancelled(id))
                reads.interrupt();
            thread = std::thread([this, engine, id, reading, ranges, table, columns, &writer] {
                lowerThisThreadsPriority();
                RangeReads::Rows rows;
                QString error;
                if (reads.firstRows(reading, ranges, rows, error) == RangeReads::Outcome::Done
                    && writeFirstKeys(reading, rows, writer) && writer.count() > 0
                    && !engine->shared->isCancelled(id)) {
                    written = writer.count();
                    Q_EMIT engine->owner->tableProgress(id, table, columns, written);
                }
            });
        }
        ~EarlyScreen() { finish(); }

        // Stops the ranges if they still run; the keys written then, if any.
        qint64 finish()
        {
            if (thread.joinable()) {
                reads.interrupt();
                thread.join();
                worker->shared->setRanges(nullptr);
            }
            return written;
        }

    private:
        RangeReads reads;
        Engine *worker = nullptr;
        qint64 written = 0;
        std::thread thread;
    };

    // Another read-only connection to the report as this worker reads it.
    RangeReads::Connect rangeConnector() const
    {
        return [name = connectedName, uri = readAsImmutable](QString &error) {
            return connect(name, uri, error, true);
        };
    }

    // The ranges to read `statement` in, or none where the single statement is the better way
    // or the only exact one. With ranges, this connection is left inside a read.
    std::optional<RangeReads::Ranges> rangesFor(const SqlStatement &statement)
    {
        const int count = shared->rangeCount.load();
        sqlite3 *report = shared->report;
        if (!statement.ranges || count < 2 || !report)
            return std::nullopt;
        const RangeReading &reading = *statement.ranges;
        // Connections of their own agree on what they read only where the report cannot change
        // while they run: a file read as immutable, or a rollback journal's, where this
        // connection's read keeps writers out. A write-ahead log lets each see its own state.
        if (!readAsImmutable && pragmaText(report, "journal_mode") == QLatin1String("wal"))
            return std::nullopt;
        // The copy's texts are UTF-8: a report's own binary order is that of its encoding's
        // bytes, which is the same only for UTF-8.
        if (pragmaText(report, "encoding") != QLatin1String("utf-8"))
            return std::nullopt;
        // Merged results order and group their values as the statement does only with the
        // column's values compared as stored, and the same rows tie only by a unique id.
        if (!comparesAsStored(report, reading.column))
            return std::nullopt;
        if (reading.kind == RangeReading::Kind::FirstRows && keyColumn != QLatin1String("id"))
            return std::nullopt;
        if (!rangesPay(report, statement))
            return std::nullopt;
        exec(report, "BEGIN");
        // Each in a query of its own, so that SQLite reads one end of the rowids for each
        // instead of every row.
        sqlite3_stmt *span = prepare(report, QString::fromLatin1(spanStatement));
        std::optional<RangeReads::Ranges> ranges;
        // Far from the ends of the rowids, the width of a range never overflows.
        constexpr qint64 limit = std::numeric_limits<qint64>::max() / 4;
        if (span && sqlite3_step(span) == SQLITE_ROW
            && sqlite3_column_type(span, 0) == SQLITE_INTEGER) {
            const qint64 first = sqlite3_column_int64(span, 0);
            const qint64 last = sqlite3_column_int64(span, 1);
            if (first > -limit && last < limit && last - first + 1 >= shared->rangeMinimumRows)
                ranges = RangeReads::Ranges{first, last + 1, count};
        }
        sqlite3_finalize(span);
        if (!ranges)
            exec(report, "COMMIT");
        return ranges;
    }

    // Whether reading ranges can beat SQLite's plan for `statement`: a count is a scan of every
    // row unless the plan reads an index, already grouped; a first screen waits for a sort of
    // every row only where the plan sorts them, instead of reading in an order it has.
    static bool rangesPay(sqlite3 *db, const SqlStatement &statement)
    {
        sqlite3_stmt *plan =
            prepare(db, SqlStatement{QLatin1String("EXPLAIN QUERY PLAN ") + statement.text,
                                     statement.values});
        const bool counts = statement.ranges->kind == RangeReading::Kind::Counts;
        bool index = false;
        bool sort = false;
        while (plan && sqlite3_step(plan) == SQLITE_ROW) {
            const char *detail = reinterpret_cast<const char *>(sqlite3_column_text(plan, 3));
            index = index || (detail && std::strstr(detail, "INDEX"));
            sort = sort || (detail && std::strstr(detail, "TEMP B-TREE FOR ORDER BY"));
        }
        const bool planned = plan != nullptr;
        sqlite3_finalize(plan);
        return planned && (counts ? !index : sort);
    }

    static QString pragmaText(sqlite3 *db, const char *name)
    {
        sqlite3_stmt *pragma = prepare(db, QStringLiteral("PRAGMA ") + QLatin1String(name));
        QString mode;
        if (pragma && sqlite3_step(pragma) == SQLITE_ROW)
            mode =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(pragma, 0)));
        sqlite3_finalize(pragma);
        return mode.toLower();
    }

    // Whether the values of `column` compare byte by byte (the binary collation) and never
    // across storage classes: a column of text or integer affinity holds no two values of
    // different classes that SQLite takes for equal.
    static bool comparesAsStored(sqlite3 *db, const QString &column)
    {
        const char *type = nullptr;
        const char *collation = nullptr;
        if (sqlite3_table_column_metadata(db, "main", "access_report", column.toUtf8().constData(),
                                          &type, &collation, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            return false;
        const QString declared = QString::fromUtf8(type ? type : "").toUpper();
        const bool integer = declared.contains(QLatin1String("INT"));
        const bool text = declared.contains(QLatin1String("CHAR"))
                          || declared.contains(QLatin1String("CLOB"))
                          || declared.contains(QLatin1String("TEXT"));
        return (integer || text) && qstricmp(collation, "BINARY") == 0;
    }

    // Whether `id` is the table's only key, an integer one declared without DESC: then it is the
    // rowid, unique. An INTEGER PRIMARY KEY DESC is an ordinary column, which can hold NULLs,
    // with an index of its own that SQLite made for the key.
    static bool idIsRowid(sqlite3 *db)
    {
        const char *type = nullptr;
        int key = 0;
        if (sqlite3_table_column_metadata(db, "main", "access_report", "id", &type, nullptr,
                                          nullptr, &key, nullptr)
                != SQLITE_OK
            || !key || qstricmp(type, "INTEGER") != 0)
            return false;
        // The fifth column of table_info tells a column's place in the key, 0 outside it; the
        // third of index_list how the index came about.
        return pragmaRows(db, "PRAGMA table_info(access_report)", 5, "0") == 1
               && pragmaRows(db, "PRAGMA index_list(access_report)", 3, "pk", true) == 0;
    }

    // The rows of a pragma whose `column` differs from `value`, or with `equal`, equals it.
    static int pragmaRows(sqlite3 *db, const char *text, int column, const char *value,
                          bool equal = false)
    {
        Sqlite::Error error;
        Sqlite::Statement pragma = Sqlite::Statement::prepare(db, QString::fromLatin1(text), error);
        int rows = 0;
        while (pragma && pragma.step() == SQLITE_ROW) {
            const auto *field =
                reinterpret_cast<const char *>(sqlite3_column_text(pragma.get(), column));
            rows += (qstrcmp(field, value) == 0) == equal ? 1 : 0;
        }
        return rows;
    }

    // Counts the values of a column in ranges and writes each with its rows into `table`, in
    // the statement's order; Done when the copy holds the result.
    RangeReads::Outcome copyCounts(quint64 id, const RangeReading &reading,
                                   const RangeReads::Ranges &ranges, const QString &table,
                                   const QStringList &columns, qint64 &rows, QString &error)
    {
        RangeReads reads(rangeConnector());
        shared->setRanges(&reads);
        const auto forget = qScopeGuard([this] { shared->setRanges(nullptr); });
        if (shared->isCancelled(id) || columns.size() != 2)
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
        if (!exec(scratch, QStringLiteral("CREATE TABLE %1 (v, n)").arg(parts).toUtf8())) {
            error = errorText(scratch);
            return rollBack(RangeReads::Outcome::Failed);
        }
        sqlite3_stmt *insert =
            prepare(scratch, QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(parts));
        const auto finalize = qScopeGuard([&insert] { sqlite3_finalize(insert); });
        const auto put = [&](const auto &bind, qint64 n) {
            bind();
            sqlite3_bind_int64(insert, 2, n);
            const bool written = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
            return written;
        };
        const auto take = [&](const RangeReads::Counts &counts, QString &reason) {
            bool written = insert != nullptr;
            if (written && counts.nulls > 0)
                written = put([&] { sqlite3_bind_null(insert, 1); }, counts.nulls);
            counts.forEach([&](const ValueCounts::Value &value) {
                written = put(
                    [&] {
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
                    },
                    value.rows);
                return written;
            });
            if (!written)
                reason = errorText(scratch);
            return written;
        };
        const RangeReads::Outcome outcome = reads.counts(reading, ranges, take, error);
        if (outcome != RangeReads::Outcome::Done)
            return rollBack(outcome);
        if (shared->isCancelled(id))
            return rollBack(RangeReads::Outcome::Interrupted);
        sqlite3_finalize(insert);
        insert = nullptr;

        // SQLite groups and orders the ranges' counts, so that the values come exactly as the
        // statement's own: by count, then value ascending, or by value.
        const QString order = reading.order.column == ReportStatements::countAlias
                                  ? QStringLiteral("c1%1, c0 ASC").arg(direction(reading.order))
                                  : QStringLiteral("c0%1").arg(direction(reading.order));
        bool written = exec(scratch, QStringLiteral("INSERT INTO %1 SELECT v AS c0, SUM(n) AS c1 "
                                                    "FROM %2 GROUP BY v ORDER BY %3")
                                         .arg(table, parts, order)
                                         .toUtf8());
        rows = written ? qint64(sqlite3_changes64(scratch)) : 0;
        written = written && exec(scratch, QStringLiteral("DROP TABLE %1").arg(parts).toUtf8());
        if (written)
            written = exec(scratch, "COMMIT");
        if (!written) {
            error = errorText(scratch);
            exec(scratch, "ROLLBACK");
            return shared->isCancelled(id) ? RangeReads::Outcome::Interrupted
                                           : RangeReads::Outcome::Failed;
        }
        if (shared->isCancelled(id))
            return RangeReads::Outcome::Interrupted;
        return RangeReads::Outcome::Done;
    }

    // Writes the keys of the first rows of all ranges, in the statement's order, into the key
    // list; false when it could not. SQLite orders them, in memory, so that they compare as in
    // the statement; the ranges give at most a screen each.
    static bool writeFirstKeys(const RangeReading &reading, const RangeReads::Rows &rows,
                               KeyListWriter &writer)
    {
        Sqlite::Error error;
        const Sqlite::Connection merge = Sqlite::Connection::open(
            QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
        if (!merge || !merge.exec("CREATE TABLE first (k, s, i)"))
            return false;
        Sqlite::Statement insert = Sqlite::Statement::prepare(
            merge.get(), QStringLiteral("INSERT INTO first VALUES (?,?,?)"), error);
        for (const std::vector<sqlite3_value *> &row : rows.rows) {
            if (!insert || row.size() != 3)
                return false;
            for (int column = 0; column < 3; ++column)
                sqlite3_bind_value(insert.get(), column + 1, row[size_t(column)]);
            if (insert.step() != SQLITE_DONE)
                return false;
            insert.reset();
        }
        Sqlite::Statement first = Sqlite::Statement::prepare(
            merge.get(),
            QStringLiteral("SELECT k FROM first ORDER BY s%1, i ASC LIMIT %2")
                .arg(direction(reading.order))
                .arg(reading.rows),
            error);
        QString reason;
        while (first && first.step() == SQLITE_ROW) {
            if (!writer.append(sqlite3_column_int64(first.get(), 0), reason))
                return false;
        }
        return first && writer.flush(reason);
    }

    static QString direction(const ReportStatements::Order &order)
    {
        return order.direction == Qt::DescendingOrder ? QStringLiteral(" DESC")
                                                      : QStringLiteral(" ASC");
    }

    // Lists the keys of `statement`'s rows for the view `table`: the page starts of the table
    // order, or the rowids in the statement's order in a key list. SQLite's reason when it
    // stopped, or the failing write's, else empty.
    QString listKeys(quint64 id, const SqlStatement &statement, const QString &table,
                     QStringList &columns, qint64 &rows)
    {
        interrupted = false;
        rows = 0;
        sqlite3 *report = shared->report;
        release(table);
        Sqlite::Error error;
        {
            // The columns a page shows, as the statement names them.
            const Sqlite::Statement select =
                Sqlite::Statement::prepare(report, statement.text, error);
            if (!select)
                return error.text;
            columns = columnNames(select.get());
        }
        ResultSource source = sourceOf(statement, table);
        KeyListing listing(
            KeyListing::Context{report, keyColumn, [this, id] { return shared->isCancelled(id); },
                                [&](qint64 listed) {
                                    announced = true;
                                    Q_EMIT owner->tableProgress(id, table, columns, listed);
                                }});
        if (source.kind == ResultSource::Kind::TableOrder) {
            auto index = std::make_shared<TableOrderIndex>();
            source.tableOrder = index;
            shared->setSource(table, source);
            error = listing.listTableOrder(*index, rows);
        } else {
            shared->setSource(table, source);
            error = listSortedKeys(id, statement, table, columns, listing, rows);
            if (!error.isError())
                source.keysListed->store(true);
        }
        interrupted = error.isInterrupt();
        if (error.isError())
            release(table);
        return error.isError() ? error.text : QString();
    }

    QString scratchProblem() const
    {
        QMutexLocker locker(&shared->lock);
        return shared->scratchProblem;
    }

    ResultSource sourceOf(const SqlStatement &statement, const QString &table) const
    {
        ResultSource source;
        source.kind = statement.keys->order.isEmpty() ? ResultSource::Kind::TableOrder
                                                      : ResultSource::Kind::Keys;
        source.file = owner->keysOf(table);
        source.reportName = connectedName;
        source.uri = readAsImmutable;
        source.keyColumn = keyColumn;
        source.columns = statement.keys->columns;
        source.statement = statement;
        source.madeFrom = openedAs;
        if (source.kind == ResultSource::Kind::Keys)
            source.keysListed = std::make_shared<std::atomic<bool>>(false);
        return source;
    }

    // The keys in the statement's order; its first screen from the ranges where they pay, while
    // the statement sorts the rest.
    Sqlite::Error listSortedKeys(quint64 id, const SqlStatement &statement, const QString &table,
                                 const QStringList &columns, KeyListing &listing, qint64 &rows)
    {
        KeyListWriter writer(owner->keysOf(table));
        QString reason;
        if (!writer.open(reason))
            return {SQLITE_CANTOPEN, reason};
        sqlite3 *report = shared->report;
        const auto endRead = qScopeGuard([report] {
            if (!sqlite3_get_autocommit(report))
                exec(report, "COMMIT");
        });
        std::unique_ptr<EarlyScreen> early;
        if (const std::optional<RangeReads::Ranges> ranges = rangesFor(statement);
            ranges && statement.ranges->kind == RangeReading::Kind::FirstRows)
            early = std::make_unique<EarlyScreen>(this, id, *statement.ranges, *ranges, table,
                                                  columns, writer);
        // The statement's first row comes once it has sorted: the ranges' keys are its first.
        const auto firstRow = [&]() -> qint64 {
            const qint64 skip = early ? early->finish() : 0;
            if (skip == 0 && writer.count() > 0)
                writer.clear(reason);
            return skip;
        };
        Sqlite::Error error = listing.listKeys(statement, writer, firstRow, rows);
        if (early)
            early->finish();
        if (!error.isError() && !reason.isEmpty())
            error = {SQLITE_IOERR, reason};
        return error;
    }

    // The column that holds the rowid, by a name no column of the report takes; empty where the
    // report has no rowid (a table without one, or a view).
    static QString chooseKeyColumn(sqlite3 *db)
    {
        if (idIsRowid(db))
            return QStringLiteral("id");
        for (const char *name : {"rowid", "_rowid_", "oid"}) {
            const char *type = nullptr;
            int key = 0;
            if (sqlite3_table_column_metadata(db, "main", "access_report", name, &type, nullptr,
                                              nullptr, &key, nullptr)
                != SQLITE_OK)
                return {};
            // SQLite describes its own rowid as an INTEGER primary key; a declared column of that
            // name hides it.
            if (!declaresColumn(db, name))
                return QString::fromLatin1(name);
        }
        return {};
    }

    static bool declaresColumn(sqlite3 *db, const char *name)
    {
        Sqlite::Error error;
        Sqlite::Statement columns = Sqlite::Statement::prepare(
            db, QStringLiteral("PRAGMA table_info(access_report)"), error);
        while (columns && columns.step() == SQLITE_ROW) {
            const auto *declared =
                reinterpret_cast<const char *>(sqlite3_column_text(columns.get(), 1));
            if (qstricmp(declared, name) == 0)
                return true;
        }
        return !columns;
    }

    // Copies the rows of `statement` into `table`; SQLite's reason when it stopped, or the
    // failing write's, else empty.
    QString copy(quint64 id, const SqlStatement &statement, const QString &table,
                 QStringList &columns, qint64 &rows)
    {
        interrupted = false;
        rows = 0;
        sqlite3 *report = shared->report;
        if (!report)
            return QStringLiteral("The report is not open.");
        if (shared->isCancelled(id))
            return QStringLiteral("interrupted");
        Sqlite::Error error;
        Sqlite::Statement select = Sqlite::Statement::prepare(report, statement.text, error);
        if (!select) {
            interrupted = error.isInterrupt();
            return error.text;
        }
        select.bindAll(statement.values);
        columns = columnNames(select.get());
        sqlite3 *scratch = startCopy(table, int(columns.size()), error);
        if (!scratch)
            return error.text;
        {
            QMutexLocker locker(&shared->lock);
            shared->scratch = scratch;
        }
        const auto stopInterrupts = qScopeGuard([this] {
            QMutexLocker locker(&shared->lock);
            shared->scratch = nullptr;
        });
        // The ranges, when the statement is read in ranges, run inside one read of this
        // connection: in rollback-journal mode it keeps writers out until the copy ends, so that
        // every range and the statement read the same report.
        const auto endRead = qScopeGuard([report] {
            if (!sqlite3_get_autocommit(report))
                exec(report, "COMMIT");
        });
        if (const std::optional<QString> counted =
                copyInRanges(id, statement, table, columns, rows))
            return *counted;
        error = copyRows(id, select, scratch, table, columns, rows);
        if (!error.isError())
            return {};
        interrupted = error.isInterrupt();
        release(table);
        return error.text;
    }

    // A new scratch file for `table` with a table of `columns` columns; null with the reason when
    // it cannot be made.
    sqlite3 *startCopy(const QString &table, int columns, Sqlite::Error &error)
    {
        release(table);
        sqlite3 *scratch = openCopy(owner->fileOf(table), error);
        if (!scratch)
            return nullptr;
        copies.insert(table, scratch);
        ResultSource source;
        source.kind = ResultSource::Kind::Copy;
        source.file = owner->fileOf(table);
        source.table = table;
        shared->setSource(table, source);
        QStringList definitions;
        for (int column = 0; column < columns; ++column)
            definitions << QStringLiteral("c%1").arg(column);
        if (sqlite3_exec(scratch,
                         QStringLiteral("CREATE TABLE %1 (%2)")
                             .arg(table, definitions.join(QLatin1Char(',')))
                             .toUtf8()
                             .constData(),
                         nullptr, nullptr, nullptr)
            != SQLITE_OK) {
            error = Sqlite::lastError(scratch);
            release(table);
            return nullptr;
        }
        return scratch;
    }

    // The counts read in ranges where they pay: the copy's outcome, or none when the single
    // statement is to count them (or to say what is wrong).
    std::optional<QString> copyInRanges(quint64 id, const SqlStatement &statement,
                                        const QString &table, const QStringList &columns,
                                        qint64 &rows)
    {
        const std::optional<RangeReads::Ranges> ranges = rangesFor(statement);
        if (!ranges || statement.ranges->kind != RangeReading::Kind::Counts)
            return std::nullopt;
        QString reason;
        switch (copyCounts(id, *statement.ranges, *ranges, table, columns, rows, reason)) {
        case RangeReads::Outcome::Done:
            return QString();
        case RangeReads::Outcome::Interrupted:
            release(table);
            interrupted = true;
            return QStringLiteral("interrupted");
        case RangeReads::Outcome::TooManyValues:
        case RangeReads::Outcome::Failed:
            break;
        }
        rows = 0;
        return std::nullopt;
    }

    // Steps `select` and inserts each row into the copy, committing after the first screen and
    // then every quarter second, each commit looked at: a full disk often shows only there.
    Sqlite::Error copyRows(quint64 id, Sqlite::Statement &select, sqlite3 *scratch,
                           const QString &table, const QStringList &columns, qint64 &rows)
    {
        Sqlite::Error error;
        QStringList parameters;
        for (int column = 0; column < columns.size(); ++column)
            parameters << QStringLiteral("?");
        Sqlite::Statement insert =
            Sqlite::Statement::prepare(scratch,
                                       QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                           .arg(table, parameters.join(QLatin1Char(','))),
                                       error);
        if (!insert)
            return error;
        const auto run = [&](const char *sql) {
            if (sqlite3_exec(scratch, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
                return true;
            error = Sqlite::lastError(scratch);
            return false;
        };
        const auto rollBack = qScopeGuard([scratch] {
            if (!sqlite3_get_autocommit(scratch))
                exec(scratch, "ROLLBACK");
        });
        // SQLite forgets an interrupt that comes while none of the connection's statements runs,
        // so a cancel during the preparation is looked at once more here and after each row.
        if (shared->isCancelled(id))
            return {SQLITE_INTERRUPT, QStringLiteral("interrupted")};
        QElapsedTimer sinceCommit;
        sinceCommit.start();
        int step = SQLITE_ROW;
        while ((step = select.step()) == SQLITE_ROW) {
            if (sqlite3_get_autocommit(scratch) && !run("BEGIN"))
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
                if (!run("COMMIT"))
                    return error;
                announced = true;
                Q_EMIT owner->tableProgress(id, table, columns, rows);
                sinceCommit.restart();
            }
            if (shared->isCancelled(id))
                return {SQLITE_INTERRUPT, QStringLiteral("interrupted")};
        }
        // A result finished after its cancel is not shown either; an interrupt of SQLite's own
        // keeps its code, so that the request can tell one meant for an earlier request.
        if (step == SQLITE_DONE && shared->isCancelled(id))
            return {SQLITE_INTERRUPT, QStringLiteral("interrupted")};
        if (step != SQLITE_DONE)
            return Sqlite::lastError(shared->report);
        if (!sqlite3_get_autocommit(scratch) && !run("COMMIT"))
            return error;
        return {};
    }

    // A file of the viewer's own for one result, rebuilt whenever it is needed: losing it in a
    // crash loses nothing. Its write-ahead log lets the view read while rows are being added, and
    // it is never checkpointed on close, since the file goes as a whole.
    static sqlite3 *openCopy(const QString &fileName, Sqlite::Error &error)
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

    static void removeCopyFiles(const QString &fileName)
    {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(fileName + QLatin1String(suffix));
    }

    StatementWorker *owner;
    std::shared_ptr<Shared> shared;
    // Each result's copy and the connection that wrote it, kept open while it is shown.
    QHash<QString, sqlite3 *> copies;
    bool interrupted = false;
    // Whether the running copy has shown its table to the view.
    bool announced = false;
    // The report as opened: its path, whether it is read as an immutable file, and the file's
    // signature then.
    QString reportName;
    bool readAsImmutable = false;
    // The name the report's connection was opened with; a URI when read as immutable.
    QString connectedName;
    // The column that holds the report's rowid, by which views find their rows; empty where
    // there is none, and views copy their rows.
    QString keyColumn;
    ReportConnection::FileSignature openedAs;
};

StatementWorker::StatementWorker(const QString &scratchPrefix, QObject *parent)
    : QObject(parent), scratch(scratchPrefix), shared(std::make_shared<Shared>())
{
    engine = new Engine(this, shared);
    engine->moveToThread(&thread);
    connect(
        &thread, &QThread::started, engine, [] { lowerThisThreadsPriority(); },
        Qt::DirectConnection);
    thread.start();
}

StatementWorker::~StatementWorker()
{
    cancelAll();
    thread.quit();
    thread.wait();
    // The thread has ended: nothing else touches the engine now.
    delete engine;
}

QString StatementWorker::fileOf(const QString &table) const
{
    return scratch + QLatin1Char('-') + table + QLatin1String(".sqlite");
}

QString StatementWorker::keysOf(const QString &table) const
{
    return scratch + QLatin1Char('-') + table + QLatin1String(".keys");
}

ResultSource StatementWorker::sourceOf(const QString &table) const
{
    QMutexLocker locker(&shared->sourcesLock);
    return shared->sources.value(table);
}

quint64 StatementWorker::open(const QString &fileName, bool check)
{
    // An open is never skipped: a cancelled one still closes what was open before.
    const quint64 id = nextRequestId++;
    QMetaObject::invokeMethod(
        engine, [e = engine, id, fileName, check] { e->open(id, fileName, check); },
        Qt::QueuedConnection);
    return id;
}

quint64 StatementWorker::runTable(const SqlStatement &statement)
{
    const quint64 id = nextRequestId++;
    QMetaObject::invokeMethod(
        engine, [e = engine, id, statement] { e->runTable(id, statement); }, Qt::QueuedConnection);
    return id;
}

quint64 StatementWorker::runRows(const SqlStatement &statement)
{
    const quint64 id = nextRequestId++;
    QMetaObject::invokeMethod(
        engine, [e = engine, id, statement] { e->runRows(id, statement); }, Qt::QueuedConnection);
    return id;
}

quint64 StatementWorker::exportResult(const ResultSource &source, const QString &fileName,
                                      const std::optional<QStringList> &header,
                                      const QString &delimiter)
{
    const quint64 id = nextRequestId++;
    QMetaObject::invokeMethod(
        engine,
        [e = engine, id, source, fileName, header, delimiter] {
            e->exportResult(id, source, fileName, header, delimiter);
        },
        Qt::QueuedConnection);
    return id;
}

void StatementWorker::release(const QString &table)
{
    QMetaObject::invokeMethod(
        engine, [e = engine, table] { e->release(table); }, Qt::QueuedConnection);
}

void StatementWorker::cancelAll()
{
    shared->cancelledUpTo = nextRequestId.load() - 1;
    QMutexLocker locker(&shared->lock);
    if (shared->report)
        sqlite3_interrupt(shared->report);
    if (shared->scratch)
        sqlite3_interrupt(shared->scratch);
    if (shared->ranges)
        shared->ranges->interrupt();
    if (shared->exporting)
        shared->exporting->interrupt();
}

void StatementWorker::setScratchProblem(const QString &problem)
{
    QMutexLocker locker(&shared->lock);
    shared->scratchProblem = problem;
}

void StatementWorker::setRangeReading(int count, qint64 minimumRows)
{
    shared->rangeCount = count;
    shared->rangeMinimumRows = minimumRows;
}

void StatementWorker::setExportThreads(int count, qint64 chunkRows)
{
    shared->exportThreads = qMax(1, count);
    shared->exportChunkRows = qMax(qint64(1), chunkRows);
}

int StatementWorker::defaultExportThreads()
{
    // One core is left to the writer and the window.
    return qBound(1, QThread::idealThreadCount() - 1, 8);
}

int StatementWorker::defaultRangeCount()
{
    const int cores = QThread::idealThreadCount();
    return cores < 4 ? 1 : qMin(cores, 16);
}
