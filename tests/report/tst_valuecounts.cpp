// The counts of a column's values: every value keeps its own rows however it is spelled, stored
// or how many come, also once the table was cleared and filled again.
#include "valuecounts.h"

#include <QTest>

#include <sqlite3.h>

#include <map>
#include <string>
#include <tuple>

namespace {

// A value as the oracle keys it: class and bytes.
using Key = std::pair<int, std::string>;
using Oracle = std::map<Key, qint64>;

Key keyOf(const ValueCounts::Value &value)
{
    return {value.type, std::string(value.bytes, std::size_t(value.size))};
}

Oracle contentsOf(const ValueCounts &counts)
{
    Oracle found;
    counts.forEach([&found](const ValueCounts::Value &value) {
        found[keyOf(value)] += value.rows;
        return true;
    });
    return found;
}

void addText(ValueCounts &counts, Oracle &oracle, int type, const std::string &bytes, qint64 rows)
{
    counts.addBytes(type, bytes.data(), int(bytes.size()), rows);
    oracle[{type, bytes}] += rows;
}

} // namespace

class ValueCountsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classesAreNeverMixed();
    void manyValuesAndLongOnes_data();
    void manyValuesAndLongOnes();
    void clearedTableCountsAfresh();
    void valuesMoveBetweenTables();
};

// The same bytes in another class are another value: text "1", blob "1", the integer 1 and the
// real 1.0, and the empty text beside the empty blob.
void ValueCountsTest::classesAreNeverMixed()
{
    ValueCounts counts;
    QVERIFY(counts.addBytes(SQLITE_TEXT, "1", 1));
    QVERIFY(counts.addBytes(SQLITE_BLOB, "1", 1));
    QVERIFY(counts.addInteger(1));
    QVERIFY(counts.addReal(1.0));
    QVERIFY(counts.addBytes(SQLITE_TEXT, "", 0));
    QVERIFY(counts.addBytes(SQLITE_BLOB, "", 0));
    QVERIFY(!counts.addBytes(SQLITE_TEXT, "1", 1, 2));
    QVERIFY(!counts.addInteger(1, 4));
    QVERIFY(!counts.addBytes(SQLITE_BLOB, "", 0));
    counts.nulls = 5;
    QCOMPARE(counts.valueCount(), qint64(6));

    std::map<std::pair<int, QString>, qint64> seen;
    counts.forEach([&seen](const ValueCounts::Value &value) {
        QString text;
        if (value.type == SQLITE_INTEGER)
            text = QString::number(value.integer());
        else if (value.type == SQLITE_FLOAT)
            text = QString::number(value.real());
        else
            text = QString::fromUtf8(value.bytes, value.size);
        seen[{value.type, text}] = value.rows;
        return true;
    });
    const std::map<std::pair<int, QString>, qint64> expected = {
        {{SQLITE_TEXT, QStringLiteral("1")}, 3},
        {{SQLITE_BLOB, QStringLiteral("1")}, 1},
        {{SQLITE_INTEGER, QStringLiteral("1")}, 5},
        {{SQLITE_FLOAT, QStringLiteral("1")}, 1},
        {{SQLITE_TEXT, QString()}, 1},
        {{SQLITE_BLOB, QString()}, 2}};
    QVERIFY(seen == expected);
    QCOMPARE(counts.nulls, qint64(5));
}

void ValueCountsTest::manyValuesAndLongOnes_data()
{
    QTest::addColumn<int>("values");
    QTest::addColumn<int>("length");
    QTest::newRow("a few short") << 10 << 8;
    // Enough to widen the index many times and fill blocks of every size.
    QTest::newRow("many short") << 200000 << 12;
    // Longer than the largest block: each needs a block of its own.
    QTest::newRow("longer than a block") << 40 << 100000;
}

// Every value, each added a different number of times, comes back with exactly its rows, and
// the memory told grows with the values.
void ValueCountsTest::manyValuesAndLongOnes()
{
    QFETCH(int, values);
    QFETCH(int, length);
    ValueCounts counts;
    Oracle oracle;
    for (int round = 0; round < 3; ++round) {
        for (int i = round; i < values; ++i) {
            std::string bytes = std::to_string(i);
            bytes.resize(std::size_t(length), char('a' + i % 26));
            addText(counts, oracle, SQLITE_TEXT, bytes, 1);
        }
    }
    QCOMPARE(counts.valueCount(), qint64(values));
    QVERIFY(contentsOf(counts) == oracle);
    QVERIFY(counts.bytes() >= qint64(values) * length);
}

// A cleared table reuses its memory: the next values are counted from nothing, with none of the
// old ones or their rows left over, even where new ones lie over the old ones' bytes.
void ValueCountsTest::clearedTableCountsAfresh()
{
    ValueCounts counts;
    Oracle first;
    for (int i = 0; i < 5000; ++i)
        addText(counts, first, SQLITE_TEXT, "old" + std::to_string(i % 700), 1);
    counts.nulls = 3;
    QVERIFY(contentsOf(counts) == first);

    counts.clear();
    QVERIFY(counts.isEmpty());
    QCOMPARE(counts.valueCount(), qint64(0));
    QVERIFY(contentsOf(counts).empty());

    Oracle second;
    for (int i = 0; i < 5000; ++i) {
        // Some of the old values again, and new ones of other lengths.
        addText(counts, second, SQLITE_TEXT, "old" + std::to_string(i % 50), 1);
        addText(counts, second, SQLITE_BLOB, "new-value-" + std::to_string(i % 900), 2);
    }
    QCOMPARE(counts.nulls, qint64(0));
    QVERIFY(contentsOf(counts) == second);
}

// Values added from another table's iteration, as the shared counts take a range's, add up.
void ValueCountsTest::valuesMoveBetweenTables()
{
    ValueCounts one;
    ValueCounts two;
    Oracle oracle;
    for (int i = 0; i < 3000; ++i) {
        addText(one, oracle, SQLITE_TEXT, "v" + std::to_string(i % 1000), 1);
        addText(two, oracle, SQLITE_TEXT, "v" + std::to_string(i % 1500 + 500), 3);
    }
    ValueCounts all;
    for (const ValueCounts *from : {&one, &two})
        from->forEach([&all](const ValueCounts::Value &value) {
            all.add(value);
            return true;
        });
    QCOMPARE(all.valueCount(), qint64(2000));
    QVERIFY(contentsOf(all) == oracle);

    // A moved table keeps its values, the one moved from is empty and usable.
    ValueCounts moved(std::move(all));
    QVERIFY(contentsOf(moved) == oracle);
    QVERIFY(all.isEmpty());
    QVERIFY(all.addInteger(7));
    QCOMPARE(all.valueCount(), qint64(1));
}

QTEST_APPLESS_MAIN(ValueCountsTest)
#include "tst_valuecounts.moc"
