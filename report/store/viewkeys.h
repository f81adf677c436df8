#pragma once

#include "keylisting.h"
#include "reportstatements.h"
#include "resultsource.h"
#include "sqlite.h"
#include "viewrun.h"

#include <QString>
#include <QStringList>

// The keys of a view of report rows: the page starts of the table order, or the rowids of its
// statement's rows in a key list, in its order. Used by the worker's thread only.
namespace ViewKeys {

// Lists the keys of `statement`'s rows for the view `table`. SQLite's reason when it stopped, or
// the failing write's, else empty.
QString listKeys(ViewRun &run, const SqlStatement &statement, const QString &table,
                 QStringList &columns, qint64 &rows);

// Where the view `table` of `statement` finds its rows.
ResultSource sourceOf(const ViewRun &run, const SqlStatement &statement, const QString &table);

// The keys in the statement's order; its first screen from the ranges where they pay, while the
// statement sorts the rest.
Sqlite::Error listSortedKeys(ViewRun &run, const SqlStatement &statement, const QString &table,
                             const QStringList &columns, KeyListing &listing, qint64 &rows);

} // namespace ViewKeys
