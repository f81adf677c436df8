// The "Filters" panel driven as a user does: the counts of each column, the like and exact
// searches, re-sorting by the headers, "Show All Entries", a press while another column is
// counted, and Ctrl+F. Every listing is checked against the test's own query of the report.
#include "browsing.h"
#include "mainwindow.h"
#include "reportsession.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <sqlite3.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

using Browsing::Report;
using Browsing::Session;

namespace {

enum class Trigger { Button, Return };

// The wait at the end matters most for Return: QTest::keyClick comes back as soon as the key event
// is delivered, while callers read the table and the criteria label straight after this helper.
void runFilterSearch(const Session &session, const QString &text, Trigger trigger)
{
    Browsing::type(session.filterSearchEdit, text);
    if (trigger == Trigger::Button)
        Browsing::click(session.filterSearchButton);
    else
        QTest::keyClick(session.filterSearchEdit, Qt::Key_Return);
    TestSupport::waitUntilIdle(session.filterSearchEdit);
}

// ORDER BY 2 sorts by the second result column, the count. SQL leaves the order of equal counts
// open, so callers compare with the count as key instead of demanding one exact sequence.
const QString userCounts = QStringLiteral(
    "SELECT username, COUNT(*) FROM access_report GROUP BY username ORDER BY 2 DESC");

// Every statement whose text starts with the gate's prefix waits in SQLite's progress handler,
// on every connection of the process, until the test opens the gate.
std::mutex gateLock;
// Waited on together with gateLock, which also guards heldPrefix and waitingStatements: the SQLite
// callback and the test may touch them from different threads.
std::condition_variable gateOpened;
std::string heldPrefix;    // empty: the gate is open
int waitingStatements = 0; // statements at the gate

// SQLite calls this on the thread that is running the statement, so blocking here holds that
// thread in mid-query. The test's own thread must therefore not run a statement with the held
// prefix while the gate is closed, or it would wait for itself.
int waitAtGate(void *context)
{
    auto *db = static_cast<sqlite3 *>(context);
    std::unique_lock<std::mutex> lock(gateLock);
    // The callback is given a connection and not a statement, so it walks the connection's
    // prepared statements to find the one to hold. The check for an empty prefix comes first
    // because an empty prefix would match the start of every text.
    for (sqlite3_stmt *running = sqlite3_next_stmt(db, nullptr); running && !heldPrefix.empty();
         running = sqlite3_next_stmt(db, running)) {
        const char *sql = sqlite3_sql(running);
        // A statement that is prepared but not in mid-run is passed over, as is one without text.
        // rfind with position 0 can match only at the start: "SELECT url, COUNT(*)" holds "SELECT
        // url, COUNT(*) FROM access_report" but lets "SELECT url, callerip, username" through.
        if (!sqlite3_stmt_busy(running) || !sql || std::string(sql).rfind(heldPrefix, 0) != 0)
            continue;
        ++waitingStatements;
        // The wait gives up the lock while it sleeps, so holdsOne() can read the counter and
        // open() can clear the prefix. The condition is tested again on every wake-up, which
        // covers spurious ones.
        gateOpened.wait(lock, [] { return heldPrefix.empty(); });
        --waitingStatements;
        break;
    }
    // Zero tells SQLite to carry on; any other value would abort the statement with
    // SQLITE_INTERRUPT.
    return 0;
}

// Entry point that SQLite calls for each connection opened after initTestCase() has registered it.
// A result other than SQLITE_OK would make opening the connection fail.
int watchConnection(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    // An interval of 1 asks for the callback as often as SQLite can give it, so even a very short
    // statement reaches the gate before it ends. A connection has a single progress handler;
    // setting another one on it would disconnect the gate.
    sqlite3_progress_handler(db, 1, waitAtGate, db);
    return SQLITE_OK;
}

// Closes the gate for statements that start with `prefix` while it lives.
class Gate
{
public:
    // There is one prefix for the whole process, so gates can't be nested: a second one would
    // overwrite the first one's prefix, and the end of either would open both.
    explicit Gate(const QString &prefix)
    {
        const std::lock_guard<std::mutex> lock(gateLock);
        heldPrefix = prefix.toStdString();
    }
    // A failing QVERIFY or QCOMPARE returns from the test at once. Opening here releases the held
    // statement on that path too, instead of leaving its thread blocked.
    ~Gate() { open(); }
    // A copy would open the gate for the original as soon as the copy was destroyed.
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;
    // Can still be true for a moment after open(), until the released thread has woken and lowered
    // the counter.
    bool holdsOne() const
    {
        const std::lock_guard<std::mutex> lock(gateLock);
        return waitingStatements > 0;
    }
    // May be called repeatedly: the test opens the gate itself and the destructor does so again,
    // which then changes nothing.
    void open()
    {
        {
            // The prefix is cleared under the lock so that a thread can't test the old value and
            // then fall asleep after the notification has gone by. The notification follows
            // outside the block, so woken threads don't run straight into a lock still held.
            const std::lock_guard<std::mutex> lock(gateLock);
            heldPrefix.clear();
        }
        gateOpened.notify_all();
    }
};

} // namespace

