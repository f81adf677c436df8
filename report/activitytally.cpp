#include "activitytally.h"
#include "sqlitevalue.h"

#include <QMap>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Activity {

namespace {

constexpr int minutesPerDay = 24 * 60;
// Rows read between two looks at whether the reading was stopped.
constexpr int rowsBetweenLooks = 4096;

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

int number(const unsigned char *text, int digits)
{
    int value = 0;
    for (int i = 0; i < digits; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The minute (days since the Julian epoch times minutes a day, plus the minute of the day) of
// a text whose first 16 bytes read "yyyy-MM-dd HH:mm" as readableTimeCondition() wants them:
// years 1000 to 9999, a day of the calendar, hours to 23; -1 otherwise.
qint64 minuteOfText(const unsigned char *text)
{
    static constexpr char shape[] = "0000-00-00 00:00";
    if (text[0] < '1' || text[0] > '9')
        return -1;
    for (int i = 1; i < 16; ++i) {
        if (shape[i] == '0' ? !isDigit(text[i]) : text[i] != shape[i])
            return -1;
    }
    const int year = number(text, 4);
    const int month = number(text + 5, 2);
    const int day = number(text + 8, 2);
    const int hour = number(text + 11, 2);
    const int minute = number(text + 14, 2);
    if (hour > 23 || minute > 59 || !QDate::isValid(year, month, day))
        return -1;
    return QDate(year, month, day).toJulianDay() * minutesPerDay + hour * 60 + minute;
}

// Seconds "00" to "59" after the minute, as the calendar gives them back.
bool readableSeconds(const unsigned char *text)
{
    return text[16] == ':' && text[17] >= '0' && text[17] <= '5' && isDigit(text[18]);
}

Minute minuteAt(qint64 minute)
{
    return {QDate::fromJulianDay(minute / minutesPerDay), int(minute % minutesPerDay)};
}

// The bucket levels a tally moves through. A week is no level: its days are counted until a
// span of weeks is ruled out, and then months.
BucketKind coarserLevel(BucketKind level)
{
    switch (level) {
    case BucketKind::Minute:
        return BucketKind::TenMinutes;
    case BucketKind::TenMinutes:
        return BucketKind::Hour;
    case BucketKind::Hour:
        return BucketKind::Day;
    default:
        return BucketKind::Month;
    }
}

// More buckets of a level than this rule out that level for the chart: a span over more
// buckets than the chart shows (days: more than its weeks hold).
qsizetype limitOf(BucketKind level)
{
    if (level == BucketKind::Month)
        return std::numeric_limits<qsizetype>::max();
    return level == BucketKind::Day ? 7 * maxBars : maxBars;
}

qint64 indexAt(BucketKind level, qint64 minute)
{
    return level == BucketKind::Minute ? minute : bucketIndex(level, minuteAt(minute));
}

void addTime(sqlite3_stmt *statement, Tally &tally)
{
    // Only a text can be a readable time; the class is asked first, so that SQLite converts
    // nothing.
    if (sqlite3_column_type(statement, 0) != SQLITE_TEXT) {
        tally.add(nullptr, 0);
        return;
    }
    const unsigned char *text = sqlite3_column_text(statement, 0);
    tally.add(text, sqlite3_column_bytes(statement, 0));
}

} // namespace

SqlStatement chartStatement(const ReportStatements::EntryConditions &conditions)
{
    SqlStatement statement;
    const QString where = ReportStatements::whereClause(conditions, statement.values);
    statement.text = QStringLiteral("SELECT datet FROM access_report%1").arg(where);
    auto reading = std::make_shared<RangeReading>();
    reading->kind = RangeReading::Kind::Times;
    reading->column = QStringLiteral("datet");
    reading->text = QStringLiteral("SELECT datet FROM access_report WHERE rowid >= ? AND rowid < ?")
                    + (where.isEmpty() ? QString() : QLatin1String(" AND ") + where.mid(7));
    reading->values = statement.values;
    statement.ranges = std::move(reading);
    return statement;
}

bool isChart(const SqlStatement &statement)
{
    return statement.ranges && statement.ranges->kind == RangeReading::Kind::Times;
}

void Tally::add(const unsigned char *text, int size)
{
    if (!text || size < 19 || !readableSeconds(text)) {
        ++unreadable;
        return;
    }
    if (lastMinuteRead < 0 || std::memcmp(text, lastText, sizeof lastText) != 0) {
        const qint64 minute = minuteOfText(text);
        if (minute < 0) {
            ++unreadable;
            return;
        }
        std::memcpy(lastText, text, sizeof lastText);
        lastMinuteRead = minute;
    }
    if (lastMinuteRead != runMinute) {
        flush();
        runMinute = lastMinuteRead;
    }
    ++runRows;
}

void Tally::flush()
{
    if (runRows > 0)
        count(runMinute, runRows);
    runRows = 0;
}

void Tally::count(qint64 minute, qint64 rows)
{
    firstMinute = std::min(firstMinute, minute);
    lastMinute = std::max(lastMinute, minute);
    counts[indexAt(level, minute)] += rows;
    fitLimit();
}

void Tally::fitLimit()
{
    while (counts.size() > limitOf(level))
        coarsen(coarserLevel(level));
}

void Tally::coarsen(BucketKind to)
{
    QHash<qint64, qint64> coarser;
    for (auto bucket = counts.cbegin(); bucket != counts.cend(); ++bucket)
        coarser[bucketIndex(to, bucketStart(level, bucket.key()))] += bucket.value();
    counts = std::move(coarser);
    level = to;
}

void Tally::merge(const Tally &other)
{
    flush();
    Tally added = other;
    added.flush();
    unreadable += added.unreadable;
    firstMinute = std::min(firstMinute, added.firstMinute);
    lastMinute = std::max(lastMinute, added.lastMinute);
    // Both go to the coarser level: whichever ruled out the finer one did so for the whole.
    if (added.level > level)
        coarsen(added.level);
    else if (level > added.level)
        added.coarsen(level);
    for (auto bucket = added.counts.cbegin(); bucket != added.counts.cend(); ++bucket)
        counts[bucket.key()] += bucket.value();
    fitLimit();
}

QList<QVariantList> Tally::rows() const
{
    Tally whole = *this;
    whole.flush();
    const bool times = whole.firstMinute <= whole.lastMinute;
    const auto text = [](qint64 minute) { return bucketKey(BucketKind::Minute, minuteAt(minute)); };
    QList<QVariantList> result{{times ? QVariant(text(whole.firstMinute)) : QVariant(),
                                times ? QVariant(text(whole.lastMinute)) : QVariant(),
                                whole.unreadable}};
    if (!times)
        return result;
    // The level is never coarser than the bucket the span chooses (see limitOf()).
    const BucketKind kind = bucketKind(spanFromRow(result.first()));
    QMap<qint64, qint64> buckets;
    for (auto bucket = whole.counts.cbegin(); bucket != whole.counts.cend(); ++bucket)
        buckets[bucketIndex(kind, bucketStart(whole.level, bucket.key()))] += bucket.value();
    for (auto bucket = buckets.cbegin(); bucket != buckets.cend(); ++bucket)
        result << QVariantList{bucketKey(kind, bucketStart(kind, bucket.key())), bucket.value()};
    return result;
}

QString tallyStatement(sqlite3 *db, const SqlStatement &statement,
                       const std::function<bool()> &stop, Tally &tally)
{
    const QByteArray text = statement.text.toUtf8();
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &prepared, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return QString::fromUtf8(sqlite3_errmsg(db));
    }
    for (int i = 0; i < statement.values.size(); ++i)
        SqliteValue::bind(prepared, i + 1, statement.values.at(i));
    int step = SQLITE_ROW;
    int sinceLook = 0;
    QString error;
    while ((step = sqlite3_step(prepared)) == SQLITE_ROW) {
        addTime(prepared, tally);
        if (++sinceLook == rowsBetweenLooks) {
            sinceLook = 0;
            if (stop()) {
                error = QStringLiteral("interrupted");
                break;
            }
        }
    }
    if (error.isEmpty() && step != SQLITE_DONE)
        error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(prepared);
    return error;
}

RangeReads::Outcome tallyRanges(RangeReads &reads, const RangeReading &reading,
                                const RangeReads::Ranges &ranges, Tally &tally, QString &error)
{
    std::vector<Tally> perRange(size_t(std::max(1, ranges.count)));
    const RangeReads::Outcome outcome = reads.eachRange(
        reading, ranges,
        [&](int range, sqlite3_stmt *statement) {
            Tally &own = perRange[size_t(range)];
            int step = SQLITE_ROW;
            int sinceLook = 0;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                addTime(statement, own);
                if (++sinceLook == rowsBetweenLooks) {
                    sinceLook = 0;
                    if (reads.interrupted())
                        return RangeReads::Outcome::Interrupted;
                }
            }
            if (step == SQLITE_DONE)
                return RangeReads::Outcome::Done;
            return step == SQLITE_INTERRUPT ? RangeReads::Outcome::Interrupted
                                            : RangeReads::Outcome::Failed;
        },
        error);
    if (outcome == RangeReads::Outcome::Done) {
        for (const Tally &own : perRange)
            tally.merge(own);
    }
    return outcome;
}

} // namespace Activity
