#pragma once

#include "csvexport.h"
#include "csvrowstream.h"
#include "reportsource.h"
#include "requestcancel.h"
#include "resultcopies.h"
#include "sqlite.h"
#include "statementworker.h"
#include "viewrun.h"
#include "workerstate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

// The requests of one worker, run one after the other on its thread: each with its own cancel,
// its results told by the worker's signals.
class StatementWorker::Engine : public QObject
{
public:
    Engine(StatementWorker *worker, std::shared_ptr<Shared> state)
        : owner(worker), shared(std::move(state))
    {
    }
    // Runs where the worker goes, which is the window's thread: the files go on the disk's own.
    ~Engine() override { closeLeavingFiles(); }

    void open(quint64 id, const QString &fileName, bool check);
    void runTable(quint64 id, RequestCancel &cancel, const SqlStatement &statement);
    void runRows(quint64 id, RequestCancel &cancel, const SqlStatement &statement);
    void exportResult(quint64 id, RequestCancel &cancel, const ResultSource &source,
                      const QString &fileName, const std::optional<QStringList> &header,
                      const QString &delimiter);
    // One export as asked for: the rows of `source` into `fileName`, and whom it tells.
    struct ExportJob
    {
        const ResultSource &source;
        const QString &fileName;
        const std::optional<QStringList> &header;
        const QString &delimiter;
        Csv::ExportProgress progress;
    };
    Csv::ExportProgress progressOf(quint64 id, RequestCancel &cancel);
    Csv::ExportResult exportInChunks(RequestCancel &cancel, const ExportJob &job);
    Csv::ExportResult exportWhole(RequestCancel &cancel, const ExportJob &job);
    // The rows of a view to export when they are not read in chunks: a copy's own (counts,
    // groups), or the view's statement run again on the report while its key list is still
    // being made.
    std::unique_ptr<CsvRowStream> exportRows(const ResultSource &source, Sqlite::Connection &copyDb,
                                             QString &error);
    // A result no view shows any more goes with its files, at once whatever their size.
    void release(const QString &table);
    void closeAll();
    void closeLeavingFiles();

private:
    ViewRun viewRun(quint64 id, RequestCancel &cancel);
    // One making of the view `table`: its keys where it lists report rows by their rowids, else
    // a copy of its rows.
    QString makeView(ViewRun &run, const SqlStatement &statement, const QString &table,
                     QStringList &columns, qint64 &rows);
    QString readRows(const SqlStatement &statement, QList<QVariantList> &rows);
    QString readRowsOf(RequestCancel &cancel, const SqlStatement &statement,
                       QList<QVariantList> &rows);
    QString countChart(RequestCancel &cancel, const SqlStatement &statement,
                       QList<QVariantList> &rows);
    // Reads `statement` whole from the report as it is now; SQLite's reason when it could not.
    QString readWhole(RequestCancel &cancel, const SqlStatement &statement,
                      QList<QVariantList> &rows);

    StatementWorker *owner;
    std::shared_ptr<Shared> shared;
    ReportSource report;
    ResultCopies copies;
};
