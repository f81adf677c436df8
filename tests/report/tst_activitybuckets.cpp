// The activity chart's counting without a window: the bucket a span chooses, and the span and
// grouping statements run on reports with known times, compared with counts the test makes from
// the fixture's own times.
#include "activity.h"
#include "reportfixtures.h"

#include <QDateTime>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using Activity::BucketKind;
using ReportStatements::EntryConditions;
using TestSupport::ReportRow;

// Lets a BucketKind travel in a QVariant, as the columns of the test tables need. It must stand
// outside any namespace and before the first use of the type there.
Q_DECLARE_METATYPE(Activity::BucketKind)

namespace {

// Used both to write fixture times and to read them back. A time in this form is 19 characters
// long, which is why the counting below cuts texts at 19.
const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The bucket a fixture time falls in, worked out from Qt's calendar: the Monday is found by
// stepping back a day at a time.
QString expectedKey(BucketKind kind, const QDateTime &time)
{
    // The keys must equal those the statements group by, character for character. Apart from the
    // week's, each is the time's text cut off after the bucket's own digits.
    switch (kind) {
    case BucketKind::Minute:
        return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Whole division leaves the tens digit of the minute: 09:41 gives "09:4" and 09:05 gives
    // "09:0".
    case BucketKind::TenMinutes:
        return time.toString(QStringLiteral("yyyy-MM-dd HH:"))
               + QString::number(time.time().minute() / 10);
    case BucketKind::Hour:
        return time.toString(QStringLiteral("yyyy-MM-dd HH"));
    case BucketKind::Day:
        return time.toString(QStringLiteral("yyyy-MM-dd"));
    // A week is named by its Monday, which may lie in the year before: Thursday 2026-01-01 belongs
    // to "2025-12-29". The loop takes six steps at most, from a Sunday.
    case BucketKind::Week: {
        QDate day = time.date();
        while (day.dayOfWeek() != Qt::Monday)
            day = day.addDays(-1);
        return day.toString(QStringLiteral("yyyy-MM-dd"));
    }
    case BucketKind::Month:
        return time.toString(QStringLiteral("yyyy-MM"));
    }
    return {};
}

// Turns a row of texts into the variants that Activity::spanFromRow takes. A null text becomes an
// invalid QVariant, the NULL of Qt's SQL values, while an empty text stays a text.
QVariantList asValues(const QStringList &row)
{
    QVariantList values;
    for (const QString &field : row)
        values << (field.isNull() ? QVariant() : QVariant(field));
    return values;
}

QList<QVariantList> asRows(const QList<QStringList> &rows)
{
    QList<QVariantList> result;
    for (const QStringList &row : rows)
        result << asValues(row);
    return result;
}

} // namespace

// The first test needs no database; the other three each write a report into a temporary folder of
// their own and run the statements on it, so the order of the tests does not matter.
class ActivityBucketsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bucketFollowsTheSpan_data();
    void bucketFollowsTheSpan();
    void countsOfKnownTimes_data();
    void countsOfKnownTimes();
    void weekStartsOnMonday();
    void conditionsAreBound();
};

