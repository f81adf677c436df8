#include "rangereads.h"
#include "backgroundpriority.h"
#include "sqlitevalue.h"

#include <QMutexLocker>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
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
// Once the counts of all ranges have outgrown their memory and gone to the sink, ranges that
// have added a new value to them in more than one of every this many rows they read together
// read a column of nearly unique values (times, say): their counts, written out again and
// again, merge slower than the statement's sorter counts them, and the ranges give up early.
constexpr qint64 rowsPerNewValue = 6;
// Before that, after this many rows, more than one new value in five rows gives the column
// away as well (the times of a log: a few rows a second), without waiting for the memory. The
// addresses of a large log bring about one new value in five rows in their first 64 Ki rows,
// and one in eleven by 256 Ki, while the times bring one in three throughout.
constexpr qint64 rowsPerNewValueEarly = 5;
constexpr qint64 rowsBeforeJudgingEarly = 32 * rowsBetweenLooks;

// The counts of all ranges together, each value held once however many ranges meet it. They
// are cut by value into parts with a lock each, so that ranges adding their counts seldom wait
// for one another.
class SharedCounts
{
public:
    SharedCounts(const RangeReads::CountsSink &to, qint64 bytes) : sink(to), limit(bytes) {}

    // Adds `counts` to the shared ones and empties it; false when handing them over failed.
    bool add(ValueCounts &counts, QString &error)
    {
        nulls += counts.nulls;
        if (counts.nullSizes != 0) {
            QMutexLocker locker(&nullsLock);
            nullSizes += counts.nullSizes;
        }
        // A part at a time, each under its lock once: a range's few hundred values are read
        // again for each part rather than sorted into lists that cost memory of their own.
        for (int index = 0; index < partCount && counts.valueCount() > 0; ++index) {
            Part &part = parts[index];
            QMutexLocker locker(&part.lock);
            const qint64 before = part.counts.bytes();
            qint64 fresh = 0;
            counts.forEach([&](const ValueCounts::Value &value) {
                if (partOf(value.hash) == index && part.counts.add(value))
                    ++fresh;
                return true;
            });
            const qint64 grown = part.counts.bytes() - before;
            part.spent += grown;
            locker.unlock();
            spent += grown;
            added += fresh;
        }
        counts.clear();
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
        ValueCounts counts;
        qint64 spent = 0;
    };

    // The hash's top bits: its low ones place the value within its part.
    static int partOf(std::size_t hash)
    {
        return int(hash >> (std::numeric_limits<std::size_t>::digits - 4)) % partCount;
    }

