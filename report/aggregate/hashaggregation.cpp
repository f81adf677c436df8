#include "hashaggregation.h"
#include "backgroundpriority.h"
#include "groupkey.h"
#include "recordfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <thread>

namespace {

using Outcome = RangeReads::Outcome;

// The first pass's partitions: the top bits of a key's hash. A range writes the groups of each
// partition together as its table spills, so that it needs no buffer for each: many partitions
// cost it nothing, and keep each partition's groups within one table of the second pass on
// reports of tens of millions of rows, where a partition cut into parts is written once more.
constexpr int partitionBits = 8;
constexpr int partitionCount = 1 << partitionBits;
// A partition whose groups take more than this in its hash table is cut in as many parts again
// by the next bits of the hash, each added up in turn, so that no table outgrows it by much
// however many groups there are; a few times over at most. A partition of few large groups,
// however many rows, needs no cutting. Small enough that the tables, one a thread, reach it on a
// report of a million rows already, so that a larger report takes no more memory.
constexpr qint64 defaultPartitionLimit = 256 * 1024;
std::atomic<qint64> partitionLimit{defaultPartitionLimit};
// A range's own table goes to the partition files once it holds this much: small, since every
// range holds one at once, and large enough that a group recurring within a few thousand rows is
// added up before it is written.
constexpr qint64 defaultRangeTableLimit = 512 * 1024;
std::atomic<qint64> rangeTableLimit{defaultRangeTableLimit};
constexpr int splitBits = 4;
constexpr int splitCount = 1 << splitBits;
constexpr int deepestSplit = 3;
// A merge reads many runs at once, each through a buffer of its own: small ones keep a merge of
// a partition's parts as small as its table.
constexpr std::size_t mergeReadBytes = 16 * 1024;
// Records handled between two looks at whether the work was stopped.
constexpr int recordsBetweenLooks = 4096;

std::mutex observerLock;
HashAggregation::PassObserver passObserver;

Outcome endOf(int step)
{
    if (step == SQLITE_DONE)
        return Outcome::Done;
    return step == SQLITE_INTERRUPT ? Outcome::Interrupted : Outcome::Failed;
}

int partitionOf(std::size_t hash)
{
    return int(hash >> (std::numeric_limits<std::size_t>::digits - partitionBits));
}

int splitOf(std::size_t hash, int depth)
{
    const int shift = std::numeric_limits<std::size_t>::digits - partitionBits - depth * splitBits;
    return int((hash >> shift) & (splitCount - 1));
}

RecordFile::Record recordOf(const GroupTable::Group &group)
{
    return {group.rows, group.id, group.bytes, group.key(), group.size};
}

// Runs `work(thread)` on `count` threads, the caller's own among them.
void onThreads(int count, const std::function<void(int)> &work)
{
    std::vector<std::thread> threads;
    for (int thread = 1; thread < count; ++thread)
        threads.emplace_back([&work, thread] {
            lowerThisThreadsPriority();
            work(thread);
        });
    work(0);
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

void HashAggregation::setPassObserver(PassObserver observer)
{
    std::lock_guard<std::mutex> locker(observerLock);
    passObserver = std::move(observer);
}

void HashAggregation::setTableLimit(qint64 bytes)
{
    partitionLimit = bytes > 0 ? bytes : defaultPartitionLimit;
}

void HashAggregation::setRangeTableLimit(qint64 bytes)
{
    rangeTableLimit = bytes > 0 ? bytes : defaultRangeTableLimit;
}

HashAggregation::HashAggregation(RangeReads &ranges, const QString &where, Layout shape)
    : reads(ranges), folder(where), layout(std::move(shape))
{
}

void HashAggregation::observe(Pass pass)
{
    int before = observed.load();
    while (before < int(pass) && !observed.compare_exchange_weak(before, int(pass))) {
    }
    if (before >= int(pass))
        return;
    PassObserver observer;
    {
        std::lock_guard<std::mutex> locker(observerLock);
        observer = passObserver;
    }
    if (observer)
        observer(pass);
}

Outcome HashAggregation::run(const RangeReading &reading, const RangeReads::Ranges &ranges,
                             const Sink &sink, QString &error)
{
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("The grouping's folder could not be made: %1").arg(folder);
        return Outcome::Failed;
    }
    const auto removeFiles = qScopeGuard([this] { QDir(folder).removeRecursively(); });
    Outcome outcome = partition(reading, ranges, error);
    if (outcome == Outcome::Done)
        outcome = aggregate(std::max(1, ranges.count), error);
    if (outcome == Outcome::Done)
        outcome = merge(sink, error);
    return reads.interrupted() ? Outcome::Interrupted : outcome;
}

// Each range adds up its rows in a table of its own, which goes by its groups' hashes into the
// partition files whenever it is full: a group that recurs within a range reaches the files once
// for each time the table fills, not once a row.
Outcome HashAggregation::partition(const RangeReading &reading, const RangeReads::Ranges &ranges,
                                   QString &error)
{
    RecordFile::SharedFiles files(partitionPrefix(), partitionCount);
    std::vector<QString> failures(std::size_t(std::max(1, ranges.count)));
    const auto read = [&](int range, sqlite3_stmt *statement) {
        return partitionRange(statement, files, failures[std::size_t(range)]);
    };
    const Outcome outcome = reads.scan(reading, ranges, read, error);
    files.closeAll();
    // A file that could not be written knows why better than the range's connection.
    for (const QString &failure : failures)
        if (outcome == Outcome::Failed && !failure.isEmpty())
            error = failure;
    return outcome;
}

Outcome HashAggregation::partitionRange(sqlite3_stmt *statement, RecordFile::SharedFiles &files,
                                        QString &failure)
{
    const int idNumbers = layout.withId ? 1 : 0;
    const int bytesColumn = idNumbers + layout.keys;
    std::string buffer;
    GroupTable table;
    std::string key;
    qint64 rows = 0;
    int sinceLook = 0;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        key.clear();
        GroupKey::appendColumns(statement, idNumbers, layout.keys, key);
        const int size = int(key.size());
        table.add(GroupKey::hashOf(key.data(), size), key.data(), size, 1,
                  layout.withId ? sqlite3_column_int64(statement, 0) : 0,
                  layout.withBytes ? sqlite3_column_double(statement, bytesColumn) : 0);
        ++rows;
        if (table.bytes() > rangeTableLimit && !spill(table, files, buffer, failure))
            return Outcome::Failed;
        if (sinceLook == 0)
            observe(Pass::Partition);
        if (++sinceLook == recordsBetweenLooks) {
            if (reads.interrupted())
                return Outcome::Interrupted;
            sinceLook = 1;
        }
    }
    if (step != SQLITE_DONE)
        return endOf(step);
    if (!spill(table, files, buffer, failure))
        return Outcome::Failed;
    rowsRead += rows;
    return Outcome::Done;
}