// The rows step through the kinds from minutes to months. Both ends of a span count, so the number
// of bars is the distance between the first and last bucket plus one.
void ActivityBucketsTest::bucketFollowsTheSpan_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<BucketKind>("kind");
    QTest::addColumn<int>("bars");
    QTest::addColumn<QString>("label");  // of the first bar, as the time axis names it
    QTest::addColumn<QString>("search"); // the first bar's like text for the entry search
    // The bars as a time window: where the first begins, and where the bucket after the last does.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("until");

    QTest::newRow("one time") << "2026-03-21 09:00:00"
                              << "2026-03-21 09:00:59" << BucketKind::Minute << 1
                              << "2026-03-21 09:00"
                              << "2026-03-21 09:00:"
                              << "2026-03-21 09:00:00"
                              << "2026-03-21 09:01:00";
    // 09:00 to 12:19 is 199 minutes apart, hence 200 bars. This row and the next hold the edge:
    // one minute more and the bucket grows.
    QTest::newRow("200 minutes") << "2026-03-21 09:00:00"
                                 << "2026-03-21 12:19:00" << BucketKind::Minute << 200
                                 << "2026-03-21 09:00"
                                 << "2026-03-21 09:00:"
                                 << "2026-03-21 09:00:00"
                                 << "2026-03-21 12:20:00";
    // 201 bars of a minute become 21 of ten minutes, 09:00 to 12:20. The search text "09:0" stops
    // at the tens digit and so matches the ten minutes from 09:00 to 09:09, whereas the label
    // names the bucket's full start time.
    QTest::newRow("201 minutes") << "2026-03-21 09:00:00"
                                 << "2026-03-21 12:20:00" << BucketKind::TenMinutes << 21
                                 << "2026-03-21 09:00"
                                 << "2026-03-21 09:0"
                                 << "2026-03-21 09:00:00"
                                 << "2026-03-21 12:30:00";
    // 24 hours of six buckets each give 144. The last bucket ends at midnight, so `until` carries
    // the next day's date.
    QTest::newRow("a whole day") << "2026-03-21 00:00:00"
                                 << "2026-03-21 23:59:59" << BucketKind::TenMinutes << 144
                                 << "2026-03-21 00:00"
                                 << "2026-03-21 00:0"
                                 << "2026-03-21 00:00:00"
                                 << "2026-03-22 00:00:00";
    // Ten-minute buckets would make 288 bars here, so the hour is chosen.
    QTest::newRow("two days") << "2026-03-21 00:00:00"
                              << "2026-03-22 23:59:59" << BucketKind::Hour << 48
                              << "2026-03-21 00:00"
                              << "2026-03-21 00:"
                              << "2026-03-21 00:00:00"
                              << "2026-03-23 00:00:00";
    // The buckets 23:59, 00:00 and 00:01: the steps must carry over into the next date.
    QTest::newRow("over midnight")
        << "2026-03-21 23:59:00"
        << "2026-03-22 00:01:00" << BucketKind::Minute << 3 << "2026-03-21 23:59"
        << "2026-03-21 23:59:"
        << "2026-03-21 23:59:00"
        << "2026-03-22 00:02:00";
    // Fourteen days are 336 hours, too many for hourly bars, so each day gets one.
    QTest::newRow("a fortnight") << "2026-03-01 00:00:00"
                                 << "2026-03-14 23:00:00" << BucketKind::Day << 14 << "2026-03-01"
                                 << "2026-03-01"
                                 << "2026-03-01 00:00:00"
                                 << "2026-03-15 00:00:00";
    // 19 July is day 200 of 2026, the edge between days and weeks.
    QTest::newRow("200 days") << "2026-01-01 00:00:00"
                              << "2026-07-19 00:00:00" << BucketKind::Day << 200 << "2026-01-01"
                              << "2026-01-01"
                              << "2026-01-01 00:00:00"
                              << "2026-07-20 00:00:00";
    // The 53 Mondays run from 2025-12-29 to 2026-12-28. The first bar begins before the span's
    // first time and the last ends after the year does, because weeks are shown whole.
    QTest::newRow("a year") << "2026-01-01 00:00:00"
                            << "2026-12-31 23:59:59" << BucketKind::Week << 53 << "2025-12-29"
                            << "2025-12-29"
                            << "2025-12-29 00:00:00"
                            << "2027-01-04 00:00:00";
    // Weeks would need 262 bars, so months are taken: five years of twelve. The hyphen that ends
    // the search text is part of it, though the label leaves it out.
    QTest::newRow("five years") << "2022-01-01 00:00:00"
                                << "2026-12-31 00:00:00" << BucketKind::Month << 60 << "2022-01"
                                << "2022-01-"
                                << "2022-01-01 00:00:00"
                                << "2027-01-01 00:00:00";
    // 12 hours on 28 February, 24 on the 29th and 12 on 1 March. A calendar without the leap day
    // would give 24 bars.
    QTest::newRow("leap day") << "2024-02-28 12:00:00"
                              << "2024-03-01 11:00:00" << BucketKind::Hour << 48
                              << "2024-02-28 12:00"
                              << "2024-02-28 12:"
                              << "2024-02-28 12:00:00"
                              << "2024-03-01 12:00:00";
}

