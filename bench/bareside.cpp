// The bare side: the operation's statements straight through the SQLite C API, with the
// program's connection settings or with SQLite's defaults.
#include "benchsides.h"
#include "reportconnection.h"
#include "shownresults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back when the system time is changed, and the double keeps
// fractions of a millisecond, so 1,500 microseconds give 1.5.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A missing or malformed "times" gives an empty list rather than an error; commitMilliseconds()
// turns that into -1 through value(0, -1).
QList<double> timesOf(const QJsonObject &result)
{
    QList<double> times;
    for (const QJsonValue &value : result.value(QLatin1String("times")).toArray())
        times << value.toDouble();
    return times;
}

// Opened the way Qt's driver opens a read-only report.
sqlite3 *openReport(const QString &path, bool tuned, const QStringList &settings)
{
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench: cannot open %s: %s\n", qPrintable(path), sqlite3_errmsg(db));
        // SQLite usually hands back a connection even when opening fails: it holds the error
        // message printed above and still has to be closed.
        sqlite3_close(db);
        return nullptr;
    }
    // `settings` counts only when `tuned` is set; an empty list then means the program's own
    // statements. Untuned, the connection keeps SQLite's defaults.
    if (tuned) {
        const QStringList statements =
            settings.isEmpty() ? ReportConnection::tuningStatements() : settings;
        for (const QString &statement : statements)
            sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    return db;
}

// Compiles one statement, binds its values and adds the SQL with those values filled in to
// `executed`. The caller owns the returned statement and must finalize it; null means that the SQL
// did not compile, and nothing was added.
sqlite3_stmt *prepare(sqlite3 *db, const SqlStatement &statement, QJsonArray &executed)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = statement.text.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench: %s: %s\n", text.constData(), sqlite3_errmsg(db));
        return nullptr;
    }
    // SQLite numbers its parameters from 1 and the list counts from 0, so value 0 goes to
    // parameter 1.
    for (int i = 0; i < statement.values.size(); ++i)
        SqliteValue::bind(stmt, i + 1, statement.values.at(i));
    // Expanded only after binding, since unbound parameters would show as NULL. The string is
    // allocated by SQLite and must go back through sqlite3_free().
    char *expanded = sqlite3_expanded_sql(stmt);
    executed.append(QString::fromUtf8(expanded));
    sqlite3_free(expanded);
    return stmt;
}

using Rows = QList<QList<SqliteValue::Value>>;

// Steps the rows a table fetches for its first screen and reads every value of them into
// `rows`, which the bench compares with what the window shows.
bool stepFirstScreen(sqlite3 *db, const SqlStatement &statement, QJsonArray &executed, Rows &rows)
{
    sqlite3_stmt *stmt = prepare(db, statement, executed);
    if (!stmt)
        return false;
    const int columns = sqlite3_column_count(stmt);
    int rc = SQLITE_ROW;
    rows.clear();
    for (int row = 0; row < BenchOperations::firstScreenRows && rc == SQLITE_ROW; ++row) {
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW)
            break;
        QList<SqliteValue::Value> values;
        values.reserve(columns);
        for (int column = 0; column < columns; ++column)
            values << SqliteValue::valueOf(stmt, column);
        rows << values;
    }
    sqlite3_finalize(stmt);
    // Both endings are good: SQLITE_ROW when the screen filled up with more rows possibly left,
    // SQLITE_DONE when the result ran out first. With 10 rows the 11th step gives SQLITE_DONE;
    // with 300 the loop stops after 256 and never asks for the 257th.
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// Each statement's first screen, in the bench's form of shown rows.
QJsonArray firstScreensOf(const QList<Rows> &screens)
{
    // Entry i belongs to statement i. A statement without rows still adds an empty array, so the
    // later ones keep their places.
    QJsonArray results;
    for (const Rows &screen : screens) {
        QJsonArray shown;
        for (const QList<SqliteValue::Value> &values : screen)
            shown.append(ShownResults::row(values));
        results.append(shown);
    }
    return results;
}

// The export's CSV from a plain loop: columns 1 and up, every field quoted, inner quotes
// doubled, ';' between fields, LF after each line, a header line of the column names.
qint64 exportCsv(sqlite3 *db, const SqlStatement &statement, const QString &fileName,
                 QJsonArray &executed)
{
    // Returns the number of data rows, without the header line, or -1 on failure. The statement is
    // finalized on each way out once it has been prepared.
    sqlite3_stmt *stmt = prepare(db, statement, executed);
    if (!stmt)
        return -1;
    std::FILE *out = std::fopen(fileName.toLocal8Bit().constData(), "wb");
    if (!out) {
        sqlite3_finalize(stmt);
        return -1;
    }
    std::string chunk;
    // Twice the size at which the rows are written out below, so a chunk just under 64 KiB can
    // take another row of up to 64 KiB without growing.
    chunk.reserve(1 << 17);
    const auto appendField = [&chunk](const char *text, int size) {
        chunk += '"';
        const char *end = text + size;
        // Each turn copies up to and including the next quote and adds a second one: a"b becomes
        // "a""b". Empty text finds no quote and leaves just the enclosing pair.
        while (const void *quote = std::memchr(text, '"', size_t(end - text))) {
            const char *at = static_cast<const char *>(quote);
            chunk.append(text, size_t(at + 1 - text));
            chunk += '"';
            text = at + 1;
        }
        chunk.append(text, size_t(end - text));
        chunk += '"';
    };
    const int columns = sqlite3_column_count(stmt);
    for (int column = 1; column < columns; ++column) {
        if (column > 1)
            chunk += ';';
        const char *name = sqlite3_column_name(stmt, column);
        appendField(name, int(std::strlen(name)));
    }
    chunk += '\n';
    qint64 rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int column = 1; column < columns; ++column) {
            if (column > 1)
                chunk += ';';
            // The text must be asked for before its size: sqlite3_column_text() may convert the
            // value, and sqlite3_column_bytes() then gives the length of the converted text. A
            // NULL comes as a null pointer of size 0 and is written as an empty quoted field.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
            appendField(text ? text : "", sqlite3_column_bytes(stmt, column));
        }
        chunk += '\n';
        ++rows;
        if (chunk.size() >= (1 << 16)) {
            std::fwrite(chunk.data(), 1, chunk.size(), out);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), out);
    sqlite3_finalize(stmt);
    // Closing writes out what the C library still buffers, so a full disk may show only here. It
    // is done before the query's result is looked at, so the file is closed after a failed query
    // too.
    const bool closed = std::fclose(out) == 0;
    return rc == SQLITE_DONE && closed ? rows : -1;
}

} // namespace

