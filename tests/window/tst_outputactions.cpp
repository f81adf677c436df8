// The context menus of the entry table and the detail tree, reached by right-clicks: their
// entries, "Copy" from both, and opening an address or link in the browser, which is a recording
// script at a path with spaces named in the options.
#include "browsing.h"
#include "mainwindow.h"
#include "outputdriving.h"
#include "reportsession.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using Browsing::Report;
using Browsing::Session;
using TestSupport::ReportRow;

namespace {

// The lists are in menu order, with "---" where menuEntries() reports a separator. The texts
// include the mnemonic marks.
const QStringList entryMenu = {QStringLiteral("&Open Address in Browser"), QStringLiteral("---"),
                               QStringLiteral("&Copy")};
const QStringList linkMenu = {QStringLiteral("&Open Link in Browser"), QStringLiteral("---"),
                              QStringLiteral("&Copy")};
// Detail items other than the address have nothing to open, so their menu is one entry without a
// separator.
const QStringList copyMenu = {QStringLiteral("&Copy")};

// The 12 columns are in the order of the 12 detail items, so an item's number is also its column
// here. Item 5 joins address and link; COALESCE is needed because in SQL joining NULL with a text
// gives NULL.
const QString detailOfId = QStringLiteral(
    "SELECT id, accountid, name, surname, socialid, COALESCE(url, '') || COALESCE(link, ''), "
    "method, weight, category, groupnum, retcode, groupname FROM access_report WHERE id = ?");

// Rows of their own for the browser: a plain address, one with spaces and quotes, and addresses
// that a browser would take for options.
enum SpecialId { plainId = 40, oddId, dashId, dashLinkId };

// Adds the four special rows behind the shared ones, so the positions of the shared rows stay as
// they were.
QList<ReportRow> outputRows()
{
    QList<ReportRow> rows = Browsing::browseRows();
    auto special = [&rows](int id, const char *url, const char *username, const char *link) {
        ReportRow row = rows.at(id % 10);
        row.id = id;
        row.url = QString::fromUtf8(url);
        row.username = QString::fromUtf8(username);
        row.callerip = QStringLiteral("10.9.0.%1").arg(id);
        row.callermac = QStringLiteral("00:9a:00:00:00:%1").arg(id);
        row.link = QString::fromUtf8(link);
        return row;
    };
    // The first row is plain, the second has spaces and both kinds of quotes in address and link,
    // and the third has an address that starts with dashes. The fourth has a lone "-" as its
    // address, which turns into "-new-tab ..." when the link is joined to it.
    rows << special(plainId, "http://only.example.net/path/", "olga", "page.html")
         << special(oddId, "http://odd.example.com/a b/\"quoted\" 'single'/", "quentin",
                    "?q=a b&t=\"x\"")
         << special(dashId, "--new-window=http://evil.example.com/", "dashiell", "x.html")
         << special(dashLinkId, "-", "dara", "new-tab http://evil.example.com/");
    return rows;
}

// The recording browser, named as the browser through the options dialog.
class Recorder : public TestSupport::RecordingBrowser
{
public:
    // Gives false if the recorder is not usable, without touching the options, or if the options
    // could not be applied. The window keeps the path after that, so the recorder has to live
    // until its calls are checked.
    bool install(QWidget *window) const
    {
        return isValid()
               && OutputDriving::applyPreferences(
                   window, {{QStringLiteral("http_application"), program()}});
    }
};

// Scrolls first, since the rectangle of a cell depends on the scroll position. The point is in the
// viewport's coordinates, as the click needs it.
QPoint cellCentre(QTableView *view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    view->scrollTo(index);
    return view->visualRect(index).center();
}

// A point on the label of a detail item, near its left end, scrolled into sight as a user would.
QPoint itemPoint(QTreeWidget *tree, int item)
{
    tree->scrollToItem(tree->topLevelItem(item));
    const QRect rect = tree->visualItemRect(tree->topLevelItem(item));
    // Goes in from the left edge by one row height: a rectangle starting at 20 and 16 high gives x
    // = 36.
    return {rect.left() + rect.height(), rect.center().y()};
}

using OutputDriving::useMenu;

// Finds the row by the ID in column 0, so it works in the ungrouped layout only. A negative result
// means that the row is not listed.
int entryRowOfId(const Session &session, int id)
{
    return Browsing::rowWith(session.entryRows(), 0, QString::number(id));
}

// The group row of an address in the grouped layout.
int groupRowOfAddress(const Session &session, const QString &url)
{
    // Grouped rows stand for an address and not for one ID, so the search goes by the address in
    // column 1.
    return Browsing::rowWith(session.entryRows(), 1, url);
}

} // namespace