// The data tables keep their cells as QVariant, which has to know the type for addColumn and
// QFETCH. The macro has to stand outside any namespace, hence its place after the closing brace.
Q_DECLARE_METATYPE(Trigger)

class FilterPanelTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void columnCounts_data();
    void columnCounts();
    void search_data();
    void search();
    void headerSort_data();
    void headerSort();
    void showAllEntriesResets();
    void pressWhileAnotherColumnIsCounted_data();
    void pressWhileAnotherColumnIsCounted();
    void ctrlFFocusesTheSearch();

private:
    // Contents of the report file as written, before any test has used it; search() compares the
    // file with them after every data row.
    QByteArray reportBytes;
};

namespace {

// The filter table's headers for a column: its rows, bytes and share.
QStringList countHeaders(const QString &label)
{
    return {label, QStringLiteral("Connection"), QStringLiteral("Bytes"), QStringLiteral("Share")};
}

} // namespace

// The report is written first because its bytes are read at the end. The SQLite hook affects only
// connections opened later, so it is registered here, before init() opens the first session.
void FilterPanelTest::initTestCase()
{
    QVERIFY(writeReport());
    QCOMPARE(sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&watchConnection)), SQLITE_OK);
    reportBytes = TestSupport::fileBytes(report->path());
}

// Runs before every data row, so no row inherits the column, search text or sort order of the one
// before.
void FilterPanelTest::init()
{
    QVERIFY(openSession(Filled::Filters));
}

void FilterPanelTest::cleanup()
{
    closeSession();
}

// The index is the position in the column chooser, and the label is what the chooser and the first
// table header must both show for it.
void FilterPanelTest::columnCounts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("sql");

    QTest::newRow("Username") << 0 << "Username" << userCounts;
    QTest::newRow("IP Address")
        << 1 << "IP Address"
        << "SELECT callerip, COUNT(*) FROM access_report GROUP BY callerip ORDER BY 2 DESC";
    QTest::newRow("Address") << 2 << "Address"
                             << "SELECT url, COUNT(*) FROM access_report GROUP BY url "
                                "ORDER BY 2 DESC";
    QTest::newRow("MAC Address") << 3 << "MAC Address"
                                 << "SELECT callermac, COUNT(*) FROM access_report "
                                    "GROUP BY callermac ORDER BY 2 DESC";
    QTest::newRow("Date / Time") << 4 << "Date / Time"
                                 << "SELECT datet, COUNT(*) FROM access_report "
                                    "GROUP BY datet ORDER BY 2 DESC";
}

