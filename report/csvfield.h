#pragma once

#include <QString>
#include <QStringList>

// CSV as the export writes it: every field enclosed in double quotes with inner double quotes
// doubled, fields joined by the chosen delimiter, each line ended by a single LF.
namespace Csv {

// Appends `text` to `line` as one quoted field.
void appendField(QString &line, QStringView text);

// One whole line, LF included.
QString line(const QStringList &fields, const QString &delimiter);

} // namespace Csv
