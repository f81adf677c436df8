#pragma once

#include "rangereads.h"
#include "reportstatements.h"

#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;

// A count or grouping of a RangeReading by hash aggregation (see HashAggregation), written into
// the result's copy as the single statement's rows would be: its first screen in one commit, then
// the rest in commits a quarter second apart.
namespace GroupCopy {

struct Target
{
    // The copy's connection and its table, made with the result's columns.
    sqlite3 *scratch = nullptr;
    QString table;
    QStringList columns;
    // The folder the aggregation's files go into; it must not exist.
    QString folder;
    // Told the rows so far after each commit.
    std::function<void(qint64 rows)> progress;
};

// Whether `reading` can be grouped this way for a result of these columns.
bool applies(const RangeReading &reading, const QStringList &columns);

// Done when the copy holds the whole result, in `rows` rows; Interrupted once `reads` is.
RangeReads::Outcome copy(RangeReads &reads, const RangeReading &reading,
                         const RangeReads::Ranges &ranges, const Target &target, qint64 &rows,
                         QString &error);

} // namespace GroupCopy
