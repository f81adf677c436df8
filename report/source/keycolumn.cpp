#include "keycolumn.h"
#include "sqlite.h"

#include <QByteArray>

#include <sqlite3.h>

namespace {

// The rows of a pragma whose `column` differs from `value`, or with `equal`, equals it.
int pragmaRows(sqlite3 *db, const char *text, int column, const char *value, bool equal = false)
{
    Sqlite::Error error;
    Sqlite::Statement pragma = Sqlite::Statement::prepare(db, QString::fromLatin1(text), error);
    int rows = 0;
    while (pragma && pragma.step() == SQLITE_ROW) {
        const auto *field =
            reinterpret_cast<const char *>(sqlite3_column_text(pragma.get(), column));
        rows += (qstrcmp(field, value) == 0) == equal ? 1 : 0;
    }
    return rows;
}

bool declaresColumn(sqlite3 *db, const char *name)
{
    Sqlite::Error error;
    Sqlite::Statement columns =
        Sqlite::Statement::prepare(db, QStringLiteral("PRAGMA table_info(access_report)"), error);
    while (columns && columns.step() == SQLITE_ROW) {
        const auto *declared =
            reinterpret_cast<const char *>(sqlite3_column_text(columns.get(), 1));
        if (qstricmp(declared, name) == 0)
            return true;
    }
    return !columns;
}

} // namespace

namespace KeyColumn {

QString chooseKeyColumn(sqlite3 *db)
{
    if (idIsRowid(db))
        return QStringLiteral("id");
    for (const char *name : {"rowid", "_rowid_", "oid"}) {
        const char *type = nullptr;
        int key = 0;
        if (sqlite3_table_column_metadata(db, "main", "access_report", name, &type, nullptr,
                                          nullptr, &key, nullptr)
            != SQLITE_OK)
            return {};
        // SQLite describes its own rowid as an INTEGER primary key; a declared column of that
        // name hides it.
        if (!declaresColumn(db, name))
            return QString::fromLatin1(name);
    }
    return {};
}

bool idIsRowid(sqlite3 *db)
{
    const char *type = nullptr;
    int key = 0;
    if (sqlite3_table_column_metadata(db, "main", "access_report", "id", &type, nullptr, nullptr,
                                      &key, nullptr)
            != SQLITE_OK
        || !key || qstricmp(type, "INTEGER") != 0)
        return false;
    // The fifth column of table_info tells a column's place in the key, 0 outside it; the third
    // of index_list how the index came about.
    return pragmaRows(db, "PRAGMA table_info(access_report)", 5, "0") == 1
           && pragmaRows(db, "PRAGMA index_list(access_report)", 3, "pk", true) == 0;
}

} // namespace KeyColumn
