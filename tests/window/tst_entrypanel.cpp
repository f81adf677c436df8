// The "Entries" panel driven as a user does: pressing a value, the entry search on each column
// in both modes, header sorting with and without a search in force, "Clear", Ctrl+E and the keys
// of the search edits. Every listing is checked against the test's own query of the report.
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

#include <memory>

using Browsing::Report;
using Browsing::Session;

namespace {

// Starts at the time column, because the id in column 0 is left out. It is therefore comparable
// with headerTexts(model, 1), which reads the titles from column 1 on.
const QStringList entryLabels = Browsing::singleLabels();

// Both arguments go into the SQL as they stand, so they must be fixed text of the test. Values
// belong in "?" marks, and the caller binds one value for each mark, in their order. For example,
// "username = ?" with "datet" gives the select followed by " WHERE username = ? ORDER BY datet".
QString entriesWhere(const QString &condition, const QString &order)
{
    return QLatin1String(Browsing::entrySelect) + QStringLiteral(" WHERE ") + condition
           + QStringLiteral(" ORDER BY ") + order;
}

// The browsing rows plus an address and a user name that "%" and "_" of an exact search would
// match as LIKE wildcards, beside the rows that hold them as text.
QList<TestSupport::ReportRow> entryPanelRows()
{
    QList<TestSupport::ReportRow> rows = Browsing::browseRows();
    // A copy of the last browsing row: whatever is not set below, such as the time and the
    // addresses of the machine, stays that row's.
    TestSupport::ReportRow row = rows.last();
    row.id = 25;
    // As a LIKE pattern, "100%_off" matches this address: "%" takes " pct", "_" takes the space,
    // and "off" follows. It matches the next row's "100X_off" as well, with "%" taking the "X". An
    // exact search for "100%_off" must list neither.
    row.url = QStringLiteral("http://deals.example.com/100 pct off");
    row.username = QStringLiteral("is_dora");
    rows << row;
    // The list holds its own copy of the row by now, so changing the variable again leaves row 25
    // as it was.
    row.id = 26;
    row.url = QStringLiteral("http://deals.example.com/100X_off");
    // The pattern "is_dora" matches this name, its "_" taking the "a", while an exact search for
    // "is_dora" must find row 25 and not this one.
    row.username = QStringLiteral("isadora");
    rows << row;
    return rows;
}

// Presses the filter table's row of a user name with the mouse.
void pressUser(const Session &session, const QString &username)
{
    // Column 0 of the filter table holds the user name. The row is looked up at the moment of the
    // press, since its place depends on the current listing. A failed check returns from this
    // helper and not from the test that called it; the test is recorded as failed all the same.
    const int row = Browsing::rowWith(session.filterRows(), 0, username);
    QVERIFY2(row >= 0, qPrintable(username));
    Browsing::pressRow(session.filterView, row);
}

// Searches with whatever column and mode are chosen at the time. In a newly opened window that is
// a LIKE search in the address, which the tests that choose nothing rely on. An empty text goes
// through the same button and ends the search.
void runEntrySearch(const Session &session, const QString &text)
{
    Browsing::type(session.entrySearchEdit, text);
    Browsing::click(session.entrySearchButton);
}

} // namespace

// The report file is written once and only read afterwards, while the window is opened anew around
// every test function and data row. No test therefore depends on the pressed value, search or sort
// order that another left behind. QObject has to stay the first base class, as moc requires it.
class EntryPanelTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a test with its data by name: the slot with the suffix "_data" fills the
    // table, and the test then runs once for each of its rows. Renaming one of the two means
    // renaming the other.
    void pressingAValueListsItsRows_data();
    void pressingAValueListsItsRows();
    void search_data();
    void search();
    void searchAfterFocusingTheFilterTable();
    void emptySearchOnlyEndsTheSearch();
    void headerClickDuringASearch();
    void headerSort_data();
    void headerSort();
    void clearEndsTheSearch();
    void focusShortcutsFromEveryFocus_data();
    void focusShortcutsFromEveryFocus();
    void searchEditKeys_data();
    void searchEditKeys();
};

