// How a value reads wherever the window shows it: NULL apart from the empty text, a REAL exactly
// as SQLite writes it, counts and sizes in the locale's grouping, long values cut, and controls
// and invisible format characters shown as marks.
#include "sqlitevalue.h"
#include "valuetext.h"

#include <QTest>

#include <sqlite3.h>

using SqliteValue::Value;

namespace {

// SQLite's own text of a REAL.
QString sqliteText(double value)
{
    // A database in memory is opened for each call. If no row comes back the text stays empty,
    // which realAsSqliteWritesIt refuses before it compares anything.
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT CAST(?1 AS TEXT)", -1, &statement, nullptr);
    // Bound as a double, the value reaches SQLite bit for bit. Digits written into the SQL would
    // first need the very conversion under test.
    sqlite3_bind_double(statement, 1, value);
    QString text;
    if (sqlite3_step(statement) == SQLITE_ROW)
        text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    // The text was copied out above, since SQLite's pointer ends with the statement. The statement
    // goes before the connection, because sqlite3_close refuses to close while one is left.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// One UTF-16 unit, so a cut text keeps at most shownLength - 1 units in front of it.
const QString ellipsis(QChar(0x2026));

} // namespace

// Each test is paired with a _data function: QTest runs that first, then calls the test once for
// each row it made.
class ValueTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void realAsSqliteWritesIt_data();
    void realAsSqliteWritesIt();
    void shownValue_data();
    void shownValue();
    void longValue_data();
    void longValue();
};

// The rows hold no expected text, because the test asks SQLite for it when it runs.
void ValueTextTest::realAsSqliteWritesIt_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("nine digits and a fraction") << 123456789.125;
    QTest::newRow("zero") << 0.0;
    // Equal to 0.0 in a comparison but different in its sign bit, so it needs a row of its own.
    QTest::newRow("negative zero") << -0.0;
    QTest::newRow("whole") << 100.0;
    QTest::newRow("one and a half") << 1.5;
    // The sum is 0.30000000000000004 as a double, not 0.3: fifteen digits would lose the
    // difference.
    QTest::newRow("seventeen digits") << 0.1 + 0.2;
    QTest::newRow("a third") << 1.0 / 3;
    QTest::newRow("small") << 1e-5;
    QTest::newRow("fifteen digits whole") << 1e15;
    QTest::newRow("sixteen digits whole") << 1e16;
    QTest::newRow("1e20") << 1e20;
    // Just below 2^63, about 9.223e18, so this still fits a 64-bit integer, while 1e20 above does
    // not.
    QTest::newRow("9.22e18") << 9.22e18;
    QTest::newRow("negative") << -123.456;
    QTest::newRow("smallest") << 5e-324;
    QTest::newRow("largest") << 1.7976931348623157e308;
}

// The tables, the detail tree, the clipboard and the export all write a REAL this way.
void ValueTextTest::realAsSqliteWritesIt()
{
    QFETCH(double, value);
    const QString expected = sqliteText(value);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(SqliteValue::realText(value), expected);
    QCOMPARE(Value::fromReal(value).text(), expected);
    // Grouped numbers and a German locale are asked for on purpose: a REAL must ignore both. The
    // first row has to stay 123456789.125 and not become 123.456.789,125.
    QCOMPARE(ValueText::shown(Value::fromReal(value), ValueText::Numbers::Grouped,
                              QLocale(QLocale::German, QLocale::Germany)),
             expected);
}

