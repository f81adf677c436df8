#include "csvexport.h"
#include "csvfield.h"
#include "csvrowstream.h"
#include "sqlite.h"

#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace Csv {

namespace {
// Written to the device in pieces of about this size.
constexpr qsizetype chunkBytes = 1 << 16;

// The device's reason, or the system's when the device only knows that it failed.
QString writeError(const QIODevice &device, int systemError)
{
    const QString reason = device.errorString();
    if (systemError != 0 && (reason.isEmpty() || reason == QLatin1String("Unknown error")))
        return Sqlite::systemErrorText(systemError);
    return reason;
}

// Starts writing the `size` bytes at `offset` of the device's file to disk, without waiting for
// them: the commit of a large export flushes the file to disk, and finds most of it there already.
void startWriteBack(QIODevice &device, qint64 offset, qint64 size)
{
#ifdef Q_OS_LINUX
    if (const auto *file = qobject_cast<QFileDevice *>(&device); file && file->handle() >= 0)
        (void)::sync_file_range(file->handle(), offset, size, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(device);
    Q_UNUSED(offset);
    Q_UNUSED(size);
#endif
}

std::function<void()> &beforeCommit()
{
    static std::function<void()> hold;
    return hold;
}

bool writeAll(QIODevice &device, const QByteArray &bytes, int &systemError)
{
    errno = 0;
    if (device.write(bytes) == bytes.size())
        return true;
    systemError = errno;
    return false;
}
} // namespace

ExportResult writeChunks(const ChunkFeed &feed, QIODevice &device,
                         const std::optional<QStringList> &header, const QString &delimiter,
                         const ExportProgress &progress)
{
    ExportResult result;
    int systemError = 0;
    if (header && !writeAll(device, line(*header, delimiter).toUtf8(), systemError)) {
        result.error = writeError(device, systemError);
        return result;
    }
    QByteArray chunk;
    qint64 rows = 0;
    qint64 offset = device.pos();
    while (feed(chunk, rows, result.error)) {
        result.rows += rows;
        if (!writeAll(device, chunk, systemError)) {
            result.error = writeError(device, systemError);
            return result;
        }
        startWriteBack(device, offset, chunk.size());
        offset += chunk.size();
        if (progress && !progress(result.rows)) {
            result.cancelled = true;
            return result;
        }
    }
    if (beforeCommit())
        beforeCommit()();
    // A cancel that came after the last progress report still keeps the target as it was.
    if (progress && !progress(result.rows)) {
        result.cancelled = true;
        return result;
    }
    // A feed that stops on an error has not reached every row.
    result.written = result.error.isEmpty();
    return result;
}

void setBeforeCommit(std::function<void()> hold)
{
    beforeCommit() = std::move(hold);
}

ExportResult writeRows(CsvRowStream &rows, QIODevice &device,
                       const std::optional<QStringList> &header, const QString &delimiter,
                       const ExportProgress &progress)
{
    if (!rows.isValid()) {
        ExportResult result;
        result.error = rows.errorText();
        return result;
    }
    const QByteArray separator = delimiter.toUtf8();
    // A statement stepped past its end would run again from the start.
    bool ended = false;
    const auto feed = [&](QByteArray &chunk, qint64 &count, QString &error) {
        chunk.resize(0);
        count = 0;
        while (!ended && chunk.size() < chunkBytes) {
            ended = !rows.appendNextLine(chunk, separator);
            count += ended ? 0 : 1;
        }
        // A read that stops on an error has not reached every row.
        error = rows.errorText();
        return error.isEmpty() && count > 0;
    };
    return writeChunks(feed, device, header, delimiter, progress);
}

namespace {
// Runs `write` on a file that replaces `fileName` only once it is complete.
ExportResult writeFile(const QString &fileName,
                       const std::function<ExportResult(QIODevice &)> &write)
{
    QSaveFile file(fileName);
    // Unbuffered, so that a write that fails does so at once with the system's reason; the
    // pieces are large enough that buffering gains nothing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        ExportResult result;
        result.error = file.errorString();
        return result;
    }
    ExportResult result = write(file);
    if (!result.written) {
        file.cancelWriting();
        return result;
    }
    errno = 0;
    if (!file.commit()) {
        result.written = false;
        result.error = writeError(file, errno);
    }
    return result;
}
} // namespace

ExportResult exportToFile(CsvRowStream &rows, const QString &fileName,
                          const std::optional<QStringList> &header, const QString &delimiter,
                          const ExportProgress &progress)
{
    return writeFile(fileName, [&](QIODevice &file) {
        return writeRows(rows, file, header, delimiter, progress);
    });
}

ExportResult exportToFile(const ChunkFeed &feed, const QString &fileName,
                          const std::optional<QStringList> &header, const QString &delimiter,
                          const ExportProgress &progress)
{
    return writeFile(fileName, [&](QIODevice &file) {
        return writeChunks(feed, file, header, delimiter, progress);
    });
}

} // namespace Csv