void EntryPanelTest::initTestCase()
{
    // If this check fails, Qt Test runs none of the test functions, as there is no report to open.
    QVERIFY(writeReport(entryPanelRows()));
}

void EntryPanelTest::init()
{
    // Gives a test the state its expectations start from: no value pressed, no search, and the
    // order by id.
    QVERIFY(openSession());
}

void EntryPanelTest::cleanup()
{
    closeSession();
}

void EntryPanelTest::pressingAValueListsItsRows_data()
{
    QTest::addColumn<QString>("username");
    // 0 stands for a press with the mouse; any other value is the Qt::Key sent to the filter
    // table.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("mouse") << "bruno" << 0 << int(Qt::NoModifier);
    QTest::newRow("Return") << "chen" << int(Qt::Key_Return) << int(Qt::NoModifier);
    // The apostrophe in the name would end an SQL string early if the name were pasted into the
    // statement instead of bound.
    QTest::newRow("Space") << "d'arcy" << int(Qt::Key_Space) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+Space on the most frequent user")
        << "amelia" << int(Qt::Key_Space) << int(Qt::ControlModifier);
}

// Whatever was in force before, a pressed value lists its own rows by time.
void EntryPanelTest::pressingAValueListsItsRows()
{
    QFETCH(QString, username);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // Puts both a search and the grouping in force, so that the press has something to end.
    // Without them the checks of the criteria and the check box below would pass on an untouched
    // window.
    runEntrySearch(*session, QStringLiteral("http"));
    Browsing::click(session->groupCheckBox);
    QVERIFY(session->groupCheckBox->isChecked());
    // Noted before the press, because the press is expected to move the indicator to the time
    // column but to leave its visibility alone.
    const bool indicatorShown = session->entryHeader->isSortIndicatorShown();

    if (key == 0) {
        pressUser(*session, username);
    } else {
        // The key acts on the current row, so the user's row has to be current before the key is
        // sent.
        Browsing::moveToRow(session->filterView,
                            Browsing::rowWith(session->filterRows(), 0, username));
        QTest::keyClick(session->filterView, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        TestSupport::waitUntilIdle(session->filterView);
    }

    // The comparison covers the order of the rows as well as their content.
    QCOMPARE(session->entryRows(),
             report->query(entriesWhere(QStringLiteral("username = ?"), QStringLiteral("datet")),
                           {username}));
    // The titles of single rows show that the grouped columns are gone from the table itself, not
    // just the tick from the check box.
    QCOMPARE(TestSupport::headerTexts(session->entryView->model(), 1), entryLabels);
    QCOMPARE(session->entryHeader->sortIndicatorSection(), 1);
    QCOMPARE(session->entryHeader->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(session->entryHeader->isSortIndicatorShown(), indicatorShown);
    QVERIFY(!session->groupCheckBox->isChecked());
    QVERIFY(session->entryCriteria->text().isEmpty());
    // The press ends the search but leaves the typed text in its edit, ready to be run again on
    // the new rows.
    QCOMPARE(session->entrySearchEdit->text(), QStringLiteral("http"));
}

void EntryPanelTest::search_data()
{
    // Position in the column box, which by the statements below is 0 for username, 1 for callerip,
    // 2 for url, 3 for callermac and 4 for datet.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("text");
    // Empty when no value is pressed. The expected statement then has no user name condition and
    // is ordered by id instead of datet.
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<bool>("showAllAfterPress");
    QTest::addColumn<QString>("sql");
    // One value for each "?" of the statement, the pressed user first. In LIKE mode the searched
    // text is written here with the "%" that the search puts on both sides, so "ora" becomes
    // "%ora%".
    QTest::addColumn<QVariantList>("binds");

    // Right after opening the indicator is on the hidden id column; after a press on the time.
    QTest::newRow("user name, like, whole report")
        << 0 << false << "ora"
        << "" << false << entriesWhere("username LIKE ?", "id") << QVariantList{"%ora%"};
    QTest::newRow("user name, exact, whole report")
        << 0 << true << "d'arcy"
        << "" << false << entriesWhere("username = ?", "id") << QVariantList{"d'arcy"};
    QTest::newRow("IP address, like, pressed value")
        << 1 << false << "0.0.1"
        << "amelia" << false << entriesWhere("username = ? AND callerip LIKE ?", "datet")
        << QVariantList{"amelia", "%0.0.1%"};
    QTest::newRow("IP address, exact, pressed value")
        << 1 << true << "10.0.0.12"
        << "amelia" << false << entriesWhere("username = ? AND callerip = ?", "datet")
        << QVariantList{"amelia", "10.0.0.12"};
    QTest::newRow("address, like, pressed value")
        << 2 << false << "news"
        << "amelia" << false << entriesWhere("username = ? AND url LIKE ?", "datet")
        << QVariantList{"amelia", "%news%"};
    QTest::newRow("address, exact, pressed value")
        << 2 << true << "http://news.example.org/"
        << "amelia" << false << entriesWhere("username = ? AND url = ?", "datet")
        << QVariantList{"amelia", "http://news.example.org/"};
    QTest::newRow("MAC address, like, pressed value")
        << 3 << false << "4d:03"
        << "bruno" << false << entriesWhere("username = ? AND callermac LIKE ?", "datet")
        << QVariantList{"bruno", "%4d:03%"};
    QTest::newRow("MAC address, exact, whole report")
        << 3 << true << "00:1a:2b:3c:4d:05"
        << "" << false << entriesWhere("callermac = ?", "id") << QVariantList{"00:1a:2b:3c:4d:05"};
    // Dates are matched as text: "%03-1%" finds times such as 2026-03-19 07:15:00, where "03-1"
    // runs from the month into the first digit of the day.
    QTest::newRow("date, like, pressed value")
        << 4 << false << "03-1"
        << "chen" << false << entriesWhere("username = ? AND datet LIKE ?", "datet")
        << QVariantList{"chen", "%03-1%"};
    QTest::newRow("date, exact, whole report")
        << 4 << true << "2026-03-19 07:15:00"
        << "" << false << entriesWhere("datet = ?", "id") << QVariantList{"2026-03-19 07:15:00"};
    // "Show All Entries" drops the pressed value, so amelia appears neither in the condition nor
    // in the binds, and the order is by id again instead of by time.
    QTest::newRow("after Show All Entries the whole report")
        << 2 << false << "shop"
        << "amelia" << true << entriesWhere("url LIKE ?", "id") << QVariantList{"%shop%"};
    // The "%" inside the text is passed on unescaped: "%deals%off%" finds both added addresses,
    // "100 pct off" and "100X_off".
    QTest::newRow("percent sign is a wildcard")
        << 2 << false << "deals%off"
        << "" << false << entriesWhere("url LIKE ?", "id") << QVariantList{"%deals%off%"};
    QTest::newRow("underscore is a wildcard")
        << 2 << false << "m_il"
        << "" << false << entriesWhere("url LIKE ?", "id") << QVariantList{"%m_il%"};
    QTest::newRow("percent sign is text in exact mode")
        << 2 << true << "http://deals.example.com/100%_off"
        << "" << false << entriesWhere("url = ?", "id")
        << QVariantList{"http://deals.example.com/100%_off"};
    QTest::newRow("underscore is text in exact mode")
        << 0 << true << "is_dora"
        << "" << false << entriesWhere("username = ?", "id") << QVariantList{"is_dora"};
    // Pasted into the statement, the text would close the string after "%" and add OR 1=1, which
    // lists every row. Bound as a value it is plain text that no user name contains, so the
    // expected result is empty.
    QTest::newRow("always true condition")
        << 0 << false << "' OR 1=1 --"
        << "amelia" << false << entriesWhere("username = ? AND username LIKE ?", "datet")
        << QVariantList{"amelia", "%' OR 1=1 --%"};
}

// The search looks in the chosen column, within the pressed value's rows when a value is
// current, and keeps the order of the header's indicator while hiding it.
void EntryPanelTest::search()
{
    QFETCH(int, index);
    QFETCH(bool, exact);
    QFETCH(QString, text);
    QFETCH(QString, pressed);
    QFETCH(bool, showAllAfterPress);
    QFETCH(QString, sql);
    QFETCH(QVariantList, binds);
    // The press comes before "Show All Entries" so that the button has a value to drop, and the
    // search comes last so that it works on the state the other steps left.
    if (!pressed.isEmpty())
        pressUser(*session, pressed);
    if (showAllAfterPress)
        Browsing::click(session->filterShowAllButton);
    Browsing::choose(session->entryComboBox, index);
    Browsing::click(exact ? session->entryExactRadio : session->entryLikeRadio);

    runEntrySearch(*session, text);

    // The check that follows guards the test itself: two empty listings would compare equal and
    // prove nothing. It takes a text that begins with an apostrophe as the search without a
    // result; "d'arcy" has its apostrophe inside and must find rows. A new data row has to fit
    // this rule.
    const QList<QStringList> expected = report->query(sql, binds);
    // The fixture has rows for every search but the one that would match everything.
    QCOMPARE(expected.isEmpty(), text.startsWith(QLatin1Char('\'')));
    QCOMPARE(session->entryRows(), expected);
    QCOMPARE(session->entryCriteria->text(), text);
    // The indicator is hidden, yet its column still decided the order compared above: id after
    // opening, time after a press.
    QVERIFY(!session->entryHeader->isSortIndicatorShown());
}

// Moving the keyboard focus into a new filter listing chooses no value: the search still covers
// the whole report.
void EntryPanelTest::searchAfterFocusingTheFilterTable()
{
    pressUser(*session, QStringLiteral("amelia"));
    Browsing::click(session->filterShowAllButton);
    // An item view that gets the focus without a current cell makes one current, unless the focus
    // came from the mouse. The Tab reason brings that about, so the test can tell a current cell
    // from a chosen value.
    session->filterView->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), session->filterView);

    runEntrySearch(*session, QStringLiteral("example"));

    const QList<QStringList> expected = report->query(
        entriesWhere(QStringLiteral("url LIKE ?"), QStringLiteral("id")), {"%example%"});
    // Every address of the fixture contains "example", so a search still limited to one user would
    // come out shorter than this.
    QCOMPARE(expected.size(), entryPanelRows().size());
    QCOMPARE(session->entryRows(), expected);
}

