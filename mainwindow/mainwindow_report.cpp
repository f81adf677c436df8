// Opening and closing a report.
#include "mainwindow.h"
#include "reportcatalogue.h"
#include "reportconnection.h"
#include "statementworker.h"
#include "ui_mainwindow.h"
#include "valuedisplay.h"

#include <QDebug>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>

void MainWindow::askAndOpenReport()
{
    const QString fileName = askReportFileName();
    if (fileName.isEmpty())
        return;
    openReport(fileName);
}

// The report is read once (its schema and a row of access_report) before the window changes: a
// file that is no readable report leaves the window as it was.
void MainWindow::openReport(const QString &name)
{
    // The title and the recent reports show where the report is, wherever it came from.
    const QString fileName = QFileInfo(name).absoluteFilePath();
    if (reportOpen)
        closeOpenReport();
    closeReport();
    // SQLite keeps the side files beside the file a link points to: every connection, the
    // signature and the export's refusals take that file, resolved once here.
    openingFile = fileName;
    openingCanonical = ReportConnection::canonicalPath(fileName);
    if (!ReportConnection::opensWithoutWaiting(openingCanonical)) {
        qDebug() << "Cannot connect database" << fileName << "not a plain file";
        reportOpened(fileName, tr("The file is not a plain file."));
        return;
    }
    startWorkers();
    openRun = entryTable.worker->open(openingCanonical, true);
    startProgress(tr("Opening %1...").arg(QDir::toNativeSeparators(fileName)));
}

void MainWindow::reportOpened(const QString &fileName, const QString &error)
{
    openRun = 0;
    if (!error.isEmpty()) {
        stopWorkers();
        showOpenFailure(error);
        return;
    }
    filterTable.worker->open(openingCanonical, false);
    rowsWorker->open(openingCanonical, false);
    exportWorker->open(openingCanonical, false);
    reportOpen = true;
    reportFileName = fileName;
    reportCanonicalName = openingCanonical;
    qDebug() << "Database connection established." << fileName;
    updateBusy();
    setWindowTitle(tr("Corvane Report Viewer") + QStringLiteral(" - ") + fileName);
    fillColumnChoosers();
    setReportControlsEnabled(true);
    resetViews();
    ui->filterView->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
    rememberRecentReport(fileName);
}

// The box says that the report did not open; its details say why, in SQLite's words or the
// system's when the file itself cannot be read.
void MainWindow::showOpenFailure(const QString &error)
{
    QString reason = error;
    QFile file(openingCanonical);
    const QFileInfo info(openingCanonical);
    // Only a plain file or a missing one is tried: opening a pipe could wait.
    if ((!info.exists() || info.isFile()) && !file.open(QIODevice::ReadOnly))
        reason += QLatin1Char('\n') + file.errorString();
    QMessageBox box(QMessageBox::Critical, tr("Can not open file"), tr("Can not open report file."),
                    QMessageBox::Close);
    box.setDetailedText(reason);
    // Return closes the box, as it did before it had details.
    box.setDefaultButton(QMessageBox::Close);
    box.exec();
}

void MainWindow::fillColumnChoosers()
{
    QStringList labels;
    for (int index = 0; index < ReportCatalogue::chooserColumns().size(); ++index)
        labels << chooserColumn(index)->label;
    {
        // The filter panel's reset that follows counts the first column; counting it here as
        // well would run the slowest statement of the first screen twice.
        const QSignalBlocker blocker(ui->filterComboBox);
        ui->filterComboBox->addItems(labels);
        ui->filterComboBox->setCurrentIndex(0);
    }
    ui->entryComboBox->addItems(labels);
    ui->entryComboBox->setCurrentIndex(
        int(ReportCatalogue::chooserColumns().indexOf(ReportCatalogue::defaultEntryChooserColumn)));
}

void MainWindow::closeOpenReport()
{
    if (!reportOpen)
        return;
    closeReport();
    qDebug() << "Database Closed.";
    setWindowTitle(tr("Corvane Report Viewer"));
    ui->filterComboBox->clear();
    ui->filterSearchEdit->clear();
    ui->entryComboBox->clear();
    ui->entrySearchEdit->clear();
    clearTimeWindow();
    Criteria::clearSearch(ui->filterSearchCriteriaLabel);
    Criteria::clearSearch(ui->entrySearchCriteriaLabel);
    ui->detailTree->clear();
    statusBar()->clearMessage();
    setReportControlsEnabled(false);
    entryConditionsChanged();
}

// Both tables lose their rows and columns, and whatever still runs on the report stops.
void MainWindow::closeReport()
{
    reportOpen = false;
    stopWorkers();
    entryTable.model->clear();
    filterTable.model->clear();
}

QString MainWindow::askReportFileName()
{
    QString selectedFilter;
    return QFileDialog::getOpenFileName(this, tr("Open Report File"), QStringLiteral("report.cvr"),
                                        tr("Corvane Report File (*.cvr);;All Files (*)"),
                                        &selectedFilter, QFileDialog::DontUseNativeDialog);
}

void MainWindow::loadAllEntries()
{
    runEntries(
        [window = timeWindow](const QString &columns) {
            // Within a window the rows come in table order as well.
            return window ? ReportStatements::entries(columns, {std::nullopt, std::nullopt, window},
                                                      {QStringLiteral("id"), Qt::AscendingOrder})
                          : ReportStatements::allEntries(columns);
        },
        tr("Reading entries..."),
        [this] {
            ui->entryView->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
            ui->entryView->hideColumn(0);
        });
}

// "Show All Entries" at the end reads every entry and counts the first column.
void MainWindow::resetViews()
{
    QHeaderView *header = ui->entryView->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    ui->entryView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->entryView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->entryView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    header->show();
    ui->entryView->verticalHeader()->hide();
    showAllEntries();
    entryConditionsChanged();
}

void MainWindow::setupReload()
{
    connect(ui->reloadAction, &QAction::triggered, this, &MainWindow::reloadReport);
    // A page that finds rows gone says so; Reload makes the views anew.
    for (ResultModel *model : {filterTable.model, entryTable.model}) {
        connect(model, &ResultModel::rowsGone, this, [this] {
            statusBar()->showMessage(tr("The report has changed since it was opened."));
        });
    }
}

// Both tables run their statements again on the report as it is now: the pressed value, the
// searches, the sort and the grouping stay as they are.
void MainWindow::reloadReport()
{
    if (!reportOpen)
        return;
    for (WindowTable *table : {&filterTable, &entryTable}) {
        const WindowTable::Request request = table->request;
        if (request.make)
            runEntries(request.make, request.what, request.shown);
        else if (!request.statement.text.isEmpty())
            runTable(*table, request.statement, request.what, request.shown);
    }
}