// Choosing a column counts its values, most frequent first, and drops the search in force.
void FilterPanelTest::columnCounts()
{
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(QString, sql);
    // Starts from a different column so that the choice under test is a real change: index 0
    // starts from 1, and index 4 wraps round to 0.
    Browsing::choose(session->filterComboBox, (index + 1) % 5);
    runFilterSearch(*session, QStringLiteral("1"), Trigger::Return);
    // Makes sure a search really is in force; without it the final check for an empty criteria
    // text would prove nothing.
    QCOMPARE(session->filterCriteria->text(), QStringLiteral("1"));

    Browsing::choose(session->filterComboBox, index);
    QCOMPARE(session->filterComboBox->currentText(), label);
    QVERIFY(Browsing::sameRowsInKeyOrder(session->filterRows(), report->query(sql), 1));
    QCOMPARE(TestSupport::headerTexts(session->filterView->model()), countHeaders(label));
    QCOMPARE(session->filterHeader->sortIndicatorSection(), 1);
    QCOMPARE(session->filterHeader->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(session->filterCriteria->text().isEmpty());
}

// "text" is what gets typed and "bound" is the value the test's own query binds: the text between
// percent signs for a like search, the bare text for an exact one. "finds" says whether the report
// must contain a match.
void FilterPanelTest::search_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("bound");
    QTest::addColumn<bool>("finds");

    const QString likeUser =
        QStringLiteral("SELECT username, COUNT(*) FROM access_report WHERE username LIKE ? "
                       "GROUP BY username ORDER BY 2");
    const QString exactUser =
        QStringLiteral("SELECT username, COUNT(*) FROM access_report WHERE username = ? "
                       "GROUP BY username ORDER BY 2");

    // Typing "ora" has to list what LIKE '%ora%' finds, "dora" among others; the exact search in
    // the next row needs the whole name.
    QTest::newRow("like user name, button")
        << 0 << false << "ora" << Trigger::Button << likeUser << "%ora%" << true;
    QTest::newRow("exact user name, Return")
        << 0 << true << "dora" << Trigger::Return << exactUser << "dora" << true;
    QTest::newRow("like address, Return")
        << 2 << false << ".example.com" << Trigger::Return
        << "SELECT url, COUNT(*) FROM access_report WHERE url LIKE ? GROUP BY url ORDER BY 2"
        << "%.example.com%" << true;
    QTest::newRow("exact IP address, button")
        << 1 << true << "10.0.0.12" << Trigger::Button
        << "SELECT callerip, COUNT(*) FROM access_report WHERE callerip = ? "
           "GROUP BY callerip ORDER BY 2"
        << "10.0.0.12" << true;
    QTest::newRow("like MAC address, button")
        << 3 << false << "4d:0" << Trigger::Button
        << "SELECT callermac, COUNT(*) FROM access_report WHERE callermac LIKE ? "
           "GROUP BY callermac ORDER BY 2"
        << "%4d:0%" << true;
    // The text breaks off inside the day number, so with dates written as year-month-day it covers
    // the 10th to the 19th.
    QTest::newRow("like date, Return")
        << 4 << false << "2026-03-1" << Trigger::Return
        << "SELECT datet, COUNT(*) FROM access_report WHERE datet LIKE ? "
           "GROUP BY datet ORDER BY 2"
        << "%2026-03-1%" << true;
    // An apostrophe ends a string literal in SQL, so these two rows find their user only if the
    // text reaches the comparison unchanged.
    QTest::newRow("apostrophe, like")
        << 0 << false << "d'ar" << Trigger::Button << likeUser << "%d'ar%" << true;
    QTest::newRow("apostrophe, exact")
        << 0 << true << "d'arcy" << Trigger::Return << exactUser << "d'arcy" << true;
    // As plain text this matches no user, so the list must be empty. Were it read as SQL, its
    // condition would hold for every row and the list would show users.
    QTest::newRow("always true condition, like")
        << 0 << false << "' OR 1=1 --" << Trigger::Return << likeUser << "%' OR 1=1 --%" << false;
    QTest::newRow("always true condition, exact")
        << 0 << true << "' OR 1=1 --" << Trigger::Button << exactUser << "' OR 1=1 --" << false;
    // Besides expecting an empty list, these two rows give the comparison of the file's bytes at
    // the end of search() something to detect: a dropped table would change the report.
    QTest::newRow("dropping the table, like")
        << 0 << false << "\"; DROP TABLE access_report; --" << Trigger::Button << likeUser
        << "%\"; DROP TABLE access_report; --%" << false;
    QTest::newRow("dropping the table, exact")
        << 0 << true << "\"; DROP TABLE access_report; --" << Trigger::Return << exactUser
        << "\"; DROP TABLE access_report; --" << false;
}