void startCommitOneRow(QProcess &writer, const QString &report)
{
    // Only the error channel is passed on to the terminal; standard output stays captured, because
    // commitMilliseconds() reads the JSON from it.
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // This executable; the bare sides run without a QCoreApplication to ask.
    writer.start(
        QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
        {QStringLiteral("--side"), QStringLiteral("writer"), QStringLiteral("--report"), report});
}

// Call once per finished writer: reading takes the output away, so a second call would find
// nothing and give -1.
double commitMilliseconds(QProcess &writer)
{
    if (writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0)
        return -1;
    const QJsonObject result = QJsonDocument::fromJson(writer.readAllStandardOutput()).object();
    return result.value(QLatin1String("ok")).toBool() ? timesOf(result).value(0, -1) : -1;
}

QJsonObject runWriterSide(const QString &report)
{
    const Clock::time_point start = Clock::now();
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(report.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
              == SQLITE_OK;
    // Set before BEGIN IMMEDIATE, which takes the write lock at once, so a wait for another writer
    // falls there and inside the measured time.
    sqlite3_busy_timeout(db, 5000);
    for (const char *sql : {"BEGIN IMMEDIATE",
                            "INSERT INTO access_report (datet, url, username) VALUES "
                            "('2000-01-01 00:00:00', 'bench.invalid', 'bench')",
                            "COMMIT"}) {
        // After one failure the remaining statements are skipped; a transaction still open is
        // rolled back when the connection closes.
        if (ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bench: writer: %s: %s\n", sql, sqlite3_errmsg(db));
            ok = false;
        }
    }
    // Taken before closing, whose own work is not part of the commit. A failed run has a time as
    // well, but its "ok" is false and commitMilliseconds() ignores the time.
    const double ms = millisecondsSince(start);
    sqlite3_close(db);
    QJsonObject result;
    result[QLatin1String("ok")] = ok;
    result[QLatin1String("times")] = QJsonArray{ms};
    return result;
}

QJsonObject runBareSide(const SideRequest &request)
{
    // Made first, so that memory is sampled through opening and all repetitions until sideResult()
    // reads the peak.
    MemorySampler sampler;
    const QList<SqlStatement> statements =
        BenchOperations::statements(request.operation, request.facts);
    const bool opens = request.operation == QLatin1String("open");
    const bool exports = request.operation == QLatin1String("export");
    QJsonArray times;
    QJsonArray executed;
    qint64 rows = 0;
    if (request.operation == QLatin1String("commit")) {
        // The writer alone, with no reader of the report open.
        bool ok = true;
        for (int repetition = 0; ok && repetition < request.repeat; ++repetition) {
            QProcess writer;
            startCommitOneRow(writer, request.report);
            // Waits without a time limit; false means, for one, that the writer could not be
            // started. The -1 is still recorded as that repetition's time, and it ends the loop.
            const double ms = writer.waitForFinished(-1) ? commitMilliseconds(writer) : -1;
            ok = ms >= 0;
            times.append(ms);
        }
        return sideResult(ok, times, executed, rows, sampler);
    }
    // An unknown operation has no statements and so fails without a repetition. "commit" has none
    // either, which is why it is dealt with above.
    bool ok = !statements.isEmpty();
    // Opening is part of the operation only when the operation is opening.
    sqlite3 *db = opens ? nullptr : openReport(request.report, request.tuned, request.settings);
    ok = ok && (opens || db);
    // One screen per statement. stepFirstScreen() clears its screen at the start, so the last
    // repetition's rows are the ones reported.
    QList<Rows> firstScreens(statements.size());
    for (int repetition = 0; ok && repetition < request.repeat; ++repetition) {
        QJsonArray run;
        const Clock::time_point start = Clock::now();
        if (opens)
            db = openReport(request.report, request.tuned, request.settings);
        ok = db != nullptr;
        if (exports) {
            rows = exportCsv(db, statements.first(), request.exportFile, run);
            ok = ok && rows >= 0;
        } else {
            for (qsizetype i = 0; i < statements.size(); ++i)
                ok = ok && stepFirstScreen(db, statements.at(i), run, firstScreens[i]);
        }
        // Covers preparing, binding, stepping and finalizing, and opening for "open"; the close
        // below stays outside.
        times.append(millisecondsSince(start));
        if (opens) {
            sqlite3_close(db);
            db = nullptr;
        }
        // The later repetitions run the same statements, so the list stays the same length
        // whatever `repeat` is.
        if (repetition == 0)
            executed = run;
    }
    // For "open" the connection is already closed and null here, which sqlite3_close() accepts as
    // nothing to do.
    sqlite3_close(db);
    QJsonObject result = sideResult(ok, times, executed, rows, sampler);
    // An export steps no first screen, so its one statement reports an empty screen here; its
    // outcome is in `rows` and the file.
    result.insert(QStringLiteral("results"), firstScreensOf(firstScreens));
    return result;
}
