// The "Entry Detail" tree: pressing an entry row (mouse, Return, Space) lists the row's twelve
// account fields, read again by id, with the whole address; large and repeated ids.
#include "browsing.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QFontMetrics>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using Browsing::Report;
using Browsing::Session;
using TestSupport::ReportRow;

namespace {

const QStringList detailLabels = {
    QStringLiteral("ID"),        QStringLiteral("Account ID"),  QStringLiteral("Name"),
    QStringLiteral("Surname"),   QStringLiteral("Social ID"),   QStringLiteral("Address Detail"),
    QStringLiteral("Method"),    QStringLiteral("Weight"),      QStringLiteral("Category"),
    QStringLiteral("Group No."), QStringLiteral("Return Code"), QStringLiteral("Group Name")};

// The full address is the site followed by the rest, with nothing between them.
const QString detailOfId = QStringLiteral(
    "SELECT id, accountid, name, surname, socialid, COALESCE(url, '') || COALESCE(link, ''), "
    "method, weight, category, groupnum, retcode, groupname FROM access_report WHERE id = ?");

// The tree's items as rows of twelve values; every label is checked on the way, and a wrong one
// gives a row that names it, which matches no expected row.
QList<QStringList> detailRows(const QTreeWidget *tree)
{
    QList<QStringList> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = tree->topLevelItem(i);
        if (i % detailLabels.size() == 0)
            rows << QStringList();
        if (item->text(0) != detailLabels.at(i % detailLabels.size())) {
            qWarning("item %d is labelled %s", i, qPrintable(item->text(0)));
            rows.last() << QStringLiteral("(wrong label %1)").arg(item->text(0));
            continue;
        }
        rows.last() << item->text(1);
    }
    return rows;
}

QStringList treeLabels(const QTreeWidget *tree)
{
    QStringList labels;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        labels << tree->topLevelItem(i)->text(0);
    return labels;
}

// The label column holds its widest label whole, after the items' indentation.
bool labelsFit(const QTreeWidget *tree)
{
    const QFontMetrics metrics(tree->font());
    int widest = 0;
    for (const QString &label : treeLabels(tree))
        widest = qMax(widest, metrics.horizontalAdvance(label));
    const int needed = widest + (tree->rootIsDecorated() ? tree->indentation() : 0);
    if (tree->columnWidth(0) >= needed)
        return true;
    qWarning("label column %d wide, its labels need %d", tree->columnWidth(0), needed);
    return false;
}

// Presses the entry row of an id with the mouse, or moves to it and presses a key.
void pressEntry(const Session &session, const QString &id, int key)
{
    const int row = Browsing::rowWith(session.entryRows(), 0, id);
    QVERIFY2(row >= 0, qPrintable(id));
    if (key == 0) {
        Browsing::pressRow(session.entryView, row);
    } else {
        Browsing::moveToRow(session.entryView, row);
        QTest::keyClick(session.entryView, Qt::Key(key));
        TestSupport::waitUntilIdle(session.entryView);
    }
}

} // namespace

class DetailTreeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void pressShowsTheRow_data();
    void pressShowsTheRow();
    void largeAndRepeatedIds_data();
    void largeAndRepeatedIds();
    void failedReadSaysSo();

private:
    TestSupport::IsolatedSettings settings;
    std::unique_ptr<Report> report;
};

void DetailTreeTest::initTestCase()
{
    report = std::make_unique<Report>();
    QVERIFY(report->isValid());
}

void DetailTreeTest::pressShowsTheRow_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("linkIsNull");

    QTest::newRow("mouse") << "1" << 0 << false;
    QTest::newRow("mouse, no address detail") << "6" << 0 << true;
    QTest::newRow("Return") << "22" << int(Qt::Key_Return) << false;
    QTest::newRow("Space") << "14" << int(Qt::Key_Space) << false;
}

