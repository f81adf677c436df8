/*
 * Turns a worker's asynchronous table results into plain values. run() sends one request and waits
 * for the signal that carries its id; rowsOf() then loads that table through a model, and needs
 * the same worker, which knows the table's source.
 */
#include "workerresults.h"
#include "reportfixtures.h"
#include "resultmodel.h"
#include "statementworker.h"

#include <QTest>

namespace WorkerResults {

Result run(StatementWorker &worker, const SqlStatement &statement)
{
    Result result;
    // The connection ends with this object on return, so a result that comes after the timeout
    // cannot write to locals that are gone.
    QObject context;
    // Connected before the request: its result can come before a later connection would exist.
    quint64 id = 0;
    bool done = false;
    QObject::connect(&worker, &StatementWorker::tableFinished, &context,
                     [&](quint64 request, const QString &table, const QStringList &columns,
                         qint64 rows, const QString &error, bool) {
                         if (request == id) {
                             result = {table, columns, rows, error};
                             done = true;
                         }
                     });
    id = worker.runTable(statement);
    // On a timeout `rows` keeps its initial -1 and the table name stays empty.
    if (!QTest::qWaitFor([&] { return done; }, TestSupport::eventuallyMs))
        result.error = QStringLiteral("no result");
    return result;
}

QList<QList<SqliteValue::Value>> rowsOf(const StatementWorker &worker, const Result &result)
{
    ResultModel model;
    model.setResult(result.table, worker.sourceOf(result.table), result.columns, result.rows, true);
    // Fetches everything first, so that rowCount() below covers the whole result and not just its
    // first portion.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    QList<QList<SqliteValue::Value>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QList<SqliteValue::Value> values;
        for (int column = 0; column < model.columnCount(); ++column)
            values << model.index(row, column)
                          .data(SqliteValue::ValueRole)
                          .value<SqliteValue::Value>();
        rows << values;
    }
    return rows;
}

} // namespace WorkerResults
