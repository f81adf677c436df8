// "Show Results as Grouped" driven with the real check box: the groups for every filter column,
// with and without a pressed value and a search in force, checked against the test's own GROUP BY
// query; the status message, header labels, widths and sort indicator of both layouts; the
// grouped header sort; and the detail tree while grouped.
#include "browsing.h"
#include "mainwindow.h"
#include "reportsession.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <sched.h>

#include <memory>

using Browsing::Report;
using Browsing::Session;
using TestSupport::ReportRow;

namespace {

const QStringList groupedLabels = Browsing::groupedLabels();
const QStringList singleLabels = Browsing::singleLabels();

// The filter chooser's columns, by index.
const QStringList filterColumns = {QStringLiteral("username"), QStringLiteral("callerip"),
                                   QStringLiteral("url"), QStringLiteral("callermac"),
                                   QStringLiteral("datet")};

// The address search every "search in force" path uses: it leaves out the https rows.
const QString searchText = QStringLiteral("http:");

// The browsing rows plus accesses without an address and one without a MAC address, so that a
// count over another column than the right one gives other numbers; and, on the most frequent
// machine, another user with the same address, IP and MAC as one of amelia's rows, and amelia at
// that address from another IP with the same MAC, so that a grouping that leaves out the user
// or the IP merges groups.
QList<ReportRow> groupingRows()
{
    QList<ReportRow> rows = Browsing::browseRows();
    auto firstOf = [&rows](const char *username) {
        for (const ReportRow &row : rows) {
            if (row.username.toString() == QLatin1String(username))
                return row;
        }
        return ReportRow();
    };
    ReportRow amelia = firstOf("amelia");
    ReportRow bruno = firstOf("bruno");
    for (int id : {31, 32}) {
        amelia.id = id;
        amelia.url = QVariant();
        amelia.datet = QStringLiteral("2026-03-21 08:%1:00").arg(id);
        rows << amelia;
    }
    bruno.id = 33;
    bruno.callermac = QVariant();
    bruno.datet = QStringLiteral("2026-03-21 09:00:00");
    rows << bruno;
    const ReportRow first = firstOf("amelia");
    ReportRow sameMachine = bruno;
    sameMachine.id = 34;
    sameMachine.url = first.url;
    sameMachine.callerip = first.callerip;
    sameMachine.callermac = first.callermac;
    sameMachine.datet = QStringLiteral("2026-03-21 09:10:00");
    rows << sameMachine;
    ReportRow otherIp = first;
    otherIp.id = 35;
    otherIp.callerip = QStringLiteral("10.0.0.99");
    otherIp.datet = QStringLiteral("2026-03-21 09:20:00");
    rows << otherIp;
    return rows;
}

// The test's own grouping of the rows, each group with its number of rows.
QString groupedSql(const QStringList &conditions)
{
    QString sql = QStringLiteral("SELECT url, callerip, username, callermac, COUNT(*) "
                                 "FROM access_report");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return sql + QStringLiteral(" GROUP BY url, callermac, callerip, username");
}

QString singleSql(const QStringList &conditions, const QString &order)
{
    QString sql = QLatin1String(Browsing::entrySelect);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return sql + QStringLiteral(" ORDER BY ") + order;
}

// The grouped result as the table shows it, without the hidden id.
QList<QStringList> shownGroups(const Session &session)
{
    return TestSupport::modelRows(session.entryView->model(), 1);
}

QString statusText(const Session &session)
{
    return session.window()->statusBar()->currentMessage();
}

// Many groups of as many rows as each other: 60,000 groups of one or two rows, more than a
// sort holds in memory, so that SQLite merges sorted runs, with helper threads where it has them.
const char tiedGroupsSql[] =
    "CREATE TABLE access_report (id INTEGER PRIMARY KEY, datet, url, callerip, username, "
    "callermac, action, size, mimetype, accountid, name, surname, socialid, link, method, weight, "
    "category, groupnum, retcode, groupname);"
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 79999), "
    "g(i, k) AS (SELECT i, i % 60000 FROM n) "
    "INSERT INTO access_report (id, datet, url, callerip, username, callermac) SELECT i + 1, "
    "printf('2026-03-%02d 10:00:00', 1 + k % 28), "
    "printf('http://host%d.example.com/p%d', (k * 7919) % 997, (k * 104729) % 100003), "
    "printf('10.0.%d.%d', k % 251, k % 13), printf('user%d', (k * 31) % 501), "
    "printf('00:11:22:33:%02x', k % 97) FROM g";