// Writes the table's groups partition by partition, each partition's in one piece, and
// empties the table.
bool HashAggregation::spill(GroupTable &table, RecordFile::SharedFiles &files, std::string &buffer,
                            QString &failure)
{
    std::vector<const GroupTable::Group *> groups = table.all();
    std::sort(groups.begin(), groups.end(),
              [](const GroupTable::Group *a, const GroupTable::Group *b) {
                  return partitionOf(a->hash) < partitionOf(b->hash);
              });
    for (std::size_t first = 0, next = 0; first < groups.size(); first = next) {
        const int index = partitionOf(groups[first]->hash);
        for (next = first; next < groups.size() && partitionOf(groups[next]->hash) == index; ++next)
            RecordFile::encode(recordOf(*groups[next]), fields(), buffer);
        if (!writeBuffer(files, index, buffer, failure))
            return false;
    }
    table.clear();
    return true;
}

bool HashAggregation::writeBuffer(RecordFile::SharedFiles &files, int index, std::string &buffer,
                                  QString &failure)
{
    const bool written = buffer.empty() || files.write(index, buffer, failure);
    writtenBytes += qint64(buffer.size());
    buffer.clear();
    return written;
}

// Each thread adds up one partition at a time and writes its groups as a run.
Outcome HashAggregation::aggregate(int threads, QString &error)
{
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    QMutex failureLock;
    onThreads(threads, [&](int) {
        for (int index = next++; index < partitionCount; index = next++) {
            if (failed || reads.interrupted())
                return;
            QString failure;
            QString run;
            if (!aggregateFile(partitionPrefix() + QString::number(index), 0, run, failure)) {
                QMutexLocker locker(&failureLock);
                if (!failed.exchange(true))
                    error = failure;
                return;
            }
            if (!run.isEmpty()) {
                QMutexLocker locker(&runsLock);
                runs << run;
            }
        }
    });
    if (reads.interrupted())
        return Outcome::Interrupted;
    return failed ? Outcome::Failed : Outcome::Done;
}