void EntryPanelTest::emptySearchOnlyEndsTheSearch()
{
    pressUser(*session, QStringLiteral("amelia"));
    runEntrySearch(*session, QStringLiteral("news"));
    const QList<QStringList> searched = session->entryRows();
    QVERIFY(!searched.isEmpty());

    runEntrySearch(*session, QString());
    QVERIFY(session->entryCriteria->text().isEmpty());
    // The rows stay those of the ended search: emptying the criteria runs no query of its own.
    QCOMPARE(session->entryRows(), searched);

    // With the search off, a header click sorts the value's rows without it.
    Browsing::clickHeader(session->entryView, 2);
    QVERIFY(session->entryHeader->isSortIndicatorShown());
    QCOMPARE(session->entryHeader->sortIndicatorSection(), 2);
    // Ordering by address alone leaves the order of rows with the same address open, so the two
    // listings are not compared with a plain QCOMPARE. The last argument is the number of the
    // sorted column.
    QVERIFY(Browsing::sameRowsInKeyOrder(
        session->entryRows(),
        report->query(entriesWhere(QStringLiteral("username = ?"), QStringLiteral("url ASC")),
                      {QStringLiteral("amelia")}),
        2));
}

// A header click never combines with a search in force: it hides the indicator and queries
// nothing. The header still moves its indicator, so the next search follows the clicked column.
void EntryPanelTest::headerClickDuringASearch()
{
    pressUser(*session, QStringLiteral("amelia"));
    runEntrySearch(*session, QStringLiteral("example"));
    const QList<QStringList> searched = session->entryRows();
    QVERIFY(!searched.isEmpty());

    // Section 3 is the IP address. The press had left the indicator on section 1, so a header that
    // ignored the click would be noticed below.
    Browsing::clickHeader(session->entryView, 3);
    QVERIFY(!session->entryHeader->isSortIndicatorShown());
    QCOMPARE(session->entryRows(), searched);
    QCOMPARE(session->entryCriteria->text(), QStringLiteral("example"));
    QCOMPARE(session->entryHeader->sortIndicatorSection(), 3);
    QCOMPARE(session->entryHeader->sortIndicatorOrder(), Qt::AscendingOrder);

    // The text is still in the edit, so the button repeats the same search. The one difference is
    // the order, now callerip instead of datet.
    Browsing::click(session->entrySearchButton);
    QVERIFY(Browsing::sameRowsInKeyOrder(
        session->entryRows(),
        report->query(entriesWhere(QStringLiteral("username = ? AND url LIKE ?"),
                                   QStringLiteral("callerip ASC")),
                      {QStringLiteral("amelia"), QStringLiteral("%example%")}),
        3));
}