// A search lists the matching values least frequent first; its text is matched as text only.
void FilterPanelTest::search()
{
    QFETCH(int, index);
    QFETCH(bool, exact);
    QFETCH(QString, text);
    QFETCH(Trigger, trigger);
    QFETCH(QString, sql);
    QFETCH(QString, bound);
    QFETCH(bool, finds);
    Browsing::choose(session->filterComboBox, index);
    const QString label = session->filterComboBox->currentText();
    // The mode is set before the search is started, since the search is expected to follow the
    // radio button that is checked at that moment.
    Browsing::click(exact ? session->filterExactRadio : session->filterLikeRadio);

    runFilterSearch(*session, text, trigger);

    const QList<QStringList> expected = report->query(sql, {bound});
    // Two empty lists would compare as equal. This check fails if a row meant to find something no
    // longer matches the report's data, or the reverse.
    QCOMPARE(!expected.isEmpty(), finds);
    QVERIFY(Browsing::sameRowsInKeyOrder(session->filterRows(), expected, 1));
    QCOMPARE(session->filterCriteria->text(), text);
    QCOMPARE(session->filterHeader->sortIndicatorSection(), 1);
    QCOMPARE(session->filterHeader->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(TestSupport::headerTexts(session->filterView->model()), countHeaders(label));
    // The report is only ever read.
    QCOMPARE(TestSupport::fileBytes(report->path()), reportBytes);
}

// "clicks" lists the header sections pressed, in order. Clicking a new section starts ascending
// and clicking the current one reverses it: from count descending, {0, 0, 1} gives value
// ascending, value descending, then count ascending.
void FilterPanelTest::headerSort_data()
{
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<bool>("exactAtClick");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("binds");
    QTest::addColumn<int>("section");
    QTest::addColumn<Qt::SortOrder>("order");

    // The three query stems end in a space because each row appends its own ORDER BY clause.
    const QString all =
        QStringLiteral("SELECT username, COUNT(*) FROM access_report GROUP BY username ");
    const QString like = QStringLiteral("SELECT username, COUNT(*) FROM access_report "
                                        "WHERE username LIKE ? GROUP BY username ");
    const QString exact = QStringLiteral("SELECT username, COUNT(*) FROM access_report "
                                         "WHERE username = ? GROUP BY username ");
    const QVariantList none;

    QTest::newRow("value header") << "" << false << QList<int>{0} << all + "ORDER BY username ASC"
                                  << none << 0 << Qt::AscendingOrder;
    QTest::newRow("value header twice")
        << "" << false << QList<int>{0, 0} << all + "ORDER BY username DESC" << none << 0
        << Qt::DescendingOrder;
    // The listing opens sorted by count, descending, so the first click on that header reverses it
    // to ascending.
    QTest::newRow("count header right after opening")
        << "" << false << QList<int>{1} << all + "ORDER BY 2 ASC" << none << 1
        << Qt::AscendingOrder;
    QTest::newRow("count header after the value header")
        << "" << false << QList<int>{0, 0, 1} << all + "ORDER BY 2 ASC" << none << 1
        << Qt::AscendingOrder;
    QTest::newRow("count header twice")
        << "" << false << QList<int>{1, 1} << all + "ORDER BY 2 DESC" << none << 1
        << Qt::DescendingOrder;
    QTest::newRow("like search kept")
        << "ora" << false << QList<int>{0} << like + "ORDER BY username ASC"
        << QVariantList{"%ora%"} << 0 << Qt::AscendingOrder;
    // After a search the indicator is on the count, ascending: a click turns it round.
    QTest::newRow("like search kept, count header")
        << "a" << false << QList<int>{1} << like + "ORDER BY 2 DESC" << QVariantList{"%a%"} << 1
        << Qt::DescendingOrder;
    // The search itself runs in like mode and exact is chosen afterwards, so the expected query
    // binds "dora" and not "%dora%".
    QTest::newRow("switched to exact after the search")
        << "dora" << true << QList<int>{0, 0} << exact + "ORDER BY username DESC"
        << QVariantList{"dora"} << 0 << Qt::DescendingOrder;
}

// A header click re-runs the listing in the order the header shows, keeping the search in force
// in the mode the radio buttons show at the time of the click.
void FilterPanelTest::headerSort()
{
    QFETCH(QString, searchText);
    QFETCH(bool, exactAtClick);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, sql);
    QFETCH(QVariantList, binds);
    QFETCH(int, section);
    QFETCH(Qt::SortOrder, order);
    if (!searchText.isEmpty())
        runFilterSearch(*session, searchText, Trigger::Button);
    // Has to come after the search and before the header clicks; any earlier and the row would
    // merely test an ordinary exact search.
    if (exactAtClick)
        Browsing::click(session->filterExactRadio);

    for (int clicked : clicks)
        Browsing::clickHeader(session->filterView, clicked);

    // Rows are compared by the column they are sorted on: the value for section 0, the count for
    // section 1. The data uses no other section.
    const int key = section == 0 ? 0 : 1;
    QVERIFY(Browsing::sameRowsInKeyOrder(session->filterRows(), report->query(sql, binds), key));
    QVERIFY(session->filterHeader->isSortIndicatorShown());
    QCOMPARE(session->filterHeader->sortIndicatorSection(), section);
    QCOMPARE(session->filterHeader->sortIndicatorOrder(), order);
    QCOMPARE(session->filterCriteria->text(), searchText);
    QCOMPARE(TestSupport::headerTexts(session->filterView->model()),
             QStringList({QStringLiteral("Username"), QStringLiteral("Connection"),
                          QStringLiteral("Bytes"), QStringLiteral("Share")}));
}