// A partition too large for one table is cut into parts, which are added up only once that
// table is gone, so that a thread holds one table at a time however deep the parts go.
bool HashAggregation::aggregateFile(const QString &path, int depth, QString &run, QString &error)
{
    // A partition no group went to was never made.
    if (depth == 0 && !QFileInfo::exists(path))
        return true;
    bool cut = false;
    if (!addUp(path, depth, run, cut, error))
        return false;
    return !cut || reads.interrupted() || splitFile(path, depth, run, error);
}

bool HashAggregation::addUp(const QString &path, int depth, QString &run, bool &cut, QString &error)
{
    RecordFile::Reader reader(fields());
    if (!reader.open(path, error))
        return false;
    GroupTable table;
    const auto add = [&](const RecordFile::Record &record) {
        table.add(GroupKey::hashOf(record.key, record.size), record.key, record.size, record.rows,
                  record.id, record.bytes);
        cut = depth < deepestSplit && table.bytes() > partitionLimit;
        return !cut;
    };
    if (!readRecords(reader, path, add, error))
        return false;
    if (cut)
        return cutIntoParts(reader, table, path, depth, error);
    if (table.count() == 0 || reads.interrupted())
        return true;
    observe(Pass::Aggregate);
    std::vector<const GroupTable::Group *> groups = table.all();
    run = newRunPath();
    return writeRun(groups, run, error);
}

// Aggregates a partition's parts in turn, each cut up again where it is still too large, and
// merges their runs into the partition's one: the runs stay as many as the partitions.
bool HashAggregation::splitFile(const QString &path, int depth, QString &run, QString &error)
{
    QStringList partRuns;
    for (int part = 0; part < splitCount && !reads.interrupted(); ++part) {
        QString partRun;
        if (!aggregateFile(path + QStringLiteral("_%1").arg(part), depth + 1, partRun, error))
            return false;
        if (!partRun.isEmpty())
            partRuns << partRun;
    }
    if (partRuns.size() <= 1 || reads.interrupted()) {
        run = partRuns.value(0);
        return true;
    }
    run = newRunPath();
    return mergeInto(partRuns, run, error);
}

// Cuts a partition too large for one table into parts by the next bits of the hash: the groups
// the table holds so far, then the records the reader has not reached yet, so that no record is
// read twice.
bool HashAggregation::cutIntoParts(RecordFile::Reader &reader, const GroupTable &table,
                                   const QString &path, int depth, QString &error)
{
    std::vector<RecordFile::Writer> parts(splitCount);
    for (int part = 0; part < splitCount; ++part)
        if (!parts[std::size_t(part)].create(path + QStringLiteral("_%1").arg(part), error))
            return false;
    bool appended = true;
    const auto append = [&](std::size_t hash, const RecordFile::Record &record) {
        appended = parts[std::size_t(splitOf(hash, depth + 1))].append(record, fields(), error);
        return appended;
    };
    for (const GroupTable::Group *group : table.all())
        if (!append(group->hash, recordOf(*group)))
            return false;
    const auto appendRecord = [&](const RecordFile::Record &record) {
        return append(GroupKey::hashOf(record.key, record.size), record);
    };
    if (!readRecords(reader, path, appendRecord, error) || !appended)
        return false;
    for (RecordFile::Writer &part : parts)
        if (!finishWriting(part, error))
            return false;
    return true;
}

