#pragma once

#include "rangereads.h"
#include "reportstatements.h"

#include <QString>

#include <optional>

struct sqlite3;

// Whether a statement is read in ranges of rowids side by side (see RangeReads), and in which:
// only where the merged result is exactly the statement's own and beats SQLite's plan for it.
namespace RangePlanning {

// What the planning knows of the report and the worker's choice of ranges.
struct Settings
{
    // Ranges to read in (a count below 2 never), from how many rowids on.
    int count = 1;
    qint64 minimumRows = 0;
    // The report is read as an immutable file.
    bool immutable = false;
    // The column that holds the rowid.
    QString keyColumn;
};

// The ranges to read `statement` in, or none where the single statement is the better way or
// the only exact one. With ranges, `report` is left inside a read, which the caller ends.
std::optional<RangeReads::Ranges> rangesFor(sqlite3 *report, const SqlStatement &statement,
                                            const Settings &settings);

// Whether the report and the statement allow ranges at all, before their rowids are looked at.
bool rangesAllowed(sqlite3 *report, const SqlStatement &statement, const Settings &settings);

// Whether reading ranges can beat SQLite's plan for `statement`: a count is a scan of every row
// unless the plan reads an index, already grouped; a first screen waits for a sort of every row
// only where the plan sorts them, instead of reading in an order it has.
bool rangesPay(sqlite3 *db, const SqlStatement &statement);

// Whether the values of `column` compare byte by byte (the binary collation) and never across
// storage classes: a column of text or integer affinity holds no two values of different
// classes that SQLite takes for equal.
bool comparesAsStored(sqlite3 *db, const QString &column);

} // namespace RangePlanning
