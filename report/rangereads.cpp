#include "rangereads.h"
#include "backgroundpriority.h"
#include "sqlitevalue.h"

#include <QMutexLocker>

#include <sqlite3.h>

#include <algorithm>
#include <array>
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
// What a counted value costs besides its bytes: the hash's entry and span, the array's header
// and the allocator's rounding.
constexpr qint64 bytesPerValue = 96;
// Once the counts of all ranges have outgrown their memory and gone to the sink, ranges that
// have added a new value to them in more than one of every this many rows they read together
// read a column of nearly unique values (times, say): their counts, written out again and
// again, merge slower than the statement's sorter counts them, and the ranges give up early.
constexpr qint64 rowsPerNewValue = 6;
// Before that, after this many rows, more than one new value in four rows gives the column
// away as well (the times of a log: a few rows a second), without waiting for the memory.
constexpr qint64 rowsPerNewValueEarly = 4;
constexpr qint64 rowsBeforeJudgingEarly = 16 * rowsBetweenLooks;

// Counts one more row of the value `bytes` in `counts`, adding to `spent` what a new value
// costs.
void countBytes(QHash<QByteArray, qint64> &counts, const char *bytes, int size, qint64 &spent)
{
    const auto found = counts.find(QByteArray::fromRawData(bytes, size));
    if (found != counts.end()) {
        ++found.value();
        return;
    }
    // The key is a copy: the raw one points into SQLite's row.
    counts.insert(QByteArray(bytes, size), 1);
    spent += size + bytesPerValue;
}

template <typename Key> void countKey(QHash<Key, qint64> &counts, Key value, qint64 &spent)
{
    if (++counts[value] == 1)
        spent += bytesPerValue;
}

// The counts of all ranges together, each value held once however many ranges meet it. They
// are cut by value into parts with a lock each, so that ranges adding their counts seldom wait
// for one another.
class SharedCounts
{
public:
    SharedCounts(const RangeReads::CountsSink &to, qint64 bytes) : sink(to), limit(bytes) {}

    // Adds `counts` to the shared ones and empties it; false when handing them over failed.
    bool add(RangeReads::Counts &counts, QString &error)
    {
        nulls += counts.nulls;
        mergeInto(counts.integers, &RangeReads::Counts::integers);
        mergeInto(counts.reals, &RangeReads::Counts::reals);
        mergeInto(counts.texts, &RangeReads::Counts::texts);
        mergeInto(counts.blobs, &RangeReads::Counts::blobs);
        counts = RangeReads::Counts();
        // One range hands over at a time, and the others go on counting meanwhile, unless they
        // add values faster than it hands them over: then they wait for it.
        const qint64 held = spent.load();
        if (held <= limit)
            return true;
        if (held <= 2 * limit) {
            if (!handingOver.tryLock())
                return true;
        } else {
            handingOver.lock();
        }
        const bool handed = spent.load() <= limit || handOverParts(false, error);
        handingOver.unlock();
        return handed;
    }

    // Hands every count still held to the sink, once every range has ended.
    bool handOverAll(QString &error)
    {
        QMutexLocker locker(&handingOver);
        return handOverParts(true, error);
    }

    // Values that were new to the shared counts, over the whole reading.
    qint64 newValues() const { return added.load(); }
    // Whether the counts have outgrown their memory and gone to the sink before the end.
    bool outgrown() const { return handedOver.load(); }

private:
    static constexpr int partCount = 16;
    struct Part
    {
        QMutex lock;
        RangeReads::Counts counts;
        qint64 spent = 0;
    };

    static qint64 bytesOf(const QByteArray &key) { return key.size() + bytesPerValue; }
    template <typename Key> static qint64 bytesOf(const Key &) { return bytesPerValue; }

    template <typename Key>
    void mergeInto(const QHash<Key, qint64> &from, QHash<Key, qint64> RangeReads::Counts::*member)
    {
        if (from.isEmpty())
            return;
        std::array<std::vector<typename QHash<Key, qint64>::const_iterator>, partCount> byPart;
        for (auto it = from.cbegin(); it != from.cend(); ++it)
            byPart[qHash(it.key(), 0) % partCount].push_back(it);
        for (int index = 0; index < partCount; ++index) {
            if (byPart[index].empty())
                continue;
            Part &part = parts[index];
            QMutexLocker locker(&part.lock);
            QHash<Key, qint64> &into = part.counts.*member;
            qint64 grown = 0;
            qint64 fresh = 0;
            for (const auto &it : byPart[index]) {
                const auto found = into.find(it.key());
                if (found != into.end()) {
                    found.value() += it.value();
                } else {
                    into.insert(it.key(), it.value());
                    grown += bytesOf(it.key());
                    ++fresh;
                }
            }
            part.spent += grown;
            locker.unlock();
            spent += grown;
            added += fresh;
        }
    }

