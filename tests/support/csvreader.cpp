/*
 * Parses CSV in one pass from left to right and stops at the first departure from the form it
 * accepts. An error goes out through failure() without the rows read so far, so a caller gets
 * either a whole result or none.
 */
#include "csvreader.h"

#include <QStringDecoder>

namespace CsvReader {

namespace {

Result failure(const QString &what, qsizetype position)
{
    return {{}, QStringLiteral("%1 at character %2").arg(what).arg(position)};
}

} // namespace

Result read(const QByteArray &bytes, QChar delimiter)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return failure(QStringLiteral("byte-order mark"), 0);
    // Stateless makes a sequence cut off at the end of the input an error instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return failure(QStringLiteral("invalid UTF-8"), 0);

    Result result;
    QStringList record;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        if (text.at(i) != QLatin1Char('"'))
            return failure(QStringLiteral("unquoted field"), i);
        ++i;
        QString field;
        for (;;) {
            if (i >= size)
                return failure(QStringLiteral("unterminated field"), i);
            const QChar c = text.at(i++);
            if (c != QLatin1Char('"')) {
                field += c;
            } else if (i < size && text.at(i) == QLatin1Char('"')) {
                // A doubled quote stands for one: "a""b" reads as a"b, and the second quote is
                // skipped.
                field += c;
                ++i;
            } else {
                break;
            }
        }
        record << field;
        if (i >= size)
            return failure(QStringLiteral("missing line end"), i);
        const QChar next = text.at(i++);
        if (next == delimiter)
            continue;
        if (next != QLatin1Char('\n'))
            return failure(QStringLiteral("stray character after a field"), i - 1);
        if (!result.rows.isEmpty() && result.rows.first().size() != record.size())
            return failure(QStringLiteral("record of another length"), i - 1);
        result.rows << record;
        record.clear();
    }
    // Reached with fields left when the input ends right after a delimiter.
    if (!record.isEmpty())
        return failure(QStringLiteral("missing line end"), size);
    return result;
}

} // namespace CsvReader