// The column's name chooses how a number reads, through numbersOf. In these rows "url" gives plain
// digits, "connection" groups them, "bytes" adds a unit and "share" a per cent sign.
void ValueTextTest::shownValue_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    const Value million = Value::fromInteger(1000000);
    QTest::newRow("null") << Value() << "url"
                          << "en_US"
                          << "(no value)";
    // Even a null QString makes an empty text here, not a NULL, so nothing is shown instead of
    // "(no value)".
    QTest::newRow("empty text") << Value::fromText(QString()) << "url"
                                << "en_US"
                                << "";
    QTest::newRow("id") << million << "url"
                        << "en_US"
                        << "1000000";
    QTest::newRow("count, English") << million << "connection"
                                    << "en_US"
                                    << "1,000,000";
    QTest::newRow("count, German") << million << "connection"
                                   << "de_DE"
                                   << "1.000.000";
    QTest::newRow("negative size") << Value::fromInteger(-1234) << "connection"
                                   << "en_US"
                                   << "-1,234";
    // Grouping goes by the value's type as well as by the column: digits stored as text stay as
    // they are.
    QTest::newRow("text of digits") << Value::fromText(QStringLiteral("1000000")) << "connection"
                                    << "en_US"
                                    << "1000000";
    QTest::newRow("blob") << Value::fromBlob("Alice") << "url"
                          << "en_US"
                          << "Alice";
    // The literal is in two pieces because b is a hex digit: in one piece the escape would read on
    // as \x80b. A lone 0x80 is no valid UTF-8 and shows as U+FFFD.
    QTest::newRow("invalid UTF-8") << Value::fromText(QByteArray("a\x80"
                                                                 "b"))
                                   << "url"
                                   << "en_US" << QStringLiteral("a\uFFFDb");
    // The length 4 is needed, as QByteArray would otherwise stop at the first NUL and hold only
    // "a".
    QTest::newRow("NUL inside") << Value::fromText(QByteArray("a\0b\0", 4)) << "url"
                                << "en_US"
                                << "a<U+0000>b<U+0000>";
    QTest::newRow("other controls") << Value::fromText(QByteArray("a\x1b[31m\x7f")) << "url"
                                    << "en_US"
                                    << "a<U+001B>[31m<U+007F>";
    // Tab, carriage return and line feed are controls too, but they pass through without a mark.
    QTest::newRow("tab and line ends") << Value::fromText(QStringLiteral("a\tb\r\nc")) << "url"
                                       << "en_US"
                                       << "a\tb\r\nc";
    // Without the mark, the override would have the rest drawn from right to left, and the name
    // would look like reportexe.png.
    QTest::newRow("right-to-left override")
        << Value::fromText(QStringLiteral("report\u202Egnp.exe")) << "url"
        << "en_US"
        << "report<U+202E>gnp.exe";
    QTest::newRow("embeddings and pop")
        << Value::fromText(QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd")) << "url"
        << "en_US"
        << "<U+202A>a<U+202B>b<U+202C>c<U+202D>d";
    QTest::newRow("isolates") << Value::fromText(QStringLiteral("\u2066a\u2067b\u2068c\u2069"))
                              << "url"
                              << "en_US"
                              << "<U+2066>a<U+2067>b<U+2068>c<U+2069>";
    QTest::newRow("marks") << Value::fromText(QStringLiteral("a\u200Eb\u200Fc\u061Cd")) << "url"
                           << "en_US"
                           << "a<U+200E>b<U+200F>c<U+061C>d";
    QTest::newRow("zero width and soft hyphen")
        << Value::fromText(QStringLiteral("a\u200Bb\u00ADc\uFEFF")) << "url"
        << "en_US"
        << "a<U+200B>b<U+00AD>c<U+FEFF>";
    // Two UTF-16 units make up this character. They have to be joined before it can be recognised,
    // and they give one mark with five hex digits, not two marks.
    QTest::newRow("format character beyond the BMP")
        << Value::fromText(QStringLiteral("a\U000E0041b")) << "url"
        << "en_US"
        << "a<U+E0041>b";
    QTest::newRow("letters of other scripts stay")
        << Value::fromText(QStringLiteral("Grüße שלום 東京 \U0001F600")) << "url"
        << "en_US" << QStringLiteral("Grüße שלום 東京 \U0001F600");
    // The counts' bytes with a decimal unit, their share in per cent.
    const Value bytes = Value::fromReal(12345678.0);
    // The unit is decimal: 12345678 / 1000000 gives 12.3 MB. Counted in steps of 1024 it would be
    // 11.8.
    QTest::newRow("bytes, English") << bytes << "bytes"
                                    << "en_US"
                                    << "12.3 MB";
    QTest::newRow("bytes, German") << bytes << "bytes"
                                   << "de_DE"
                                   << "12,3 MB";
    QTest::newRow("bytes of an integer") << Value::fromInteger(1500) << "bytes"
                                         << "en_US"
                                         << "1.5 kB";
    QTest::newRow("no bytes") << Value::fromReal(0) << "bytes"
                              << "en_US"
                              << "0 bytes";
    // Beyond what a 64-bit integer holds: the largest one's text.
    QTest::newRow("bytes beyond 64 bits") << Value::fromReal(1.8e19) << "bytes"
                                          << "en_US"
                                          << "9.2 EB";
    // The value is in per cent already, not a fraction of one: 12.5 reads as 12.5 %.
    QTest::newRow("share, English") << Value::fromReal(12.5) << "share"
                                    << "en_US"
                                    << "12.5 %";
    QTest::newRow("share, German") << Value::fromReal(100.0 / 3) << "share"
                                   << "de_DE"
                                   << "33,3 %";
}