    // `atEnd`: every range has ended, and the rows without a value go too.
    bool handOverParts(bool atEnd, QString &error)
    {
        if (!atEnd)
            handedOver = true;
        for (Part &part : parts) {
            RangeReads::Counts taken;
            {
                QMutexLocker locker(&part.lock);
                std::swap(taken, part.counts);
                spent -= part.spent;
                part.spent = 0;
            }
            if (!sink(taken, error))
                return false;
        }
        if (atEnd && nulls.load() > 0) {
            RangeReads::Counts taken;
            taken.nulls = nulls.exchange(0);
            return sink(taken, error);
        }
        return true;
    }

    const RangeReads::CountsSink &sink;
    const qint64 limit;
    std::array<Part, partCount> parts;
    std::atomic<qint64> spent{0};
    std::atomic<qint64> added{0};
    std::atomic<qint64> nulls{0};
    std::atomic<bool> handedOver{false};
    QMutex handingOver;
};

} // namespace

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

RangeReads::RangeReads(Connect connector, qint64 sharedLimit)
    : connect(std::move(connector)), sharedBytes(sharedLimit)
{
}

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
                                       const CountsSink &sink, QString &error)
{
    SharedCounts shared(sink, sharedBytes);
    std::atomic<qint64> read{0};
    std::vector<QString> sinkErrors(std::max(1, ranges.count));
    const Outcome outcome = readRanges(
        reading, ranges,
        [&](int range, sqlite3_stmt *statement) {
            Counts counts;
            qint64 spent = 0;
            int step = SQLITE_ROW;
            int sinceLook = 0;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                switch (sqlite3_column_type(statement, 0)) {
                case SQLITE_NULL:
                    ++counts.nulls;
                    break;
                case SQLITE_INTEGER:
                    countKey(counts.integers, qint64(sqlite3_column_int64(statement, 0)), spent);
                    break;
                case SQLITE_FLOAT: {
                    const double value = sqlite3_column_double(statement, 0);
                    quint64 bits = 0;
                    std::memcpy(&bits, &value, sizeof bits);
                    countKey(counts.reals, bits, spent);
                    break;
                }
                case SQLITE_TEXT: {
                    const auto *text =
                        reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
                    countBytes(counts.texts, text ? text : "", sqlite3_column_bytes(statement, 0),
                               spent);
                    break;
                }
                default: {
                    const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement, 0));
                    countBytes(counts.blobs, blob ? blob : "", sqlite3_column_bytes(statement, 0),
                               spent);
                    break;
                }
                }
                ++sinceLook;
                const bool full = spent > valueBytesPerRange;
                // The ranges judge their column as they add their values, and every so many
                // rows. The rows are told before their values, so that no range judges by
                // values whose rows it does not know yet.
                if (full || sinceLook == rowsBetweenLooks) {
                    if (stopped || abandoned)
                        return Outcome::Interrupted;
                    const qint64 readSoFar = read += sinceLook;
                    sinceLook = 0;
                    if (full) {
                        spent = 0;
                        if (!shared.add(counts, sinkErrors[range]))
                            return Outcome::Failed;
                    }
                    const qint64 fresh = shared.newValues();
                    if (shared.outgrown() ? fresh * rowsPerNewValue > readSoFar
                                          : readSoFar >= rowsBeforeJudgingEarly
                                                && fresh * rowsPerNewValueEarly > readSoFar)
                        return Outcome::TooManyValues;
                }
            }
            const Outcome end = endOf(step);
            // The rows come with their values, so that ranges still reading judge by both.
            read += sinceLook;
            if (end == Outcome::Done && !shared.add(counts, sinkErrors[range]))
                return Outcome::Failed;
            return end;
        },
        error);
    if (outcome == Outcome::Done && !shared.handOverAll(sinkErrors.front()))
        return Outcome::Failed;
    // A sink that failed knows why better than the range's connection.
    if (outcome == Outcome::Failed) {
        for (const QString &reason : sinkErrors)
            if (!reason.isEmpty())
                error = reason;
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