// The test's own query, on a connection that sorts on one thread.
QList<QStringList> singleThreaded(const QString &path, const QString &sql)
{
    QList<QStringList> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK
        || sqlite3_exec(db, "PRAGMA threads = 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
        qWarning("cannot query %s: %s", qPrintable(path), sqlite3_errmsg(db));
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                row << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, c)));
            rows << row;
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

} // namespace

class GroupingTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void ticking_data();
    void ticking();
    void unticking_data();
    void unticking();
    void ungroupedSearchAfterGroupingOrdersByTime_data();
    void ungroupedSearchAfterGroupingOrdersByTime();
    void groupedHeaderSort_data();
    void groupedHeaderSort();
    void groupedMessageGoesAfterThreeSeconds();
    void tiedGroupsInOneOrder_data();
    void tiedGroupsInOneOrder();

private:
    void addPaths();
    // Chooses the filter column, presses its most frequent value or leaves no value current,
    // runs the address search or none, and presses an entry row so that the detail tree is
    // filled. Gives the conditions that select the rows in play, with their bound values.
    void preparePath(QStringList *conditions, QVariantList *binds);
    // Presses the user's row in the filter table, unless `user` is empty, and adds the condition
    // that selects that user's rows.
    void pressUser(const QString &user, QStringList &conditions, QVariantList &binds);
};

void GroupingTest::initTestCase()
{
    QVERIFY(writeReport(groupingRows()));
}

void GroupingTest::init()
{
    QVERIFY(openSession());
}

void GroupingTest::cleanup()
{
    closeSession();
}

void GroupingTest::addPaths()
{
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("search");
    QTest::addColumn<QString>("message");

    // The status message with a value pressed in each filter column; with no value current it
    // is always the first one.
    const QString all =
        QStringLiteral("Showing results as grouped by Username, Address, MAC Address, IP Address");
    const QStringList pressedMessages = {
        all, // username
        all, // callerip
        QStringLiteral("Showing results as grouped by Username, MAC Address, IP Address"), // url
        QStringLiteral("Showing results as grouped by Username, Address, IP Address"), // callermac
        all,                                                                           // datet
    };
    for (int index = 0; index < int(filterColumns.size()); ++index) {
        const QString column = filterColumns.at(index);
        for (const bool current : {true, false}) {
            const QString message = current ? pressedMessages.at(index) : all;
            for (const bool search : {false, true}) {
                const QString name = QStringLiteral("%1, %2, %3")
                                         .arg(column,
                                              current ? QStringLiteral("value pressed")
                                                      : QStringLiteral("no value current"),
                                              search ? QStringLiteral("search in force")
                                                     : QStringLiteral("no search"));
                QTest::newRow(qPrintable(name)) << index << current << search << message;
            }
        }
    }
}

void GroupingTest::preparePath(QStringList *conditions, QVariantList *binds)
{
    QFETCH(int, filterIndex);
    QFETCH(bool, current);
    QFETCH(bool, search);
    Browsing::choose(session->filterComboBox, filterIndex);
    QCOMPARE(session->filterComboBox->currentIndex(), filterIndex);
    if (current) {
        Browsing::pressRow(session->filterView, 0);
        *conditions << filterColumns.at(filterIndex) + QStringLiteral(" = ?");
        *binds << session->filterRows().at(0).at(0);
    }
    QCOMPARE(session->filterView->currentIndex().isValid(), current);
    Browsing::pressRow(session->entryView, 0);
    QVERIFY(session->detailTree->topLevelItemCount() > 0);
    if (search) {
        Browsing::click(session->entryLikeRadio);
        Browsing::type(session->entrySearchEdit, searchText);
        Browsing::click(session->entrySearchButton);
        QCOMPARE(session->entryCriteria->text(), searchText);
        *conditions << QStringLiteral("url LIKE ?");
        *binds << QStringLiteral("%") + searchText + QStringLiteral("%");
    }
}

