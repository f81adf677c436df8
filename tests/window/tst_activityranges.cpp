// The activity chart read in one pass over the rows' times, in ranges of rowids side by side or
// whole: its span and buckets are exactly SQLite's own span and grouping statements', with every
// kind of unreadable time; a Cancel stops every reader; a failing read gives its reason and no
// bars; and the window drops a chart that comes for a selection it no longer shows.
#include "activitytally.h"
#include "activitywindow.h"
#include "browsing.h"
#include "mainwindow.h"
#include "statementgate.h"
#include "statementworker.h"
#include "testsupport.h"

#include <QAction>
#include <QBarSeries>
#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

using Activity::BucketKind;
using ReportStatements::EntryConditions;

Q_DECLARE_METATYPE(Activity::BucketKind)
Q_DECLARE_METATYPE(ReportStatements::EntryConditions)

namespace {

// Range statements started on a report, by any connection of the process.
std::atomic<int> rangeStatements{0};

bool isChartRead(const char *sql)
{
    return std::strncmp(sql, "SELECT datet FROM access_report", 31) == 0;
}

// Times no chart can place, each with its storage class, and readable ones with text after the
// seconds.
struct OddTime
{
    int type;
    QByteArray bytes;
};
const QList<OddTime> unreadableTimes{
    {SQLITE_NULL, {}},
    {SQLITE_TEXT, "gestern"},
    {SQLITE_TEXT, ""},
    {SQLITE_TEXT, "2026-02-30 10:00:00"},
    {SQLITE_TEXT, "2023-02-29 10:00:00"},
    {SQLITE_TEXT, "2026-03-01 24:00:00"},
    {SQLITE_TEXT, "2026-03-01 10:60:00"},
    {SQLITE_TEXT, "2026-03-01 10:00:60"},
    {SQLITE_TEXT, "0999-03-01 10:00:00"},
    {SQLITE_TEXT, "2026-03-01T10:00:00"},
    {SQLITE_TEXT, "2026-3-01 10:00:00"},
    {SQLITE_TEXT, "2026-03-01 10:00"},
    {SQLITE_INTEGER, "20260301"},
    {SQLITE_FLOAT, "2026.5"},
    {SQLITE_BLOB, "2026-03-01 10:00:00"},
};
const QList<QByteArray> readableTails{".250", " UTC", "Z"};

constexpr int fixtureRows = 3000;
const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

void bindOdd(sqlite3_stmt *insert, int column, const OddTime &time)
{
    switch (time.type) {
    case SQLITE_NULL:
        sqlite3_bind_null(insert, column);
        break;
    case SQLITE_INTEGER:
        sqlite3_bind_int64(insert, column, time.bytes.toLongLong());
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(insert, column, time.bytes.toDouble());
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(insert, column, time.bytes.constData(), int(time.bytes.size()),
                          SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_text(insert, column, time.bytes.constData(), int(time.bytes.size()),
                          SQLITE_TRANSIENT);
    }
}

// A report of `fixtureRows` rows with ids 3, 6, 9..., times from `first` every `stepSeconds`
// (in table order, or `shuffled`), every 17th unreadable and every 23rd with a tail; three users
// and rows without one. With `failingLast`, reading the last row's time fails in SQLite.
bool writeFixture(const QString &path, const QDateTime &first, qint64 stepSeconds, bool shuffled,
                  bool failingLast = false)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    const bool opened = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    const auto close = qScopeGuard([db] { sqlite3_close(db); });
    const QString time =
        failingLast ? QStringLiteral("stored TEXT, datet TEXT GENERATED ALWAYS AS (CASE WHEN id "
                                     "= %1 THEN stored ELSE stored END) VIRTUAL")
                          .arg(3 * fixtureRows)
                    : QStringLiteral("datet TEXT");
    const QString schema = QStringLiteral(
        "CREATE TABLE access_report (id INTEGER PRIMARY KEY, %1, url TEXT, callerip TEXT, "
        "username TEXT, callermac TEXT, action TEXT, size INTEGER, mimetype TEXT)");
    const QByteArray insertText =
        QStringLiteral("INSERT INTO access_report (id, %1, url, username) VALUES (?, ?, ?, ?)")
            .arg(failingLast ? QStringLiteral("stored") : QStringLiteral("datet"))
            .toUtf8();
    sqlite3_stmt *insert = nullptr;
    if (!opened
        || sqlite3_exec(db, schema.arg(time).toUtf8().constData(), nullptr, nullptr, nullptr)
               != SQLITE_OK
        || sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, insertText.constData(), -1, &insert, nullptr) != SQLITE_OK)
        return false;
    const auto finalize = qScopeGuard([insert] { sqlite3_finalize(insert); });
    for (int i = 0; i < fixtureRows; ++i) {
        sqlite3_bind_int64(insert, 1, 3 * qint64(i + 1));
        const qint64 step = shuffled ? (qint64(i) * 7919) % fixtureRows : i;
        QByteArray text = first.addSecs(step * stepSeconds).toString(timeFormat).toUtf8();
        if (i % 23 == 5)
            text += readableTails.at(i % readableTails.size());
        if (i % 17 == 3)
            bindOdd(insert, 2, unreadableTimes.at((i / 17) % unreadableTimes.size()));
        else
            sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        const QByteArray url = "http://site" + QByteArray::number(i % 5) + ".example/";
        sqlite3_bind_text(insert, 3, url.constData(), -1, SQLITE_TRANSIENT);
        if (i % 11 == 0)
            sqlite3_bind_null(insert, 4);
        else
            sqlite3_bind_text(insert, 4, i % 3 ? "amelia" : "bruno", -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            qWarning("fixture row %d: %s", i, sqlite3_errmsg(db));
            return false;
        }
        sqlite3_reset(insert);
    }
    // The failing time is written into the schema after the rows, since SQLite works out a
    // row's generated time as it writes it.
    const char *failing =
        "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, 'THEN stored', "
        "'THEN abs(id * 0 - 9223372036854775807 - 1)') WHERE name = 'access_report'; "
        "PRAGMA writable_schema = OFF";
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK
           && (!failingLast || sqlite3_exec(db, failing, nullptr, nullptr, nullptr) == SQLITE_OK);
}

