#include "statementgate.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

extern "C" {
void __real_sqlite3_interrupt(sqlite3 *db);
void __wrap_sqlite3_interrupt(sqlite3 *db);
}

namespace StatementGate {

namespace {

struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    // Read without the lock first, so that a statement nobody holds pays almost nothing.
    std::atomic<bool> holding{false};
    Chooser chooser;
    int waiting = 0;
    int heldSoFar = 0;
    // Interrupts of each connection so far, and their number when its running statement began:
    // a statement is interrupted once they differ.
    QHash<sqlite3 *, quint64> interrupts;
    QHash<sqlite3 *, quint64> atStart;
    // Connections whose held statement was interrupted: SQLite forgets an interrupt once none of
    // a connection's statements runs, so the next statements of the request it stopped must not
    // wait for another one. They run freely until the hold ends.
    QSet<sqlite3 *> interrupted;
    int steps = 1;
    Observer observer;
};

Gate &gate()
{
    static Gate instance;
    return instance;
}

const char *runningStatement(sqlite3 *db)
{
    for (sqlite3_stmt *statement = sqlite3_next_stmt(db, nullptr); statement;
         statement = sqlite3_next_stmt(db, statement)) {
        if (sqlite3_stmt_busy(statement))
            return sqlite3_sql(statement);
    }
    return nullptr;
}

int holdStep(void *context)
{
    Gate &g = gate();
    if (!g.holding.load())
        return 0;
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        return 0;
    auto *db = static_cast<sqlite3 *>(context);
    const char *sql = runningStatement(db);
    const char *file = sqlite3_db_filename(db, "main");
    std::unique_lock<std::mutex> lock(g.mutex);
    if (!g.chooser || g.interrupted.contains(db) || !g.chooser(file ? file : "", sql ? sql : ""))
        return 0;
    const quint64 start = g.atStart.value(db);
    const auto goes = [&] { return !g.chooser || g.interrupts.value(db) != start; };
    if (goes())
        return 0;
    ++g.waiting;
    ++g.heldSoFar;
    g.changed.notify_all();
    g.changed.wait(lock, goes);
    if (g.chooser)
        g.interrupted.insert(db);
    --g.waiting;
    g.changed.notify_all();
    // Never interrupts by itself: an interrupt that woke it stops the statement at its next step.
    return 0;
}

int traceStatement(unsigned type, void *context, void *statement, void *)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    Gate &g = gate();
    auto *db = static_cast<sqlite3 *>(context);
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        g.atStart.insert(db, g.interrupts.value(db));
    }
    if (g.observer) {
        const char *file = sqlite3_db_filename(db, "main");
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        g.observer(file ? file : "", sql ? sql : "");
    }
    return 0;
}

int watchConnection(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    sqlite3_progress_handler(db, gate().steps, holdStep, db);
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, db);
    return SQLITE_OK;
}

} // namespace

bool install(int steps, Observer observer)
{
    gate().steps = steps;
    gate().observer = std::move(observer);
    return sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&watchConnection)) == SQLITE_OK;
}

Hold::Hold(Chooser which)
{
    Gate &g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    Q_ASSERT(!g.chooser);
    g.chooser = std::move(which);
    g.heldSoFar = 0;
    g.interrupted.clear();
    g.holding = true;
}

Hold::~Hold()
{
    release();
}

void Hold::release()
{
    Gate &g = gate();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        g.chooser = nullptr;
        g.holding = false;
    }
    g.changed.notify_all();
}

int Hold::waiting() const
{
    std::lock_guard<std::mutex> lock(gate().mutex);
    return gate().waiting;
}

int Hold::heldSoFar() const
{
    std::lock_guard<std::mutex> lock(gate().mutex);
    return gate().heldSoFar;
}

} // namespace StatementGate

// The program's interrupts reach SQLite first, then wake the statement this gate holds on that
// connection, so that it meets the interrupt at its next step.
void __wrap_sqlite3_interrupt(sqlite3 *db)
{
    __real_sqlite3_interrupt(db);
    StatementGate::Gate &g = StatementGate::gate();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        ++g.interrupts[db];
    }
    g.changed.notify_all();
}