void GroupingTest::ticking_data()
{
    addPaths();
}

// Ticking groups what was in play; a search in force counts over the filter column and leaves
// the indicator where it was.
void GroupingTest::ticking()
{
    QFETCH(bool, search);
    QFETCH(QString, message);
    QStringList conditions;
    QVariantList binds;
    preparePath(&conditions, &binds);
    if (QTest::currentTestFailed())
        return;
    const int sectionBefore = session->entryHeader->sortIndicatorSection();
    const Qt::SortOrder orderBefore = session->entryHeader->sortIndicatorOrder();

    Browsing::click(session->groupCheckBox);
    QVERIFY(session->groupCheckBox->isChecked());

    const QList<QStringList> expected = report->query(groupedSql(conditions), binds);
    QVERIFY(!expected.isEmpty());
    const QList<QStringList> shown = shownGroups(*session);
    QVERIFY(Browsing::sameRows(shown, expected));
    QVERIFY(Browsing::countsDescend(shown, 4));
    QCOMPARE(statusText(*session), message);

    QCOMPARE(TestSupport::headerTexts(session->entryView->model(), 1), groupedLabels);
    const QString groupedFault = Browsing::columnFitFault(session->entryView, 1);
    QVERIFY2(groupedFault.isEmpty(), qPrintable(groupedFault));
    QVERIFY(session->entryView->isColumnHidden(0));

    if (search) {
        QVERIFY(!session->entryHeader->isSortIndicatorShown());
        QCOMPARE(session->entryHeader->sortIndicatorSection(), sectionBefore);
        QCOMPARE(session->entryHeader->sortIndicatorOrder(), orderBefore);
    } else {
        QCOMPARE(session->entryHeader->sortIndicatorSection(), -1);
        QCOMPARE(session->entryHeader->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    // The grouped layout has no single row to show.
    QCOMPARE(session->detailTree->topLevelItemCount(), 0);
    Browsing::pressRow(session->entryView, 0);
    QCOMPARE(session->detailTree->topLevelItemCount(), 0);
}

void GroupingTest::unticking_data()
{
    addPaths();
}

// Unticking shows single rows again: by time, or, with a search in force, by the search's order.
void GroupingTest::unticking()
{
    QFETCH(bool, current);
    QFETCH(bool, search);
    QStringList conditions;
    QVariantList binds;
    preparePath(&conditions, &binds);
    if (QTest::currentTestFailed())
        return;
    Browsing::click(session->groupCheckBox);
    QVERIFY(session->groupCheckBox->isChecked());
    session->window()->statusBar()->clearMessage();

    Browsing::click(session->groupCheckBox);
    QVERIFY(!session->groupCheckBox->isChecked());

    // A search keeps the indicator the value press (time) or the opening (id) left.
    const bool byTime = !search || current;
    const QList<QStringList> expected = report->query(
        singleSql(conditions, byTime ? QStringLiteral("datet") : QStringLiteral("id")), binds);
    QVERIFY(!expected.isEmpty());
    QVERIFY(Browsing::sameRowsInKeyOrder(session->entryRows(), expected, byTime ? 1 : 0));
    QVERIFY(statusText(*session).isEmpty());

    QCOMPARE(TestSupport::headerTexts(session->entryView->model(), 1), singleLabels);
    const QString singleFault = Browsing::columnFitFault(session->entryView, 2);
    QVERIFY2(singleFault.isEmpty(), qPrintable(singleFault));
    QVERIFY(session->entryView->isColumnHidden(0));
    if (!search) {
        QCOMPARE(session->entryHeader->sortIndicatorSection(), 1);
        QCOMPARE(session->entryHeader->sortIndicatorOrder(), Qt::AscendingOrder);
    } else {
        QVERIFY(!session->entryHeader->isSortIndicatorShown());
    }
}

void GroupingTest::ungroupedSearchAfterGroupingOrdersByTime_data()
{
    QTest::addColumn<QString>("pressed");

    QTest::newRow("whole report") << QString();
    QTest::newRow("pressed user") << QStringLiteral("amelia");
}

void GroupingTest::pressUser(const QString &user, QStringList &conditions, QVariantList &binds)
{
    if (user.isEmpty())
        return;
    Browsing::pressRow(session->filterView, Browsing::rowWith(session->filterRows(), 0, user));
    conditions << QStringLiteral("username = ?");
    binds << user;
}

// Grouping parks the indicator on section 9, descending; a single-row search then orders by time
// ascending, whatever the parked order says.
void GroupingTest::ungroupedSearchAfterGroupingOrdersByTime()
{
    QFETCH(QString, pressed);
    QStringList conditions;
    QVariantList binds;
    pressUser(pressed, conditions, binds);
    Browsing::click(session->groupCheckBox);
    QCOMPARE(session->entryHeader->sortIndicatorSection(), -1);
    QCOMPARE(session->entryHeader->sortIndicatorOrder(), Qt::DescendingOrder);
    Browsing::click(session->entryLikeRadio);
    Browsing::type(session->entrySearchEdit, searchText);
    Browsing::click(session->entrySearchButton);
    QCOMPARE(TestSupport::headerTexts(session->entryView->model(), 1), groupedLabels);

    Browsing::click(session->groupCheckBox);
    QVERIFY(!session->groupCheckBox->isChecked());

    conditions << QStringLiteral("url LIKE ?");
    binds << QStringLiteral("%") + searchText + QStringLiteral("%");
    const QList<QStringList> expected =
        report->query(singleSql(conditions, QStringLiteral("datet")), binds);
    QVERIFY(!expected.isEmpty());
    QVERIFY(Browsing::sameRowsInKeyOrder(session->entryRows(), expected, 1));
    QCOMPARE(TestSupport::headerTexts(session->entryView->model(), 1), singleLabels);
}

void GroupingTest::groupedHeaderSort_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("orderBy");
    QTest::addColumn<int>("key");

    QTest::newRow("whole report, Connection")
        << QString() << 5 << 1 << Qt::AscendingOrder << "COUNT(*) ASC" << 4;
    QTest::newRow("whole report, Connection twice")
        << QString() << 5 << 2 << Qt::DescendingOrder << "COUNT(*) DESC" << 4;
    QTest::newRow("whole report, Address")
        << QString() << 1 << 1 << Qt::AscendingOrder << "url ASC" << 0;
    QTest::newRow("pressed user, Connection twice")
        << "amelia" << 5 << 2 << Qt::DescendingOrder << "COUNT(*) DESC" << 4;
    QTest::newRow("pressed user, Address twice")
        << "amelia" << 1 << 2 << Qt::DescendingOrder << "url DESC" << 0;
}

void GroupingTest::groupedHeaderSort()
{
    QFETCH(QString, pressed);
    QFETCH(int, section);
    QFETCH(int, clicks);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, orderBy);
    QFETCH(int, key);
    QStringList conditions;
    QVariantList binds;
    pressUser(pressed, conditions, binds);
    Browsing::click(session->groupCheckBox);
    QVERIFY(session->groupCheckBox->isChecked());

    for (int i = 0; i < clicks; ++i)
        Browsing::clickHeader(session->entryView, section);

    QVERIFY(session->entryHeader->isSortIndicatorShown());
    QCOMPARE(session->entryHeader->sortIndicatorSection(), section);
    QCOMPARE(session->entryHeader->sortIndicatorOrder(), order);
    const QList<QStringList> expected =
        report->query(groupedSql(conditions) + QStringLiteral(" ORDER BY ") + orderBy, binds);
    QVERIFY(!expected.isEmpty());
    QVERIFY(Browsing::sameRowsInKeyOrder(shownGroups(*session), expected, key));
    QCOMPARE(TestSupport::headerTexts(session->entryView->model(), 1), groupedLabels);
}

