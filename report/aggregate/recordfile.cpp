/*
 * Packs records into a byte buffer, moves such buffers to files through raw file descriptors, and
 * parses them back in place. Writer collects encoded records until its buffer is full enough to
 * write, while SharedFiles hands ready-made bytes straight to a Writer under that file's lock.
 * Reader slides a window over the file and gives out keys that point into it. Nothing in a file
 * tells which Fields it was written with, so its reader has to be given the same ones.
 */
#include "recordfile.h"
#include "groupkey.h"
#include "sqlite.h"

#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace RecordFile {

namespace {

// A writer's buffer goes to its file once it holds this much.
constexpr std::size_t bufferBytes = 16 * 1024;

QString systemError()
{
    return Sqlite::systemErrorText(errno);
}

// What a record's size and numbers take at most.
constexpr std::size_t maxHeaderBytes = 3 * 10 + sizeof(double);

// An id, which may be below zero, as a small number: 0, -1, 1, -2, ... become 0, 1, 2, 3, ...
quint64 zigzag(qint64 value)
{
    // The right shift spreads the sign over all 64 bits: for -2, ...11100 ^ ...11111 gives 3, so
    // ids near zero stay small on either side of it.
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

qint64 unzigzag(quint64 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

} // namespace

void encode(const Record &record, Fields fields, std::string &buffer)
{
    GroupKey::appendVarint(quint64(record.size), buffer);
    GroupKey::appendVarint(quint64(record.rows), buffer);
    if (fields.id)
        GroupKey::appendVarint(zigzag(record.id), buffer);
    // The double goes in as its raw bytes in the machine's own order; next() copies them back
    // unchanged.
    if (fields.bytes)
        buffer.append(reinterpret_cast<const char *>(&record.bytes), sizeof record.bytes);
    buffer.append(record.key, std::size_t(record.size));
}

Writer::~Writer()
{
    close();
}

bool Writer::create(const QString &path, QString &error)
{
    close();
    fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        error = systemError();
    return fd >= 0;
}

bool Writer::write(const std::string &bytes, QString &error)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // A write that takes nothing sets no errno, so it is reported as a full disk instead
            // of being retried forever.
            error = wrote < 0 ? systemError() : Sqlite::systemErrorText(ENOSPC);
            return false;
        }
        done += std::size_t(wrote);
    }
    total += qint64(bytes.size());
    return true;
}

bool Writer::append(const Record &record, Fields fields, QString &error)
{
    encode(record, fields, buffer);
    return buffer.size() < bufferBytes || flush(error);
}

bool Writer::flush(QString &error)
{
    const bool written = buffer.empty() || write(buffer, error);
    // Emptied even after a failed write, so a second flush() does not retry those records.
    buffer.clear();
    return written;
}

// Does not flush: records still in `buffer` reach the file only if flush() came first.
void Writer::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

Reader::~Reader()
{
    close();
}

bool Reader::open(const QString &path, QString &error)
{
    close();
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        error = systemError();
    start = end = 0;
    atEnd = false;
    if (buffer.size() < reserved)
        buffer.resize(reserved);
    return fd >= 0;
}

// Makes at least `need` bytes readable from `start`, unless the file ends before.
bool Reader::fill(std::size_t need, QString &error)
{
    if (end - start >= need)
        return true;
    // The unread bytes move to the front to make room behind them, which is what ends the life of
    // an earlier key. With start 65530, end 65536 and need 38, 6 bytes move and the next read may
    // bring up to 65530 more.
    std::memmove(buffer.data(), buffer.data() + start, end - start);
    end -= start;
    start = 0;
    if (buffer.size() < need)
        buffer.resize(need);
    while (end < need && !atEnd) {
        const ssize_t got = ::read(fd, buffer.data() + end, buffer.size() - end);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = systemError();
            return false;
        }
        atEnd = got == 0;
        end += std::size_t(got);
    }
    return end >= need;
}

// `error` has to come in empty: it alone tells a failed read from a short last record, and a
// cut-off record from a plain end of the file.
bool Reader::next(Record &record, QString &error)
{
    // The last record may take less than the most a header can.
    if (!fill(maxHeaderBytes, error) && !error.isEmpty())
        return false;
    if (start == end)
        return false;
    const char *first = buffer.data() + start;
    const char *last = buffer.data() + end;
    const char *at = first;
    quint64 size = 0;
    quint64 rows = 0;
    quint64 id = 0;
    at = GroupKey::readVarint(at, last, size);
    at = at ? GroupKey::readVarint(at, last, rows) : nullptr;
    if (at && fixed.id)
        at = GroupKey::readVarint(at, last, id);
    if (at && fixed.bytes) {
        const bool whole = last - at >= qsizetype(sizeof record.bytes);
        if (whole)
            std::memcpy(&record.bytes, at, sizeof record.bytes);
        at = whole ? at + sizeof record.bytes : nullptr;
    }
    // Kept as a length, not a pointer, because the second fill() may move or reallocate the
    // buffer; the key's address is worked out after it.
    const std::size_t header = at ? std::size_t(at - first) : 0;
    if (!at || !fill(header + size, error)) {
        if (error.isEmpty())
            error = QStringLiteral("A grouping file ends inside a record.");
        return false;
    }
    record.rows = qint64(rows);
    record.id = unzigzag(id);
    record.key = buffer.data() + start + header;
    record.size = int(size);
    start += header + size;
    return true;
}

void Reader::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool SharedFiles::write(int index, const std::string &bytes, QString &error)
{
    File &file = files[std::size_t(index)];
    QMutexLocker locker(&file.lock);
    if (!file.made && !file.writer.create(path(index), error))
        return false;
    // Set only once create() has succeeded: a failed one is tried again at the next write, and a
    // later write does not truncate the file.
    file.made = true;
    return file.writer.write(bytes, error);
}

void SharedFiles::closeAll()
{
    for (File &file : files) {
        QMutexLocker locker(&file.lock);
        file.writer.close();
    }
}

} // namespace RecordFile
