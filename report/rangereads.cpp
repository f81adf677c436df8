#include "rangereads.h"
#include "backgroundpriority.h"
#include "sqlitevalue.h"

#include <QMutexLocker>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// How a range's statement ended after its last step.
RangeReads::Outcome endOf(int step)
{
    if (step == SQLITE_DONE)
        return RangeReads::Outcome::Done;
    return step == SQLITE_INTERRUPT ? RangeReads::Outcome::Interrupted
                                    : RangeReads::Outcome::Failed;
}

// Rows read between two looks at whether the reading was stopped.
constexpr int rowsBetweenLooks = 4096;
// What a counted value costs besides its bytes: the hash node and the array's header.
constexpr qint64 bytesPerValue = 64;
// A range that has found a new value in more than one of its rows in this many reads a column
// of nearly unique values (times, say): their counts merge slower than the statement's sorter
// counts them, and the range gives up early.
constexpr qint64 rowsPerNewValue = 2;
constexpr qint64 rowsBeforeJudging = rowsBetweenLooks;

template <typename Hash> void addCounts(Hash &into, const Hash &from)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        into[it.key()] += it.value();
}

// Counts one more row of the value `bytes` in `counts`; false once the range's share of memory
// is spent.
bool countBytes(QHash<QByteArray, qint64> &counts, const char *bytes, int size, qint64 &spent)
{
    const auto found = counts.find(QByteArray::fromRawData(bytes, size));
    if (found != counts.end()) {
        ++found.value();
        return true;
    }
    // The key is a copy: the raw one points into SQLite's row.
    counts.insert(QByteArray(bytes, size), 1);
    spent += size + bytesPerValue;
    return spent <= RangeReads::valueBytesPerRange;
}

} // namespace

void RangeReads::Counts::add(const Counts &other)
{
    nulls += other.nulls;
    addCounts(integers, other.integers);
    addCounts(reals, other.reals);
    addCounts(texts, other.texts);
    addCounts(blobs, other.blobs);
}

RangeReads::Rows::Rows(Rows &&other) noexcept : rows(std::move(other.rows))
{
    other.rows.clear();
}

RangeReads::Rows &RangeReads::Rows::operator=(Rows &&other) noexcept
{
    std::swap(rows, other.rows);
    return *this;
}

RangeReads::Rows::~Rows()
{
    for (const std::vector<sqlite3_value *> &row : rows)
        for (sqlite3_value *value : row)
            sqlite3_value_free(value);
}

void RangeReads::Rows::append(Rows &&other)
{
    rows.insert(rows.end(), std::make_move_iterator(other.rows.begin()),
                std::make_move_iterator(other.rows.end()));
    other.rows.clear();
}

RangeReads::RangeReads(Connect connector) : connect(std::move(connector)) {}

void RangeReads::interrupt()
{
    stopped = true;
    QMutexLocker locker(&lock);
    for (sqlite3 *db : open)
        sqlite3_interrupt(db);
}

sqlite3 *RangeReads::connection(QString &error)
{
    sqlite3 *db = connect(error);
    if (!db)
        return nullptr;
    QMutexLocker locker(&lock);
    open.push_back(db);
    return db;
}

void RangeReads::forget(sqlite3 *db)
{
    {
        // An interrupt must never reach a connection that is closed.
        QMutexLocker locker(&lock);
        open.erase(std::remove(open.begin(), open.end(), db), open.end());
    }
    sqlite3_close(db);
}

RangeReads::Outcome
RangeReads::readRanges(const RangeReading &reading, const Ranges &ranges,
                       const std::function<Outcome(int range, sqlite3_stmt *)> &read,
                       QString &error)
{
    const int count = std::max(1, ranges.count);
    std::vector<Outcome> outcomes(count, Outcome::Done);
    std::vector<QString> errors(count);
    const qint64 width = (ranges.end - ranges.first + count - 1) / count;
    const QByteArray text = reading.text.toUtf8();

    auto readRange = [&](int range) {
        Outcome &outcome = outcomes[range];
        if (stopped || abandoned) {
            outcome = Outcome::Interrupted;
            return;
        }
        sqlite3 *db = connection(errors[range]);
        if (!db) {
            outcome = Outcome::Failed;
            return;
        }
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr)
            != SQLITE_OK) {
            errors[range] = QString::fromUtf8(sqlite3_errmsg(db));
            outcome = Outcome::Failed;
        } else {
            const qint64 first = ranges.first + range * width;
            sqlite3_bind_int64(statement, 1, first);
            sqlite3_bind_int64(statement, 2, std::min(ranges.end, first + width));
            for (int i = 0; i < reading.values.size(); ++i)
                SqliteValue::bind(statement, i + 3, reading.values.at(i));
            // A stop that came before the first step reached no running statement.
            outcome = stopped || abandoned ? Outcome::Interrupted : read(range, statement);
            if (outcome == Outcome::Failed)
                errors[range] = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(statement);
        forget(db);
        // One range that fails, or counts too many values, ends the others' work too.
        if (outcome == Outcome::Failed || outcome == Outcome::TooManyValues) {
            if (outcome == Outcome::TooManyValues)
                tooManyValues = true;
            abandoned = true;
            QMutexLocker locker(&lock);
            for (sqlite3 *other : open)
                sqlite3_interrupt(other);
        }
    };

    tooManyValues = false;
    abandoned = false;
    std::vector<std::thread> threads;
    threads.reserve(count - 1);
    for (int range = 1; range < count; ++range)
        threads.emplace_back([&readRange, range] {
            lowerThisThreadsPriority();
            readRange(range);
        });
    readRange(0);
    for (std::thread &thread : threads)
        thread.join();

    if (stopped)
        return Outcome::Interrupted;
    if (tooManyValues)
        return Outcome::TooManyValues;
    for (int range = 0; range < count; ++range) {
        if (outcomes[range] == Outcome::Failed) {
            error = errors[range];
            return Outcome::Failed;
        }
    }
    // A range cut short by another's end gives way to that reason.
    for (const Outcome outcome : outcomes)
        if (outcome != Outcome::Done)
            return outcome;
    return Outcome::Done;
}