// The statement's own bucket of a time, as SQLite's calendar gives it (a week: its Monday).
QString bucketExpression(BucketKind kind)
{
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
        return QStringLiteral("date(substr(datet, 1, 10), '-' || "
                              "((strftime('%w', substr(datet, 1, 10)) + 6) % 7) || ' days')");
    case BucketKind::Month:
        return QStringLiteral("substr(datet, 1, 7)");
    }
    return {};
}

// SQLite's single statements over the rows `where` finds: the span row (first and last minute,
// unreadable rows), then each bucket of `kind` with its rows.
QList<QStringList> expectedChart(const QString &path, const QString &where, BucketKind kind)
{
    const QString readable = QStringLiteral(
        "datet GLOB '[1-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]*'"
        " AND datetime(julianday(substr(datet, 1, 19))) = substr(datet, 1, 19)");
    QList<QStringList> rows = TestSupport::queryReport(
        path, QStringLiteral("SELECT substr(MIN(t), 1, 16), substr(MAX(t), 1, 16), "
                             "COUNT(*) - COUNT(t) FROM (SELECT CASE WHEN %1 THEN datet END AS t "
                             "FROM access_report WHERE %2)")
                  .arg(readable, where));
    rows << TestSupport::queryReport(
        path, QStringLiteral("SELECT %1, COUNT(*) FROM access_report WHERE (%2) AND %3 GROUP BY 1 "
                             "ORDER BY 1")
                  .arg(bucketExpression(kind), where, readable));
    return rows;
}

// The rows of the buckets of an expected chart.
qint64 bucketRows(const QList<QStringList> &chart)
{
    qint64 rows = 0;
    for (const QStringList &bucket : chart.mid(1))
        rows += bucket.at(1).toLongLong();
    return rows;
}

struct ChartRun
{
    QList<QStringList> rows;
    QString error;
    bool cancelled = false;
    bool done = false;
};

