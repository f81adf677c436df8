// The entry table's columns to show, chosen in the real header's context menu: the table shows
// exactly the chosen columns in the report's order, with their rows read from the report, a
// sort or a pressed value keeps them, the export writes them, and the next start shows them
// again. Every row is checked against the report read through SQLite's C API.
#include "browsing.h"
#include "csvreader.h"
#include "mainwindow.h"
#include "outputdriving.h"
#include "reportfixtures.h"
#include "testsupport.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using Browsing::Session;
using OutputDriving::ModalScript;

namespace {

// The labels of the columns a right-click offers, by name, in the report's order.
const QList<QPair<QString, QString>> reportLabels = {
    {QStringLiteral("datet"), QStringLiteral("Date / Time")},
    {QStringLiteral("url"), QStringLiteral("Address")},
    {QStringLiteral("callerip"), QStringLiteral("IP Address")},
    {QStringLiteral("username"), QStringLiteral("Username")},
    {QStringLiteral("callermac"), QStringLiteral("MAC Address")},
    {QStringLiteral("action"), QStringLiteral("Action")},
    {QStringLiteral("size"), QStringLiteral("Size")},
    {QStringLiteral("mimetype"), QStringLiteral("Mime Type")},
    {QStringLiteral("accountid"), QStringLiteral("Account ID")},
    {QStringLiteral("name"), QStringLiteral("Name")},
    {QStringLiteral("surname"), QStringLiteral("Surname")},
    {QStringLiteral("socialid"), QStringLiteral("Social ID")},
    {QStringLiteral("link"), QStringLiteral("Address Detail")},
    {QStringLiteral("method"), QStringLiteral("Method")},
    {QStringLiteral("weight"), QStringLiteral("Weight")},
    {QStringLiteral("category"), QStringLiteral("Category")},
    {QStringLiteral("groupnum"), QStringLiteral("Group No.")},
    {QStringLiteral("retcode"), QStringLiteral("Return Code")},
    {QStringLiteral("groupname"), QStringLiteral("Group Name")},
};
// The columns a session shows when no choice is stored: the first eight of reportLabels. The id is
// not among them, although the entry table's model holds it in column 0, so the model has one
// column more than this list.
const QStringList defaultColumns = {QStringLiteral("datet"),     QStringLiteral("url"),
                                    QStringLiteral("callerip"),  QStringLiteral("username"),
                                    QStringLiteral("callermac"), QStringLiteral("action"),
                                    QStringLiteral("size"),      QStringLiteral("mimetype")};

// Walks reportLabels instead of the argument, so the labels come out in the report's order however
// the names are ordered. A name that reportLabels lacks is dropped without notice.
QStringList labelsOf(const QStringList &columns)
{
    QStringList labels;
    for (const auto &[name, label] : reportLabels) {
        if (columns.contains(name))
            labels << label;
    }
    return labels;
}

// The point is in viewport coordinates, so it stays right when the header is scrolled sideways.
QPoint sectionCentre(const QHeaderView *header, int section)
{
    return {header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
            header->height() / 2};
}

} // namespace

// Each test gets its own session on one shared report, which is written once and only read
// afterwards. The expected rows come from SQL on that file, not from the window. The session is
// declared last and so destroyed first, while its settings and the report's directory still exist.
class EntryColumnsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void menuOffersEveryColumn();
    void chosenColumnsAreShownAndExported_data();
    void chosenColumnsAreShownAndExported();
    void detailCompletesAnAddressNotShown();

private:
    // The entries of the header's context menu; a choice is clicked, else it is closed.
    QStringList menuOnHeader(const QString &choice);
    // Toggles a column through the header's context menu, and waits for the rows.
    void toggle(const QString &column);
    QList<QStringList> expectedRows(const QStringList &columns, const QString &where,
                                    const QString &order) const;

    TestSupport::IsolatedSettings settings;
    QTemporaryDir dir;
    QString report;
    std::unique_ptr<Session> session;
};

void EntryColumnsTest::initTestCase()
{
    QVERIFY(dir.isValid());
    report = dir.filePath(QStringLiteral("columns.cvr"));
    // If this fails, Qt Test runs none of the test functions, so they may rely on the report being
    // there.
    QVERIFY(TestSupport::writeReport(report, TestSupport::sampleRows()));
}