// The locale comes from the row, so the result does not depend on the machine's settings. Text is
// also tried through the overload that takes a QString, but only where its bytes survive the way
// to UTF-16 and back. A stray 0x80 does not: U+FFFD is written as three other bytes.
void ValueTextTest::shownValue()
{
    QFETCH(Value, value);
    QFETCH(QString, column);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(ValueText::shown(value, ValueText::numbersOf(column), QLocale(locale)), expected);
    // Values are marked the same wherever they come from.
    if (value.type == Value::Type::Text && value.bytes == value.text().toUtf8())
        QCOMPARE(ValueText::shown(value.text()), expected);
}

// The limit counts UTF-16 units of what is shown, marks and ellipsis included. The expected texts
// are built from shownLength, so they follow when it changes.
void ValueTextTest::longValue_data()
{
    const int most = int(ValueText::shownLength);
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("as long as is shown")
        << repeated(QStringLiteral("a"), most) << repeated(QStringLiteral("a"), most);
    // The ellipsis takes the place of a shown unit: most - 1 letters and the ellipsis make exactly
    // most.
    QTest::newRow("one more") << repeated(QStringLiteral("a"), most + 1)
                              << repeated(QStringLiteral("a"), most - 1) + ellipsis;
    // The pieces must reach most - 1 units, so shownLength has to be a multiple of ten or one
    // more. With 1000, 100 pieces are cut to 999 units; with 1005, they would give 1000 where 1004
    // are needed.
    QTest::newRow("a megabyte") << repeated(QStringLiteral("0123456789"), 100000)
                                << repeated(QStringLiteral("0123456789"), most / 10).left(most - 1)
                                       + ellipsis;
    // A character of two UTF-16 units is never split.
    QTest::newRow("characters beyond the BMP")
        << repeated(QStringLiteral("\U0001F600"), most)
        << repeated(QStringLiteral("\U0001F600"), (most - 1) / 2) + ellipsis;
    // A mark is eight units long and is kept whole or left out. With a limit of 100, 99 / 8 gives
    // 12 marks, 96 units, and then the ellipsis.
    QTest::newRow("marks count as what they show")
        << repeated(QStringLiteral("\u202E"), most)
        << repeated(QStringLiteral("<U+202E>"), (most - 1) / 8) + ellipsis;
    // With its mark this text is 20 + 8 + 3 = 31 units long, so it stays uncut only while
    // shownLength is at least 31.
    QTest::newRow("NUL characters to the end")
        << repeated(QStringLiteral("ab"), 10) + QChar(0) + QStringLiteral("end")
        << repeated(QStringLiteral("ab"), 10) + QStringLiteral("<U+0000>end");
}

// A plain QString and a text value must be cut alike, and cutting only concerns what is shown.
void ValueTextTest::longValue()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ValueText::shown(text), expected);
    const Value value = Value::fromText(text);
    QCOMPARE(ValueText::shown(value), expected);
    // The value itself stays whole.
    QCOMPARE(value.text(), text);
}

// Nothing here makes a widget, so a core application is enough.
QTEST_GUILESS_MAIN(ValueTextTest)
#include "tst_valuetext.moc"
