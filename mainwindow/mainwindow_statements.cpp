// Running the statements of the views off the window's thread: one worker per table and one for
// small results, the status bar's word on what runs, Cancel and Escape.
#include "mainwindow.h"
#include "scratchfolder.h"
#include "statementworker.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {
// A statement that ends within this time shows no word in the status bar.
constexpr int quietMs = 300;
} // namespace

void MainWindow::startWorkers()
{
    scratchSubfolder = std::make_unique<ScratchSubfolder>(ScratchFolder::ofProcess());
    const QString folder = scratchSubfolder->path();
    filterWorker = std::make_unique<StatementWorker>(folder + QStringLiteral("/filter"));
    entryWorker = std::make_unique<StatementWorker>(folder + QStringLiteral("/entries"));
    rowsWorker = std::make_unique<StatementWorker>(folder + QStringLiteral("/rows"));
    exportWorker = std::make_unique<StatementWorker>(folder + QStringLiteral("/export"));
    if (!scratchSubfolder->isValid()) {
        for (StatementWorker *worker :
             {filterWorker.get(), entryWorker.get(), rowsWorker.get(), exportWorker.get()})
            worker->setScratchProblem(scratchSubfolder->errorString());
    }
    connectWorker(Table::Filter);
    connectWorker(Table::Entry);
    connect(
        rowsWorker.get(), &StatementWorker::rowsFinished, this,
        [this](quint64 id, const QList<QVariantList> &rows, const QString &error, bool cancelled) {
            const RowsHandler handler = rowsRuns.take(id);
            updateBusy();
            if (handler && !cancelled)
                handler(rows, error);
        });
    // Connected once, before any request: a result can come back before a connection made after
    // its request would exist.
    connect(entryWorker.get(), &StatementWorker::opened, this,
            [this](quint64 id, const QString &error, bool connected) {
                if (id != openRun || id == 0)
                    return;
                if (!error.isEmpty())
                    qDebug() << (connected ? "Cannot read report" : "Cannot connect database")
                             << openingFile << error;
                reportOpened(openingFile, error);
            });
    for (StatementWorker *exporter : {entryWorker.get(), exportWorker.get()}) {
        connect(exporter, &StatementWorker::exportFinished, this, &MainWindow::exportFinished);
        connect(exporter, &StatementWorker::exportProgress, this, [this](quint64 id, qint64 rows) {
            if (id == exportRun)
                progressText = tr("Exporting... %L1 rows").arg(rows);
        });
    }
}

void MainWindow::connectWorker(Table table)
{
    StatementWorker *worker = table == Table::Filter ? filterWorker.get() : entryWorker.get();
    connect(
        worker, &StatementWorker::tableProgress, this,
        [this, table](quint64 id, const QString &name, const QStringList &columns, qint64 rows) {
            tableResult(table, id, name, columns, rows, false, QString(), false);
        });
    connect(worker, &StatementWorker::tableFinished, this,
            [this, table](quint64 id, const QString &name, const QStringList &columns, qint64 rows,
                          const QString &error, bool cancelled) {
                tableResult(table, id, name, columns, rows, true, error, cancelled);
            });
}

void MainWindow::stopWorkers()
{
    // Every worker is interrupted first, so that they all end at once; what they sent and is
    // still on its way belongs to no run any more.
    for (const auto *worker : {&filterWorker, &entryWorker, &rowsWorker, &exportWorker}) {
        if (*worker)
            (*worker)->cancelAll();
    }
    filterWorker.reset();
    entryWorker.reset();
    rowsWorker.reset();
    exportWorker.reset();
    scratchSubfolder.reset();
    filterRun = TableRun();
    entryRun = TableRun();
    openRun = 0;
    exportRun = 0;
    exportAfterRun.clear();
    rowsRuns.clear();
    updateBusy();
}

void MainWindow::runTable(Table table, const SqlStatement &statement, const QString &what,
                          const ShownHandler &shown)
{
    StatementWorker *worker = table == Table::Filter ? filterWorker.get() : entryWorker.get();
    if (!worker)
        return;
    TableRun &run = table == Table::Filter ? filterRun : entryRun;
    ResultModel *model = table == Table::Filter ? filterModel : entryModel;
    // The last action wins: whatever this table still waited for stops.
    worker->cancelAll();
    if (run.switched)
        model->restore(run.before);
    const ShownHandler pendingUndo = run.undo;
    run = TableRun();
    run.undo = pendingUndo;
    run.id = worker->runTable(statement);
    run.shown = shown;
    run.failuresBefore = failuresShown;
    (table == Table::Filter ? filterRequest : entryRequest) = {statement, what, shown, {}};
    run.before = model->result();
    startProgress(what);
}

