#include "valuetext.h"

#include "reportstatements.h"

#include <QChar>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace ValueText {

namespace {

const QChar ellipsis(0x2026);

// Characters that hide or reorder the text around them rather than show themselves: controls
// (a NUL among them) and invisible format characters. Tabs and line ends read as they are.
bool shownAsMark(char32_t character)
{
    if (character == U'\t' || character == U'\n' || character == U'\r')
        return false;
    const QChar::Category category = QChar::category(character);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

QString mark(char32_t character)
{
    return QStringLiteral("<U+%1>").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString noValue()
{
    return QCoreApplication::translate("ValueText", "(no value)");
}

Numbers numbersOf(const QString &column)
{
    if (column == ReportStatements::bytesAlias)
        return Numbers::DataSize;
    if (column == ReportStatements::shareAlias)
        return Numbers::Percent;
    return column == ReportStatements::countAlias || column == QLatin1String("size")
               ? Numbers::Grouped
               : Numbers::Plain;
}

namespace {

// A number with its unit, or nothing for the other ways numbers read.
QString withUnit(double number, Numbers numbers, const QLocale &locale)
{
    if (numbers == Numbers::Percent)
        return QStringLiteral("%1 %").arg(locale.toString(number, 'f', 1));
    if (numbers != Numbers::DataSize)
        return QString();
    // A total beyond what a qint64 holds reads as the largest one.
    constexpr double largest = 9.2e18;
    const double bytes = std::clamp(number, -largest, largest);
    return locale.formattedDataSize(qint64(std::llround(bytes)), 1, QLocale::DataSizeSIFormat);
}

} // namespace

QString shown(const SqliteValue::Value &value, Numbers numbers, const QLocale &locale)
{
    using Type = SqliteValue::Value::Type;
    switch (value.type) {
    case Type::Null:
        return noValue();
    case Type::Integer:
        if (numbers == Numbers::DataSize || numbers == Numbers::Percent)
            return withUnit(double(value.integer), numbers, locale);
        return numbers == Numbers::Grouped ? locale.toString(value.integer)
                                           : QString::number(value.integer);
    case Type::Real:
        if (numbers == Numbers::DataSize || numbers == Numbers::Percent)
            return withUnit(value.real, numbers, locale);
        return SqliteValue::realText(value.real);
    case Type::Text:
    case Type::Blob:
        break;
    }
    // A character takes at most four bytes: this many bytes hold more than is shown, so a long
    // value is never decoded whole.
    constexpr qsizetype enoughBytes = 4 * shownLength + 4;
    return shown(QString::fromUtf8(value.bytes.left(enoughBytes)));
}

QString shown(const QString &text)
{
    QString result;
    result.reserve(qMin(text.size(), shownLength));
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar first = text.at(at);
        const bool pair =
            first.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        const char32_t character =
            pair ? QChar::surrogateToUcs4(first, text.at(at + 1)) : char32_t(first.unicode());
        const qsizetype units = pair ? 2 : 1;
        const QString marked = shownAsMark(character) ? mark(character) : QString();
        const qsizetype size = marked.isNull() ? units : marked.size();
        // The last character may take the ellipsis' place.
        if (result.size() + size > shownLength - 1
            && (at + units < text.size() || result.size() + size > shownLength)) {
            result += ellipsis;
            return result;
        }
        if (marked.isNull())
            result.append(text.constData() + at, units);
        else
            result += marked;
        at += units;
    }
    return result;
}

} // namespace ValueText