    // `atEnd`: every range has ended, and the rows without a value go too.
    bool handOverParts(bool atEnd, QString &error)
    {
        if (!atEnd)
            handedOver = true;
        for (Part &part : parts) {
            ValueCounts taken;
            {
                QMutexLocker locker(&part.lock);
                std::swap(taken, part.counts);
                spent -= part.spent;
                part.spent = 0;
            }
            if (!taken.isEmpty() && !sink(taken, error))
                return false;
        }
        if (atEnd && nulls.load() > 0) {
            ValueCounts taken;
            taken.nulls = nulls.exchange(0);
            {
                QMutexLocker locker(&nullsLock);
                std::swap(taken.nullSizes, nullSizes);
            }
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
    QMutex nullsLock;
    double nullSizes = 0;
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

RangeReads::Outcome RangeReads::readRanges(const RangeReading &reading, const Ranges &ranges,
                                           const ReadRange &read, QString &error)
{
    const int count = std::max(1, ranges.count);
    std::vector<Outcome> outcomes(count, Outcome::Done);
    std::vector<QString> errors(count);
    const qint64 width = (ranges.end - ranges.first + count - 1) / count;
    const QByteArray text = reading.text.toUtf8();
    const auto readOne = [&](int range) {
        const qint64 first = ranges.first + range * width;
        outcomes[range] =
            readRange(reading, text, {range, first, std::min(ranges.end, first + width)}, read,
                      errors[range]);
    };

    tooManyValues = false;
    abandoned = false;
    std::vector<std::thread> threads;
    threads.reserve(count - 1);
    for (int range = 1; range < count; ++range)
        threads.emplace_back([&readOne, range] {
            lowerThisThreadsPriority();
            readOne(range);
        });
    readOne(0);
    for (std::thread &thread : threads)
        thread.join();
    return outcomeOf(outcomes, errors, error);
}

RangeReads::Outcome RangeReads::readRange(const RangeReading &reading, const QByteArray &text,
                                          const Range &range, const ReadRange &read, QString &error)
{
    if (stopped || abandoned)
        return Outcome::Interrupted;
    sqlite3 *db = connection(error);
    if (!db)
        return Outcome::Failed;
    Outcome outcome = Outcome::Failed;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr)
        != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        sqlite3_bind_int64(statement, 1, range.first);
        sqlite3_bind_int64(statement, 2, range.end);
        for (int i = 0; i < reading.values.size(); ++i)
            SqliteValue::bind(statement, i + 3, reading.values.at(i));
        // A stop that came before the first step reached no running statement.
        outcome = stopped || abandoned ? Outcome::Interrupted : read(range.index, statement);
        if (outcome == Outcome::Failed)
            error = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    forget(db);
    if (outcome == Outcome::Failed || outcome == Outcome::TooManyValues)
        abandon(outcome == Outcome::TooManyValues);
    return outcome;
}

void RangeReads::abandon(bool tooMany)
{
    if (tooMany)
        tooManyValues = true;
    abandoned = true;
    QMutexLocker locker(&lock);
    for (sqlite3 *other : open)
        sqlite3_interrupt(other);
}

RangeReads::Outcome RangeReads::outcomeOf(const std::vector<Outcome> &outcomes,
                                          const std::vector<QString> &errors, QString &error) const
{
    if (stopped)
        return Outcome::Interrupted;
    if (tooManyValues)
        return Outcome::TooManyValues;
    for (size_t range = 0; range < outcomes.size(); ++range) {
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

namespace {

// Adds the first column's value of the statement's row to `counts`, with its storage class, and
// the row's bytes, the second column, which the statement has made a number already.
void addValue(ValueCounts &counts, sqlite3_stmt *statement)
{
    const double sizes = sqlite3_column_double(statement, 1);
    switch (const int type = sqlite3_column_type(statement, 0)) {
    case SQLITE_NULL:
        ++counts.nulls;
        counts.nullSizes += sizes;
        break;
    case SQLITE_INTEGER:
        counts.addInteger(sqlite3_column_int64(statement, 0), 1, sizes);
        break;
    case SQLITE_FLOAT:
        counts.addReal(sqlite3_column_double(statement, 0), 1, sizes);
        break;
    default: {
        // The bytes are asked for after the class, so that SQLite converts nothing.
        const void *bytes = type == SQLITE_TEXT ? sqlite3_column_text(statement, 0)
                                                : sqlite3_column_blob(statement, 0);
        counts.addBytes(type, bytes ? static_cast<const char *>(bytes) : "",
                        sqlite3_column_bytes(statement, 0), 1, sizes);
        break;
    }
    }
}

} // namespace

RangeReads::Outcome RangeReads::counts(const RangeReading &reading, const Ranges &ranges,
                                       const CountsSink &sink, QString &error)
{
    SharedCounts shared(sink, sharedBytes);
    std::atomic<qint64> read{0};
    std::vector<QString> sinkErrors(std::max(1, ranges.count));
    const Outcome outcome = readRanges(
        reading, ranges,
        [&](int range, sqlite3_stmt *statement) {
            ValueCounts counts;
            int step = SQLITE_ROW;
            int sinceLook = 0;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                addValue(counts, statement);
                ++sinceLook;
                const bool full = counts.bytes() > valueBytesPerRange;
                // The ranges judge their column as they add their values, and every so many
                // rows. The rows are told before their values, so that no range judges by
                // values whose rows it does not know yet.
                if (full || sinceLook == rowsBetweenLooks) {
                    if (stopped || abandoned)
                        return Outcome::Interrupted;
                    const qint64 readSoFar = read += sinceLook;
                    sinceLook = 0;
                    if (full) {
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