// Asks `worker` for the chart and, unless `whenRunning` is given, waits for it; `whenRunning`
// runs once the request is made, and the wait follows.
ChartRun countChart(StatementWorker &worker, const EntryConditions &conditions,
                    const std::function<void()> &whenRunning = {})
{
    ChartRun run;
    QObject context;
    quint64 id = 0;
    QObject::connect(&worker, &StatementWorker::rowsFinished, &context,
                     [&](quint64 request, const QList<QVariantList> &rows, const QString &error,
                         bool cancelled) {
                         if (request != id)
                             return;
                         for (const QVariantList &row : rows) {
                             QStringList texts;
                             for (const QVariant &value : row)
                                 texts << value.toString();
                             run.rows << texts;
                         }
                         run.error = error;
                         run.cancelled = cancelled;
                         run.done = true;
                     });
    id = worker.runRows(Activity::chartStatement(conditions));
    if (whenRunning)
        whenRunning();
    if (!QTest::qWaitFor([&] { return run.done; }, TestSupport::eventuallyMs))
        run.error = QStringLiteral("no result");
    return run;
}

bool openReport(StatementWorker &worker, const QString &path)
{
    QSignalSpy opened(&worker, &StatementWorker::opened);
    worker.open(path, true);
    return QTest::qWaitFor([&opened] { return !opened.isEmpty(); }, TestSupport::eventuallyMs)
           && opened.first().at(1).toString().isEmpty();
}

} // namespace

class ActivityRangesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameAsSqliteStatements_data();
    void sameAsSqliteStatements();
    void cancelStopsTheReading_data();
    void cancelStopsTheReading();
    void failedReadGivesNoBars_data();
    void failedReadGivesNoBars();
    void windowShowsTheFailure();
    void windowDropsAnOldSelectionsChart();
    void windowCancelsTheChart();

private:
    QString fixture(const QString &name) const { return dir.filePath(name + ".cvr"); }
    // A report of a week's hours (see writeFixture()); empty when it could not be written.
    QString hourlyFixture(const QString &name, bool failingLast = false) const
    {
        const QString path = fixture(name);
        const QDateTime first =
            QDateTime::fromString(QStringLiteral("2026-03-09 07:30:00"), timeFormat);
        return writeFixture(path, first, 200, true, failingLast) ? path : QString();
    }
    QTemporaryDir dir;
    TestSupport::IsolatedSettings settings;
};

void ActivityRangesTest::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(StatementGate::install(100, [](const char *file, const char *sql) {
        if (QString::fromUtf8(file).endsWith(QLatin1String(".cvr"))
            && std::strstr(sql, "rowid >= ?"))
            ++rangeStatements;
    }));
}

