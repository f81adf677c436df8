// Every column the choosers offer beyond the first five counts and presses as the first five do:
// the counts of each value, NULL and the empty text apart, an integer apart from the text of its
// digits, and the rows a pressed value lists, on both ways of counting (one statement, ranges of
// rowids side by side). The counts and rows are checked against the report read through SQLite's
// C API with literal values, no binding.
#include "reportcatalogue.h"
#include "reportfixtures.h"
#include "reportstatements.h"
#include "sqlitevalue.h"
#include "statementworker.h"
#include "workerresults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace ReportStatements;
using SqliteValue::Value;
using TestSupport::ReportRow;
using WorkerResults::rowsOf;
using WorkerResults::run;

namespace {

// Rows whose new columns hold NULL, the empty text, texts with quotes and separators, and for
// the return code integers beside the text of the same digits.
QList<ReportRow> fixtureRows()
{
    const QVariant null;
    const QVariantList actions = {QStringLiteral("TCP_MISS"), QStringLiteral("DENIED"), null,
                                  QString(QLatin1String("")), QStringLiteral("TCP_HIT")};
    const QVariantList texts = {QStringLiteral("text/html"), null, QStringLiteral("it's \"x\""),
                                QStringLiteral("a, b; c"), QString(QLatin1String(""))};
    const QVariantList codes = {200, 404, null, QStringLiteral("200"), 0, QStringLiteral("")};
    QList<ReportRow> rows;
    for (int id = 1; id <= 47; ++id) {
        ReportRow row;
        row.id = id;
        // Times that do not follow the ids.
        row.datet =
            QStringLiteral("2026-03-05 %1:00:00").arg((id * 7) % 24, 2, 10, QLatin1Char('0'));
        row.username = QStringLiteral("u%1").arg(id % 3);
        row.action = actions.at((id * 3) % actions.size());
        row.mimetype = texts.at(id % texts.size());
        row.method = texts.at((id / 2) % texts.size());
        row.category = texts.at((id * 2 + id / 4) % texts.size());
        row.groupname = texts.at((id / 3) % texts.size());
        row.retcode = codes.at(id % codes.size());
        rows << row;
    }
    return rows;
}

// A value as an SQL literal, which tells the storage classes apart as SQLite's quote() does.
QString literalOf(const Value &value)
{
    switch (value.type) {
    case Value::Type::Null:
        return QStringLiteral("NULL");
    case Value::Type::Integer:
        return QString::number(value.integer);
    case Value::Type::Real:
        return QString::number(value.real, 'g', 17);
    case Value::Type::Text:
        return QLatin1Char('\'') + value.text().replace(QLatin1Char('\''), QStringLiteral("''"))
               + QLatin1Char('\'');
    case Value::Type::Blob:
        break;
    }
    return QStringLiteral("X'%1'").arg(QString::fromLatin1(value.bytes.toHex().toUpper()));
}

} // namespace

class AnyColumnTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void choosersOfferEveryCountedColumn();
    void countsAndPresses_data();
    void countsAndPresses();

private:
    QTemporaryDir dir;
    QString report;
};

void AnyColumnTest::initTestCase()
{
    QVERIFY(dir.isValid());
    report = dir.filePath(QStringLiteral("columns.cvr"));
    QVERIFY(TestSupport::writeReport(report, fixtureRows()));
}

void AnyColumnTest::choosersOfferEveryCountedColumn()
{
    QCOMPARE(ReportCatalogue::chooserColumns(),
             QStringList(
                 {QStringLiteral("username"), QStringLiteral("callerip"), QStringLiteral("url"),
                  QStringLiteral("callermac"), QStringLiteral("datet"), QStringLiteral("action"),
                  QStringLiteral("mimetype"), QStringLiteral("method"), QStringLiteral("category"),
                  QStringLiteral("groupname"), QStringLiteral("retcode")}));
}

void AnyColumnTest::countsAndPresses_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("ranges");
    for (const char *column :
         {"action", "mimetype", "method", "category", "groupname", "retcode"}) {
        QTest::addRow("%s, one statement", column) << QString::fromLatin1(column) << 0;
        QTest::addRow("%s, ranges", column) << QString::fromLatin1(column) << 4;
    }
}

void AnyColumnTest::countsAndPresses()
{
    QFETCH(QString, column);
    QFETCH(int, ranges);
    StatementWorker worker(dir.filePath(QStringLiteral("copy")));
    worker.setRangeReading(ranges, 0);
    QSignalSpy opened(&worker, &StatementWorker::opened);
    worker.open(report, true);
    QVERIFY(opened.wait(TestSupport::eventuallyMs));
    QCOMPARE(opened.first().at(1).toString(), QString());

    const WorkerResults::Result counts =
        run(worker, valueCounts(column, {}, {QString(countAlias), Qt::DescendingOrder}));
    QCOMPARE(counts.error, QString());
    QList<QStringList> shown;
    for (const QList<Value> &row : rowsOf(worker, counts))
        shown << QStringList{literalOf(row.at(0)), QString::number(row.at(1).integer)};
    // The counts descend, whatever the order of values counted alike.
    for (int row = 1; row < shown.size(); ++row)
        QVERIFY(shown.at(row - 1).at(1).toInt() >= shown.at(row).at(1).toInt());
    std::sort(shown.begin(), shown.end());
    QList<QStringList> expected = TestSupport::queryReport(
        report,
        QStringLiteral("SELECT quote(%1), count(*) FROM access_report GROUP BY %1").arg(column));
    std::sort(expected.begin(), expected.end());
    QCOMPARE(shown, expected);
    QVERIFY(shown.size() >= 4);

    for (const QStringList &value : std::as_const(shown)) {
        const QString literal = value.at(0);
        QVariant pressed;
        for (const QList<Value> &row : rowsOf(worker, counts)) {
            if (literalOf(row.at(0)) == literal)
                pressed = QVariant::fromValue(row.at(0));
        }
        const WorkerResults::Result listed =
            run(worker,
                entries(ReportCatalogue::entryColumns, {ValueFilter{column, pressed}, std::nullopt},
                        {QStringLiteral("datet"), Qt::AscendingOrder}));
        QCOMPARE(listed.error, QString());
        QStringList ids;
        for (const QList<Value> &row : rowsOf(worker, listed))
            ids << QString::number(row.at(0).integer);
        QStringList expectedIds;
        for (const QStringList &row : TestSupport::queryReport(
                 report, QStringLiteral("SELECT id FROM access_report WHERE %1 IS %2 "
                                        "ORDER BY datet, id")
                             .arg(column, literal)))
            expectedIds << row.at(0);
        QVERIFY2(ids == expectedIds, qPrintable(literal));
        QCOMPARE(expectedIds.size(), value.at(1).toInt());
    }
}

QTEST_GUILESS_MAIN(AnyColumnTest)
#include "tst_anycolumn.moc"