// Checks the chart's layout alone: kind, number of bars, keys, labels and limits, all from the two
// ends of a span.
void ActivityBucketsTest::bucketFollowsTheSpan()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(BucketKind, kind);
    QFETCH(int, bars);
    QFETCH(QString, label);
    QFETCH(QString, search);
    // The row has the shape the span statement returns: first time, last time, number of
    // unreadable times.
    const Activity::Span span = Activity::spanFromRow({first, last, 0});
    QVERIFY(span.hasTimes());
    QCOMPARE(Activity::bucketKind(span), kind);
    // No counts are passed, yet a bar is expected for each bucket of the span: the bars come from
    // the span, and buckets without rows stay visible as gaps.
    const QList<Activity::Bar> shown = Activity::bars(kind, span, {});
    QCOMPARE(shown.size(), bars);
    QVERIFY(shown.size() <= Activity::maxBars);
    // The first and the last bar hold the span's ends.
    QCOMPARE(shown.first().key, expectedKey(kind, QDateTime::fromString(first, timeFormat)));
    QCOMPARE(shown.last().key, expectedKey(kind, QDateTime::fromString(last, timeFormat)));
    QCOMPARE(shown.first().label, label);
    QCOMPARE(shown.first().searchText, search);
    QFETCH(QString, from);
    QFETCH(QString, until);
    QCOMPARE(shown.first().from, from);
    QCOMPARE(shown.last().until, until);
    // Each bucket ends where the next begins.
    for (int bar = 1; bar < shown.size(); ++bar)
        QCOMPARE(shown.at(bar).from, shown.at(bar - 1).until);
}

// `unreadable` is how many of the times the span statement must report as not readable; those rows
// may not fall into a bucket.
void ActivityBucketsTest::countsOfKnownTimes_data()
{
    QTest::addColumn<QStringList>("times"); // a null text is a NULL time
    QTest::addColumn<BucketKind>("kind");
    QTest::addColumn<int>("unreadable");

    // Seconds 0, 7 and so on to 56: nine times, all in the bucket 09:41.
    QStringList minute;
    for (int second = 0; second < 60; second += 7)
        minute << QStringLiteral("2026-03-21 09:41:%1").arg(second, 2, 10, QLatin1Char('0'));
    // 300 times 287 seconds apart, the last at 23:50:13, so they stay within one day. The step
    // does not divide ten minutes, so buckets hold two or three times and a shifted border would
    // change the counts.
    QStringList day;
    for (int i = 0; i < 300; ++i)
        day << QDateTime::fromString(QStringLiteral("2026-03-21 00:00:00"), timeFormat)
                   .addSecs(i * 287)
                   .toString(timeFormat);
    // 78901 seconds is just under 22 hours, so the time of day drifts from row to row, and 400
    // rows reach 31 December. That makes the span long enough for weeks.
    QStringList year;
    for (int i = 0; i < 400; ++i)
        year << QDateTime::fromString(QStringLiteral("2026-01-01 03:00:00"), timeFormat)
                    .addSecs(qint64(i) * 78901)
                    .toString(timeFormat);
    // Among these are a word, a date without a time, a day February does not have, hour 24, a
    // day-first date and two null texts. The two impossible times have the right shape, so a check
    // of the pattern alone would let them through.
    const QStringList broken{QStringLiteral("yesterday"),
                             QStringLiteral("2026-03-21"),
                             QStringLiteral("2026-02-30 10:00:00"),
                             QStringLiteral("2026-03-21 24:00:00"),
                             QStringLiteral("21.03.2026 09:00:00"),
                             QString(),
                             QString(),
                             QStringLiteral("")};

    QTest::newRow("one minute") << minute << BucketKind::Minute << 0;
    QTest::newRow("one day") << day << BucketKind::TenMinutes << 0;
    QTest::newRow("a year") << year << BucketKind::Week << 0;
    QTest::newRow("one row") << QStringList{QStringLiteral("2026-03-21 09:00:00")}
                             << BucketKind::Minute << 0;
    // With no row there is no span either; the kind is then expected to be the minute, and no bars
    // are drawn.
    QTest::newRow("no rows") << QStringList() << BucketKind::Minute << 0;
    // A fraction of a second does not make a time unreadable: 09:15:00.250 counts in 09:15. The
    // two good times are 107 minutes apart, so minutes still fit.
    QTest::newRow("times that do not parse, NULL times")
        << (QStringList{QStringLiteral("2026-03-21 09:15:00.250"),
                        QStringLiteral("2026-03-21 11:02:00")}
            + broken)
        << BucketKind::Minute << int(broken.size());
    QTest::newRow("only unreadable times") << broken << BucketKind::Minute << int(broken.size());
}