// The grouping message is a passing note, shown for three seconds and then cleared by its own
// timeout, not by something else that showed a message meanwhile.
void GroupingTest::groupedMessageGoesAfterThreeSeconds()
{
    QStatusBar *bar = session->window()->statusBar();
    QStringList changes;
    const auto watch = connect(bar, &QStatusBar::messageChanged, this,
                               [&](const QString &text) { changes.append(text); });
    Browsing::click(session->groupCheckBox);
    QVERIFY(session->groupCheckBox->isChecked());
    const QString grouped =
        QStringLiteral("Showing results as grouped by Username, Address, MAC Address, IP Address");
    QTRY_COMPARE_WITH_TIMEOUT(bar->currentMessage(), grouped, TestSupport::eventuallyMs);
    // The message goes with the status bar's own timer: still there at 2 s, gone by 5 s. The
    // test runs the timer out itself instead of waiting for it.
    QList<QTimer *> running;
    for (QTimer *timer : bar->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) {
        if (timer->isActive())
            running << timer;
    }
    QCOMPARE(running.size(), 1);
    QVERIFY2(running.first()->interval() > 2000 && running.first()->interval() <= 5000,
             qPrintable(QString::number(running.first()->interval())));
    // Nothing else has cleared it meanwhile; its timer does.
    QCOMPARE(changes, QStringList{grouped});
    QVERIFY(QMetaObject::invokeMethod(running.first(), "timeout", Qt::DirectConnection));
    QCOMPARE(bar->currentMessage(), QString());
    disconnect(watch);
    QCOMPARE(changes, (QStringList{grouped, QString()}));
}

