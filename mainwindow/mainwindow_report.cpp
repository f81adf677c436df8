// Opening and closing a report, and running the statements of the views on it.
#include "mainwindow.h"
#include "reportcatalogue.h"
#include "reportconnection.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

void MainWindow::on_openDatabaseAction_triggered()
{
    const QString fileName = askReportFileName();
    if (fileName.isEmpty())
        return;
    if (QSqlDatabase::contains(ReportConnection::name))
        QSqlDatabase::database(ReportConnection::name, false).close();
    if (!openDatabase(fileName, ReportConnection::name)) {
        QMessageBox::critical(nullptr, tr("Can not open file"), tr("Can not open report file."),
                              QMessageBox::Close);
        return;
    }
    setWindowTitle(tr("Corvane Report Viewer") + QStringLiteral(" - ") + fileName);
    fillColumnChoosers();
    setReportControlsEnabled(true);
    resetViews();
    ui->filterView->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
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
    ui->entryComboBox->setCurrentIndex(ReportCatalogue::defaultEntryChooserIndex);
}

void MainWindow::on_closeDatabaseAction_triggered()
{
    if (!QSqlDatabase::database(ReportConnection::name).isOpen())
        return;
    // Both tables lose their rows and columns, and their queries let go of the connection.
    entryModel->clear();
    filterModel->clear();
    delete entryQuery;
    entryQuery = nullptr;
    closeDatabase(ReportConnection::name);
    setWindowTitle(tr("Corvane Report Viewer"));
    ui->filterComboBox->clear();
    ui->filterSearchEdit->clear();
    ui->filterSearchCriteriaLabel->clear();
    ui->entryComboBox->clear();
    ui->entrySearchEdit->clear();
    ui->entrySearchCriteriaLabel->clear();
    ui->detailTree->clear();
    setReportControlsEnabled(false);
    entryConditionsChanged();
}

QString MainWindow::askReportFileName()
{
    QString selectedFilter;
    return QFileDialog::getOpenFileName(this, tr("Open Report File"), QStringLiteral("report.cvr"),
                                        tr("Corvane Report File (*.cvr);;All Files (*)"),
                                        &selectedFilter, QFileDialog::DontUseNativeDialog);
}

bool MainWindow::openDatabase(const QString &fileName, const QString &connectionName)
{
    QSqlDatabase::addDatabase(ReportConnection::driver, connectionName);
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    const ReportConnection::OpenParameters parameters = ReportConnection::openParameters(fileName);
    db.setDatabaseName(parameters.databaseName);
    db.setConnectOptions(parameters.connectOptions);
    if (!ReportConnection::opensWithoutWaiting(fileName) || !db.open()) {
        qDebug() << "Cannot connect database" << fileName << db.lastError();
        return false;
    }
    for (const QString &statement : ReportConnection::tuningStatements())
        QSqlQuery(db).exec(statement);
    qDebug() << "Database connection established." << fileName;
    return true;
}

void MainWindow::closeDatabase(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
        if (!db.isOpen())
            qDebug() << "Database Closed.";
    }
    QSqlDatabase::removeDatabase(connectionName);
}

void MainWindow::loadAllEntries()
{
    delete entryQuery;
    entryQuery = new QSqlQuery(reportDatabase());
    setBusy(true);
    installOnEntryQuery(ReportStatements::allEntries(ReportCatalogue::entryColumns));
    ui->entryView->setModel(entryModel);
    ui->entryView->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    setBusy(false);
}

void MainWindow::resetViews()
{
    loadAllEntries();
    QHeaderView *header = ui->entryView->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    ui->entryView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->entryView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->entryView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    header->show();
    ui->entryView->verticalHeader()->hide();
    ui->entryView->hideColumn(0);
    on_filterSearchClearButton_clicked();
    entryConditionsChanged();
}

QSqlDatabase MainWindow::reportDatabase()
{
    return QSqlDatabase::database(ReportConnection::name);
}

