/*
 * Turns the times of the rows into the bars of a chart. The span statement finds the first and
 * last readable time, spanFromRow reads its result, bucketKind chooses the finest bucket that
 * keeps the bars within maxBars, and bucketCounts counts rows per bucket. Then bars walks every
 * bucket of the span and looks up its count by key. This rests on two pairs that must agree:
 * bucketExpression with bucketKey, and bucketIndex with bucketStart.
 */
#include "activity.h"

#include <QHash>

namespace Activity {

namespace {

constexpr int minutesPerDay = 24 * 60;
// A week bucket is named after its Monday.
QDate mondayOf(const QDate &date)
{
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday: Tuesday 2024-03-05 moves by 1 - 2 days
    // to 2024-03-04.
    return date.addDays(1 - date.dayOfWeek());
}

// The statement's expression for the bucket of a row's time.
QString bucketExpression(BucketKind kind)
{
    // Each result must equal bucketKey's text for the same time, or bars finds no count for it.
    // For "2024-03-05 09:47:12", 16 characters keep the minute, and 15 keep "2024-03-05 09:4",
    // shared by the ten minutes from 09:40.
    switch (kind) {
    case BucketKind::Minute:
        return QStringLiteral("substr(datet, 1, 16)");
    case BucketKind::TenMinutes:
        return QStringLiteral("substr(datet, 1, 15)");
    case BucketKind::Hour:
        return QStringLiteral("substr(datet, 1, 13)");
    case BucketKind::Day:
        return QStringLiteral("substr(datet, 1, 10)");
    case BucketKind::Week:
        // 'weekday 1' moves forward to the next Monday unless the day is one; six days back
        // first makes that the Monday on or before the day.
        return QStringLiteral("date(substr(datet, 1, 10), '-6 days', 'weekday 1')");
    case BucketKind::Month:
        return QStringLiteral("substr(datet, 1, 7)");
    }
    return {};
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "yyyy-MM-dd HH:mm:00", the report's text of the minute.
QString timeText(const Minute &minute)
{
    return minute.date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
           + twoDigits(minute.minuteOfDay / 60) + QLatin1Char(':')
           + twoDigits(minute.minuteOfDay % 60) + QLatin1String(":00");
}

} // namespace

// Numbers the buckets of a kind without gaps, so a difference of indexes is a distance in bars and
// index + 1 is the next bucket, also across a month or year.
qint64 bucketIndex(BucketKind kind, const Minute &time)
{
    const qint64 day = time.date.toJulianDay();
    // This needs 64 bits: a present-day Julian day times 1440 is over three thousand million.
    const qint64 minute = day * minutesPerDay + time.minuteOfDay;
    switch (kind) {
    case BucketKind::Minute:
        return minute;
    case BucketKind::TenMinutes:
        return minute / 10;
    case BucketKind::Hour:
        return minute / 60;
    case BucketKind::Day:
        return day;
    case BucketKind::Week:
        // Julian day 0 is a Monday, so a Monday's number divides by 7 without remainder:
        // 2024-03-04 is day 2460374, week 351482.
        return mondayOf(time.date).toJulianDay() / 7;
    case BucketKind::Month:
        // March 2024 gives 2024 * 12 + 2 = 24290; bucketStart gets back year 2024 and remainder 2,
        // plus 1 for month 3.
        return qint64(time.date.year()) * 12 + time.date.month() - 1;
    }
    return 0;
}

// The inverse of bucketIndex, rounded down to the start: 09:47 in ten-minute buckets comes back as
// 09:40.
Minute bucketStart(BucketKind kind, qint64 index)
{
    const auto atMinute = [](qint64 minute) {
        return Minute{QDate::fromJulianDay(minute / minutesPerDay), int(minute % minutesPerDay)};
    };
    switch (kind) {
    case BucketKind::Minute:
        return atMinute(index);
    case BucketKind::TenMinutes:
        return atMinute(index * 10);
    case BucketKind::Hour:
        return atMinute(index * 60);
    case BucketKind::Day:
        return {QDate::fromJulianDay(index), 0};
    case BucketKind::Week:
        return {QDate::fromJulianDay(index * 7), 0};
    case BucketKind::Month:
        return {QDate(int(index / 12), int(index % 12) + 1, 1), 0};
    }
    return {};
}

// GLOB checks the shape, the round trip through julianday() the calendar: 2024-02-30 comes back as
// 2024-03-01 and differs, while hour 25 gives null, which is not true either.
QString readableTimeCondition()
{
    return QStringLiteral(
        "datet GLOB '[1-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]*'"
        " AND datetime(julianday(substr(datet, 1, 19))) = substr(datet, 1, 19)");
}

SqlStatement spanStatement(const ReportStatements::EntryConditions &conditions)
{
    SqlStatement statement;
    const QString where = ReportStatements::whereClause(conditions, statement.values);
    // An unreadable time becomes null, which MIN, MAX and COUNT(t) skip. Three rows with one
    // unreadable give 3 - 2 = 1 in the last column. Times of this fixed form sort as text in time
    // order.
    statement.text =
        QStringLiteral("SELECT MIN(t), MAX(t), COUNT(*) - COUNT(t) FROM "
                       "(SELECT CASE WHEN %1 THEN datet END AS t FROM access_report%2)")
            .arg(readableTimeCondition(), where);
    return statement;
}

Minute minuteOf(const QString &time)
{
    const QDate date = QDate::fromString(time.left(10), QStringLiteral("yyyy-MM-dd"));
    bool hourRead = false;
    bool minuteRead = false;
    const int hour = time.mid(11, 2).toInt(&hourRead);
    const int minute = time.mid(14, 2).toInt(&minuteRead);
    // The size is tested before at(), which must not be called past the end. toInt() also accepts
    // a sign, so "-1" has to be caught by the range test. "2024-03-05 09:47:12" gives minute 9 *
    // 60 + 47 = 587.
    if (!date.isValid() || time.size() < 16 || time.at(10) != QLatin1Char(' ')
        || time.at(13) != QLatin1Char(':') || !hourRead || !minuteRead || hour < 0 || hour > 23
        || minute < 0 || minute > 59)
        return {};
    return {date, hour * 60 + minute};
}

Span spanFromRow(const QVariantList &row)
{
    Span span;
    // MIN and MAX are null when no row has a readable time; the empty text then gives an empty
    // Minute.
    span.first = minuteOf(row.value(0).toString());
    span.last = minuteOf(row.value(1).toString());
    span.unreadable = row.value(2).toLongLong();
    return span;
}

qint64 bucketCount(BucketKind kind, const Minute &first, const Minute &last)
{
    // Both ends count: 09:47 to 10:02 in ten-minute buckets is 09:40, 09:50 and 10:00, so 3.
    // `first` must not be later than `last`.
    return bucketIndex(kind, last) - bucketIndex(kind, first) + 1;
}

BucketKind bucketKind(const Span &span)
{
    if (!span.hasTimes())
        return BucketKind::Minute;
    // The order from fine to coarse matters, as the first fit wins. Month is the fallback and is
    // not held to maxBars.
    for (BucketKind kind : {BucketKind::Minute, BucketKind::TenMinutes, BucketKind::Hour,
                            BucketKind::Day, BucketKind::Week}) {
        if (bucketCount(kind, span.first, span.last) <= maxBars)
            return kind;
    }
    return BucketKind::Month;
}

SqlStatement bucketCounts(const ReportStatements::EntryConditions &conditions, BucketKind kind)
{
    SqlStatement statement;
    // The readable-time condition goes along here, since an unreadable time has no place on the
    // chart; spanStatement counts those rows instead.
    const QString where =
        ReportStatements::whereClause(conditions, statement.values, readableTimeCondition());
    statement.text = QStringLiteral("SELECT %1 AS bucket, COUNT(*) FROM access_report%2 "
                                    "GROUP BY bucket ORDER BY bucket")
                         .arg(bucketExpression(kind), where);
    return statement;
}

QString bucketKey(BucketKind kind, const Minute &time)
{
    const QString day = time.date.toString(QStringLiteral("yyyy-MM-dd"));
    const QString hour = day + QLatin1Char(' ') + twoDigits(time.minuteOfDay / 60);
    const int minute = time.minuteOfDay % 60;
    switch (kind) {
    case BucketKind::Minute:
        return hour + QLatin1Char(':') + twoDigits(minute);
    case BucketKind::TenMinutes:
        return hour + QLatin1Char(':') + QString::number(minute / 10);
    case BucketKind::Hour:
        return hour;
    case BucketKind::Day:
        return day;
    case BucketKind::Week:
        return mondayOf(time.date).toString(QStringLiteral("yyyy-MM-dd"));
    case BucketKind::Month:
        return day.left(7);
    }
    return {};
}

QList<Bar> bars(BucketKind kind, const Span &span, const QList<QVariantList> &countRows)
{
    QHash<QString, qint64> counts;
    // The statement returns no row for a bucket without entries, so the counts are looked up by
    // key rather than matched by position.
    for (const QVariantList &row : countRows)
        counts.insert(row.value(0).toString(), row.value(1).toLongLong());
    QList<Bar> result;
    if (!span.hasTimes())
        return result;
    const qint64 first = bucketIndex(kind, span.first);
    const qint64 last = bucketIndex(kind, span.last);
    for (qint64 index = first; index <= last; ++index) {
        Bar bar;
        bar.key = bucketKey(kind, bucketStart(kind, index));
        bar.from = timeText(bucketStart(kind, index));
        // The end is the start of the next bucket and not part of this one: the hour bar of 09
        // runs from "09:00:00" to "10:00:00".
        bar.until = timeText(bucketStart(kind, index + 1));
        // A key without a count gives 0, which keeps quiet times on the chart as empty bars.
        bar.count = counts.value(bar.key);
        switch (kind) {
        case BucketKind::Minute:
        case BucketKind::Hour:
            bar.label = kind == BucketKind::Hour ? bar.key + QLatin1String(":00") : bar.key;
            bar.searchText = bar.key + QLatin1Char(':');
            break;
        case BucketKind::TenMinutes:
            // The key "2024-03-05 09:4" is labelled "2024-03-05 09:40", while the search keeps the
            // shorter text, which fits every minute from 09:40 to 09:49.
            bar.label = bar.key + QLatin1Char('0');
            bar.searchText = bar.key;
            break;
        case BucketKind::Day:
        case BucketKind::Week:
            // No like text covers a week: its search is the Monday's.
            bar.label = bar.key;
            bar.searchText = bar.key;
            break;
        case BucketKind::Month:
            bar.label = bar.key;
            bar.searchText = bar.key + QLatin1Char('-');
            break;
        }
        result << bar;
    }
    return result;
}

} // namespace Activity
