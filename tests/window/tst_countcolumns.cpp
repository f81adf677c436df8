// The filter table's rows, bytes and share through the real window: each column's counts with
// the sums of their sizes (NULL, texts and blobs add nothing, huge sizes go on past a 64-bit
// sum), shown with their units, and a click on each count header sorts by it, values ranked alike
// by value, ascending.
#include "browsing.h"
#include "mainwindow.h"
#include "reportsession.h"
#include "testsupport.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>
#include <QTest>

#include <limits>

using TestSupport::ReportRow;

namespace {

// Users with sizes of every kind: ties in rows, in bytes and in share. "dan" holds two sizes of
// 2^62, whose sum no 64-bit integer holds.
QList<ReportRow> sizedRows()
{
    const QVariant huge = qint64(1) << 62;
    const QList<std::pair<QVariant, QVariant>> users = {
        {QStringLiteral("ann"), 1000},       {QStringLiteral("ann"), 500},
        {QStringLiteral("bob"), QVariant()}, {QStringLiteral("bob"), QStringLiteral("700")},
        {QStringLiteral("cid"), QVariant()}, {QStringLiteral("dan"), huge},
        {QStringLiteral("dan"), huge},       {QVariant(), QByteArray("\x01\x02", 2)},
        {QStringLiteral("eve"), 1500},
    };
    QList<ReportRow> rows;
    for (qsizetype i = 0; i < users.size(); ++i) {
        ReportRow row;
        row.id = int(i + 1);
        // Times shared in twos, so that the times tie as well.
        row.datet = QStringLiteral("2026-03-10 10:%1:00").arg(i / 2, 2, 10, QLatin1Char('0'));
        row.url = QStringLiteral("http://site%1.example/").arg(i % 2);
        row.username = users.at(i).first;
        row.size = users.at(i).second;
        rows << row;
    }
    return rows;
}

// The counts as written by hand: rows, bytes of the sizes that are numbers, share of all rows.
QString countsOf(const QString &column, const QString &order)
{
    return QStringLiteral("SELECT %1, COUNT(*), TOTAL(CASE WHEN typeof(size) IN ('integer', "
                          "'real') THEN size ELSE 0 END), COUNT(*) * 100.0 / (SELECT COUNT(*) "
                          "FROM access_report) FROM access_report GROUP BY %1 ORDER BY %2")
        .arg(column, order);
}

} // namespace

class CountColumnsTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void countsWithBytesAndShare_data();
    void countsWithBytesAndShare();
    void headerSorts_data();
    void headerSorts();
    void bytesAndShareShownWithUnits();
};

void CountColumnsTest::initTestCase()
{
    QVERIFY(writeReport(sizedRows()));
    // The fixture writes texts: a real and a blob are put in their place by SQLite itself.
    QVERIFY(TestSupport::runSql(report->path(),
                                QStringLiteral("UPDATE access_report SET size = 2500000.0 WHERE "
                                               "username = 'cid'; UPDATE access_report SET size "
                                               "= x'0102' WHERE username IS NULL")));
    QCOMPARE(report->query(QStringLiteral("SELECT typeof(size) FROM access_report ORDER BY id")),
             (QList<QStringList>{{"integer"},
                                 {"integer"},
                                 {"null"},
                                 {"text"},
                                 {"real"},
                                 {"integer"},
                                 {"integer"},
                                 {"blob"},
                                 {"integer"}}));
}

void CountColumnsTest::init()
{
    QVERIFY(openSession(Filled::Filters));
}

void CountColumnsTest::cleanup()
{
    closeSession();
}

void CountColumnsTest::countsWithBytesAndShare_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("column");
    QTest::newRow("Username") << 0 << "username";
    QTest::newRow("Address") << 2 << "url";
    QTest::newRow("Action, all NULL") << 5 << "action";
    QTest::newRow("Date / Time") << 4 << "datet";
}

// Every value in the order of its rows, most first, with exactly the bytes and share the
// fixture's own query gives.
void CountColumnsTest::countsWithBytesAndShare()
{
    QFETCH(int, index);
    QFETCH(QString, column);
    Browsing::choose(session->filterComboBox, index);
    QCOMPARE(session->filterCounts(),
             report->query(countsOf(column, QStringLiteral("2 DESC, 1 ASC"))));
}