void EntryPanelTest::headerSort_data()
{
    QTest::addColumn<QString>("pressed");
    // Column number in the table, counting the hidden id as 0: 1 is datet, 2 url, 5 callermac, 6
    // action and 7 size.
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("binds");

    // The select without a condition, for the rows where no value is pressed.
    const QString all = QLatin1String(Browsing::entrySelect);
    QTest::newRow("whole report, address")
        << "" << 2 << 1 << Qt::AscendingOrder << all + " ORDER BY url ASC" << QVariantList();
    QTest::newRow("whole report, address twice")
        << "" << 2 << 2 << Qt::DescendingOrder << all + " ORDER BY url DESC" << QVariantList();
    QTest::newRow("whole report, size")
        << "" << 7 << 1 << Qt::AscendingOrder << all + " ORDER BY size ASC" << QVariantList();
    QTest::newRow("pressed value, MAC address")
        << "amelia" << 5 << 1 << Qt::AscendingOrder << entriesWhere("username = ?", "callermac ASC")
        << QVariantList{"amelia"};
    QTest::newRow("pressed value, MAC address twice")
        << "amelia" << 5 << 2 << Qt::DescendingOrder
        << entriesWhere("username = ?", "callermac DESC") << QVariantList{"amelia"};
    // Pressing a value put the indicator on the time, ascending: one click turns it round.
    QTest::newRow("pressed value, time")
        << "bruno" << 1 << 1 << Qt::DescendingOrder << entriesWhere("username = ?", "datet DESC")
        << QVariantList{"bruno"};
    QTest::newRow("pressed value, action twice")
        << "amelia" << 6 << 2 << Qt::DescendingOrder << entriesWhere("username = ?", "action DESC")
        << QVariantList{"amelia"};
}