// First moves everything the button should reset away from its starting state: column, mode,
// search text, pressed row, entry search and grouping. Then it checks each of them after one
// click.
void FilterPanelTest::showAllEntriesResets()
{
    Browsing::choose(session->filterComboBox, 1);
    Browsing::click(session->filterExactRadio);
    runFilterSearch(*session, QStringLiteral("10.0.0.12"), Trigger::Return);
    Browsing::pressRow(session->filterView, 0);
    Browsing::type(session->entrySearchEdit, QStringLiteral("example"));
    Browsing::click(session->entrySearchButton);
    Browsing::click(session->groupCheckBox);
    // Confirms that the grouping and the entry search took effect, so that finding them cleared
    // later means something.
    QVERIFY(session->groupCheckBox->isChecked());
    QVERIFY(!session->entryCriteria->text().isEmpty());

    Browsing::click(session->filterShowAllButton);

    QCOMPARE(session->filterComboBox->currentIndex(), 0);
    QVERIFY(Browsing::sameRowsInKeyOrder(session->filterRows(), report->query(userCounts), 1));
    QCOMPARE(TestSupport::headerTexts(session->filterView->model()),
             QStringList({QStringLiteral("Username"), QStringLiteral("Connection"),
                          QStringLiteral("Bytes"), QStringLiteral("Share")}));
    QCOMPARE(session->filterHeader->sortIndicatorSection(), 1);
    QCOMPARE(session->filterHeader->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(session->filterSearchEdit->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), session->filterSearchEdit);
    QVERIFY(session->filterLikeRadio->isChecked());
    QVERIFY(!session->groupCheckBox->isChecked());
    QVERIFY(session->filterCriteria->text().isEmpty());
    QVERIFY(session->entryCriteria->text().isEmpty());
    // The entry table lists every entry as single rows, as the check box says.
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    // The expected query has no WHERE clause, so a filter left over from the pressed row or from
    // the entry search would show up as missing rows.
    QCOMPARE(session->entryRows(), report->query(QLatin1String(Browsing::entrySelect)));
    QCOMPARE(TestSupport::headerTexts(session->entryView->model(), 1), Browsing::singleLabels());

    // Already on "Username": the counts are still listed afresh.
    runFilterSearch(*session, QStringLiteral("bru"), Trigger::Button);
    QCOMPARE(session->filterView->model()->rowCount(), 1);
    Browsing::click(session->filterShowAllButton);
    QVERIFY(Browsing::sameRowsInKeyOrder(session->filterRows(), report->query(userCounts), 1));
    QVERIFY(session->filterCriteria->text().isEmpty());
}

// "column" is the SQL name behind the chooser's entry and forms the gate's prefix. Username has no
// row because the chooser starts there and its list is the one being replaced.
void FilterPanelTest::pressWhileAnotherColumnIsCounted_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("grouped");
    QTest::newRow("Address") << 2 << "url" << false;
    QTest::newRow("MAC Address") << 3 << "callermac" << false;
    QTest::newRow("Date / Time") << 4 << "datet" << false;
    QTest::newRow("Address, then grouped") << 2 << "url" << true;
}

