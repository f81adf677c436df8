// The activity chart's results belong to the selection they were counted for: one that comes
// after the selection has changed is never shown; and a count that fails shows SQLite's reason,
// never some of the bars.
#include "activitywindow.h"
#include "browsing.h"
#include "mainwindow.h"
#include "reportsession.h"
#include "statementgate.h"
#include "testsupport.h"

#include <QAction>
#include <QTableView>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

using TestSupport::eventuallyMs;

namespace {

const char brokenCalendar[] = "the calendar is broken";

// SQLite's date() with a day and two modifiers, which only weekly buckets use, fails on every
// connection of this process.
int breakTheCalendar(sqlite3 *db, const char **, const struct sqlite3_api_routines *)
{
    const auto fail = [](sqlite3_context *context, int, sqlite3_value **) {
        sqlite3_result_error(context, brokenCalendar, -1);
    };
    return sqlite3_create_function_v2(db, "date", 3, SQLITE_UTF8, nullptr, fail, nullptr, nullptr,
                                      nullptr);
}

// A few rows a week apart over most of a year: the chart counts them in weekly buckets.
QList<TestSupport::ReportRow> weeklyRows()
{
    QList<TestSupport::ReportRow> rows;
    const QDate first(2025, 1, 6);
    for (int week = 0; week < 50; week += 7) {
        TestSupport::ReportRow row;
        row.id = week + 1;
        row.username = QStringLiteral("walker");
        row.datet = first.addDays(7 * week).toString(Qt::ISODate) + QStringLiteral(" 09:30:00");
        rows << row;
    }
    return rows;
}

} // namespace

class ChartResultsTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void resultOfAnEarlierSelectionIsDropped();
    void failedCountShowsItsReason();

private:
    ActivityWindow *chart() const { return session->window()->findChild<ActivityWindow *>(); }
    // The chart shows `title`, counted.
    bool waitForTitle(const QString &title) const;
};

void ChartResultsTest::initTestCase()
{
    QVERIFY(StatementGate::install(1));
    QCOMPARE(sqlite3_auto_extension(reinterpret_cast<void (*)()>(&breakTheCalendar)), SQLITE_OK);
    QVERIFY(writeReport());
}

void ChartResultsTest::init()
{
    QVERIFY(openSession(Filled::Filters));
}

void ChartResultsTest::cleanup()
{
    closeSession();
}

bool ChartResultsTest::waitForTitle(const QString &title) const
{
    return QTest::qWaitFor(
        [&] {
            const ActivityWindow *window = chart();
            return window && window->windowTitle() == title && !session->window()->isBusy()
                   && window->note() != QLatin1String("Counting the rows...");
        },
        eventuallyMs);
}

// The chart's first statement for one user is held back while another user is pressed: whatever
// becomes of the first user's counting, the chart only ever shows the second user's.
void ChartResultsTest::resultOfAnEarlierSelectionIsDropped()
{
    const QList<QStringList> users = session->filterRows();
    QVERIFY(users.size() > 2);
    const QString first = users.at(1).at(0);
    const QString second = users.at(2).at(0);
    const QString firstTitle = QStringLiteral("Activity: Username ") + first;
    const QString secondTitle = QStringLiteral("Activity: Username ") + second;
    TestSupport::child<QAction>(session->window(), "activityAction")->trigger();
    QVERIFY(waitForTitle(QStringLiteral("Activity: all entries")));
    ActivityWindow *window = chart();

    std::atomic<bool> taken{false};
    StatementGate::Hold held([&taken](const char *, const char *sql) {
        // The chart's statements read the span of the times and count per bucket.
        const bool chartStatement = std::strstr(sql, "MIN(t)") || std::strstr(sql, "AS bucket");
        return chartStatement && !taken.exchange(true);
    });
    // Presses that return at once, as a user's do: the window stays busy with the held statement.
    const auto pressNow = [this](int row) {
        QTableView *view = session->filterView;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(view->model()->index(row, 0)).center());
    };
    pressNow(1);
    QTRY_VERIFY_WITH_TIMEOUT(held.waiting() > 0, eventuallyMs);
    QCOMPARE(window->windowTitle(), firstTitle);

    QStringList titles;
    const auto watch = connect(window, &QWidget::windowTitleChanged, this,
                               [&titles](const QString &title) { titles << title; });
    pressNow(2);
    QTRY_COMPARE_WITH_TIMEOUT(titles.value(0), secondTitle, eventuallyMs);
    held.release();
    QVERIFY(waitForTitle(secondTitle));
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    disconnect(watch);
    QCOMPARE(titles, QStringList{secondTitle});
    QCOMPARE(window->windowTitle(), secondTitle);
    QVERIFY(!window->bars().isEmpty());
}

// The span of the times is read, the weekly counts fail: the chart says why, with no bars.
void ChartResultsTest::failedCountShowsItsReason()
{
    Browsing::Report weekly(weeklyRows());
    QVERIFY(weekly.isValid());
    session->close();
    session->open(weekly.path());
    QVERIFY2(session->window()->windowTitle().endsWith(weekly.path()),
             qPrintable(session->window()->windowTitle()));
    TestSupport::child<QAction>(session->window(), "activityAction")->trigger();
    QVERIFY(waitForTitle(QStringLiteral("Activity: all entries")));
    ActivityWindow *window = chart();
    QCOMPARE(window->note(),
             QStringLiteral("The rows could not be counted: ") + QLatin1String(brokenCalendar));
    QVERIFY(window->bars().isEmpty());
}

QTEST_MAIN(ChartResultsTest)
#include "tst_chartresults.moc"