void GroupingTest::tiedGroupsInOneOrder_data()
{
    QTest::addColumn<int>("section"); // the header clicked after ticking, or -1
    QTest::addColumn<QString>("orderBy");
    QTest::newRow("largest groups first") << -1 << "COUNT(*) DESC";
    QTest::newRow("Connection, smallest first") << 5 << "COUNT(*) ASC";
    QTest::newRow("Username") << 3 << "username ASC";
}

// Groups the order ranks alike come in the order of their grouping columns, ascending, exactly
// as SQLite gives them when it sorts on one thread, whatever helper threads the window's own
// sorts use.
void GroupingTest::tiedGroupsInOneOrder()
{
    QFETCH(int, section);
    QFETCH(QString, orderBy);
    // On two cores, as on a small machine: the window's sorts then use two helper threads, whose
    // merge of sorted runs orders ties otherwise than one thread does (on eight, SQLite's limit,
    // this fixture's ties happen to come out alike).
    cpu_set_t all;
    QCOMPARE(sched_getaffinity(0, sizeof(all), &all), 0);
    const auto restore = qScopeGuard([&all] { sched_setaffinity(0, sizeof(all), &all); });
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof(two), &two), 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ties.cvr"));
    QVERIFY(Browsing::writeDatabase(path, QString::fromLatin1(tiedGroupsSql)));
    session->close();
    session->open(path);
    Browsing::click(session->groupCheckBox);
    QVERIFY(session->groupCheckBox->isChecked());
    if (section >= 0)
        Browsing::clickHeader(session->entryView, section);

    const QList<QStringList> expected = singleThreaded(
        path, QStringLiteral("SELECT url, callerip, username, callermac, COUNT(*) FROM "
                             "access_report GROUP BY url, callermac, callerip, username ORDER BY ")
                  + orderBy + QStringLiteral(", url, callermac, callerip, username"));
    QVERIFY(expected.size() > 50000);
    const QList<QStringList> shown = shownGroups(*session);
    QCOMPARE(shown.size(), expected.size());
    for (qsizetype row = 0; row < shown.size(); ++row) {
        if (shown.at(row) != expected.at(row))
            QFAIL(qPrintable(QStringLiteral("row %1: %2 instead of %3")
                                 .arg(row)
                                 .arg(shown.at(row).join(QLatin1Char('|')),
                                      expected.at(row).join(QLatin1Char('|')))));
    }
}

QTEST_MAIN(GroupingTest)
#include "tst_grouping.moc"