// While the chooser's new column is still counted, the list shows the users: a user pressed in
// it lists that user's rows, and a grouping of them leaves out the user, whatever the chooser
// names meanwhile. The new list replaces the users once it is read.
void FilterPanelTest::pressWhileAnotherColumnIsCounted()
{
    QFETCH(int, index);
    QFETCH(QString, column);
    QFETCH(bool, grouped);
    // Must be closed before the keys are sent, or the count could finish before the test gets to
    // press anything. For "url" the prefix is "SELECT url, COUNT(*)".
    Gate gate(QStringLiteral("SELECT %1, COUNT(*)").arg(column));
    // The gestures of Browsing wait for the window to be idle; these go on while it is busy.
    QTest::keyClick(session->filterComboBox, Qt::Key_Home);
    // Each Down moves one entry on, so index 3 passes through 1 and 2. Counts of those columns
    // start with other column names and are not held.
    for (int i = 0; i < index; ++i)
        QTest::keyClick(session->filterComboBox, Qt::Key_Down);
    // Keeps the event loop running until the new column's count is stuck at the gate. This can
    // work only if the count runs on another thread; on this one the handler would block the test
    // itself.
    QVERIFY(QTest::qWaitFor([&gate] { return gate.holdsOne(); }));
    QCOMPARE(TestSupport::headerTexts(session->filterView->model()).value(0),
             QStringLiteral("Username"));
    // value() gives an empty string if there are no rows, which the next check turns into a
    // failure instead of an out-of-range access.
    const QString user = session->filterRows().value(0).value(0);
    QVERIFY(!user.isEmpty());

    const QModelIndex first = session->filterView->model()->index(0, 1);
    // An item view receives its mouse events through the viewport, and visualRect() is in the
    // viewport's coordinates.
    QTest::mouseClick(session->filterView->viewport(), Qt::LeftButton, Qt::NoModifier,
                      session->filterView->visualRect(first).center());
    const QList<QStringList> userRows =
        report->query(QLatin1String(Browsing::entrySelect)
                          + QStringLiteral(" WHERE username = ? ORDER BY datet, id"),
                      {user});
    QVERIFY(!userRows.isEmpty());
    // The window stays busy as long as the gate is closed, so waiting for it to be idle would not
    // end here; the comparison is retried until the rows arrive.
    QTRY_COMPARE(session->entryRows(), userRows);
    if (grouped) {
        QCheckBox *box = session->groupCheckBox;
        // A check box may be stretched wider than its indicator and label, and a press on the
        // blank part does nothing. The narrower width is halved: 300 pixels wide with a hint of
        // 120 gives x = 60.
        QTest::mouseClick(
            box, Qt::LeftButton, Qt::NoModifier,
            QPoint(qMin(box->width(), box->sizeHint().width()) / 2, box->height() / 2));
        QVERIFY(box->isChecked());
        // username can be left out of GROUP BY because the WHERE clause leaves a single user. No
        // order is asked for, hence the comparison by sameRows below.
        const QList<QStringList> groups = report->query(
            QStringLiteral("SELECT url, callerip, username, callermac, COUNT(*) FROM "
                           "access_report WHERE username = ? GROUP BY url, callermac, callerip"),
            {user});
        QTRY_VERIFY(
            session->entryView->model()->columnCount() == 6
            && Browsing::sameRows(TestSupport::modelRows(session->entryView->model(), 1), groups));
    }

    // Must come before the count query further down: that query begins with the held prefix.
    gate.open();
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QCOMPARE(TestSupport::headerTexts(session->filterView->model()).value(0),
             session->filterComboBox->currentText());
    QVERIFY(Browsing::sameRowsInKeyOrder(
        session->filterRows(),
        report->query(QStringLiteral("SELECT %1, COUNT(*) FROM access_report GROUP BY %1 "
                                     "ORDER BY 2 DESC")
                          .arg(column)),
        1));
    // The arrival of the new column's list must not disturb the entries listed for the pressed
    // user.
    if (!grouped)
        QCOMPARE(session->entryRows(), userRows);
}

void FilterPanelTest::ctrlFFocusesTheSearch()
{
    // Moves the focus off the search edit first, so that the shortcut has something to change.
    session->entryView->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), session->entryView);
    QTest::keyClick(session->window(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), session->filterSearchEdit);

    // Without a report the edit is disabled and keeps no focus.
    session->close();
    // Read after close(), because disabling a focused widget can itself move the focus; only the
    // effect of the key press is to be compared.
    QWidget *before = QApplication::focusWidget();
    QTest::keyClick(session->window(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), before);
    QVERIFY(!session->filterSearchEdit->hasFocus());
    QVERIFY(!session->filterSearchEdit->isEnabled());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(FilterPanelTest)
#include "tst_filterpanel.moc"
