#pragma once

#include "activity.h"
#include "rangereads.h"
#include "reportstatements.h"

#include <QHash>
#include <QList>
#include <QVariantList>

#include <functional>
#include <limits>

struct sqlite3;

// The activity chart counted in one pass over the rows' times, instead of a span statement and
// a grouping statement: each reader tallies the times it reads, the tallies are merged, and the
// span chooses the bucket at the end. A time is readable exactly where readableTimeCondition()
// holds, checked here on its bytes, which costs far less than SQLite's calendar functions.
namespace Activity {

// The statement of the chart's rows: their times, under the entry table's conditions; read
// whole, or in ranges of rowids side by side.
SqlStatement chartStatement(const ReportStatements::EntryConditions &conditions);

// Whether the worker counts `statement` as a chart (a chartStatement()).
bool isChart(const SqlStatement &statement);

class Tally
{
public:
    // One row's time, as the bytes of a text value; null for a value of any other class.
    void add(const unsigned char *text, int size);
    // Adds another reader's tally.
    void merge(const Tally &other);

    // The span statement's row (first and last readable minute as "yyyy-MM-dd HH:mm", NULL
    // without any, and the rows without a readable time), then the grouping statement's rows
    // of the bucket the span chooses: bucket key and rows, in key order.
    QList<QVariantList> rows() const;

private:
    void flush();
    void count(qint64 minute, qint64 rows);
    void coarsen(BucketKind to);
    void fitLimit();

    qint64 unreadable = 0;
    qint64 firstMinute = std::numeric_limits<qint64>::max();
    qint64 lastMinute = std::numeric_limits<qint64>::min();
    // The rows per bucket of `level`: the finest bucket the span may still choose. More
    // buckets than a chart shows mean a span too long for that bucket, and the tally moves on
    // to a coarser one, so that it never holds more than a few hundred.
    BucketKind level = BucketKind::Minute;
    QHash<qint64, qint64> counts;
    // Times of a report come in order: the last text read and its minute spare most parsing.
    char lastText[16] = {};
    qint64 lastMinuteRead = -1;
    // The rows of the same minute in a row, counted at once.
    qint64 runMinute = -1;
    qint64 runRows = 0;
};

// Reads the chart's rows of `statement` whole on `db`; SQLite's reason when it stopped. `stop`
// is looked at every so many rows, for a cancel that came before the statement ran.
QString tallyStatement(sqlite3 *db, const SqlStatement &statement,
                       const std::function<bool()> &stop, Tally &tally);

// Reads the chart's rows in `ranges`, one reader each, and merges their tallies into `tally`.
RangeReads::Outcome tallyRanges(RangeReads &reads, const RangeReading &reading,
                                const RangeReads::Ranges &ranges, Tally &tally, QString &error);

} // namespace Activity