RangeReads::Outcome RangeReads::counts(const RangeReading &reading, const Ranges &ranges,
                                       Counts &result, QString &error)
{
    std::vector<Counts> perRange(std::max(1, ranges.count));
    const Outcome outcome = readRanges(
        reading, ranges,
        [&](int range, sqlite3_stmt *statement) {
            Counts &counts = perRange[range];
            qint64 spent = 0;
            qint64 read = 0;
            const auto distinct = [&counts] {
                return qint64(counts.integers.size() + counts.reals.size() + counts.texts.size()
                              + counts.blobs.size());
            };
            int step = SQLITE_ROW;
            int sinceLook = 0;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                bool fits = true;
                switch (sqlite3_column_type(statement, 0)) {
                case SQLITE_NULL:
                    ++counts.nulls;
                    break;
                case SQLITE_INTEGER: {
                    qint64 &n = counts.integers[sqlite3_column_int64(statement, 0)];
                    spent += n == 0 ? bytesPerValue : 0;
                    ++n;
                    break;
                }
                case SQLITE_FLOAT: {
                    const double value = sqlite3_column_double(statement, 0);
                    quint64 bits = 0;
                    std::memcpy(&bits, &value, sizeof bits);
                    qint64 &n = counts.reals[bits];
                    spent += n == 0 ? bytesPerValue : 0;
                    ++n;
                    break;
                }
                case SQLITE_TEXT: {
                    const auto *text =
                        reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
                    fits = countBytes(counts.texts, text ? text : "",
                                      sqlite3_column_bytes(statement, 0), spent);
                    break;
                }
                default: {
                    const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement, 0));
                    fits = countBytes(counts.blobs, blob ? blob : "",
                                      sqlite3_column_bytes(statement, 0), spent);
                    break;
                }
                }
                if (!fits || spent > valueBytesPerRange)
                    return Outcome::TooManyValues;
                ++read;
                if (++sinceLook == rowsBetweenLooks) {
                    sinceLook = 0;
                    if (stopped || abandoned)
                        return Outcome::Interrupted;
                    if (read >= rowsBeforeJudging && distinct() * rowsPerNewValue > read)
                        return Outcome::TooManyValues;
                }
            }
            return endOf(step);
        },
        error);
    if (outcome == Outcome::Done) {
        for (const Counts &counts : perRange)
            result.add(counts);
    }
    return outcome;
}

RangeReads::Outcome RangeReads::firstRows(const RangeReading &reading, const Ranges &ranges,
                                          Rows &result, QString &error)
{
    std::vector<Rows> perRange(std::max(1, ranges.count));
    const Outcome outcome = readRanges(
        reading, ranges,
        [&](int range, sqlite3_stmt *statement) {
            Rows &rows = perRange[range];
            const int columns = sqlite3_column_count(statement);
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                std::vector<sqlite3_value *> row(columns, nullptr);
                for (int column = 0; column < columns; ++column)
                    row[column] = sqlite3_value_dup(sqlite3_column_value(statement, column));
                rows.rows.push_back(std::move(row));
                if (std::any_of(rows.rows.back().begin(), rows.rows.back().end(),
                                [](sqlite3_value *value) { return value == nullptr; }))
                    return Outcome::Failed;
                if (stopped || abandoned)
                    return Outcome::Interrupted;
            }
            return endOf(step);
        },
        error);
    if (outcome == Outcome::Done) {
        for (Rows &rows : perRange)
            result.append(std::move(rows));
    }
    return outcome;
}
