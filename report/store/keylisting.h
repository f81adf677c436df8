#pragma once

#include "keylist.h"
#include "reportstatements.h"
#include "sqlite.h"

#include <QString>

#include <functional>

struct sqlite3;

// Lists the keys of a view's rows on the report's connection: the rowids its statement finds, in
// its order, or the page starts of the table order. The view shows its first screen as soon as
// the first keys are there, and more as they come.
class KeyListing
{
public:
    struct Context
    {
        sqlite3 *report = nullptr;
        // The column that holds the rowid.
        QString keyColumn;
        std::function<bool()> cancelled;
        // Called with the rows listed so far: at the first screen, then every quarter second.
        std::function<void(qint64 rows)> progress;
    };

    explicit KeyListing(Context given) : context(std::move(given)) {}

    // Notes every page start of the table order into `index`; writes nothing.
    Sqlite::Error listTableOrder(TableOrderIndex &index, qint64 &rows);
    // Appends the keys of `statement` to `writer`. At the statement's first row `firstRow` tells
    // how many of its rows the writer holds already, which are skipped. A failed write ends the
    // listing with the system's reason.
    Sqlite::Error listKeys(const SqlStatement &statement, KeyListWriter &writer,
                           const std::function<qint64()> &firstRow, qint64 &rows);

    // The statement of the keys: the rowids of the rows `keys` finds, in its order.
    static QString keyStatement(const KeyReading &keys, const QString &keyColumn);

private:
    Sqlite::Error run(const QString &text, const QVariantList &values,
                      const std::function<bool(qint64 key, Sqlite::Error &error)> &take,
                      const std::function<bool(Sqlite::Error &error)> &sync, qint64 &rows);

    Context context;
};
