// The cancel of a request: it interrupts the statement it watches inside SQLite at once, and
// nothing it no longer watches; cancelling every request so far leaves the ones made after.
#include "rangereads.h"
#include "reportfixtures.h"
#include "requestcancel.h"
#include "statementgate.h"

#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

namespace {

// Counts to a number no test waits for, unless the gate holds it or a cancel stops it.
constexpr char longStatement[] = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < 1000000) SELECT count(*) FROM n";

bool isLong(const char *, const char *sql)
{
    return std::strstr(sql, "WITH RECURSIVE") != nullptr;
}

} // namespace

class RequestCancelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(StatementGate::install(100)); }
    void cancelReachesWhatIsWatched_data();
    void cancelReachesWhatIsWatched();
    void cancelAllLeavesLaterRequests();
    void rangesWatchedAfterTheCancelStopAtOnce();
};

void RequestCancelTest::cancelReachesWhatIsWatched_data()
{
    QTest::addColumn<bool>("watched");
    QTest::addColumn<int>("result");
    QTest::newRow("watched") << true << SQLITE_INTERRUPT;
    QTest::newRow("no longer watched") << false << SQLITE_ROW;
}

// The statement runs on a thread of its own and is held by the gate until something lets it go:
// a cancel that watches its connection interrupts it while the hold still lives.
void RequestCancelTest::cancelReachesWhatIsWatched()
{
    QFETCH(bool, watched);
    QFETCH(int, result);
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    RequestCancel cancel;
    std::optional<RequestCancel::Watch> watch(cancel.interrupts(db));
    if (!watched)
        watch.reset();
    StatementGate::Hold hold(isLong);
    std::atomic<int> step{-1};
    std::thread runner([db, &step] {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, longStatement, -1, &statement, nullptr);
        step = sqlite3_step(statement);
        sqlite3_finalize(statement);
    });
    QTRY_VERIFY_WITH_TIMEOUT(hold.waiting() > 0, TestSupport::eventuallyMs);
    cancel.cancel();
    QVERIFY(cancel.isCancelled());
    // Held until the hold ends, unless the interrupt woke it.
    if (watched)
        QTRY_COMPARE_WITH_TIMEOUT(step.load(), result, TestSupport::eventuallyMs);
    hold.release();
    runner.join();
    QCOMPARE(step.load(), result);
    sqlite3_close(db);
}

void RequestCancelTest::cancelAllLeavesLaterRequests()
{
    RequestCancels cancels;
    const std::shared_ptr<RequestCancel> first = cancels.make();
    const std::shared_ptr<RequestCancel> second = cancels.make();
    cancels.cancelAll();
    const std::shared_ptr<RequestCancel> later = cancels.make();
    QVERIFY(first->isCancelled());
    QVERIFY(second->isCancelled());
    QVERIFY(!later->isCancelled());
    cancels.cancelAll();
    QVERIFY(later->isCancelled());
}

// A request that meets its cancel before its ranges start never starts them.
void RequestCancelTest::rangesWatchedAfterTheCancelStopAtOnce()
{
    RequestCancel cancel;
    RangeReads reads([](QString &) { return static_cast<sqlite3 *>(nullptr); });
    cancel.cancel();
    QVERIFY(!reads.interrupted());
    const RequestCancel::Watch watch = cancel.interrupts(&reads);
    QVERIFY(reads.interrupted());
}

QTEST_GUILESS_MAIN(RequestCancelTest)
#include "tst_requestcancel.moc"
