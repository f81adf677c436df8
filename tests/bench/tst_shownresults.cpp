// The bench's comparison of what the window shows with bare SQLite's results: values differ by
// storage class as in the report, the first differing row is named, and a grouped row's id must
// name a row of the report with the group's values.
#include "shownresults.h"

#include <QJsonArray>
#include <QStandardItemModel>
#include <QTest>

using SqliteValue::Value;

namespace {

// Builds rows in the form the comparison takes: an array of arrays of cell texts. The cells are
// spelled as ShownResults::cell writes them, storage class first, so expected rows can be typed by
// hand.
QJsonArray rows(const QList<QStringList> &cells)
{
    QJsonArray result;
    for (const QStringList &row : cells)
        result.append(QJsonArray::fromStringList(row));
    return result;
}

} // namespace

// Qt Test runs a slot once for each row its `_data` twin adds. The slots share no state, so a new
// case needs just a new row.
class TestShownResults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellKeepsStorageClass_data();
    void cellKeepsStorageClass();
    void firstDifference_data();
    void firstDifference();
    void modelAndBars();
};

// The word before the space is the storage class, so 7 as integer, real and text gives three
// different cells, and a comparison of cells can't mistake one for another.
void TestShownResults::cellKeepsStorageClass_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("cell");
    QTest::newRow("null") << Value() << QStringLiteral("null");
    QTest::newRow("integer") << Value::fromInteger(7) << QStringLiteral("integer 7");
    QTest::newRow("real of a whole number") << Value::fromReal(7) << QStringLiteral("real 7");
    // Seventeen significant digits tell any two doubles apart; a shorter "0.1" could hide a
    // difference in the last bits.
    QTest::newRow("real, every digit that tells it apart")
        << Value::fromReal(0.1) << QStringLiteral("real 0.10000000000000001");
    QTest::newRow("text of a number")
        << Value::fromText(QByteArray("7")) << QStringLiteral("text 7");
    // The space stays after the class name even with nothing behind it, which keeps an empty text
    // apart from "null" and from the empty blob below.
    QTest::newRow("empty text") << Value::fromText(QByteArray()) << QStringLiteral("text ");
    QTest::newRow("non-ASCII text")
        << Value::fromText(QStringLiteral("Müller")) << QStringLiteral("text Müller");
    // 0xc3 opens a two-byte UTF-8 sequence and 0x28 can't continue it. Such text is shown as hex
    // under "bytes", since decoding it would put a replacement character in place of the real
    // bytes.
    QTest::newRow("text that is not UTF-8")
        << Value::fromText(QByteArray("\xc3\x28")) << QStringLiteral("bytes c328");
    // The length is given because the first byte is zero; without it QByteArray would stop there
    // and the blob would be empty.
    QTest::newRow("blob") << Value::fromBlob(QByteArray("\x00\xff", 2))
                          << QStringLiteral("blob 00ff");
    QTest::newRow("empty blob") << Value::fromBlob(QByteArray()) << QStringLiteral("blob ");
}

void TestShownResults::cellKeepsStorageClass()
{
    QFETCH(Value, value);
    QFETCH(QString, cell);
    QCOMPARE(ShownResults::cell(value), cell);
}

// An empty `difference` means the rows agree. Rows are numbered from 1 in the message, and
// `fromColumn` is the first column compared, counted from 0.
void TestShownResults::firstDifference_data()
{
    QTest::addColumn<QJsonArray>("shown");
    QTest::addColumn<QJsonArray>("expected");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<QString>("difference");
    const QJsonArray two = rows({{"integer 1", "text a"}, {"integer 2", "text b"}});
    QTest::newRow("same") << two << two << 0 << QString();
    QTest::newRow("both empty") << QJsonArray() << QJsonArray() << 0 << QString();
    // Both sides hold the number 2, so the class alone makes row 2 differ.
    QTest::newRow("a cell's storage class")
        << two << rows({{"integer 1", "text a"}, {"real 2", "text b"}}) << 0
        << QStringLiteral(R"(row 2: ["integer 2","text b"] where the statement gives )"
                          R"(["real 2","text b"])");
    QTest::newRow("a row fewer shown")
        << rows({{"integer 1", "text a"}}) << two << 0
        << QStringLiteral(R"(row 2: no row where the statement gives ["integer 2","text b"])");
    QTest::newRow("a row more shown")
        << two << rows({{"integer 1", "text a"}}) << 0
        << QStringLiteral(R"(row 2: ["integer 2","text b"] where the statement gives no row)");
    // A missing cell is not taken for a NULL one: rows of different length differ.
    QTest::newRow("a cell fewer") << rows({{"integer 1"}}) << rows({{"integer 1", "null"}}) << 0
                                  << QStringLiteral(R"(row 1: ["integer 1"] where the statement )"
                                                    R"(gives ["integer 1","null"])");
    // With `fromColumn` 1 the ids 9 and 1 are not compared, and "text a" agrees.
    QTest::newRow("the first column left out")
        << rows({{"integer 9", "text a"}}) << rows({{"integer 1", "text a"}}) << 1 << QString();
    // The message still prints the rows whole, with the column left out of the comparison.
    QTest::newRow("a later column is not left out")
        << rows({{"integer 1", "text a"}}) << rows({{"integer 1", "text b"}}) << 1
        << QStringLiteral(R"(row 1: ["integer 1","text a"] where the statement gives )"
                          R"(["integer 1","text b"])");
}

void TestShownResults::firstDifference()
{
    QFETCH(QJsonArray, shown);
    QFETCH(QJsonArray, expected);
    QFETCH(int, fromColumn);
    QFETCH(QString, difference);
    QCOMPARE(ShownResults::firstDifference(shown, expected, fromColumn), difference);
}

// A table's rows as its model gives them under the value role, at most as many as asked; the
// chart's bars without the empty buckets.
void TestShownResults::modelAndBars()
{
    QStandardItemModel model(3, 2);
    const QList<Value> values{Value::fromInteger(1),
                              Value::fromText(QByteArray("a")),
                              Value::fromReal(2.5),
                              Value(),
                              Value::fromBlob(QByteArray("b")),
                              Value::fromInteger(3)};
    // Fills the model row by row: value 3, the NULL, goes to row 1, column 1.
    for (int i = 0; i < values.size(); ++i)
        model.setData(model.index(i / 2, i % 2), QVariant::fromValue(values.at(i)),
                      SqliteValue::ValueRole);
    QCOMPARE(ShownResults::modelRows(model, 2),
             rows({{"integer 1", "text a"}, {"real 2.5", "null"}}));
    // A limit above the row count gives the three rows there are. The blob's byte "b" is 62 in
    // hex.
    QCOMPARE(ShownResults::modelRows(model, 256),
             rows({{"integer 1", "text a"}, {"real 2.5", "null"}, {"blob 62", "integer 3"}}));

    // Three hours, 09 to 11, with counts 4, 0 and 1: the bar of 10 must be missing from the
    // result.
    QList<Activity::Bar> bars(3);
    const QList<qint64> counts{4, 0, 1};
    for (int hour = 0; hour < bars.size(); ++hour) {
        bars[hour].key = QStringLiteral("2024-03-05 %1").arg(9 + hour, 2, 10, QLatin1Char('0'));
        bars[hour].count = counts.at(hour);
    }
    QCOMPARE(ShownResults::barsWithRows(bars),
             rows({{"text 2024-03-05 09", "integer 4"}, {"text 2024-03-05 11", "integer 1"}}));
}

// A QCoreApplication is enough here, so the test needs no display.
QTEST_GUILESS_MAIN(TestShownResults)
#include "tst_shownresults.moc"