// Q_OBJECT requires QObject to be the first base class. ReportSession supplies the report file and
// the session whose window and views the tests use.
class OutputActionsTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void menus_data();
    void menus();
    void noMenuBelowTheRows();
    void copyEntryCell_data();
    void copyEntryCell();
    void copyDetailValue_data();
    void copyDetailValue();
    void copyWithoutCurrentItem();
    void browser_data();
    void browser();
    void browserThatCannotStart_data();
    void browserThatCannotStart();

private:
    // Fills the detail tree with the row of `id`.
    void pressEntry(int id);
    void group();
    // Runs `sql` on the report itself with `id` bound to its one placeholder, so expected values
    // do not come from the window under test.
    QString queried(const QString &sql, int id) const;
};

// The report is written once for all tests, while the window on it is opened anew for each of
// them.
void OutputActionsTest::initTestCase()
{
    QVERIFY(writeReport(outputRows()));
}

void OutputActionsTest::init()
{
    QVERIFY(openSession());
}

// Qt Test calls this after a failed test too, so no window stays open for the next one.
void OutputActionsTest::cleanup()
{
    closeSession();
}

// A failed check leaves this helper and not the calling test. The count of 12 confirms that the
// press has filled the tree before an item is looked up in it.
void OutputActionsTest::pressEntry(int id)
{
    const int row = entryRowOfId(*session, id);
    QVERIFY2(row >= 0, qPrintable(QString::number(id)));
    Browsing::pressRow(session->entryView, row);
    QCOMPARE(session->detailTree->topLevelItemCount(), 12);
}

// The click toggles, so this expects the ungrouped layout, which a new session has. The column
// count falls from 9 to 6, and the column numbers in the data rows depend on that.
void OutputActionsTest::group()
{
    Browsing::click(session->groupCheckBox);
    QVERIFY(session->groupCheckBox->isChecked());
    QCOMPARE(session->entryView->model()->columnCount(), 6);
}

QString OutputActionsTest::queried(const QString &sql, int id) const
{
    const QList<QStringList> rows = report->query(sql, {id});
    // Anything but exactly one row gives an empty text, the same as an empty value does. Tests
    // that need a real address find this out when the row search fails.
    return rows.size() == 1 ? rows.first().value(0) : QString();
}

void OutputActionsTest::menus_data()
{
    QTest::addColumn<bool>("detail");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<int>("item"); // detail item, or entry column
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("entry row") << false << false << 1 << entryMenu;
    QTest::newRow("grouped entry row") << false << true << 1 << entryMenu;
    // Item 5 is the address with its link, the one detail item that can be opened. The other rows
    // take items from the start, the middle and the end of the tree.
    QTest::newRow("Address Detail item") << true << false << 5 << linkMenu;
    QTest::newRow("ID item") << true << false << 0 << copyMenu;
    QTest::newRow("Social ID item") << true << false << 4 << copyMenu;
    QTest::newRow("Method item") << true << false << 6 << copyMenu;
    QTest::newRow("Group Name item") << true << false << 11 << copyMenu;
}

