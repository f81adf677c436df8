#include "recordfile.h"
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
constexpr std::size_t headerBytes = sizeof(quint32);

QString systemError()
{
    return Sqlite::systemErrorText(errno);
}

std::size_t numbersBytes(Fields fields)
{
    return sizeof(qint64) * (1 + std::size_t(fields.id) + std::size_t(fields.bytes));
}

} // namespace

void encode(const Record &record, Fields fields, std::string &buffer)
{
    const quint32 size = quint32(record.size);
    buffer.append(reinterpret_cast<const char *>(&size), sizeof size);
    buffer.append(reinterpret_cast<const char *>(&record.rows), sizeof record.rows);
    if (fields.id)
        buffer.append(reinterpret_cast<const char *>(&record.id), sizeof record.id);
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
    buffer.clear();
    return written;
}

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

bool Reader::next(Record &record, QString &error)
{
    const std::size_t numbers = numbersBytes(fixed);
    if (!fill(headerBytes + numbers, error))
        return false;
    quint32 size = 0;
    std::memcpy(&size, buffer.data() + start, sizeof size);
    if (!fill(headerBytes + numbers + size, error)) {
        if (error.isEmpty())
            error = QStringLiteral("A grouping file ends inside a record.");
        return false;
    }
    const char *at = buffer.data() + start + headerBytes;
    std::memcpy(&record.rows, at, sizeof record.rows);
    at += sizeof record.rows;
    if (fixed.id) {
        std::memcpy(&record.id, at, sizeof record.id);
        at += sizeof record.id;
    }
    if (fixed.bytes)
        std::memcpy(&record.bytes, at, sizeof record.bytes);
    record.key = buffer.data() + start + headerBytes + numbers;
    record.size = int(size);
    start += headerBytes + numbers + size;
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
