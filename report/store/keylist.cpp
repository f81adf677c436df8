/*
 * Moves rowids between memory and a flat file of native 8-byte integers, in which the key at
 * position n starts at byte 8n. The writer collects keys in a buffer and passes them to the file
 * descriptor when it is full or flushed; the reader turns a position into a seek and sees only
 * what has reached the file. The table order needs no file: its page starts stay in a vector that
 * a mutex guards between the noting and the reading thread.
 */
#include "keylist.h"
#include "sqlite.h"

#include <QMutexLocker>

#include <cerrno>
#include <unistd.h>

namespace {
// Keys buffered before they go to the file: 64 KiB.
constexpr size_t bufferedKeys = 8192;
} // namespace

bool KeyListWriter::open(QString &error)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    buffer.reserve(bufferedKeys);
    return true;
}

bool KeyListWriter::append(qint64 key, QString &error)
{
    buffer.push_back(key);
    ++appended;
    return buffer.size() < bufferedKeys || writeBuffer(error);
}

bool KeyListWriter::flush(QString &error)
{
    return buffer.empty() || writeBuffer(error);
}

// Written with the system's own call, so that a full disk or a file size limit is told by the
// failing write's own error.
bool KeyListWriter::writeBuffer(QString &error)
{
    const char *data = reinterpret_cast<const char *>(buffer.data());
    size_t left = buffer.size() * sizeof(qint64);
    while (left > 0) {
        const ssize_t written = ::write(file.handle(), data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = Sqlite::systemErrorText(written < 0 ? errno : ENOSPC);
            buffer.clear();
            return false;
        }
        // A write may take only part of the data: of 65536 bytes with 40000 written, the next turn
        // sends the other 25536.
        data += written;
        left -= size_t(written);
    }
    buffer.clear();
    return true;
}

bool KeyListWriter::clear(QString &error)
{
    buffer.clear();
    appended = 0;
    // Truncating leaves the file offset where it was; without the seek, the next write would leave
    // a gap of zero bytes, which a reader would take for keys.
    if (::ftruncate(file.handle(), 0) != 0 || ::lseek(file.handle(), 0, SEEK_SET) != 0) {
        error = file.errorString();
        return false;
    }
    return true;
}

std::vector<qint64> KeyListReader::read(qint64 first, qint64 count)
{
    std::vector<qint64> keys;
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
        return keys;
    if (first < 0 || count <= 0 || !file.seek(first * qint64(sizeof(qint64))))
        return keys;
    keys.resize(size_t(count));
    const qint64 read = file.read(reinterpret_cast<char *>(keys.data()), count * 8);
    // Cuts the list to the whole keys read: 20 bytes give 2 keys, and an end of file or an error
    // gives none.
    keys.resize(read > 0 ? size_t(read / 8) : 0);
    return keys;
}

void TableOrderIndex::noteRow(qint64 row, qint64 rowid)
{
    if (row % pageRows != 0)
        return;
    QMutexLocker locker(&lock);
    // Only the next expected page start is taken: row 512 is added when two entries exist, so a
    // repeated row adds nothing.
    if (size_t(row / pageRows) == starts.size())
        starts.push_back(rowid);
}

bool TableOrderIndex::pageStart(qint64 page, qint64 &rowid) const
{
    QMutexLocker locker(&lock);
    if (page < 0 || size_t(page) >= starts.size())
        return false;
    rowid = starts[size_t(page)];
    return true;
}