template <typename Visit> bool HashAggregation::readRecords(RecordFile::Reader &reader,
                                                            const QString &path, Visit visit,
                                                            QString &error)
{
    RecordFile::Record record;
    int sinceLook = 0;
    while (reader.next(record, error)) {
        if (!visit(record))
            return true;
        if (++sinceLook == recordsBetweenLooks) {
            sinceLook = 0;
            observe(Pass::Aggregate);
            if (reads.interrupted())
                return true;
        }
    }
    reader.close();
    QFile::remove(path);
    return error.isEmpty();
}

bool HashAggregation::mergeInto(const QStringList &parts, const QString &path, QString &error)
{
    RecordFile::Writer writer;
    if (!writer.create(path, error))
        return false;
    const bool merged = mergeRuns(
        parts,
        [this, &writer](const Group &group, QString &failure) {
            const RecordFile::Record record{group.rows, group.id, group.bytes, group.key,
                                            group.size};
            return writer.append(record, fields(), failure);
        },
        error);
    const bool flushed = merged && finishWriting(writer, error);
    for (const QString &part : parts)
        QFile::remove(part);
    return flushed || reads.interrupted();
}

int HashAggregation::compare(const Ranked &a, const Ranked &b) const
{
    int order = 0;
    if (layout.by == Layout::By::Rows)
        order = a.rows < b.rows ? -1 : (a.rows > b.rows ? 1 : 0);
    else if (layout.by == Layout::By::Bytes)
        order = a.bytes < b.bytes ? -1 : (a.bytes > b.bytes ? 1 : 0);
    else
        order = GroupKey::compare(GroupKey::valueAt(a.key, layout.orderKey),
                                  GroupKey::valueAt(b.key, layout.orderKey));
    if (order != 0)
        return layout.descending ? -order : order;
    for (const int key : layout.ties) {
        const int tie =
            GroupKey::compare(GroupKey::valueAt(a.key, key), GroupKey::valueAt(b.key, key));
        if (tie != 0)
            return tie;
    }
    return 0;
}

QString HashAggregation::partitionPrefix() const
{
    return folder + QStringLiteral("/p");
}

QString HashAggregation::newRunPath()
{
    return folder + QStringLiteral("/r%1").arg(nextRun++);
}

bool HashAggregation::writeRun(std::vector<const GroupTable::Group *> &groups, const QString &path,
                               QString &error)
{
    std::sort(groups.begin(), groups.end(),
              [this](const GroupTable::Group *a, const GroupTable::Group *b) {
                  return compare({a->rows, a->bytes, a->key()}, {b->rows, b->bytes, b->key()}) < 0;
              });
    RecordFile::Writer writer;
    if (!writer.create(path, error))
        return false;
    for (const GroupTable::Group *group : groups) {
        if (!writer.append(recordOf(*group), fields(), error))
            return false;
    }
    return finishWriting(writer, error);
}

bool HashAggregation::finishWriting(RecordFile::Writer &writer, QString &error)
{
    const bool flushed = writer.flush(error);
    writtenBytes += writer.written();
    writer.close();
    return flushed;
}

// Merges the runs, one a partition, into the result's order.
Outcome HashAggregation::merge(const Sink &sink, QString &error)
{
    if (!mergeRuns(runs, sink, error))
        return reads.interrupted() ? Outcome::Interrupted : Outcome::Failed;
    return reads.interrupted() ? Outcome::Interrupted : Outcome::Done;
}