void EntryPanelTest::headerSort()
{
    QFETCH(QString, pressed);
    QFETCH(int, section);
    QFETCH(int, clicks);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, sql);
    QFETCH(QVariantList, binds);
    if (!pressed.isEmpty())
        pressUser(*session, pressed);

    // A click on another column moves the indicator there, ascending, and a further click on it
    // reverses the order. From the id column, one click on the address gives ascending and two
    // give descending.
    for (int i = 0; i < clicks; ++i)
        Browsing::clickHeader(session->entryView, section);

    QVERIFY(session->entryHeader->isSortIndicatorShown());
    QCOMPARE(session->entryHeader->sortIndicatorSection(), section);
    QCOMPARE(session->entryHeader->sortIndicatorOrder(), order);
    QVERIFY(Browsing::sameRowsInKeyOrder(session->entryRows(), report->query(sql, binds), section));
}

void EntryPanelTest::clearEndsTheSearch()
{
    // Column 0 is the user name, which "amelia" needs to be found. It also differs from the column
    // that "Clear" must return to, so the check of the box below can fail.
    Browsing::choose(session->entryComboBox, 0);
    runEntrySearch(*session, QStringLiteral("amelia"));
    const QList<QStringList> searched = session->entryRows();
    QVERIFY(!searched.isEmpty());

    Browsing::click(session->entryClearButton);
    QVERIFY(session->entrySearchEdit->text().isEmpty());
    QVERIFY(session->entryCriteria->text().isEmpty());
    QCOMPARE(session->entryComboBox->currentText(), QStringLiteral("Address"));
    // The table lists the report's rows again, by time as after a press.
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    // Rows of different users may share a time; the id settles their order, so that the listings
    // can be compared row by row.
    QCOMPARE(session->entryRows(), report->query(QLatin1String(Browsing::entrySelect)
                                                 + QStringLiteral(" ORDER BY datet, id")));

    // The next search looks in the address again.
    runEntrySearch(*session, QStringLiteral("news"));
    // No value is current, so the whole report is searched, but in the order of the time: "Clear"
    // left the indicator there and not on the id.
    QCOMPARE(session->entryRows(),
             report->query(entriesWhere(QStringLiteral("url LIKE ?"), QStringLiteral("datet")),
                           {QStringLiteral("%news%")}));
}

