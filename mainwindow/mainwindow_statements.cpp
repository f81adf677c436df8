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
    filterTable.worker = std::make_unique<StatementWorker>(folder + QStringLiteral("/filter"));
    entryTable.worker = std::make_unique<StatementWorker>(folder + QStringLiteral("/entries"));
    rowsWorker = std::make_unique<StatementWorker>(folder + QStringLiteral("/rows"));
    exportWorker = std::make_unique<StatementWorker>(folder + QStringLiteral("/export"));
    if (!scratchSubfolder->isValid()) {
        for (StatementWorker *worker : {filterTable.worker.get(), entryTable.worker.get(),
                                        rowsWorker.get(), exportWorker.get()})
            worker->setScratchProblem(scratchSubfolder->errorString());
    }
    connectWorker(filterTable);
    connectWorker(entryTable);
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
    connect(entryTable.worker.get(), &StatementWorker::opened, this,
            [this](quint64 id, const QString &error, bool connected) {
                if (id != openRun || id == 0)
                    return;
                if (!error.isEmpty())
                    qDebug() << (connected ? "Cannot read report" : "Cannot connect database")
                             << openingFile << error;
                reportOpened(openingFile, error);
            });
    for (StatementWorker *exporter : {entryTable.worker.get(), exportWorker.get()}) {
        connect(exporter, &StatementWorker::exportFinished, this, &MainWindow::exportFinished);
        connect(exporter, &StatementWorker::exportProgress, this, [this](quint64 id, qint64 rows) {
            if (id == exportRun)
                progressText = tr("Exporting... %L1 rows").arg(rows);
        });
    }
}

void MainWindow::connectWorker(WindowTable &table)
{
    WindowTable *shown = &table;
    connect(
        table.worker.get(), &StatementWorker::tableProgress, this,
        [this, shown](quint64 id, const QString &name, const QStringList &columns, qint64 rows) {
            tableResult(*shown, id, name, columns, rows, false, QString(), false);
        });
    connect(table.worker.get(), &StatementWorker::tableFinished, this,
            [this, shown](quint64 id, const QString &name, const QStringList &columns, qint64 rows,
                          const QString &error, bool cancelled) {
                tableResult(*shown, id, name, columns, rows, true, error, cancelled);
            });
}

void MainWindow::stopWorkers()
{
    // Every worker is interrupted first, so that they all end at once; what they sent and is
    // still on its way belongs to no run any more.
    for (const auto *worker :
         {&filterTable.worker, &entryTable.worker, &rowsWorker, &exportWorker}) {
        if (*worker)
            (*worker)->cancelAll();
    }
    filterTable.worker.reset();
    entryTable.worker.reset();
    rowsWorker.reset();
    exportWorker.reset();
    scratchSubfolder.reset();
    filterTable.run = WindowTable::Run();
    entryTable.run = WindowTable::Run();
    openRun = 0;
    exportRun = 0;
    exportAfterRun.clear();
    rowsRuns.clear();
    updateBusy();
}

void MainWindow::runTable(WindowTable &table, const SqlStatement &statement, const QString &what,
                          const ShownHandler &shown)
{
    if (!table.worker)
        return;
    // The table's rows are those of the window in force when they were asked for.
    const ShownHandler shownInWindow = [this, &table, window = timeWindow, shown] {
        (&table == &entryTable ? entriesWindow : countsWindow) = window;
        if (shown)
            shown();
    };
    // The last action wins: whatever this table still waited for stops.
    table.worker->cancelAll();
    if (table.run.switched) {
        table.model->restore(table.run.before);
        table.shownColumn = table.run.shownColumnBefore;
        table.indicator = table.run.indicatorBefore;
    }
    const ShownHandler pendingUndo = table.run.undo;
    table.run = WindowTable::Run();
    table.run.undo = pendingUndo;
    table.run.id = table.worker->runTable(statement);
    table.run.shown = shownInWindow;
    table.run.failuresBefore = failuresShown;
    table.request = {statement, what, shownInWindow, {}};
    table.run.before = table.model->result();
    table.run.shownColumnBefore = table.shownColumn;
    table.run.indicatorBefore = table.indicator;
    startProgress(what);
}

