/*
 * Turns one chunk of a plan into CSV lines on a single connection, with one statement prepared up
 * front and reset before each use. read() picks the rowid range or the key list by the plan's
 * kind, and both paths step the statement and append each row to the caller's buffer. isValid()
 * has to be asked first, as a failed prepare leaves no statement to run.
 */
#include "chunkreader.h"
#include "csvrowstream.h"

#include <sqlite3.h>

#include <limits>

// The plan is kept by reference and must outlive the reader. prepareError is declared before
// statement because prepare() fills it while statement is being initialised.
ChunkReader::ChunkReader(const ChunkPlan &chunks, sqlite3 *connection, const QByteArray &separator)
    : plan(chunks), db(connection), delimiter(separator),
      statement(Sqlite::Statement::prepare(connection, chunks.statement, prepareError)),
      utf8(CsvRowStream::storesUtf8(connection))
{
    if (plan.kind == ChunkPlan::Kind::Keys) {
        keys.emplace(plan.keyFile);
        // Rows read by key in another order revisit the upper pages of the table: a cache of a
        // few megabytes keeps them, where a range's small one would read them again and again.
        sqlite3_exec(db, "PRAGMA cache_size = -4096", nullptr, nullptr, nullptr);
    }
}

bool ChunkReader::isValid(QString &error) const
{
    if (!statement)
        error = prepareError.text;
    return bool(statement);
}

bool ChunkReader::read(qint64 chunk, QByteArray &bytes, qint64 &rows, QString &error)
{
    rows = 0;
    return plan.kind == ChunkPlan::Kind::Keys ? readKeys(chunk, bytes, rows, error)
                                              : readRange(chunk, bytes, rows, error);
}

bool ChunkReader::readRange(qint64 chunk, QByteArray &bytes, qint64 &rows, QString &error)
{
    const auto index = size_t(chunk);
    statement.reset();
    statement.bindInt64(1, plan.bounds[index]);
    // BETWEEN includes both ends, hence the - 1: bounds 100 and 300 give 100 to 299, and 300 opens
    // the next chunk.
    statement.bindInt64(2, index + 1 < plan.bounds.size() ? plan.bounds[index + 1] - 1
                                                          : std::numeric_limits<qint64>::max());
    int step = SQLITE_ROW;
    while ((step = statement.step()) == SQLITE_ROW) {
        appendLine(bytes);
        ++rows;
    }
    // An interrupted statement also ends here as a failure, with the lines read so far left in
    // bytes.
    if (step == SQLITE_DONE)
        return true;
    error = Sqlite::lastError(db).text;
    return false;
}

// A key whose row has gone since the view was made gives no line.
bool ChunkReader::readKeys(qint64 chunk, QByteArray &bytes, qint64 &rows, QString &error)
{
    const qint64 first = chunk * plan.keysPerChunk;
    // With 10 keys and 4 a chunk, chunk 2 starts at 8 and reads min(4, 10 - 8) = 2.
    const qint64 count = qMin(plan.keysPerChunk, plan.keyCount - first);
    const std::vector<qint64> block = keys->read(first, count);
    // A short block must fail, or its missing rows would drop out of the export unnoticed.
    if (qint64(block.size()) != count) {
        error = QStringLiteral("The view's keys could not be read.");
        return false;
    }
    for (const qint64 key : block) {
        statement.reset();
        statement.bindInt64(1, key);
        const int step = statement.step();
        if (step == SQLITE_ROW) {
            appendLine(bytes);
            ++rows;
        } else if (step != SQLITE_DONE) {
            error = Sqlite::lastError(db).text;
            return false;
        }
    }
    return true;
}

void ChunkReader::appendLine(QByteArray &bytes)
{
    CsvRowStream::appendLine(bytes, scratch, statement.get(), utf8, delimiter);
}