// Each case: the times' first and step, their order, the conditions, the bucket their span
// chooses, and the ranges read (1: the statement whole).
void ActivityRangesTest::sameAsSqliteStatements_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<qint64>("stepSeconds");
    QTest::addColumn<bool>("shuffled");
    QTest::addColumn<EntryConditions>("conditions");
    QTest::addColumn<QString>("where");
    QTest::addColumn<BucketKind>("kind");
    QTest::addColumn<int>("ranges");

    const QString day = QStringLiteral("2026-03-09 07:30:00");
    const EntryConditions all;
    const QString everything = QStringLiteral("1");
    QTest::newRow("minutes") << day << qint64(3) << true << all << everything << BucketKind::Minute
                             << 4;
    QTest::newRow("minutes, whole")
        << day << qint64(3) << true << all << everything << BucketKind::Minute << 1;
    QTest::newRow("ten minutes, in order")
        << day << qint64(30) << false << all << everything << BucketKind::TenMinutes << 3;
    QTest::newRow("hours") << day << qint64(200) << true << all << everything << BucketKind::Hour
                           << 7;
    QTest::newRow("days over a year's end") << QStringLiteral("2026-11-20 23:59:59") << qint64(4000)
                                            << true << all << "1" << BucketKind::Day << 4;
    QTest::newRow("weeks over a leap day") << QStringLiteral("2027-06-01 00:00:00") << qint64(30000)
                                           << true << all << "1" << BucketKind::Week << 4;
    QTest::newRow("weeks, whole") << QStringLiteral("2027-06-01 00:00:00") << qint64(30000) << false
                                  << all << everything << BucketKind::Week << 1;
    // Two ranges of 1500 days each outgrow the days a span of weeks holds on their own; seven
    // only once merged.
    QTest::newRow("months, each range past weeks")
        << QStringLiteral("1999-12-31 12:00:00") << qint64(86400) << false << all << "1"
        << BucketKind::Month << 2;
    QTest::newRow("months, past weeks once merged")
        << QStringLiteral("1999-12-31 12:00:00") << qint64(86400) << true << all << "1"
        << BucketKind::Month << 7;
    const ReportStatements::ValueFilter amelia{QStringLiteral("username"),
                                               QStringLiteral("amelia")};
    QTest::newRow("pressed user") << day << qint64(200) << true << EntryConditions{amelia, {}}
                                  << QStringLiteral("username = 'amelia'") << BucketKind::Hour << 4;
    const ReportStatements::ValueFilter nobody{QStringLiteral("username"), QVariant()};
    QTest::newRow("rows without a user")
        << day << qint64(200) << true << EntryConditions{nobody, {}}
        << QStringLiteral("username IS NULL") << BucketKind::Hour << 4;
    const ReportStatements::Search site{QStringLiteral("url"), ReportStatements::SearchMode::Like,
                                        QStringLiteral("site3")};
    QTest::newRow("searched address")
        << day << qint64(200) << true << EntryConditions{std::nullopt, site}
        << QStringLiteral("url LIKE '%site3%'") << BucketKind::Hour << 4;
    const ReportStatements::Search none{QStringLiteral("url"), ReportStatements::SearchMode::Exact,
                                        QStringLiteral("nothing")};
    QTest::newRow("no rows") << day << qint64(200) << true << EntryConditions{std::nullopt, none}
                             << QStringLiteral("url = 'nothing'") << BucketKind::Minute << 4;
    // A time window: the rows from one time up to before another, as texts; a text that begins
    // with a year's digit is a time, read or not. Its span chooses finer buckets than the week's.
    const auto window = [](const QString &from, const QString &to) {
        return EntryConditions{std::nullopt, std::nullopt, ReportStatements::TimeWindow{from, to}};
    };
    const QString aTime = QStringLiteral("typeof(datet) = 'text' AND datet GLOB '[1-9]*'");
    const EntryConditions hours =
        window(QStringLiteral("2026-03-10 08:20:00"), QStringLiteral("2026-03-10 15:40:00"));
    const QString inHours = aTime
                            + " AND datet >= '2026-03-10 08:20:00' AND datet < "
                              "'2026-03-10 15:40:00'";
    QTest::newRow("window cutting hours")
        << day << qint64(200) << true << hours << inHours << BucketKind::TenMinutes << 4;
    QTest::newRow("window cutting hours, whole")
        << day << qint64(200) << true << hours << inHours << BucketKind::TenMinutes << 1;
    QTest::newRow("window open before")
        << day << qint64(200) << true << window(QString(), QStringLiteral("2026-03-10 00:00:00"))
        << aTime + " AND datet < '2026-03-10 00:00:00'" << BucketKind::TenMinutes << 4;
    QTest::newRow("window open after")
        << day << qint64(200) << true << window(QStringLiteral("2026-03-15 12:00:00"), QString())
        << aTime + " AND datet >= '2026-03-15 12:00:00'" << BucketKind::TenMinutes << 4;
    QTest::newRow("window without rows")
        << day << qint64(200) << true
        << window(QStringLiteral("2026-04-01 00:00:00"), QStringLiteral("2026-04-02 00:00:00"))
        << aTime + " AND datet >= '2026-04-01 00:00:00' AND datet < '2026-04-02 00:00:00'"
        << BucketKind::Minute << 4;
}