void EntryPanelTest::focusShortcutsFromEveryFocus_data()
{
    QTest::addColumn<QString>("from"); // the object name of the widget with the focus
    QTest::addColumn<bool>("entry");   // Ctrl+E to the entry search, else Ctrl+F to the filter's
    // Eight widgets with two shortcuts each give 16 data rows. The names are object names set in
    // the window; one that no longer exists there fails the lookup in the test.
    for (const char *from :
         {"filterSearchEdit", "entrySearchEdit", "filterView", "entryView", "filterComboBox",
          "entryComboBox", "groupEntryCheckBox", "detailTree"}) {
        QTest::addRow("Ctrl+E from %s", from) << QString::fromLatin1(from) << true;
        QTest::addRow("Ctrl+F from %s", from) << QString::fromLatin1(from) << false;
    }
}

// Ctrl+E and Ctrl+F move the focus to their search edit from wherever it is, the edits included,
// which would otherwise take them as moves of their cursor; an edit's text and cursor stay.
void EntryPanelTest::focusShortcutsFromEveryFocus()
{
    QFETCH(QString, from);
    QFETCH(bool, entry);
    for (QLineEdit *edit : {session->filterSearchEdit, session->entrySearchEdit}) {
        edit->setText(QStringLiteral("abc"));
        // Setting the text puts the cursor at the end, so the position is set afterwards. From 1,
        // a move to the end of the line would give 3 and a move forward 2, so either one taken by
        // the edit shows up below.
        edit->setCursorPosition(1);
    }
    auto *focus = session->window()->findChild<QWidget *>(from);
    QVERIFY(focus);
    // Focus given for the Tab reason would select an edit's whole text and move its cursor,
    // spoiling the position just set.
    focus->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), focus);

    QTest::keyClick(focus, entry ? Qt::Key_E : Qt::Key_F, Qt::ControlModifier);

    QLineEdit *target = entry ? session->entrySearchEdit : session->filterSearchEdit;
    QCOMPARE(QApplication::focusWidget(), target);
    // Both edits are checked, the one that received the key as well as the one that gained the
    // focus.
    for (QLineEdit *edit : {session->filterSearchEdit, session->entrySearchEdit}) {
        QCOMPARE(edit->text(), QStringLiteral("abc"));
        QCOMPARE(edit->cursorPosition(), 1);
    }
}

