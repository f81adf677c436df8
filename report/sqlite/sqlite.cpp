#include "sqlite.h"
#include "sqlitevalue.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

#include <sqlite3.h>

namespace Sqlite {

bool Error::isInterrupt() const
{
    return (code & 0xff) == SQLITE_INTERRUPT;
}

namespace {
// strerror_r comes in two forms: the POSIX one returns a status and fills the buffer, the GNU one
// returns the text, which need not be in the buffer. Overloads take whichever the C library has.
[[maybe_unused]] const char *errorText(int status, const char *buffer)
{
    return status == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char *errorText(const char *text, const char *)
{
    return text;
}
} // namespace

QString systemErrorText(int code)
{
    char buffer[256] = {};
    const char *text = errorText(strerror_r(code, buffer, sizeof buffer), buffer);
    if (text == nullptr || *text == '\0')
        return QStringLiteral("Error %1").arg(code);
    return QString::fromLocal8Bit(text);
}

Error lastError(sqlite3 *db)
{
    if (!db)
        return {SQLITE_NOMEM, QStringLiteral("out of memory")};
    const int code = sqlite3_extended_errcode(db);
    // A write that the system refused is told by the system's reason ("No space left on
    // device"), not by SQLite's general one.
    const int primary = code & 0xff;
    if ((primary == SQLITE_IOERR || primary == SQLITE_FULL) && sqlite3_system_errno(db) != 0)
        return {code, systemErrorText(sqlite3_system_errno(db))};
    return {code, QString::fromUtf8(sqlite3_errmsg(db))};
}

Connection &Connection::operator=(Connection &&other) noexcept
{
    if (this != &other) {
        sqlite3_close(handle);
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

Connection::~Connection()
{
    sqlite3_close(handle);
}

Connection Connection::open(const QString &fileName, int flags, Error &error)
{
    sqlite3 *db = nullptr;
    const int result =
        sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, flags, nullptr);
    if (result != SQLITE_OK) {
        error = db ? lastError(db) : Error{result, QString::fromUtf8(sqlite3_errstr(result))};
        sqlite3_close(db);
        return {};
    }
    return Connection(db);
}

bool Connection::exec(const char *sql, Error *error) const
{
    if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    if (error)
        *error = lastError(handle);
    return false;
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(handle);
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(handle);
}

Statement Statement::prepare(sqlite3 *db, const QString &text, Error &error)
{
    const QByteArray utf8 = text.toUtf8();
    Statement statement;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement.handle, nullptr)
        != SQLITE_OK) {
        error = lastError(db);
        sqlite3_finalize(statement.handle);
        statement.handle = nullptr;
    }
    return statement;
}

void Statement::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        SqliteValue::bind(handle, i + 1, values.at(i));
}

void Statement::bindInt64(int index, qint64 value)
{
    sqlite3_bind_int64(handle, index, value);
}

int Statement::step()
{
    return sqlite3_step(handle);
}

void Statement::reset()
{
    sqlite3_reset(handle);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(handle);
}

Transaction::Transaction(const Connection &connection) : db(connection)
{
    active = db.exec("BEGIN", &failure);
}

Transaction::~Transaction()
{
    if (active && !sqlite3_get_autocommit(db.get()))
        db.exec("ROLLBACK");
}

bool Transaction::commit()
{
    if (!active)
        return false;
    if (!db.exec("COMMIT", &failure)) {
        // A failed COMMIT can leave the transaction open; the destructor rolls it back.
        return false;
    }
    active = false;
    return true;
}

} // namespace Sqlite
