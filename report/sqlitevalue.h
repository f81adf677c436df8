#pragma once

#include <QVariant>

struct sqlite3_stmt;

// Values crossing between SQLite and the views, with the types Qt's own SQLite driver gives them,
// so that a table shows a value exactly as a Qt SQL model would.
namespace SqliteValue {

// The value of `column` in the current row: a 64-bit integer, a double, a text, a byte array,
// or a null text.
QVariant column(sqlite3_stmt *statement, int column);

// Binds `value` to the 1-based parameter `index`: null (and a null text) as NULL, integers as
// integers, anything else as its text.
void bind(sqlite3_stmt *statement, int index, const QVariant &value);

} // namespace SqliteValue