void MainWindow::tableResult(WindowTable &table, quint64 id, const QString &name,
                             const QStringList &columns, qint64 rows, bool complete,
                             const QString &error, bool cancelled)
{
    WindowTable::Run &run = table.run;
    if (id != run.id || id == 0) {
        // A result nobody waits for any more.
        if (table.worker && complete && error.isEmpty() && name != table.model->table())
            table.worker->release(name);
        return;
    }
    if (!error.isEmpty()) {
        // A failed view leaves the table as it was, headers and hidden columns included, and
        // says why.
        putBack(table);
        if (!cancelled)
            showFailure(table.failureText.arg(error));
        return;
    }
    // A run can replace its table by a new one when the report changed while it was read.
    if (!run.switched || name != table.model->table())
        showTableResult(table, name, columns, rows, complete);
    else
        table.model->setAvailable(rows, complete);
    // A long list of keys says how far it has come.
    if (!complete && table.model->source().kind == ResultSource::Kind::Keys
        && &table == &entryTable)
        progressText = tr("Listing %L1 rows...").arg(rows);
    if (complete) {
        if (!run.before.table.isEmpty() && run.before.table != name)
            table.worker->release(run.before.table);
        run = WindowTable::Run();
        updateBusy();
    }
}

void MainWindow::showTableResult(WindowTable &table, const QString &name,
                                 const QStringList &columns, qint64 rows, bool complete)
{
    WindowTable::Run &run = table.run;
    const QString superseded = run.switched ? table.model->table() : QString();
    run.switched = true;
    table.model->setResult(name, table.worker->sourceOf(name), columns, rows, complete);
    if (!superseded.isEmpty())
        table.worker->release(superseded);
    if (run.shown)
        run.shown();
    // A table that shows the result it was asked for is an action that worked.
    clearFailure(run.failuresBefore);
    if (&table == &entryTable) {
        // The chart follows the rows the entry table shows.
        entryConditionsChanged();
        if (!exportAfterRun.isEmpty())
            exportShownTable(exportAfterRun);
    }
    table.keepIndicator();
}

void MainWindow::undoOnCancel(WindowTable &table, const ShownHandler &undo)
{
    if (table.run.id == 0)
        return;
    // Every action since the rows shown last is undone, the latest first.
    const ShownHandler earlier = table.run.undo;
    table.run.undo = earlier ? ShownHandler([undo, earlier] {
        undo();
        earlier();
    })
                             : undo;
}

// The table shows again what it showed before its run, with the controls that go with it; the
// run's result, should it still come, belongs to nobody.
void MainWindow::putBack(WindowTable &table)
{
    if (table.run.switched) {
        table.model->restore(table.run.before);
        table.shownColumn = table.run.shownColumnBefore;
        table.indicator = table.run.indicatorBefore;
    }
    // A header click has moved the indicator already; it goes back with the rows.
    table.restoreIndicator();
    if (table.run.undo)
        table.run.undo();
    // An export waiting for this result was what the user asked for last.
    const bool exportWaits = &table == &entryTable && !exportAfterRun.isEmpty();
    statusBar()->showMessage(exportWaits ? tr("The export was cancelled.")
                                         : tr("The action was cancelled."));
    table.run = WindowTable::Run();
    if (&table == &entryTable)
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
    return openRun != 0 || exportRun != 0 || filterTable.run.id != 0 || entryTable.run.id != 0
           || !rowsRuns.isEmpty() || !exportAfterRun.isEmpty() || windowCatchUp;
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
    for (StatementWorker *worker : {filterTable.worker.get(), entryTable.worker.get(),
                                    rowsWorker.get(), exportWorker.get()}) {
        if (worker)
            worker->cancelAll();
    }
    // A result that has just ended may be on its way already: the tables go back now, so that
    // it is no longer waited for.
    const bool exportWaits = !exportAfterRun.isEmpty();
    for (WindowTable *table : {&filterTable, &entryTable}) {
        if (table->run.id != 0)
            putBack(*table);
    }
    // Small results, a waiting export and the open are dropped here; an export that runs reports
    // its own end.
    if (!rowsRuns.isEmpty() || openRun != 0 || exportWaits) {
        rowsRuns.clear();
        activityCancelled();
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
