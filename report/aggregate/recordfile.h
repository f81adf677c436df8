#pragma once

#include <QMutex>
#include <QString>

#include <string>
#include <vector>

// The files the grouping passes write: records of a key (see GroupKey) with the numbers of the
// group, or the part of a group, it stands for before it (its rows, and its first id or its bytes
// where the result has them), one after another: the key's size, the rows and the id as varints,
// the bytes as a double. They are written and read through small buffers, so that memory stays
// the same whatever their size.
namespace RecordFile {

// The numbers a file's records hold besides the rows; the same for every record of a file.
struct Fields
{
    bool id = false;
    bool bytes = false;
};

// One record as it is read: `key` is valid until the next read.
struct Record
{
    qint64 rows = 0;
    qint64 id = 0;
    double bytes = 0;
    const char *key = nullptr;
    int size = 0;
};

// Appends `record` (its rows and `fields`, then its key) to `buffer`.
void encode(const Record &record, Fields fields, std::string &buffer);

// A file written by one thread at a time.
class Writer
{
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Creates `path`, empty; false with the system's reason.
    bool create(const QString &path, QString &error);
    // Writes `bytes` at the end of the file; false with the system's reason.
    bool write(const std::string &bytes, QString &error);
    // Adds a record through the writer's own buffer; flush() writes what it holds.
    bool append(const Record &record, Fields fields, QString &error);
    bool flush(QString &error);
    // What has been written so far.
    qint64 written() const { return total; }
    void close();

private:
    int fd = -1;
    qint64 total = 0;
    std::string buffer;
};

// Reads the records of a file, from its start to its end.
class Reader
{
public:
    // `bufferBytes`: what one read takes from the file, at least.
    explicit Reader(Fields fields, std::size_t bufferBytes = 64 * 1024)
        : fixed(fields), reserved(bufferBytes)
    {
    }
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    bool open(const QString &path, QString &error);
    // The next record: true with one, false at the end or on a failed read (then `error` says
    // why).
    bool next(Record &record, QString &error);
    void close();

private:
    bool fill(std::size_t need, QString &error);

    Fields fixed;
    std::size_t reserved;
    int fd = -1;
    std::vector<char> buffer;
    std::size_t start = 0;
    std::size_t end = 0;
    bool atEnd = false;
};

// Files that many threads append to, each under a lock of its own, each made at its first write:
// `prefix` followed by its index.
class SharedFiles
{
public:
    SharedFiles(const QString &prefix, int count) : name(prefix), files(std::size_t(count)) {}
    QString path(int index) const { return name + QString::number(index); }
    bool write(int index, const std::string &bytes, QString &error);
    void closeAll();

private:
    struct File
    {
        QMutex lock;
        Writer writer;
        bool made = false;
    };
    QString name;
    std::vector<File> files;
};

} // namespace RecordFile