void ActivityRangesTest::sameAsSqliteStatements()
{
    QFETCH(QString, first);
    QFETCH(qint64, stepSeconds);
    QFETCH(bool, shuffled);
    QFETCH(EntryConditions, conditions);
    QFETCH(QString, where);
    QFETCH(BucketKind, kind);
    QFETCH(int, ranges);
    const QString path = fixture(QStringLiteral("chart"));
    QVERIFY(writeFixture(path, QDateTime::fromString(first, timeFormat), stepSeconds, shuffled));
    const QList<QStringList> expected = expectedChart(path, where, kind);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(Activity::bucketKind(Activity::spanFromRow(
                 {expected.first().at(0), expected.first().at(1), expected.first().at(2)})),
             kind);

    StatementWorker worker(dir.filePath(QStringLiteral("scratch")));
    worker.setRangeReading(ranges, 0);
    QVERIFY(openReport(worker, path));
    rangeStatements = 0;
    const ChartRun run = countChart(worker, conditions);
    QCOMPARE(run.error, QString());
    QCOMPARE(run.rows, expected);
    QCOMPARE(rangeStatements.load(), ranges > 1 ? ranges : 0);
}

void ActivityRangesTest::cancelStopsTheReading_data()
{
    QTest::addColumn<int>("ranges");
    QTest::newRow("in ranges") << 4;
    QTest::newRow("whole") << 1;
}

// Cancel while every reader is held in SQLite: the chart ends cancelled without rows, no reader
// is left running, and the next chart is counted in full.
void ActivityRangesTest::cancelStopsTheReading()
{
    QFETCH(int, ranges);
    const QString path = hourlyFixture(QStringLiteral("cancelled"));
    QVERIFY(!path.isEmpty());
    StatementWorker worker(dir.filePath(QStringLiteral("scratch")));
    worker.setRangeReading(ranges, 0);
    QVERIFY(openReport(worker, path));
    {
        StatementGate::Hold hold([](const char *, const char *sql) { return isChartRead(sql); });
        const ChartRun run = countChart(worker, {}, [&] {
            QVERIFY(QTest::qWaitFor([&] { return hold.waiting() == ranges; },
                                    TestSupport::eventuallyMs));
            worker.cancelAll();
        });
        QVERIFY(run.done);
        QVERIFY(run.cancelled);
        QVERIFY(run.rows.isEmpty());
        QCOMPARE(hold.waiting(), 0);
    }
    const ChartRun again = countChart(worker, {});
    QCOMPARE(again.error, QString());
    QCOMPARE(again.rows, expectedChart(path, QStringLiteral("1"), BucketKind::Hour));
}

void ActivityRangesTest::failedReadGivesNoBars_data()
{
    cancelStopsTheReading_data();
}

// One reader fails at the report's last row while the others end well: the chart is SQLite's
// reason, no partial counts.
void ActivityRangesTest::failedReadGivesNoBars()
{
    QFETCH(int, ranges);
    const QString path = hourlyFixture(QStringLiteral("failing"), true);
    QVERIFY(!path.isEmpty());
    StatementWorker worker(dir.filePath(QStringLiteral("scratch")));
    worker.setRangeReading(ranges, 0);
    QVERIFY(openReport(worker, path));
    rangeStatements = 0;
    const ChartRun run = countChart(worker, {});
    QCOMPARE(run.error, QStringLiteral("integer overflow"));
    QVERIFY(!run.cancelled);
    QVERIFY(run.rows.isEmpty());
    // A range that had not begun when another failed is never read.
    QVERIFY(ranges > 1 ? rangeStatements > 0 : rangeStatements == 0);
}

void ActivityRangesTest::windowShowsTheFailure()
{
    const QString path = hourlyFixture(QStringLiteral("window-failing"), true);
    QVERIFY(!path.isEmpty());
    Browsing::Session session;
    session.open(path);
    QVERIFY(TestSupport::waitUntilIdle(session.window()));
    TestSupport::child<QAction>(session.window(), "activityAction")->trigger();
    auto *chart = session.window()->findChild<ActivityWindow *>();
    QVERIFY(chart);
    QVERIFY(TestSupport::waitUntilIdle(session.window()));
    QCOMPARE(chart->note(), QStringLiteral("The rows could not be counted: integer overflow"));
    QVERIFY(chart->bars().isEmpty());
    QCOMPARE(chart->barSeries(), nullptr);
}