// Takes the chart's whole path: the span statement first, the bucket kind from its answer, the
// counts grouped by that kind, then bars from both. The result is held against a count made in C++
// from the same times.
void ActivityBucketsTest::countsOfKnownTimes()
{
    QFETCH(QStringList, times);
    QFETCH(BucketKind, kind);
    QFETCH(int, unreadable);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.cvr"));
    // Ids run from 1, taken from the list's size before the row is added.
    QList<ReportRow> rows;
    for (const QString &time : times) {
        ReportRow row;
        row.id = int(rows.size()) + 1;
        row.datet = time.isNull() ? QVariant() : QVariant(time);
        rows << row;
    }
    QVERIFY(TestSupport::writeReport(path, rows));

    const SqlStatement span = Activity::spanStatement({});
    const QList<QStringList> spanRows = TestSupport::queryReport(path, span.text, span.values);
    // One row is expected for a report without rows too, so `first()` below has something to read.
    QCOMPARE(spanRows.size(), 1);
    const Activity::Span found = Activity::spanFromRow(asValues(spanRows.first()));
    QCOMPARE(found.unreadable, unreadable);
    QCOMPARE(Activity::bucketKind(found), kind);

    // The kind must be the same for the statement and for the bars: counts find their bar by key,
    // and keys of another kind would match none.
    const SqlStatement counts = Activity::bucketCounts({}, kind);
    const QList<Activity::Bar> bars = Activity::bars(
        kind, found, asRows(TestSupport::queryReport(path, counts.text, counts.values)));

    // The test's own count: every time that Qt reads in full, by its bucket.
    QMap<QString, qint64> expected;
    for (const QString &time : times) {
        // Cutting at 19 characters drops a fraction of a second, and a null text stays unreadable.
        const QDateTime read = QDateTime::fromString(time.left(19), timeFormat);
        // Writing the time back must give the same text, so a value that Qt reads more loosely
        // than the format is not counted.
        if (read.isValid() && read.toString(timeFormat) == time.left(19))
            ++expected[expectedKey(kind, read)];
    }
    // Bars with no rows are left out of `shown`, as `expected` has no entry for an empty bucket.
    qint64 total = 0;
    QMap<QString, qint64> shown;
    for (const Activity::Bar &bar : bars) {
        total += bar.count;
        if (bar.count)
            shown.insert(bar.key, bar.count);
    }
    QCOMPARE(shown, expected);
    // No row may be lost or counted twice: it is in a bar or among the unreadable. In the mixed
    // case that is 2 + 8 = 10.
    QCOMPARE(total + unreadable, qint64(times.size()));
    QVERIFY(bars.size() <= Activity::maxBars);
    // Without a readable time there must be no bars at all, not one empty bar.
    QCOMPARE(bars.isEmpty(), expected.isEmpty());
}

