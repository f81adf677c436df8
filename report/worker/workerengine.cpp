#include "workerengine.h"
#include "activitytally.h"
#include "csvexport.h"
#include "diskchores.h"
#include "keylist.h"
#include "sqlitevalue.h"
#include "viewexport.h"
#include "viewkeys.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

#include <sqlite3.h>

namespace {

// An export tells its rows so far about this often.
constexpr qint64 progressIntervalMs = 250;

QString interruptedText()
{
    return QStringLiteral("interrupted");
}

} // namespace

void StatementWorker::Engine::open(quint64 id, const QString &fileName, bool check)
{
    bool connected = false;
    const QString error = report.open(fileName, check, connected);
    Q_EMIT owner->opened(id, error, connected);
}

ViewRun StatementWorker::Engine::viewRun(quint64 id, RequestCancel &cancel)
{
    return ViewRun{cancel,
                   report,
                   shared->sources,
                   shared->rangeCount.load(),
                   shared->rangeMinimumRows.load(),
                   [this, id](const QString &table, const QStringList &columns, qint64 rows) {
                       Q_EMIT owner->tableProgress(id, table, columns, rows);
                   },
                   [this](const QString &table) { release(table); },
                   [this](const QString &table) { return owner->fileOf(table); },
                   [this](const QString &table) { return owner->keysOf(table); }};
}

void StatementWorker::Engine::runTable(quint64 id, RequestCancel &cancel,
                                       const SqlStatement &statement)
{
    QString table = QStringLiteral("r%1").arg(id);
    // Without a scratch folder only the table order, which writes nothing, can be shown: anything
    // else would write its keys or SQLite's sorts elsewhere.
    if (const QString problem = shared->scratchProblemNow();
        !problem.isEmpty() && !(statement.keys && statement.keys->order.isEmpty())) {
        Q_EMIT owner->tableFinished(id, table, {}, 0, problem, false);
        return;
    }
    ViewRun run = viewRun(id, cancel);
    QStringList columns;
    qint64 rows = 0;
    QString error;
    int rereads = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        error = report.readCurrentReport();
        if (!error.isEmpty())
            break;
        const bool wasImmutable = report.readAsImmutable();
        run.announced = false;
        error = makeView(run, statement, table, columns, rows);
        if (wasImmutable && !cancel.isCancelled() && report.changedDuringRead()) {
            // The file changed under an immutable read: what it copied may mix both states or
            // end in an error. It is read again, into a table of its own, from the report read as
            // an ordinary one; the view switches to it at its first rows.
            if (error.isEmpty() && !run.announced)
                release(table);
            table = QStringLiteral("r%1_%2").arg(id).arg(++rereads);
            --attempt;
            continue;
        }
        // An interrupt meant for the request before this one can still reach its first
        // statement; it is run once more.
        if (error.isEmpty() || cancel.isCancelled() || !run.interrupted)
            break;
    }
    const bool cancelled = !error.isEmpty() && cancel.isCancelled();
    Q_EMIT owner->tableFinished(id, table, columns, rows, error, cancelled);
}

QString StatementWorker::Engine::makeView(ViewRun &run, const SqlStatement &statement,
                                          const QString &table, QStringList &columns, qint64 &rows)
{
    const RequestCancel::Watch watch = run.cancel.interrupts(report.connection());
    return statement.keys && !report.keyColumn().isEmpty()
               ? ViewKeys::listKeys(run, statement, table, columns, rows)
               : copies.copy(run, statement, table, columns, rows);
}

void StatementWorker::Engine::runRows(quint64 id, RequestCancel &cancel,
                                      const SqlStatement &statement)
{
    QList<QVariantList> rows;
    QString error;
    if (cancel.isCancelled()) {
        error = interruptedText();
    } else {
        error = readWhole(cancel, statement, rows);
        // A cancel that came before the first step reached no running statement.
        if (error.isEmpty() && cancel.isCancelled())
            error = interruptedText();
    }
    if (!error.isEmpty())
        rows.clear();
    Q_EMIT owner->rowsFinished(id, rows, error, !error.isEmpty() && cancel.isCancelled());
}