// The chart of every entry is held while the user presses a user: when it comes, it is not
// drawn; the pressed user's chart is, with SQLite's counts.
void ActivityRangesTest::windowDropsAnOldSelectionsChart()
{
    const QString path = hourlyFixture(QStringLiteral("window"));
    QVERIFY(!path.isEmpty());
    Browsing::Session session;
    session.open(path);
    QVERIFY(TestSupport::waitUntilIdle(session.window()));
    QStringList drawnTitles;
    QList<qint64> drawnTotals;
    {
        StatementGate::Hold hold([](const char *, const char *sql) {
            return qstrcmp(sql, "SELECT datet FROM access_report") == 0;
        });
        TestSupport::child<QAction>(session.window(), "activityAction")->trigger();
        auto *chart = session.window()->findChild<ActivityWindow *>();
        QVERIFY(chart);
        connect(chart, &ActivityWindow::drawn, this, [&drawnTitles, &drawnTotals, chart] {
            drawnTitles << chart->windowTitle();
            qint64 total = 0;
            for (const Activity::Bar &bar : chart->bars())
                total += bar.count;
            drawnTotals << total;
        });
        QVERIFY(QTest::qWaitFor([&] { return hold.waiting() == 1; }, TestSupport::eventuallyMs));
        QCOMPARE(session.filterRows().first().first(), QStringLiteral("amelia"));
        // Pressed as the browsing helpers press it, without their wait for an idle window,
        // which the held chart keeps busy.
        const QModelIndex top = session.filterView->model()->index(0, 0);
        QTest::mouseClick(session.filterView->viewport(), Qt::LeftButton, Qt::NoModifier,
                          session.filterView->visualRect(top).center());
        QVERIFY(QTest::qWaitFor(
            [&] { return chart->windowTitle() == QStringLiteral("Activity: Username amelia"); },
            TestSupport::eventuallyMs));
    }
    QVERIFY(TestSupport::waitUntilIdle(session.window()));
    QCOMPARE(drawnTitles, QStringList{QStringLiteral("Activity: Username amelia")});
    QCOMPARE(drawnTotals, QList<qint64>{bucketRows(expectedChart(
                              path, QStringLiteral("username = 'amelia'"), BucketKind::Hour))});
}

// Cancel in the status bar while the chart reads: no bars, the reading ends, the chart says it
// was cancelled, and Tools > Activity counts again.
void ActivityRangesTest::windowCancelsTheChart()
{
    const QString path = hourlyFixture(QStringLiteral("window-cancelled"));
    QVERIFY(!path.isEmpty());
    Browsing::Session session;
    session.open(path);
    QVERIFY(TestSupport::waitUntilIdle(session.window()));
    auto *action = TestSupport::child<QAction>(session.window(), "activityAction");
    auto *cancel = TestSupport::child<QPushButton>(session.window(), "cancelButton");
    ActivityWindow *chart = nullptr;
    {
        StatementGate::Hold hold([](const char *, const char *sql) { return isChartRead(sql); });
        action->trigger();
        chart = session.window()->findChild<ActivityWindow *>();
        QVERIFY(chart);
        QVERIFY(QTest::qWaitFor([&] { return hold.waiting() == 1 && cancel->isVisible(); },
                                TestSupport::eventuallyMs));
        Browsing::click(cancel);
        QVERIFY(TestSupport::waitUntilIdle(session.window()));
        // The window is idle at once; the reading meets its interrupt on the worker's thread.
        QVERIFY(QTest::qWaitFor([&] { return hold.waiting() == 0; }, TestSupport::eventuallyMs));
        QCOMPARE(session.window()->statusBar()->currentMessage(),
                 QStringLiteral("The action was cancelled."));
        QCOMPARE(chart->note(),
                 QStringLiteral("The rows could not be counted: The action was cancelled."));
        QVERIFY(chart->bars().isEmpty());
    }
    action->trigger();
    QVERIFY(TestSupport::waitUntilIdle(session.window()));
    QVERIFY(!chart->bars().isEmpty());
    qint64 total = 0;
    for (const Activity::Bar &bar : chart->bars())
        total += bar.count;
    QCOMPARE(total, bucketRows(expectedChart(path, QStringLiteral("1"), BucketKind::Hour)));
}

QTEST_MAIN(ActivityRangesTest)
#include "tst_activityranges.moc"