// The database's week is the Monday on or before the day, for every weekday and across the end
// of a year.
void ActivityBucketsTest::weekStartsOnMonday()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.cvr"));
    QList<ReportRow> rows;
    // A Saturday. Thirty days from it, to Sunday 2026-01-18, touch five weeks with 2, 7, 7, 7 and
    // 7 rows, and each weekday occurs at least four times.
    const QDate start(2025, 12, 20);
    for (int i = 0; i < 30; ++i) {
        ReportRow row;
        row.id = i + 1;
        row.datet =
            start.addDays(i).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00:00");
        rows << row;
    }
    QVERIFY(TestSupport::writeReport(path, rows));
    const SqlStatement counts = Activity::bucketCounts({}, BucketKind::Week);
    // Counts are kept as text because queryReport gives its cells as text.
    QMap<QString, QString> expected;
    for (int i = 0; i < 30; ++i) {
        const QDateTime time = QDateTime::fromString(rows.at(i).datet.toString(), timeFormat);
        const QString key = expectedKey(BucketKind::Week, time);
        // A key not met before gives an empty text, which toInt reads as 0, so its count starts at
        // 1.
        expected[key] = QString::number(expected.value(key).toInt() + 1);
    }
    QMap<QString, QString> found;
    for (const QStringList &row : TestSupport::queryReport(path, counts.text, counts.values))
        found.insert(row.value(0), row.value(1));
    QCOMPARE(found, expected);
    // The map is sorted and dates written year first sort by time, so this is the earliest week.
    // No row has that date: the key is worked out, not taken from a row.
    QCOMPARE(found.firstKey(), QStringLiteral("2025-12-15"));
    // This week runs to 4 January, so days of both years must share its key instead of being split
    // at New Year.
    QVERIFY(found.contains(QStringLiteral("2025-12-29")));
}

// A pressed value (a NULL one too) and a search limit both statements; their values are bound,
// never part of the text.
void ActivityBucketsTest::conditionsAreBound()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.cvr"));
    // The apostrophe would end an SQL text literal if the value were pasted into the statement.
    const QString quote = QStringLiteral("o'hara");
    QList<ReportRow> rows;
    // Rows 1 to 3 belong to the quoted user, row 4 to none, row 5 to another. The addresses of all
    // but row 2 contain "a/".
    const QVariant users[] = {quote, quote, quote, QVariant(), QStringLiteral("bruno")};
    const char *addresses[] = {"http://a/x", "http://b/", "http://a/y", "http://a/z", "http://a/"};
    for (int i = 0; i < 5; ++i) {
        ReportRow row;
        row.id = i + 1;
        row.username = users[i];
        row.url = QString::fromLatin1(addresses[i]);
        row.datet = QStringLiteral("2026-03-21 09:0%1:00").arg(i);
        rows << row;
    }
    // Row 3 meets both conditions but has no readable time, so it must appear in the span's third
    // column and in no bucket.
    rows[2].datet = QStringLiteral("not a time");
    QVERIFY(TestSupport::writeReport(path, rows));

    // The user leaves rows 1, 2 and 3 and the search then drops row 2. Of rows 1 and 3 one has a
    // time, so first and last are both 09:00:00 with one unreadable.
    const EntryConditions pressed{ReportStatements::ValueFilter{QStringLiteral("username"), quote},
                                  ReportStatements::Search{QStringLiteral("url"),
                                                           ReportStatements::SearchMode::Like,
                                                           QStringLiteral("a/")}};
    const SqlStatement span = Activity::spanStatement(pressed);
    QVERIFY(!span.text.contains(quote));
    QCOMPARE(TestSupport::queryReport(path, span.text, span.values),
             (QList<QStringList>{{"2026-03-21 09:00:00", "2026-03-21 09:00:00", "1"}}));
    const SqlStatement counts = Activity::bucketCounts(pressed, BucketKind::Minute);
    QVERIFY(!counts.text.contains(quote));
    QCOMPARE(TestSupport::queryReport(path, counts.text, counts.values),
             (QList<QStringList>{{"2026-03-21 09:00", "1"}}));

    // An invalid QVariant asks for the rows whose user is NULL, which here is row 4 at 09:03. In
    // SQL a plain `=` with NULL matches nothing, so this case fails if the filter compares that
    // way.
    const EntryConditions withoutValue{
        ReportStatements::ValueFilter{QStringLiteral("username"), QVariant()}, std::nullopt};
    const SqlStatement nullCounts = Activity::bucketCounts(withoutValue, BucketKind::Minute);
    QCOMPARE(TestSupport::queryReport(path, nullCounts.text, nullCounts.values),
             (QList<QStringList>{{"2026-03-21 09:03", "1"}}));
}

// Runs the tests without an application object, as none of them needs an event loop.
QTEST_APPLESS_MAIN(ActivityBucketsTest)
#include "tst_activitybuckets.moc"
