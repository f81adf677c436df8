#pragma once

#include "reportstatements.h"
#include "valuecounts.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_value;

// Reads a RangeReading: the report's rowids are cut into ranges, and each range is read by a
// thread of its own on a read-only connection of its own, so that a statement that SQLite runs
// on one core uses them all. The results of the ranges are merged by the caller, in SQLite, so
// that values compare and order exactly as in the statement they stand for.
class RangeReads
{
public:
    // Opens one more read-only connection to the report, or gives SQLite's reason.
    using Connect = std::function<sqlite3 *(QString &error)>;

    // Rowids from `first` to before `end`, in `count` ranges of the same width.
    struct Ranges
    {
        qint64 first = 0;
        qint64 end = 0;
        int count = 1;
    };

    enum class Outcome {
        Done,
        // A range found a new value in nearly every row: the single statement's sorter is the
        // better way for such a column.
        TooManyValues,
        Failed,
        Interrupted,
    };

    // The rows of each value, with their sizes.
    using Counts = ValueCounts;
    // Takes counts so far, one call at a time from any range's thread; false stops the reading
    // as failed, with the sink's reason in `error`.
    using CountsSink = std::function<bool(const Counts &counts, QString &error)>;

    // Rows as copies of their SQLite values, free of any connection.
    struct Rows
    {
        std::vector<std::vector<sqlite3_value *>> rows;

        Rows() = default;
        Rows(Rows &&other) noexcept;
        Rows &operator=(Rows &&other) noexcept;
        Rows(const Rows &) = delete;
        Rows &operator=(const Rows &) = delete;
        ~Rows();
        void append(Rows &&other);
    };

    // Memory a range spends on the values it counts before it adds them to the counts of all
    // ranges, and memory those spend before they go to the sink: however many values a column
    // has, the counts hold no more than this.
    static constexpr qint64 valueBytesPerRange = 32 * 1024;
    static constexpr qint64 sharedValueBytes = 8 * 1024 * 1024;

    // `sharedBytes`: what the counts of all ranges may hold before they go to the sink.
    explicit RangeReads(Connect connect, qint64 sharedBytes = sharedValueBytes);
    RangeReads(const RangeReads &) = delete;
    RangeReads &operator=(const RangeReads &) = delete;

    // Stops every range being read, from any thread: its statement is interrupted inside SQLite
    // and the reading ends Interrupted.
    void interrupt();
    // Whether interrupt() was called.
    bool interrupted() const { return stopped.load(); }

    // Both read every range and return when all have ended; `error` tells why one failed.
    // The counts reach `sink` in parts, a value's rows in as many parts as it takes; the sink
    // adds them up.
    Outcome counts(const RangeReading &reading, const Ranges &ranges, const CountsSink &sink,
                   QString &error);
    Outcome firstRows(const RangeReading &reading, const Ranges &ranges, Rows &result,
                      QString &error);
    // Reads every range with `read` (its prepared statement, bound), each on a thread of its own,
    // for a reader that does its own work with the rows; ends as the others do.
    Outcome scan(const RangeReading &reading, const Ranges &ranges,
                 const std::function<Outcome(int range, struct sqlite3_stmt *)> &read,
                 QString &error)
    {
        return readRanges(reading, ranges, read, error);
    }

    // Runs `read` for each range on a thread of its own, with its prepared statement, for a
    // reading whose ranges' results the caller merges itself.
    using RangeRead = std::function<Outcome(int range, struct sqlite3_stmt *)>;
    Outcome eachRange(const RangeReading &reading, const Ranges &ranges, const RangeRead &read,
                      QString &error)
    {
        return readRanges(reading, ranges, read, error);
    }

private:
    enum class Step { Row, Done, Failed };
    // Reads one range with its prepared statement.
    using ReadRange = std::function<Outcome(int range, struct sqlite3_stmt *)>;
    // One range: its place among the ranges and its rowids, from `first` to before `end`.
    struct Range
    {
        int index = 0;
        qint64 first = 0;
        qint64 end = 0;
    };
    // Runs `read` for each range on a thread of its own, with its prepared statement.
    Outcome readRanges(const RangeReading &reading, const Ranges &ranges, const ReadRange &read,
                       QString &error);
    Outcome readRange(const RangeReading &reading, const QByteArray &text, const Range &range,
                      const ReadRange &read, QString &error);
    // Ends the other ranges' work: one range failed, or counted too many values.
    void abandon(bool tooMany);
    // The reading's outcome from those of its ranges, with the reason of the first that failed.
    Outcome outcomeOf(const std::vector<Outcome> &outcomes, const std::vector<QString> &errors,
                      QString &error) const;
    sqlite3 *connection(QString &error);
    void forget(sqlite3 *db);

    Connect connect;
    const qint64 sharedBytes;
    std::atomic<bool> stopped{false};
    // A range failed or counted too many values: the others stop too.
    std::atomic<bool> abandoned{false};
    std::atomic<bool> tooManyValues{false};
    // The connections an interrupt reaches; changed only under the lock.
    QMutex lock;
    std::vector<sqlite3 *> open;
};