void OutputActionsTest::menus()
{
    QFETCH(bool, detail);
    QFETCH(bool, grouped);
    QFETCH(int, item);
    QFETCH(QStringList, entries);
    // On the screen as a whole, so that the menu can open right at the click.
    const QRect screen = session->window()->screen()->availableGeometry();
    // Leaves a margin of 10 pixels on each side of the usable screen, which makes the views large
    // and keeps the window on it.
    session->window()->setGeometry(screen.adjusted(10, 10, -10, -10));
    // Held as the common base class, so one right-click below serves the table and the tree.
    QAbstractItemView *view = session->entryView;
    QPoint position;
    if (detail) {
        pressEntry(plainId);
        view = session->detailTree;
        position = itemPoint(session->detailTree, item);
    } else {
        if (grouped)
            group();
        position = cellCentre(session->entryView, 0, item);
    }

    QPoint shownAt;
    QSize shownSize;
    bool handled = false;
    QStringList shown;
    // Entries, place and size are read while the menu is up, and Escape then closes it without
    // choosing. The handler comes before the click, because the click waits for the menu to end.
    TestSupport::onNextPopup(
        [&](QWidget *popup) {
            shown = OutputDriving::menuEntries(popup);
            shownAt = popup->pos();
            shownSize = popup->size();
            QTest::keyClick(popup, Qt::Key_Escape);
        },
        &handled);
    OutputDriving::rightClick(view, position);

    QVERIFY(handled);
    QCOMPARE(shown, entries);
    QVERIFY(!QApplication::activePopupWidget());
    // The menu opens at the click, which is in the viewport's coordinates.
    const QPoint click = view->viewport()->mapToGlobal(position);
    // Qt moves a popup that would leave the screen. This check makes sure the menu had room, so
    // the comparison of positions below means something.
    QVERIFY(screen.contains(QRect(click, shownSize)));
    QCOMPARE(shownAt, click);
}

// A right-click on the empty space below the rows shows nothing; the next one on a row does.
void OutputActionsTest::noMenuBelowTheRows()
{
    // This user has a single row in the report, which leaves empty space in the table below it.
    Browsing::pressRow(session->filterView,
                       Browsing::rowWith(session->filterRows(), 0, QStringLiteral("isadora")));
    QCOMPARE(session->entryView->model()->rowCount(), 1);
    const QRect lastRow = session->entryView->visualRect(session->entryView->model()->index(0, 2));
    // One row height below the last row: with its bottom at 25 and a height of 20 this is y = 45.
    // The two checks after it confirm that the point is in view and on no row.
    const QPoint below(lastRow.center().x(), lastRow.bottom() + lastRow.height());
    QVERIFY(session->entryView->viewport()->rect().contains(below));
    QVERIFY(!session->entryView->indexAt(below).isValid());

    bool handled = false;
    QStringList shown;
    TestSupport::onNextPopup(
        [&](QWidget *popup) {
            shown = OutputDriving::menuEntries(popup);
            QTest::keyClick(popup, Qt::Key_Escape);
        },
        &handled);
    OutputDriving::rightClick(session->entryView, below);
    // The handler was not used up by the first click and goes on waiting, so the second click
    // needs no new one.
    QVERIFY(!handled);

    OutputDriving::rightClick(session->entryView, lastRow.center());
    QVERIFY(handled);
    QCOMPARE(shown, entryMenu);
}

void OutputActionsTest::copyEntryCell_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("sql");

    QTest::newRow("user name") << false << 22 << 4
                               << "SELECT username FROM access_report WHERE id = ?";
    // The copied value is an empty text, so the copy has to replace the clipboard's content even
    // with nothing.
    QTest::newRow("empty mime type")
        << false << 4 << 8 << "SELECT mimetype FROM access_report WHERE id = ?";
    QTest::newRow("address with spaces and quotes, not quoted")
        << false << int(oddId) << 2 << "SELECT url FROM access_report WHERE id = ?";
    QTest::newRow("grouped, user name")
        << true << int(oddId) << 3 << "SELECT username FROM access_report WHERE id = ?";
    // The inner query turns the ID into its address, since the count in a grouped row is for the
    // address and not for one request.
    QTest::newRow("grouped, count") << true << int(plainId) << 5
                                    << "SELECT COUNT(url) FROM access_report WHERE url = "
                                       "(SELECT url FROM access_report WHERE id = ?)";
}

void OutputActionsTest::copyEntryCell()
{
    QFETCH(bool, grouped);
    QFETCH(int, id);
    QFETCH(int, column);
    QFETCH(QString, sql);
    const QString expected = queried(sql, id);
    if (grouped)
        group();
    // The ID is not a column to search in the grouped layout, so the address of that request is
    // looked up first and the row is found by it.
    const int row =
        grouped ? groupRowOfAddress(
            *session, queried(QStringLiteral("SELECT url FROM access_report WHERE id = ?"), id))
                : entryRowOfId(*session, id);
    QVERIFY(row >= 0);
    // A known text goes in first, so a copy that did nothing cannot pass for the copy of an empty
    // value.
    QApplication::clipboard()->setText(QStringLiteral("before"));

    // The menu is used as a user would: it opens at the cell, the named entry is chosen, and the
    // entries seen come back.
    const QStringList entries = useMenu(
        session->entryView, cellCentre(session->entryView, row, column), QStringLiteral("&Copy"));

    QCOMPARE(entries, entryMenu);
    QCOMPARE(QApplication::clipboard()->text(), expected);
}

