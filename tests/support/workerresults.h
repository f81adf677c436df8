#pragma once

#include "sqlitevalue.h"

#include <QList>
#include <QString>
#include <QStringList>

class StatementWorker;
struct SqlStatement;

// A worker's table results as a test reads them: waited for, then read through a view's model.
namespace WorkerResults {

struct Result
{
    QString table;
    QStringList columns;
    qint64 rows = -1;
    QString error;
};

// Runs `statement` on the worker and waits for its whole result; "no result" when none comes.
Result run(StatementWorker &worker, const SqlStatement &statement);

// Every row of a result as its view's model gives the values.
QList<QList<SqliteValue::Value>> rowsOf(const StatementWorker &worker, const Result &result);

} // namespace WorkerResults
