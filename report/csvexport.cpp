#include "csvexport.h"
#include "csvfield.h"
#include "csvrowstream.h"
#include "sqlite.h"

#include <QSaveFile>

#include <cerrno>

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

bool writeAll(QIODevice &device, const QByteArray &bytes, int &systemError)
{
    errno = 0;
    if (device.write(bytes) == bytes.size())
        return true;
    systemError = errno;
    return false;
}
} // namespace

ExportResult writeRows(CsvRowStream &rows, QIODevice &device,
                       const std::optional<QStringList> &header, const QString &delimiter,
                       const ExportProgress &progress)
{
    ExportResult result;
    if (!rows.isValid()) {
        result.error = rows.errorText();
        return result;
    }
    const QByteArray separator = delimiter.toUtf8();
    QByteArray chunk;
    chunk.reserve(chunkBytes + (1 << 12));
    if (header)
        chunk += line(*header, delimiter).toUtf8();
    int systemError = 0;
    bool ok = true;
    while (ok && rows.appendNextLine(chunk, separator)) {
        ++result.rows;
        if (chunk.size() >= chunkBytes) {
            ok = writeAll(device, chunk, systemError);
            chunk.resize(0);
            if (ok && progress && !progress(result.rows)) {
                result.cancelled = true;
                return result;
            }
        }
    }
    if (!ok) {
        result.error = writeError(device, systemError);
        return result;
    }
    // A cancel that came after the last progress report still keeps the target as it was.
    if (progress && !progress(result.rows)) {
        result.cancelled = true;
        return result;
    }
    // A read that stops on an error has not reached every row.
    if (const QString reason = rows.errorText(); !reason.isEmpty()) {
        result.error = reason;
        return result;
    }
    if (!writeAll(device, chunk, systemError)) {
        result.error = writeError(device, systemError);
        return result;
    }
    result.written = true;
    return result;
}

ExportResult exportToFile(CsvRowStream &rows, const QString &fileName,
                          const std::optional<QStringList> &header, const QString &delimiter,
                          const ExportProgress &progress)
{
    QSaveFile file(fileName);
    // Unbuffered, so that a write that fails does so at once with the system's reason; the
    // pieces are large enough that buffering gains nothing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        ExportResult result;
        result.error = file.errorString();
        return result;
    }
    ExportResult result = writeRows(rows, file, header, delimiter, progress);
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

} // namespace Csv