void OutputActionsTest::copyDetailValue_data()
{
    QTest::addColumn<int>("item");

    QTest::newRow("Name") << 2;
    QTest::newRow("Address Detail") << 5;
    QTest::newRow("Group Name, with a line break") << 11;
}

// Only the value is copied, never the label.
void OutputActionsTest::copyDetailValue()
{
    QFETCH(int, item);
    const int id = 1;
    pressEntry(id);
    const QList<QStringList> detail = report->query(detailOfId, {id});
    // Confirms that the row exists before first() and at() rely on it.
    QCOMPARE(detail.size(), 1);
    QApplication::clipboard()->setText(QStringLiteral("before"));

    useMenu(session->detailTree, itemPoint(session->detailTree, item), QStringLiteral("&Copy"));

    QCOMPARE(QApplication::clipboard()->text(), detail.first().at(item));
}

// The copy actions are reached only through the menus, which need an item; without a current
// one they leave the clipboard alone.
void OutputActionsTest::copyWithoutCurrentItem()
{
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // A new session has no current cell, which is the state this half of the test needs.
    QVERIFY(!session->entryView->currentIndex().isValid());
    // The action is triggered directly, since no menu opens without an item.
    TestSupport::child<QAction>(session->window(), "copyEntryAction")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

    pressEntry(1);
    // The tree stays filled; only the current item is taken away, so an empty tree cannot be the
    // reason that nothing is copied.
    session->detailTree->setCurrentItem(nullptr);
    QVERIFY(!session->detailTree->currentItem());
    TestSupport::child<QAction>(session->window(), "copyDetailAction")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
}

// `starts` is false where the text begins with a dash and no browser may be started. `column` has
// no effect in the detail rows, which use item 5.
void OutputActionsTest::browser_data()
{
    QTest::addColumn<bool>("detail");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("starts");

    // The address comes from the current row, whichever cell of it is current.
    QTest::newRow("entry, current cell on the user name")
        << false << false << int(plainId) << 4 << true;
    QTest::newRow("grouped entry, current cell on the user name")
        << false << true << int(plainId) << 3 << true;
    QTest::newRow("entry, spaces and quotes") << false << false << int(oddId) << 2 << true;
    QTest::newRow("grouped entry, spaces and quotes") << false << true << int(oddId) << 5 << true;
    QTest::newRow("detail link") << true << false << int(plainId) << 0 << true;
    QTest::newRow("detail link, spaces and quotes") << true << false << int(oddId) << 0 << true;
    QTest::newRow("entry, leading dash") << false << false << int(dashId) << 2 << false;
    QTest::newRow("grouped entry, leading dash") << false << true << int(dashId) << 1 << false;
    QTest::newRow("detail link, leading dash") << true << false << int(dashLinkId) << 0 << false;
}

