#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over SQLite's C API for the viewer's own connections: handles that close and
// finalize themselves, values bound by their storage class, and errors taken at the call that
// failed, before a later call can replace SQLite's message.
namespace Sqlite {

// Why a call failed: SQLite's result code and its message at that moment.
struct Error
{
    int code = 0;
    QString text;

    bool isError() const { return code != 0; }
    bool isInterrupt() const;
};

// The error of the last call on `db`, taken now; for a write the system refused, the system's
// reason.
Error lastError(sqlite3 *db);
// The system's text for an errno value, safe on any thread.
QString systemErrorText(int code);

// An open connection, closed with its object.
class Connection
{
public:
    Connection() = default;
    explicit Connection(sqlite3 *db) : handle(db) {}
    Connection(Connection &&other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();

    // Opens `fileName` with SQLite's open flags; `error` says why it did not.
    static Connection open(const QString &fileName, int flags, Error &error);

    sqlite3 *get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }
    // Gives the handle up: the caller closes it.
    sqlite3 *release() { return std::exchange(handle, nullptr); }
    // Runs statements without results; false with the failing call's error.
    bool exec(const char *sql, Error *error = nullptr) const;

private:
    sqlite3 *handle = nullptr;
};

// A prepared statement, finalized with its object.
class Statement
{
public:
    Statement() = default;
    Statement(Statement &&other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    // Prepares `text` on `db`; an invalid statement with `error` set when it cannot.
    static Statement prepare(sqlite3 *db, const QString &text, Error &error);

    sqlite3_stmt *get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }

    // Binds each value by its storage class (SqliteValue::bind), from parameter 1 on.
    void bindAll(const QVariantList &values);
    void bindInt64(int index, qint64 value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();
    int columnCount() const;

private:
    sqlite3_stmt *handle = nullptr;
};

// A write transaction on a connection of the viewer's own. It rolls back when it ends without a
// commit; the commit's result must be looked at, since a full disk often shows only there.
class Transaction
{
public:
    explicit Transaction(const Connection &db);
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    ~Transaction();

    // Whether BEGIN worked; `error` of the BEGIN otherwise.
    bool isActive() const { return active; }
    const Error &error() const { return failure; }
    [[nodiscard]] bool commit();

private:
    const Connection &db;
    bool active = false;
    Error failure;
};

} // namespace Sqlite