bool HashAggregation::mergeRuns(const QStringList &paths, const Sink &sink, QString &error)
{
    std::vector<std::unique_ptr<RecordFile::Reader>> readers;
    std::vector<RecordFile::Record> heads(std::size_t(paths.size()));
    std::vector<int> heap;
    for (const QString &path : paths) {
        readers.push_back(std::make_unique<RecordFile::Reader>(fields(), mergeReadBytes));
        const int index = int(readers.size()) - 1;
        if (!readers.back()->open(path, error))
            return false;
        if (readers.back()->next(heads[std::size_t(index)], error))
            heap.push_back(index);
        else if (!error.isEmpty())
            return false;
    }
    // std::*_heap keeps the largest first: the greater of two runs is the one whose head comes
    // later.
    const auto later = [&](int a, int b) {
        const RecordFile::Record &x = heads[std::size_t(a)];
        const RecordFile::Record &y = heads[std::size_t(b)];
        return compare({x.rows, x.bytes, x.key}, {y.rows, y.bytes, y.key}) > 0;
    };
    std::make_heap(heap.begin(), heap.end(), later);
    // The share as the statement's window gives it: the rows times 100.0, over all rows.
    const double allRows = double(rowsRead.load());
    int sinceLook = 0;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const int top = heap.back();
        const RecordFile::Record &head = heads[std::size_t(top)];
        const double share = double(head.rows) * 100.0 / allRows;
        if (!sink(Group{head.rows, head.id, head.bytes, share, head.key, head.size}, error))
            return false;
        observe(Pass::Merge);
        if (++sinceLook == recordsBetweenLooks / 4) {
            sinceLook = 0;
            if (reads.interrupted())
                return false;
        }
        if (readers[std::size_t(top)]->next(heads[std::size_t(top)], error))
            std::push_heap(heap.begin(), heap.end(), later);
        else if (!error.isEmpty())
            return false;
        else
            heap.pop_back();
    }
    return true;
}

namespace {

using Layout = HashAggregation::Layout;

// What a result's column holds: the count alias is the last column of a grouping, and the counts
// of a column have their bytes and share beside it; none where it is no column of the keys.
std::optional<Layout::Output> outputOf(const QString &name, int column, int columns, bool counts,
                                       const QStringList &keys)
{
    using namespace ReportStatements;
    Layout::Output output;
    if (name == countAlias && (counts || column == columns - 1))
        output.what = Layout::Column::Count;
    else if (counts && name == bytesAlias)
        output.what = Layout::Column::Bytes;
    else if (counts && name == shareAlias)
        output.what = Layout::Column::Share;
    else if (!counts && column == 0 && name == QLatin1String("id"))
        output.what = Layout::Column::Id;
    else if ((output.key = int(keys.indexOf(name))) < 0)
        return std::nullopt;
    return output;
}

// What the order ranks by; false where it is no column of the result. Shares rank as their
// rows do: each is its rows over the same number.
bool orderOf(const RangeReading &reading, bool counts, const QStringList &keys, Layout &layout)
{
    using namespace ReportStatements;
    const QString &by = reading.order.column;
    layout.descending = reading.order.direction == Qt::DescendingOrder;
    if (by == countAlias || (counts && by == shareAlias))
        layout.by = Layout::By::Rows;
    else if (counts && by == bytesAlias)
        layout.by = Layout::By::Bytes;
    else
        layout.by = Layout::By::Key;
    layout.orderKey = int(keys.indexOf(by));
    return layout.by != Layout::By::Key || layout.orderKey >= 0;
}

} // namespace

std::optional<HashAggregation::Layout> HashAggregation::layoutOf(const RangeReading &reading,
                                                                 const QStringList &columns)
{
    const bool groups = reading.kind == RangeReading::Kind::Groups;
    if (!groups && reading.kind != RangeReading::Kind::Counts)
        return std::nullopt;
    const QStringList keys = groups ? reading.keys : QStringList{reading.column};
    const QStringList groupBy = groups ? reading.groupBy : keys;
    Layout layout;
    layout.keys = int(keys.size());
    layout.withId = groups;
    // The counts' ranges give each row's bytes after its value.
    layout.withBytes = !groups;
    for (int column = 0; column < columns.size(); ++column) {
        const std::optional<Layout::Output> output =
            outputOf(columns.at(column), column, int(columns.size()), !groups, keys);
        if (!output)
            return std::nullopt;
        layout.output.push_back(*output);
    }
    // Every key column that is no group column must be one value in each group: the pressed
    // value's own column, which the grouping leaves out.
    for (const QString &key : keys)
        if (!groupBy.contains(key) && !reading.text.contains(QStringLiteral(" %1 IS ?").arg(key)))
            return std::nullopt;
    if (!orderOf(reading, !groups, keys, layout))
        return std::nullopt;
    for (const QString &column : groupBy) {
        const int key = int(keys.indexOf(column));
        if (key < 0)
            return std::nullopt;
        if (column != reading.order.column)
            layout.ties.push_back(key);
    }
    return layout;
}
