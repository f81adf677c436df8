/*
 * Builds CSV text by appending to one string, with line() leaving all quoting to appendField(); an
 * empty field list gives a bare LF.
 */
#include "csvfield.h"

namespace Csv {

void appendField(QString &line, QStringView text)
{
    line += QLatin1Char('"');
    qsizetype start = 0;
    // Each piece is copied up to and including its quote, then one more quote follows: a"b goes in
    // as a", then ", then b.
    for (qsizetype quote = text.indexOf(QLatin1Char('"')); quote >= 0;
         quote = text.indexOf(QLatin1Char('"'), start)) {
        line += text.mid(start, quote + 1 - start);
        line += QLatin1Char('"');
        start = quote + 1;
    }
    line += text.mid(start);
    line += QLatin1Char('"');
}

QString line(const QStringList &fields, const QString &delimiter)
{
    QString result;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            result += delimiter;
        appendField(result, fields.at(i));
    }
    result += QLatin1Char('\n');
    return result;
}

} // namespace Csv