void EntryColumnsTest::init()
{
    // The column choice outlives a session, so it has to be cleared before the next one is built.
    // Otherwise the columns toggled by one data row would still be in force for the following one.
    settings.clear();
    session = std::make_unique<Session>();
    session->open(report);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
}

void EntryColumnsTest::cleanup()
{
    // Qt Test calls this after a failed test too, so the old window is gone before init() clears
    // the settings.
    session.reset();
}

QStringList EntryColumnsTest::menuOnHeader(const QString &choice)
{
    // Section 1 is the first visible one, whichever column that is at the moment: section 0 holds
    // the hidden id.
    return OutputDriving::useMenu(session->entryHeader, sectionCentre(session->entryHeader, 1),
                                  choice);
}

void EntryColumnsTest::toggle(const QString &column)
{
    QString label;
    for (const auto &[name, text] : reportLabels) {
        if (name == column)
            label = text;
    }
    // An unknown name leaves the label empty, which closes the menu without a choice. A failed
    // check returns from this helper only; the calling test goes on to its own comparisons.
    QVERIFY(menuOnHeader(label).contains(label));
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
}

// The id comes first to match column 0 of the entry table. The condition is either empty or a
// whole WHERE clause, and at least one column is needed for the SQL to be valid.
QList<QStringList> EntryColumnsTest::expectedRows(const QStringList &columns, const QString &where,
                                                  const QString &order) const
{
    return TestSupport::queryReport(report,
                                    QStringLiteral("SELECT id, %1 FROM access_report %2 "
                                                   "ORDER BY %3")
                                        .arg(columns.join(QStringLiteral(", ")), where, order));
}

void EntryColumnsTest::menuOffersEveryColumn()
{
    QStringList labels;
    for (const auto &[name, label] : reportLabels)
        labels << label;
    // The empty choice only lists the menu. The id has no entry there, so it can't be switched on.
    QCOMPARE(menuOnHeader(QString()), labels);
    // Unchecking a shown column and checking it again leaves the table as it was opened.
    toggle(QStringLiteral("size"));
    QStringList withoutSize = defaultColumns;
    withoutSize.removeOne(QStringLiteral("size"));
    QCOMPARE(TestSupport::headerTexts(session->entryView->model(), 1), labelsOf(withoutSize));
    QVERIFY(Browsing::sameRowsInKeyOrder(
        session->entryRows(), expectedRows(withoutSize, QString(), QStringLiteral("id")), 0));
    // The column has to return to its old place between Action and Mime Type, not to the end of
    // the table.
    toggle(QStringLiteral("size"));
    QCOMPARE(TestSupport::headerTexts(session->entryView->model(), 1), labelsOf(defaultColumns));
    QVERIFY(Browsing::sameRowsInKeyOrder(
        session->entryRows(), expectedRows(defaultColumns, QString(), QStringLiteral("id")), 0));
}

void EntryColumnsTest::chosenColumnsAreShownAndExported_data()
{
    QTest::addColumn<QStringList>("hide");
    QTest::addColumn<QStringList>("show");
    QTest::addColumn<bool>("pressed");
    QTest::newRow("new columns") << QStringList()
                                 << QStringList{QStringLiteral("method"),
                                                QStringLiteral("groupname")}
                                 << false;
    QTest::newRow("fewer columns")
        << QStringList{QStringLiteral("datet"), QStringLiteral("url")} << QStringList() << false;
    // The two new columns are toggled with Return Code first, yet Category has to come first in
    // the table, as the report has it. Two go and two come, so eight are shown again.
    QTest::newRow("both, value pressed")
        << QStringList{QStringLiteral("callermac"), QStringLiteral("size")}
        << QStringList{QStringLiteral("retcode"), QStringLiteral("category")} << true;
}

