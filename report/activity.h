#pragma once

#include "reportstatements.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

// The activity chart's counting: the rows of the entry table per time bucket, counted by the
// database. A span statement finds the first and last readable time and the rows without one;
// the span chooses the bucket size; a grouping statement counts the rows per bucket.
namespace Activity {

// The most bars a chart gets: the bucket is the finest one whose span stays within it.
inline constexpr int maxBars = 200;

enum class BucketKind { Minute, TenMinutes, Hour, Day, Week, Month };

// A readable time: "yyyy-MM-dd HH:mm:ss" at the start of datet (anything may follow, such as
// fractions of a second), of the years 1000 to 9999, and a time that exists: SQLite gives it back
// unchanged through its own calendar ("2026-02-30" and "24:00:00" come back as other days).
QString readableTimeCondition();

// One row: the first and the last readable time (NULL without any) and the number of rows
// without a readable time, NULL times included.
SqlStatement spanStatement(const ReportStatements::EntryConditions &conditions);

// A point in time to the minute, as the buckets need it.
struct Minute
{
    QDate date;
    int minuteOfDay = 0;
    bool isValid() const { return date.isValid(); }
};

// The span statement's result.
struct Span
{
    Minute first;
    Minute last;
    qint64 unreadable = 0;
    bool hasTimes() const { return first.isValid() && last.isValid(); }
};
Span spanFromRow(const QVariantList &row);

// Reads the leading "yyyy-MM-dd HH:mm" of a report time; invalid when it does not parse.
Minute minuteOf(const QString &time);

// The number of buckets of `kind` from the one holding `first` to the one holding `last`.
qint64 bucketCount(BucketKind kind, const Minute &first, const Minute &last);

// The finest bucket with at most maxBars buckets over the span (months when even those are more).
BucketKind bucketKind(const Span &span);

// Bucket text (the key the grouping statement gives each row) and the number of readable rows,
// in time order; only buckets that have rows.
SqlStatement bucketCounts(const ReportStatements::EntryConditions &conditions, BucketKind kind);

// One bar: every bucket from the first time's to the last time's, empty ones included.
struct Bar
{
    QString key;        // the bucket as the grouping statement names it
    QString label;      // the bucket in the report's own time text
    QString searchText; // the leading text of the bucket's times, for a like search on datet
    // The bucket's first time and the next bucket's, as the report writes times: the bucket as
    // a time window.
    QString from;
    QString until;
    qint64 count = 0;
};

// The bars of the span with the counts of the grouping statement's rows.
QList<Bar> bars(BucketKind kind, const Span &span, const QList<QVariantList> &countRows);

// The bucket key of a time of the report, computed here (not by the database).
QString bucketKey(BucketKind kind, const Minute &time);

// The bucket's position on a scale of its own size: consecutive buckets have consecutive
// indexes. And the first minute of the bucket with that index.
qint64 bucketIndex(BucketKind kind, const Minute &time);
Minute bucketStart(BucketKind kind, qint64 index);

} // namespace Activity