void MainWindow::tableResult(Table table, quint64 id, const QString &name,
                             const QStringList &columns, qint64 rows, bool complete,
                             const QString &error, bool cancelled)
{
    TableRun &run = table == Table::Filter ? filterRun : entryRun;
    ResultModel *model = table == Table::Filter ? filterModel : entryModel;
    StatementWorker *worker = table == Table::Filter ? filterWorker.get() : entryWorker.get();
    if (id != run.id || id == 0) {
        // A result nobody waits for any more.
        if (worker && complete && error.isEmpty() && name != model->table())
            worker->release(name);
        return;
    }
    if (!error.isEmpty()) {
        // A failed view leaves the table as it was, headers and hidden columns included, and
        // says why.
        putBack(table);
        if (!cancelled)
            showFailure((table == Table::Filter ? tr("The filter values could not be read: %1")
                                                : tr("The entries could not be read: %1"))
                            .arg(error));
        return;
    }
    // A run can replace its table by a new one when the report changed while it was read.
    if (!run.switched || name != model->table()) {
        const QString superseded = run.switched ? model->table() : QString();
        run.switched = true;
        model->setResult(name, worker->sourceOf(name), columns, rows, complete);
        if (!superseded.isEmpty())
            worker->release(superseded);
        if (run.shown)
            run.shown();
        // A table that shows the result it was asked for is an action that worked.
        clearFailure(run.failuresBefore);
        if (table == Table::Entry) {
            // The chart follows the rows the entry table shows.
            entryConditionsChanged();
            if (!exportAfterRun.isEmpty())
                exportShownTable(exportAfterRun);
        }
        QHeaderView *header = table == Table::Filter ? ui->filterView->horizontalHeader()
                                                     : ui->entryView->horizontalHeader();
        (table == Table::Filter ? filterIndicator : entryIndicator) = {
            header->sortIndicatorSection(), header->sortIndicatorOrder(),
            header->isSortIndicatorShown()};
    } else {
        model->setAvailable(rows, complete);
    }
    // A long list of keys says how far it has come.
    if (!complete && model->source().kind == ResultSource::Kind::Keys && table == Table::Entry)
        progressText = tr("Listing %L1 rows...").arg(rows);
    if (complete) {
        if (!run.before.table.isEmpty() && run.before.table != name)
            worker->release(run.before.table);
        run = TableRun();
        updateBusy();
    }
}

void MainWindow::undoOnCancel(Table table, const ShownHandler &undo)
{
    TableRun &run = table == Table::Filter ? filterRun : entryRun;
    if (run.id != 0 && !run.undo)
        run.undo = undo;
}

// The table shows again what it showed before its run, with the controls that go with it; the
// run's result, should it still come, belongs to nobody.
void MainWindow::putBack(Table table)
{
    TableRun &run = table == Table::Filter ? filterRun : entryRun;
    ResultModel *model = table == Table::Filter ? filterModel : entryModel;
    if (run.switched)
        model->restore(run.before);
    // A header click has moved the indicator already; it goes back with the rows.
    const SortIndicator &indicator = table == Table::Filter ? filterIndicator : entryIndicator;
    QHeaderView *header = table == Table::Filter ? ui->filterView->horizontalHeader()
                                                 : ui->entryView->horizontalHeader();
    header->setSortIndicator(indicator.section, indicator.order);
    header->setSortIndicatorShown(indicator.shown);
    if (run.undo)
        run.undo();
    // An export waiting for this result was what the user asked for last.
    statusBar()->showMessage(table == Table::Entry && !exportAfterRun.isEmpty()
                                 ? tr("The export was cancelled.")
                                 : tr("The action was cancelled."));
    run = TableRun();
    if (table == Table::Entry)
        exportAfterRun.clear();
    updateBusy();
}

void MainWindow::runRowsStatement(const SqlStatement &statement, const QString &what,
                                  const RowsHandler &done)
{
    if (!rowsWorker)
        return;
    rowsRuns.insert(rowsWorker->runRows(statement), done);
    startProgress(what);
}

bool MainWindow::isBusy() const
{
    return openRun != 0 || exportRun != 0 || filterRun.id != 0 || entryRun.id != 0
           || !rowsRuns.isEmpty() || !exportAfterRun.isEmpty();
}

void MainWindow::startProgress(const QString &what)
{
    // The caller has registered its run already: whether the window was idle before it is what
    // the last update saw.
    if (!wasBusy || !progressClock.isValid())
        progressClock.start();
    progressText = what;
    if (!progressTimer->isActive() && !progressLabel->isVisible())
        progressTimer->start(quietMs);
    updateBusy();
}

void MainWindow::showProgress()
{
    if (!isBusy()) {
        progressTimer->stop();
        return;
    }
    progressLabel->setText(tr("%1 %2 s").arg(progressText).arg(progressClock.elapsed() / 1000));
    progressLabel->show();
    cancelButton->show();
    progressTimer->start(1000 - int(progressClock.elapsed() % 1000));
}

void MainWindow::updateBusy()
{
    const bool busy = isBusy();
    setCursor(busy ? Qt::BusyCursor : Qt::ArrowCursor);
    if (!busy) {
        progressTimer->stop();
        progressLabel->hide();
        progressLabel->clear();
        cancelButton->hide();
    }
    if (busy != wasBusy) {
        wasBusy = busy;
        Q_EMIT busyChanged(busy);
    }
}

void MainWindow::cancelRunning()
{
    if (!isBusy())
        return;
    for (StatementWorker *worker :
         {filterWorker.get(), entryWorker.get(), rowsWorker.get(), exportWorker.get()}) {
        if (worker)
            worker->cancelAll();
    }
    // A result that has just ended may be on its way already: the tables go back now, so that
    // it is no longer waited for.
    const bool exportWaits = !exportAfterRun.isEmpty();
    for (Table table : {Table::Filter, Table::Entry}) {
        if ((table == Table::Filter ? filterRun : entryRun).id != 0)
            putBack(table);
    }
    // Small results, a waiting export and the open are dropped here; an export that runs reports
    // its own end.
    if (!rowsRuns.isEmpty() || openRun != 0 || exportWaits) {
        rowsRuns.clear();
        exportAfterRun.clear();
        if (openRun != 0) {
            openRun = 0;
            stopWorkers();
        }
        statusBar()->showMessage(exportWaits ? tr("The export was cancelled.")
                                             : tr("The action was cancelled."));
    }
    updateBusy();
}