void CountColumnsTest::headerSorts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("section");
    QTest::addColumn<Qt::SortOrder>("direction");

    for (const auto &[index, column] :
         {std::pair<int, const char *>{0, "username"}, std::pair<int, const char *>{4, "datet"}}) {
        const auto row = [column = column](const char *what) -> QTestData & {
            return QTest::addRow("%s, %s", column, what);
        };
        row("rows, as opened") << index << column << QList<int>{} << "2 DESC, 1 ASC" << 1
                               << Qt::DescendingOrder;
        row("rows, fewest first") << index << column << QList<int>{1} << "2 ASC, 1 ASC" << 1
                                  << Qt::AscendingOrder;
        row("bytes, fewest first")
            << index << column << QList<int>{2} << "3 ASC, 1 ASC" << 2 << Qt::AscendingOrder;
        row("bytes, most first") << index << column << QList<int>{2, 2} << "3 DESC, 1 ASC" << 2
                                 << Qt::DescendingOrder;
        row("share, smallest first")
            << index << column << QList<int>{3} << "4 ASC, 1 ASC" << 3 << Qt::AscendingOrder;
        row("share, largest first after the bytes") << index << column << QList<int>{2, 3, 3}
                                                    << "4 DESC, 1 ASC" << 3 << Qt::DescendingOrder;
    }
}

// Each click sorts the whole table by its column, ties by value ascending, as the indicator
// shows.
void CountColumnsTest::headerSorts()
{
    QFETCH(int, index);
    QFETCH(QString, column);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, order);
    QFETCH(int, section);
    QFETCH(Qt::SortOrder, direction);
    if (index != 0)
        Browsing::choose(session->filterComboBox, index);
    for (int clicked : clicks)
        Browsing::clickHeader(session->filterView, clicked);
    QCOMPARE(session->filterCounts(), report->query(countsOf(column, order)));
    QCOMPARE(session->filterHeader->sortIndicatorSection(), section);
    QCOMPARE(session->filterHeader->sortIndicatorOrder(), direction);
}

// The bytes read with a decimal unit and the share in per cent, in the user's locale.
void CountColumnsTest::bytesAndShareShownWithUnits()
{
    QAbstractItemModel *model = session->filterView->model();
    QCOMPARE(TestSupport::headerTexts(model),
             QStringList({QStringLiteral("Username"), QStringLiteral("Connection"),
                          QStringLiteral("Bytes"), QStringLiteral("Share")}));
    const QList<QStringList> rows = session->filterCounts();
    const QLocale locale;
    int checked = 0;
    for (int row = 0; row < rows.size(); ++row) {
        const double bytes = rows.at(row).at(2).toDouble();
        const double share = rows.at(row).at(3).toDouble();
        const QString bytesText =
            bytes > 9e18 ? locale.formattedDataSize(std::numeric_limits<qint64>::max(), 1,
                                                    QLocale::DataSizeSIFormat)
                         : locale.formattedDataSize(qint64(bytes), 1, QLocale::DataSizeSIFormat);
        QCOMPARE(model->index(row, 2).data().toString(), bytesText);
        QCOMPARE(model->index(row, 3).data().toString(),
                 locale.toString(share, 'f', 1) + QStringLiteral(" %"));
        if (rows.at(row).at(0) == QLatin1String("cid")) {
            // 2.5e6 bytes of 1 row of 9.
            QCOMPARE(bytesText, locale.formattedDataSize(2500000, 1, QLocale::DataSizeSIFormat));
            QCOMPARE(model->index(row, 3).data().toString(),
                     locale.toString(11.1, 'f', 1) + QStringLiteral(" %"));
            ++checked;
        }
    }
    QCOMPARE(checked, 1);
    if (locale.language() == QLocale::C || locale.language() == QLocale::English) {
        const QModelIndex cid = model
                                    ->match(model->index(0, 0), Qt::DisplayRole,
                                            QStringLiteral("cid"), 1, Qt::MatchExactly)
                                    .value(0);
        QCOMPARE(cid.siblingAtColumn(2).data().toString(), QStringLiteral("2.5 MB"));
        QCOMPARE(cid.siblingAtColumn(3).data().toString(), QStringLiteral("11.1 %"));
    }
}

QTEST_MAIN(CountColumnsTest)
#include "tst_countcolumns.moc"
