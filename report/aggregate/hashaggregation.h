#pragma once

#include "grouptable.h"
#include "rangereads.h"
#include "recordfile.h"
#include "reportstatements.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3_stmt;

// Groups and counts rows of a RangeReading whatever the number of their groups, on every core,
// in memory that stays the same: each range adds up its rows in a small table of its own and,
// whenever that is full, writes its groups into one of many partition files by their hash; then
// each thread adds up one partition at a time in a hash table and writes its groups as a run in
// the result's order; a heap merges the runs into that order. The files lie in a folder of the
// operation's own, removed when it ends, however it ends.
//
// Values compare, group and order as in the statement the reading stands for, provided its key
// columns compare as stored (see GroupKey).
class HashAggregation
{
public:
    // What the result's columns hold, and its order.
    struct Layout
    {
        enum class Column { Id, Key, Count, Bytes, Share };
        struct Output
        {
            Column what = Column::Key;
            int key = 0;
        };
        std::vector<Output> output;
        // The key values each range's row gives, after its id when `withId`, and before its
        // bytes when `withBytes`.
        int keys = 1;
        bool withId = false;
        bool withBytes = false;
        // What the order ranks by: a key (`orderKey`), the rows (which the share follows) or the
        // bytes.
        enum class By { Key, Rows, Bytes };
        By by = By::Rows;
        int orderKey = -1;
        bool descending = false;
        // The keys that rank groups the order ranks alike, in turn, ascending.
        std::vector<int> ties;
    };
    // The layout of `reading`'s result with these columns, or none where it cannot be made.
    static std::optional<Layout> layoutOf(const RangeReading &reading, const QStringList &columns);

    // One group of the result; `key` is valid during the call it is given to.
    struct Group
    {
        qint64 rows = 0;
        qint64 id = 0;
        double bytes = 0;
        // The group's rows in per cent of all rows grouped.
        double share = 0;
        const char *key = nullptr;
        int size = 0;
    };
    // Takes the groups in the result's order; false stops with the sink's reason.
    using Sink = std::function<bool(const Group &group, QString &error)>;

    enum class Pass { Partition, Aggregate, Merge };
    // Told once in each pass, on one of its threads, once that pass has begun its work; for tests
    // that hold a pass where it is.
    using PassObserver = std::function<void(Pass)>;
    static void setPassObserver(PassObserver observer);

    // What a partition's hash table may hold before the partition is cut into parts, and what a
    // range's table may hold before it goes to the partition files (0: the defaults); small ones
    // let a small report be cut and spilled.
    static void setTableLimit(qint64 bytes);
    static void setRangeTableLimit(qint64 bytes);

    // `folder` must not exist; it is made and removed again by run().
    HashAggregation(RangeReads &reads, const QString &folder, Layout layout);

    // Reads, groups and merges; Interrupted as soon as `reads` is interrupted, in any pass.
    RangeReads::Outcome run(const RangeReading &reading, const RangeReads::Ranges &ranges,
                            const Sink &sink, QString &error);
    // What the passes wrote into their files.
    qint64 written() const { return writtenBytes.load(); }

private:
    // What the order looks at in a group.
    struct Ranked
    {
        qint64 rows;
        double bytes;
        const char *key;
    };

    RangeReads::Outcome partition(const RangeReading &reading, const RangeReads::Ranges &ranges,
                                  QString &error);
    RangeReads::Outcome partitionRange(sqlite3_stmt *statement, RecordFile::SharedFiles &files,
                                       QString &failure);
    bool spill(GroupTable &table, RecordFile::SharedFiles &files, std::string &buffer,
               QString &failure);
    bool writeBuffer(RecordFile::SharedFiles &files, int index, std::string &buffer,
                     QString &failure);
    RangeReads::Outcome aggregate(int threads, QString &error);
    // Each gives the path of the run it wrote in `run`, or nothing where it found no row.
    bool aggregateFile(const QString &path, int depth, QString &run, QString &error);
    // `cut`: the table outgrew its limit, and the file is left to be cut into parts.
    bool addUp(const QString &path, int depth, QString &run, bool &cut, QString &error);
    bool splitFile(const QString &path, int depth, QString &run, QString &error);
    bool cutIntoParts(RecordFile::Reader &reader, const GroupTable &table, const QString &path,
                      int depth, QString &error);
    // Hands each further record of the file at `path` to `visit` until it returns false, looking
    // at a stop every so many; the file is removed once read to its end.
    template <typename Visit>
    bool readRecords(RecordFile::Reader &reader, const QString &path, Visit visit, QString &error);
    bool writeRun(std::vector<const GroupTable::Group *> &groups, const QString &path,
                  QString &error);
    bool finishWriting(RecordFile::Writer &writer, QString &error);
    bool mergeInto(const QStringList &parts, const QString &path, QString &error);
    RangeReads::Outcome merge(const Sink &sink, QString &error);
    bool mergeRuns(const QStringList &runs, const Sink &sink, QString &error);
    int compare(const Ranked &a, const Ranked &b) const;
    RecordFile::Fields fields() const { return {layout.withId, layout.withBytes}; }
    QString partitionPrefix() const;
    QString newRunPath();
    void observe(Pass pass);

    RangeReads &reads;
    const QString folder;
    const Layout layout;
    QMutex runsLock;
    QStringList runs;
    std::atomic<int> nextRun{0};
    std::atomic<qint64> writtenBytes{0};
    std::atomic<qint64> rowsRead{0};
    std::atomic<int> observed{-1};
};
