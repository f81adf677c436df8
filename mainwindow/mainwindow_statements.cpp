// Running the statements of the views on the open report.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

void MainWindow::setBusy(bool busy)
{
    setCursor(busy ? Qt::BusyCursor : Qt::ArrowCursor);
}

QSqlQuery MainWindow::runStatement(const SqlStatement &statement)
{
    QSqlQuery query(reportDatabase());
    query.prepare(statement.text);
    for (const QVariant &value : statement.values)
        query.addBindValue(value);
    query.exec();
    return query;
}

// Qt's models take their query by move, so entryQuery keeps the statement and its bound values
// prepared (not run again) for the export, and the model gets the executed result.
void MainWindow::installOnEntryQuery(const SqlStatement &statement)
{
    entryQuery->prepare(statement.text);
    for (const QVariant &value : statement.values)
        entryQuery->addBindValue(value);
    entryModel->setQuery(runStatement(statement));
}

bool MainWindow::filterRowIsCurrent() const
{
    return ui->filterView->currentIndex().isValid();
}

void MainWindow::runRowsStatement(const SqlStatement &statement, const QString &activity,
                                  const RowsHandler &done)
{
    Q_UNUSED(activity);
    setBusy(true);
    QSqlQuery query = runStatement(statement);
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        for (int field = 0; field < query.record().count(); ++field)
            row << query.value(field);
        rows << row;
    }
    setBusy(false);
    done(rows, query.lastError().isValid() ? query.lastError().text() : QString());
}
