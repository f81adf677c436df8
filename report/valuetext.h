#pragma once

#include "sqlitevalue.h"

#include <QLocale>
#include <QString>

// How a value reads wherever the window shows one (the tables, the detail tree, the criteria):
// one line of at most `shownLength` characters, an ellipsis where it was cut, and every control
// or invisible format character (the bidirectional overrides and isolates among them) shown as
// a visible mark, "<U+202E>", so that it cannot hide or reorder the text around it. What is
// copied, opened or exported is the whole value, never this text.
namespace ValueText {

// The most characters a shown value has, its ellipsis included.
inline constexpr qsizetype shownLength = 4000;

// Grouped: integers in the locale's digit grouping. DataSize: a number of bytes with its unit,
// "12.3 MB". Percent: a share in per cent, "12.5 %".
enum class Numbers { Plain, Grouped, DataSize, Percent };

// What a NULL reads as.
QString noValue();

// How a column's numbers read: counts and sizes grouped, the counts' bytes and shares with their
// units.
Numbers numbersOf(const QString &column);

// `value` as it is shown: NULL as noValue(), a REAL as SQLite writes it, an INTEGER plain or in
// `locale`'s grouping, a text or a blob as its UTF-8 text through shown().
QString shown(const SqliteValue::Value &value, Numbers numbers = Numbers::Plain,
              const QLocale &locale = QLocale());

// A text as it is shown: cut, with its controls as marks.
QString shown(const QString &text);

} // namespace ValueText