void EntryPanelTest::searchEditKeys_data()
{
    QTest::addColumn<bool>("entryPanel");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Whether the key runs the search, and in the next column whether it empties the edit. No data
    // row has both.
    QTest::addColumn<bool>("searches");
    QTest::addColumn<bool>("empties");

    for (const bool entryPanel : {false, true}) {
        const char *panel = entryPanel ? "entry" : "filter";
        QTest::addRow("%s, Return searches", panel)
            << entryPanel << int(Qt::Key_Return) << int(Qt::NoModifier) << true << false;
        QTest::addRow("%s, Shift+Return searches", panel)
            << entryPanel << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << false;
        // Qt reports the keypad's Enter as Key_Enter, a different key from the main Key_Return.
        QTest::addRow("%s, keypad Enter does not", panel)
            << entryPanel << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << false;
        QTest::addRow("%s, Escape empties the edit only", panel)
            << entryPanel << int(Qt::Key_Escape) << int(Qt::NoModifier) << false << true;
    }
}

// The keys act on the edit and the table: the search in force and the rows show which ran.
void EntryPanelTest::searchEditKeys()
{
    QFETCH(bool, entryPanel);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, searches);
    QFETCH(bool, empties);
    QLineEdit *edit = entryPanel ? session->entrySearchEdit : session->filterSearchEdit;
    QLabel *criteria = entryPanel ? session->entryCriteria : session->filterCriteria;
    QPushButton *button = entryPanel ? session->entrySearchButton : session->filterSearchButton;
    // Reads the table anew at each call, so the same lambda serves for the rows before and after
    // the key.
    auto rows = [&] { return entryPanel ? session->entryRows() : session->filterRows(); };
    // The entry search looks in the address, the filter search in the user names.
    const QString first = entryPanel ? QStringLiteral("shop") : QStringLiteral("amel");
    // Has to find other rows than the first text, or the rows could not tell a search that ran
    // from one that did not.
    const QString second = entryPanel ? QStringLiteral("news") : QStringLiteral("bru");
    // The entry listing is in the order of the id, as no value was pressed. The filter listing has
    // one row per user name with its count, and "ORDER BY 2" sorts by that count.
    const QString sql = entryPanel
                            ? entriesWhere(QStringLiteral("url LIKE ?"), QStringLiteral("id"))
                            : QStringLiteral("SELECT username, COUNT(*) FROM access_report "
                                             "WHERE username LIKE ? GROUP BY username ORDER BY 2");
    // The first search is started with the button, so it does not depend on the key being tested.
    Browsing::type(edit, first);
    Browsing::click(button);
    const QList<QStringList> before = rows();
    QVERIFY(!before.isEmpty());

    Browsing::type(edit, second);
    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    TestSupport::waitUntilIdle(edit);

    // In the entry panel, Return turns the criteria from "shop" into "news". Keypad Enter leaves
    // "shop" in force with "news" still in the edit, and Escape leaves "shop" in force with the
    // edit empty.
    QCOMPARE(criteria->text(), searches ? second : first);
    QCOMPARE(edit->text(), empties ? QString() : second);
    if (searches)
        QCOMPARE(rows(), report->query(sql, {QStringLiteral("%") + second + QStringLiteral("%")}));
    else
        QCOMPARE(rows(), before);
}

// Supplies main() with the application object that widgets need. The class is declared in a source
// file and not in a header, so its moc output has to be included after it.
QTEST_MAIN(EntryPanelTest)
#include "tst_entrypanel.moc"
