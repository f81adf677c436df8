#pragma once

#include <QString>

struct sqlite3;

// Which column of access_report holds the rowid, by which views find their rows.
namespace KeyColumn {

// The column that holds the rowid, by a name no column of the report takes; empty where the
// report has no rowid (a table without one, or a view).
QString chooseKeyColumn(sqlite3 *db);

// Whether `id` is the table's only key, an integer one declared without DESC: then it is the
// rowid, unique. An INTEGER PRIMARY KEY DESC is an ordinary column, which can hold NULLs, with
// an index of its own that SQLite made for the key.
bool idIsRowid(sqlite3 *db);

} // namespace KeyColumn