void OutputActionsTest::browser()
{
    QFETCH(bool, detail);
    QFETCH(bool, grouped);
    QFETCH(int, id);
    QFETCH(int, column);
    QFETCH(bool, starts);
    Recorder recorder;
    QVERIFY(recorder.install(session->window()));
    const QString url = queried(QStringLiteral("SELECT url FROM access_report WHERE id = ?"), id);
    QString expected = url;

    if (detail) {
        pressEntry(id);
        // The detail link is address and link joined without anything in between: ".../path/" and
        // "page.html" give ".../path/page.html".
        expected =
            queried(QStringLiteral("SELECT url || link FROM access_report WHERE id = ?"), id);
        QCOMPARE(useMenu(session->detailTree, itemPoint(session->detailTree, 5),
                         QStringLiteral("&Open Link in Browser")),
                 linkMenu);
    } else {
        if (grouped)
            group();
        const int row = grouped ? groupRowOfAddress(*session, url) : entryRowOfId(*session, id);
        QVERIFY(row >= 0);
        QCOMPARE(useMenu(session->entryView, cellCentre(session->entryView, row, column),
                         QStringLiteral("&Open Address in Browser")),
                 entryMenu);
        // The right-click has made the clicked cell current, so in the rows with the user name the
        // address was not the current cell.
        QCOMPARE(session->entryView->currentIndex().column(), column);
    }

    if (!starts) {
        // Whatever was started before it, this start is the only one noted.
        expected = queried(QStringLiteral("SELECT url FROM access_report WHERE id = ?"), plainId);
        // Back to the ungrouped layout, because entryRowOfId() needs the ID in column 0; the nine
        // columns below confirm it.
        if (grouped)
            Browsing::click(session->groupCheckBox);
        QCOMPARE(session->entryView->model()->columnCount(), 9);
        // That nothing starts cannot be waited for. So the plain address is opened afterwards, and
        // a start made by the refused one would add a second call to the list.
        useMenu(session->entryView,
                cellCentre(session->entryView, entryRowOfId(*session, plainId), 2),
                QStringLiteral("&Open Address in Browser"));
    }
    // A start takes a shell's start-up; a refused one would have come before the plain one.
    QVERIFY(recorder.waitForCalls(1, 10000));
    // One call with one argument: an address with spaces and quotes has to arrive whole and not
    // split into several arguments.
    QCOMPARE(recorder.calls(), QList<QStringList>{QStringList{expected}});
}

void OutputActionsTest::browserThatCannotStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no such program") << "missing";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a file that is not executable") << "plain file";
}

// A browser that cannot be started says so, naming the program; the next action that works
// takes the message away, and a browser that starts gets the address.
void OutputActionsTest::browserThatCannotStart()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("browser"));
    // "missing" matches neither branch, so the path names nothing at all.
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("browser")));
    } else if (kind == QLatin1String("plain file")) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content would do for a script, but a newly created file has no execute permission on
        // Unix, and that is what stops the start.
        file.write("#!/bin/sh\n");
    }
    QVERIFY(OutputDriving::applyPreferences(session->window(),
                                            {{QStringLiteral("http_application"), program}}));
    // The row is searched anew at each use, since the table is filled again between the calls.
    const auto openAddress = [this] {
        useMenu(session->entryView,
                cellCentre(session->entryView, entryRowOfId(*session, plainId), 2),
                QStringLiteral("&Open Address in Browser"));
    };
    QStatusBar *status = session->window()->statusBar();
    openAddress();
    // There is no wait here, so the failure has to be known and shown by the time the menu's
    // action has returned.
    QCOMPARE(status->currentMessage(),
             QStringLiteral("The browser %1 could not be started.").arg(program));

    // A press lists the rows: the failure is over.
    // The press of the plain row's own user, so that the row is listed again.
    const QString user =
        queried(QStringLiteral("SELECT username FROM access_report WHERE id = ?"), plainId);
    Browsing::pressRow(session->filterView, Browsing::rowWith(session->filterRows(), 0, user));
    QVERIFY(status->currentMessage().isEmpty());
    QVERIFY(entryRowOfId(*session, plainId) >= 0);
    // Fails once more to bring the message back, so that "show all" can be tried as a second way
    // to clear it.
    openAddress();
    QCOMPARE(status->currentMessage(),
             QStringLiteral("The browser %1 could not be started.").arg(program));
    Browsing::click(session->filterShowAllButton);
    QVERIFY(status->currentMessage().isEmpty());

    // The recorder takes the place of the broken program in the options of the same window, which
    // shows that an earlier failure does not stick.
    Recorder recorder;
    QVERIFY(recorder.install(session->window()));
    openAddress();
    QVERIFY(recorder.waitForCalls(1, 10000));
    QCOMPARE(recorder.calls(),
             QList<QStringList>{QStringList{
                 queried(QStringLiteral("SELECT url FROM access_report WHERE id = ?"), plainId)}});
    // A start that works must not leave a failure message behind.
    QVERIFY(status->currentMessage().isEmpty());
}

// Supplies main() with a QApplication, which the clipboard and the menus need; the include below
// adds the meta-object code of this file's class.
QTEST_MAIN(OutputActionsTest)
#include "tst_outputactions.moc"