void DetailTreeTest::pressShowsTheRow()
{
    QFETCH(QString, id);
    QFETCH(int, key);
    QFETCH(bool, linkIsNull);
    QCOMPARE(report->query(QStringLiteral("SELECT link IS NULL FROM access_report WHERE id = ?"),
                           {id.toLongLong()}),
             QList<QStringList>{{linkIsNull ? QStringLiteral("1") : QStringLiteral("0")}});
    Session session;
    session.open(report->path());

    pressEntry(session, id, key);

    const QList<QStringList> expected = report->query(detailOfId, {id.toLongLong()});
    QCOMPARE(expected.size(), 1);
    QCOMPARE(treeLabels(session.detailTree), detailLabels);
    QCOMPARE(detailRows(session.detailTree), expected);
    QVERIFY(labelsFit(session.detailTree));

    // Pressing again replaces the items.
    pressEntry(session, id, 0);
    QCOMPARE(treeLabels(session.detailTree), detailLabels);
    QCOMPARE(detailRows(session.detailTree), expected);
}

void DetailTreeTest::largeAndRepeatedIds_data()
{
    QTest::addColumn<qlonglong>("id");
    QTest::addColumn<int>("rows");

    // 3000000000 cut to 32 bits is -1294967296, the id of another row.
    QTest::newRow("id of 2^31 and more") << qlonglong(3000000000) << 1;
    QTest::newRow("negative id") << qlonglong(-1294967296) << 1;
    QTest::newRow("two rows with one id") << qlonglong(7) << 2;
}

void DetailTreeTest::largeAndRepeatedIds()
{
    QFETCH(qlonglong, id);
    QFETCH(int, rows);
    QList<ReportRow> fixture;
    const QList<ReportRow> sample = TestSupport::sampleRows();
    const qlonglong ids[] = {3000000000, -1294967296, 7, 7, 8};
    for (int i = 0; i < 5; ++i) {
        ReportRow row = sample.at(i * 4);
        row.id = ids[i];
        fixture << row;
    }
    Report idReport(fixture);
    QVERIFY(idReport.isValid());
    Session session;
    session.open(idReport.path());

    pressEntry(session, QString::number(id), 0);

    // Every row found completes the address of the row that was pressed.
    const QList<QStringList> entries = session.entryRows();
    const QString pressedUrl = entries.at(Browsing::rowWith(entries, 0, QString::number(id))).at(2);
    const QList<QStringList> expected = idReport.query(
        QStringLiteral("SELECT id, accountid, name, surname, socialid, ? || COALESCE(link, ''), "
                       "method, weight, category, groupnum, retcode, groupname "
                       "FROM access_report WHERE id = ?"),
        {pressedUrl, id});
    QCOMPARE(expected.size(), rows);
    QCOMPARE(session.detailTree->topLevelItemCount(), rows * int(detailLabels.size()));
    QVERIFY(Browsing::sameRows(detailRows(session.detailTree), expected));
    QCOMPARE(session.detailTree->topLevelItem(0)->text(1), QString::number(id));
}

// A report without one of the detail columns lists its entries, but no detail of one: the status
// bar says why, the tree stays empty, and the next action that works takes the message away.
void DetailTreeTest::failedReadSaysSo()
{
    QStringList columns = TestSupport::reportColumns();
    columns.removeAll(QStringLiteral("groupname"));
    Report partial(TestSupport::sampleRows(), columns);
    QVERIFY(partial.isValid());
    Session session;
    session.open(partial.path());
    QStatusBar *status = session.window()->statusBar();

    pressEntry(session, QStringLiteral("1"), 0);

    QCOMPARE(status->currentMessage(),
             QStringLiteral("The entry could not be read: no such column: groupname"));
    QCOMPARE(session.detailTree->topLevelItemCount(), 0);
    Browsing::pressRow(session.filterView, 0);
    QVERIFY(status->currentMessage().isEmpty());
}

QTEST_MAIN(DetailTreeTest)
#include "tst_detailtree.moc"