void EntryColumnsTest::chosenColumnsAreShownAndExported()
{
    QFETCH(QStringList, hide);
    QFETCH(QStringList, show);
    QFETCH(bool, pressed);
    QString where;
    QString order = QStringLiteral("id");
    if (pressed) {
        // The first user of the counts, pressed before the columns change.
        Browsing::pressRow(session->filterView, 0);
        // The counts open on the usernames, so the first cell is a user. It goes between the
        // quotes as it is and therefore must not contain a quote itself.
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
        where = QStringLiteral("WHERE username = '%1'").arg(session->filterRows().at(0).at(0));
        // Rows narrowed by a pressed value are expected by time, with the id deciding between
        // equal times.
        order = QStringLiteral("datet, id");
    }
    // One click works both ways, so the names to hide must be shown at this point and those to
    // show must be hidden.
    for (const QString &column : hide + show)
        toggle(column);
    QStringList columns;
    for (const auto &[name, label] : reportLabels) {
        Q_UNUSED(label)
        if ((defaultColumns.contains(name) && !hide.contains(name)) || show.contains(name))
            columns << name;
    }
    QCOMPARE(TestSupport::headerTexts(session->entryView->model(), 1), labelsOf(columns));
    // The id has to stay in the model, out of sight, after the columns have changed: the rows are
    // compared with it in front.
    QVERIFY(session->entryView->isColumnHidden(0));
    QVERIFY(
        Browsing::sameRowsInKeyOrder(session->entryRows(), expectedRows(columns, where, order), 0));

    // The export writes the columns shown, under their titles, with the default delimiter.
    const QString path = dir.filePath(QStringLiteral("shown %1.csv").arg(QTest::currentDataTag()));
    {
        // The script is set up before the export starts, so that it is there to answer the file
        // dialog.
        ModalScript script({OutputDriving::typeFileName(path)});
        session->exportAction->trigger();
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
        QVERIFY(script.finished());
    }
    const CsvReader::Result csv = CsvReader::read(TestSupport::fileBytes(path), QLatin1Char(';'));
    QVERIFY2(csv.ok(), qPrintable(csv.error));
    QCOMPARE(csv.rows.value(0), labelsOf(columns));
    QList<QStringList> expected;
    for (QStringList row : expectedRows(columns, where, order)) {
        // The export leaves out the hidden id, which expectedRows() puts in front.
        row.removeFirst();
        expected << row;
    }
    QCOMPARE(csv.rows.mid(1), expected);

    // The next start shows the same columns.
    session->window()->close();
    // The old session is destroyed before the new one is built; assigning alone would build the
    // new one first. The settings are not cleared here, so only the stored choice can bring the
    // columns back.
    session.reset();
    session = std::make_unique<Session>();
    session->open(report);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QCOMPARE(TestSupport::headerTexts(session->entryView->model(), 1), labelsOf(columns));
    // The pressed value is not kept across the start: the condition is empty, so the rows of all
    // users are expected.
    QVERIFY(Browsing::sameRows(session->entryRows(),
                               expectedRows(columns, QString(), QStringLiteral("id"))));
}

// The detail tree's "Address Detail" is the whole address, also when the table does not show the
// Address to take its site from.
void EntryColumnsTest::detailCompletesAnAddressNotShown()
{
    toggle(QStringLiteral("url"));
    // Eight default columns and the id make nine; without the Address eight are left, as many as
    // defaultColumns has.
    QCOMPARE(session->entryView->model()->columnCount(), defaultColumns.size());
    const QList<QStringList> rows = session->entryRows();
    QVERIFY(rows.size() > 2);
    for (int row : {0, 2}) {
        Browsing::pressRow(session->entryView, row);
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
        // The row's hidden id finds it in the report. Without coalesce a NULL in either part would
        // make the whole address NULL.
        const QList<QStringList> expected = TestSupport::queryReport(
            report,
            QStringLiteral("SELECT coalesce(url, '') || coalesce(link, '') FROM access_report "
                           "WHERE id = ?"),
            {rows.at(row).at(0).toLongLong()});
        QList<QTreeWidgetItem *> items =
            session->detailTree->findItems(QStringLiteral("Address Detail"), Qt::MatchExactly, 0);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->data(1, Qt::DisplayRole).toString(), expected.value(0).value(0));
    }
}

QTEST_MAIN(EntryColumnsTest)
#include "tst_entrycolumns.moc"