QString StatementWorker::Engine::readWhole(RequestCancel &cancel, const SqlStatement &statement,
                                           QList<QVariantList> &rows)
{
    QString error = report.readCurrentReport();
    const bool wasImmutable = report.readAsImmutable();
    if (error.isEmpty()) {
        const RequestCancel::Watch watch = cancel.interrupts(report.connection());
        error = readRowsOf(cancel, statement, rows);
    }
    // A change under an immutable read: read again from the report as it is now.
    if (wasImmutable && report.changedDuringRead()) {
        rows.clear();
        error = report.readCurrentReport();
        if (error.isEmpty()) {
            const RequestCancel::Watch watch = cancel.interrupts(report.connection());
            error = readRowsOf(cancel, statement, rows);
        }
    }
    return error;
}

QString StatementWorker::Engine::readRowsOf(RequestCancel &cancel, const SqlStatement &statement,
                                            QList<QVariantList> &rows)
{
    return Activity::isChart(statement) ? countChart(cancel, statement, rows)
                                        : readRows(statement, rows);
}

// The activity chart's rows (see Activity::Tally::rows()): its times read in ranges where they
// pay, else by the statement whole.
QString StatementWorker::Engine::countChart(RequestCancel &cancel, const SqlStatement &statement,
                                            QList<QVariantList> &rows)
{
    sqlite3 *db = report.connection();
    const auto endRead = qScopeGuard([db] {
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    Activity::Tally tally;
    QString error;
    if (const std::optional<RangeReads::Ranges> ranges = report.rangesFor(
            statement, shared->rangeCount.load(), shared->rangeMinimumRows.load())) {
        RangeReads reads(report.rangeConnector());
        const RequestCancel::Watch watch = cancel.interrupts(&reads);
        const RangeReads::Outcome outcome =
            Activity::tallyRanges(reads, *statement.ranges, *ranges, tally, error);
        if (outcome == RangeReads::Outcome::Interrupted)
            return interruptedText();
        if (outcome != RangeReads::Outcome::Done)
            return error.isEmpty() ? QStringLiteral("The entries could not be read.") : error;
    } else {
        error = Activity::tallyStatement(
            db, statement, [&cancel] { return cancel.isCancelled(); }, tally);
        if (!error.isEmpty())
            return error;
    }
    rows = tally.rows();
    return {};
}

QString StatementWorker::Engine::readRows(const SqlStatement &statement, QList<QVariantList> &rows)
{
    sqlite3 *db = report.connection();
    Sqlite::Error error;
    Sqlite::Statement prepared = Sqlite::Statement::prepare(db, statement.text, error);
    if (!prepared)
        return error.text;
    prepared.bindAll(statement.values);
    int step = SQLITE_ROW;
    while ((step = prepared.step()) == SQLITE_ROW) {
        QVariantList row;
        for (int column = 0; column < prepared.columnCount(); ++column)
            row << SqliteValue::column(prepared.get(), column);
        rows << row;
    }
    return step == SQLITE_DONE ? QString() : Sqlite::lastError(db).text;
}

void StatementWorker::Engine::exportResult(quint64 id, RequestCancel &cancel,
                                           const ResultSource &source, const QString &fileName,
                                           const std::optional<QStringList> &header,
                                           const QString &delimiter)
{
    if (cancel.isCancelled()) {
        Q_EMIT owner->exportFinished(id, false, 0, interruptedText(), true);
        return;
    }
    // Without a scratch folder no view but the table order is shown, and an export refuses with
    // the same reason.
    if (const QString problem = shared->scratchProblemNow(); !problem.isEmpty()) {
        Q_EMIT owner->exportFinished(id, false, 0, problem, false);
        return;
    }
    const ExportJob job{source, fileName, header, delimiter, progressOf(id, cancel)};
    const Csv::ExportResult result =
        ViewExport::readsInChunks(source) ? exportInChunks(cancel, job) : exportWhole(cancel, job);
    const bool cancelled = !result.written && cancel.isCancelled();
    Q_EMIT owner->exportFinished(id, result.written, result.rows, result.error, cancelled);
}

// The rows written so far, told every quarter second; false once the export is cancelled.
Csv::ExportProgress StatementWorker::Engine::progressOf(quint64 id, RequestCancel &cancel)
{
    QElapsedTimer sinceReport;
    sinceReport.start();
    return [this, id, &cancel, sinceReport](qint64 written) mutable {
        if (sinceReport.elapsed() >= progressIntervalMs) {
            Q_EMIT owner->exportProgress(id, written);
            sinceReport.restart();
        }
        return !cancel.isCancelled();
    };
}

// A view of report rows is formatted chunk by chunk on threads of their own and written in
// order, straight from the report.
Csv::ExportResult StatementWorker::Engine::exportInChunks(RequestCancel &cancel,
                                                          const ExportJob &job)
{
    if (const QString error = report.readCurrentReport(); !error.isEmpty())
        return Csv::ExportResult{false, false, 0, error};
    std::optional<RequestCancel::Watch> watchChunks;
    const ViewExport::Context context{
        report.connection(),
        [name = report.connectedName(), uri = report.readAsImmutable()](QString &reason) {
            return ReportSource::connect(name, uri, reason, true, true, true);
        },
        report.readAsImmutable(),
        shared->exportThreads.load(),
        shared->exportChunkRows.load(),
        [&cancel, &watchChunks](ChunkedExport *chunks) {
            watchChunks.reset();
            if (chunks)
                watchChunks.emplace(cancel.interrupts(chunks));
        }};
    const RequestCancel::Watch watchReport = cancel.interrupts(report.connection());
    return ViewExport::run(context, job.source, job.fileName, job.header, job.delimiter,
                           job.progress);
}

// A copy's rows, or a view's statement run again on the report while its key list is still
// being made.
Csv::ExportResult StatementWorker::Engine::exportWhole(RequestCancel &cancel, const ExportJob &job)
{
    QString error;
    Sqlite::Connection copyDb;
    std::unique_ptr<CsvRowStream> rows = exportRows(job.source, copyDb, error);
    if (!rows)
        return Csv::ExportResult{false, false, 0, error};
    std::optional<RequestCancel::Watch> watchCopy;
    if (copyDb)
        watchCopy.emplace(cancel.interrupts(copyDb.get()));
    sqlite3 *db = report.connection();
    const RequestCancel::Watch watchReport = cancel.interrupts(db);
    // A statement run again on the report holds its read for as long as it writes.
    const auto endRead = qScopeGuard([db] {
        if (db && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    return Csv::exportToFile(*rows, job.fileName, job.header, job.delimiter, job.progress);
}

std::unique_ptr<CsvRowStream> StatementWorker::Engine::exportRows(const ResultSource &source,
                                                                  Sqlite::Connection &copyDb,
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
    error = report.readCurrentReport();
    if (!error.isEmpty())
        return nullptr;
    if (!source.readsReport()) {
        error = QStringLiteral("The entries could not be read.");
        return nullptr;
    }
    return std::make_unique<CsvRowStream>(report.connection(), source.statement.text,
                                          source.statement.values);
}

void StatementWorker::Engine::release(const QString &table)
{
    copies.close(table, owner->fileOf(table));
    QFile::remove(owner->keysOf(table));
    shared->sources.remove(table);
}

void StatementWorker::Engine::closeLeavingFiles()
{
    report.close();
    QStringList files;
    for (const QString &table : copies.tables())
        files << copies.closeLeavingFiles(table, owner->fileOf(table));
    for (const QString &table : shared->sources.tables()) {
        files << owner->keysOf(table) << ResultCopies::copyFiles(owner->fileOf(table));
        shared->sources.remove(table);
    }
    DiskChores::remove(files);
}

void StatementWorker::Engine::closeAll()
{
    report.close();
    for (const QString &table : copies.tables())
        release(table);
    for (const QString &table : shared->sources.tables())
        release(table);
}
