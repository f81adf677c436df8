#pragma once

#include "activity.h"
#include "sqlitevalue.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;

// What the user sees of a result, as the bench compares it between the window and bare SQLite:
// rows of cells, each cell a text that keeps the value's storage class, so that 7, 7.0 and '7'
// differ as they do in the report.
namespace ShownResults {

// "null", "integer 42", "real 0.10000000000000001" (the digits that read back as the same
// double), "text abc", and the bytes in hex for a blob ("blob 00ff") or a text that is not
// UTF-8 ("bytes c328").
QString cell(const SqliteValue::Value &value);
QJsonArray row(const QList<SqliteValue::Value> &values);

// The first `rows` rows of a table's model as it gives them under SqliteValue::ValueRole.
QJsonArray modelRows(const QAbstractItemModel &model, int rows);

// The bars that have rows, each as the bucket's key and its count: what the bucket statement
// gives, which leaves out the empty buckets between them.
QJsonArray barsWithRows(const QList<Activity::Bar> &bars);

// Where `shown` first differs from `expected`, row by row ("row 3: ... where ..."), comparing
// the cells from `fromColumn` on; empty when they are the same.
QString firstDifference(const QJsonArray &shown, const QJsonArray &expected, int fromColumn = 0);

} // namespace ShownResults
