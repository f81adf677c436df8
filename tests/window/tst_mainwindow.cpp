// The main window as it starts: its form, the enable rule, the keyboard, settings and closing.
#include "diskchores.h"
#include "mainwindow.h"
#include "preferences.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

using namespace TestSupport;

namespace {

// Where a window without a stored geometry opens: a first start's place and size.
QRect firstStartGeometry()
{
    {
        // Only the two geometry keys go, so other stored values, such as splitter states, still
        // reach the window built below. The inner scope ends the store first, and its destructor
        // flushes the removals.
        QSettings store = settingsStore();
        store.remove(QStringLiteral("main_window_position"));
        store.remove(QStringLiteral("main_window_size"));
    }
    // The window is neither shown nor closed: its place and size have to be set by the
    // constructor, and nothing is saved back by a close.
    const MainWindow window;
    return QRect(window.pos(), window.size());
}

} // namespace

// Tests run one after another in one process, so what they could leave to each other is held in
// members that init() makes anew and cleanup() drops. Windows are locals of the tests and are gone
// before cleanup() runs, even when a check returns early.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void widgetTree_data();
    void widgetTree();
    void texts_data();
    void texts();
    void actions_data();
    void actions();
    void menus_data();
    void menus();
    void buddiesAndTabOrder();
    void accessibleNames();
    void startState();
    void reportControlsFollowTheReport();

    void spaceIsTypedInSearchEdits();

    void settingsDefaults();
    void settingsRoundTrip();
    void settingsOfWrongType();
    void storedGeometry_data();
    void storedGeometry();
    void oversizedSettingsFile_data();
    void oversizedSettingsFile();
    void settingsThatCannotBeWritten();
    void closingWritesGeometry();
    void exitClosesTheWindow();

private:
    std::unique_ptr<IsolatedSettings> settings;
    std::unique_ptr<QTemporaryDir> folder;
    QString reportPath;
};

// Runs before every test and before each row of a data-driven one, but after that test's _data
// function. A _data function therefore can't use the settings, the folder or the report made here.
void TestMainWindow::init()
{
    settings = std::make_unique<IsolatedSettings>();
    folder = std::make_unique<QTemporaryDir>();
    reportPath = folder->filePath(QStringLiteral("sample.cvr"));
    // A failed check in init() makes Qt Test skip the test itself, so no test goes on without its
    // report file.
    QVERIFY(writeReport(reportPath, sampleRows()));
}

void TestMainWindow::cleanup()
{
    settings.reset();
    folder.reset();
}

// Each row gives an object name, the exact class and the direct parent. Other tests and the
// window's own lookups by name depend on these names, so renaming a widget means changing the row
// with it.
void TestMainWindow::widgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    const char *rows[][3] = {
        {"centralWidget", "QWidget", "MainWindow"},
        {"mainSplitter", "QSplitter", "centralWidget"},
        {"filterGroupBox", "QGroupBox", "mainSplitter"},
        {"filterSLabel", "QLabel", "filterGroupBox"},
        {"filterSearchEdit", "QLineEdit", "filterGroupBox"},
        {"filterSFLabel", "QLabel", "filterGroupBox"},
        {"filterLikeRadio", "QRadioButton", "filterGroupBox"},
        {"filterExactRadio", "QRadioButton", "filterGroupBox"},
        {"filterSearchButton", "QPushButton", "filterGroupBox"},
        {"filterComboBox", "QComboBox", "filterGroupBox"},
        {"filterSCLabel", "QLabel", "filterGroupBox"},
        {"filterSearchCriteriaLabel", "QLabel", "filterGroupBox"},
        {"filterSearchClearButton", "QPushButton", "filterGroupBox"},
        {"timeFromLabel", "QLabel", "filterGroupBox"},
        {"timeFromEdit", "QLineEdit", "filterGroupBox"},
        {"timeToLabel", "QLabel", "filterGroupBox"},
        {"timeToEdit", "QLineEdit", "filterGroupBox"},
        {"filterView", "QTableView", "filterGroupBox"},
        {"entryGroupBox", "QGroupBox", "mainSplitter"},
        {"entrySLabel", "QLabel", "entryGroupBox"},
        {"entrySearchButton", "QPushButton", "entryGroupBox"},
        {"entrySearchEdit", "QLineEdit", "entryGroupBox"},
        {"entrySFLabel", "QLabel", "entryGroupBox"},
        {"entryComboBox", "QComboBox", "entryGroupBox"},
        {"entryLikeRadio", "QRadioButton", "entryGroupBox"},
        {"entryExactRadio", "QRadioButton", "entryGroupBox"},
        {"entrySCLabel", "QLabel", "entryGroupBox"},
        {"entrySearchCriteriaLabel", "QLabel", "entryGroupBox"},
        {"entrySearchClearButton", "QPushButton", "entryGroupBox"},
        {"groupEntryCheckBox", "QCheckBox", "entryGroupBox"},
        {"entrySplitter", "QSplitter", "entryGroupBox"},
        {"entryView", "QTableView", "entrySplitter"},
        {"entryDetailBox", "QGroupBox", "entrySplitter"},
        {"detailTree", "QTreeWidget", "entryDetailBox"},
        {"statusBar", "QStatusBar", "MainWindow"},
        {"menuBar", "QMenuBar", "MainWindow"},
        {"menuFile", "QMenu", "menuBar"},
        {"menuHelp", "QMenu", "menuBar"},
        {"menuEdit", "QMenu", "menuBar"},
        {"menu_Tools", "QMenu", "menuBar"},
    };
    // The widget's name is also the row's name, so a failure says which widget it is about and a
    // single row can be run by that name.
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1])
                              << QString::fromLatin1(row[2]);
}

// The class name comes from the meta-object and not from a cast, so a subclass with its own
// Q_OBJECT put in place of, say, QTableView fails here. The parent is the immediate one: a
// container slipped in between fails too.
void TestMainWindow::widgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    MainWindow window;
    auto *widget = window.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
}

// The texts are compared with their ampersands, so a moved mnemonic fails as a changed word does.
// The two criteria labels are expected to be empty in a new window.
void TestMainWindow::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const char *rows[][2] = {
        {"MainWindow", "Corvane Report Viewer"},
        {"filterGroupBox", "Filters"},
        {"filterSLabel", "Se&arch:"},
        {"filterSFLabel", "Search Filte&r:"},
        {"filterLikeRadio", "&Like"},
        {"filterExactRadio", "E&xact"},
        {"filterSearchButton", "&Search"},
        {"filterSCLabel", "Search Criteria:"},
        {"filterSearchCriteriaLabel", ""},
        {"filterSearchClearButton", "Sho&w All Entries"},
        {"timeFromLabel", "Fro&m"},
        {"timeToLabel", "T&o"},
        {"entryGroupBox", "Entries"},
        {"entrySLabel", "Se&arch:"},
        {"entrySearchButton", "&Search"},
        {"entrySFLabel", "Search Filte&r:"},
        {"entryLikeRadio", "&Like"},
        {"entryExactRadio", "E&xact"},
        {"entrySCLabel", "Search Criteria:"},
        {"entrySearchCriteriaLabel", ""},
        {"entrySearchClearButton", "&Clear"},
        {"groupEntryCheckBox", "Show Results as &Grouped"},
        {"entryDetailBox", "Entry Detail"},
        {"menuFile", "&File"},
        {"menuEdit", "&Edit"},
        {"menu_Tools", "&Tools"},
        {"menuHelp", "&Help"},
    };
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void TestMainWindow::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    MainWindow window;
    // findChild() looks at descendants only and would never find the window itself, hence the
    // separate case for its name.
    QWidget *widget =
        name == QLatin1String("MainWindow") ? &window : window.findChild<QWidget *>(name);
    QVERIFY(widget);
    // The text is kept in a different property for each kind of widget. QAbstractButton covers
    // push buttons, radio buttons and the check box in one cast; of the rows above, just the main
    // window gets to the last branch, where its title is read.
    QString shown;
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        shown = box->title();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        shown = button->text();
    else if (auto *menu = qobject_cast<QMenu *>(widget))
        shown = menu->title();
    else
        shown = widget->windowTitle();
    QCOMPARE(shown, text);
}

void TestMainWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip"); // empty: none set, Qt derives one from the text
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("enabled");
    // Turns the literals of a row into the column types, in the order in which the columns were
    // added. An empty shortcut becomes an empty QKeySequence, which equals that of an action
    // without one.
    auto row = [](const char *name, const char *text, const char *tip, const char *status,
                  const char *shortcut, bool enabled) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(text)
                            << QString::fromLatin1(tip) << QString::fromLatin1(status)
                            << QKeySequence(QString::fromLatin1(shortcut)) << enabled;
    };
    // The last value is the state with no report open: reload, close, activity and export are off,
    // and the others are on.
    row("exitAction", "E&xit", "", "Exit", "Ctrl+Q", true);
    row("aboutAction", "&About", "", "About", "", true);
    row("openDatabaseAction", "&Open", "Open report file", "Open report file", "", true);
    row("searchFilterAction", "Search &Filter", "Search Filter", "Search Filter", "Ctrl+F", true);
    row("reloadAction", "&Reload", "Read the report again", "Read the report again", "F5", false);
    row("closeDatabaseAction", "&Close", "Close report file", "Close report file", "", false);
    row("optionsAction", "&Options...", "Program options", "Program options", "", true);
    row("activityAction", "&Activity", "Chart of the entries over time",
        "Chart of the entries over time", "", false);
    row("searchEntryAction", "Search &Entry", "Search Entry", "Search Entry", "Ctrl+E", true);
    // This action and copyDetailAction expect the same key. Qt treats a shortcut shared by two
    // actions as ambiguous where both are active, so take care with their contexts when changing
    // either; the rows compare the key alone.
    row("copyEntryAction", "&Copy", "Copy", "Copy", "Ctrl+C", true);
    row("openUrlInBrowserAction", "&Open Address in Browser", "Open Address in Browser",
        "Open Address in Browser", "", true);
    row("copyDetailAction", "&Copy", "Copy", "Copy", "Ctrl+C", true);
    row("openLinkInBrowserAction", "&Open Link in Browser", "Open Link in Browser",
        "Open Link in Browser", "", true);
    row("exportReportAction", "&Export Report", "Export report in CSV format",
        "Export report in CSV format", "", false);
}

// The window has no report here, so the enabled column is checked against the start state; the
// change on opening is the matter of reportControlsFollowTheReport().
void TestMainWindow::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(QString, statusTip);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, enabled);
    MainWindow window;
    auto *action = window.findChild<QAction *>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    // For an action without a tool tip of its own, toolTip() gives the text without its mnemonic,
    // which an empty expectation would never match. The status tip has no such fallback and is
    // compared in each row.
    if (!toolTip.isEmpty())
        QCOMPARE(action->toolTip(), toolTip);
    QCOMPARE(action->statusTip(), statusTip);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->isEnabled(), enabled);
    QVERIFY(action->icon().isNull());
    QVERIFY(!action->isCheckable());
}

void TestMainWindow::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items"); // "|" is a separator
    // Two separators in a row are expected. QMenu collapses neighbouring separators when it draws
    // the menu, but actions() still lists each one, so the order can be checked in full.
    QTest::newRow("File") << "menuFile" << QStringList{"openDatabaseAction",
                                                       "reloadAction",
                                                       "closeDatabaseAction",
                                                       "exportReportAction",
                                                       "|",
                                                       "|",
                                                       "exitAction"};
    // The leading and trailing separators count as well: adding or removing one in the form
    // changes this list even though the menu looks the same on the screen.
    QTest::newRow("Edit") << "menuEdit"
                          << QStringList{"|", "|", "|", "searchFilterAction", "searchEntryAction",
                                         "|"};
    QTest::newRow("Tools") << "menu_Tools" << QStringList{"optionsAction", "activityAction"};
    QTest::newRow("Help") << "menuHelp" << QStringList{"aboutAction"};
}

// Compares the whole list, so a missing, additional or moved item fails. Separators have no name
// worth comparing and are written as the bar sign used in the rows.
void TestMainWindow::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    MainWindow window;
    QStringList shown;
    for (QAction *action : window.findChild<QMenu *>(menu)->actions())
        shown << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    QCOMPARE(shown, items);

    // The order on the menu bar doesn't depend on the row and is checked again with each. It is
    // the order of the bar's actions, which needn't be that in which the menus were created.
    QStringList bar;
    for (QAction *action : window.findChild<QMenuBar *>(QStringLiteral("menuBar"))->actions())
        bar << action->menu()->objectName();
    // The additional parentheses keep the commas of the braced list from being read as further
    // arguments of the macro.
    QCOMPARE(bar, (QStringList{"menuFile", "menuEdit", "menu_Tools", "menuHelp"}));
}

// Checks the buddies three times: in a window not yet shown, with the focus in the entry table,
// and with the focus back in the filter table. The focus chain is then walked on the same window.
void TestMainWindow::buddiesAndTabOrder()
{
    MainWindow window;
    // Both panels' labels have the same letters: those of the panel being worked in lead to
    // their buddies, the filter panel's at first.
    const char *buddies[][2] = {{"filterSLabel", "filterSearchEdit"},
                                {"filterSFLabel", "filterComboBox"},
                                {"entrySLabel", "entrySearchEdit"},
                                {"entrySFLabel", "entryComboBox"}};
    // A failed QCOMPARE returns from the lambda and not from the test, so the test is marked as
    // failed but goes on to its next step.
    const auto verifyBuddies = [&](bool filterPanel) {
        for (int i = 0; i < 4; ++i) {
            // The first two pairs belong to the filter panel, the last two to the entries. With
            // filterPanel true, i = 0 gives true == true and expects the edit, while i = 2 gives
            // false == true and expects no buddy at all.
            QWidget *expected =
                (i < 2) == filterPanel ? child<QWidget>(&window, buddies[i][1]) : nullptr;
            QCOMPARE(child<QLabel>(&window, buddies[i][0])->buddy(), expected);
        }
    };
    verifyBuddies(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    openReport(&window, reportPath);
    // Focus is handed to a widget only in an active window; without this the setFocus() calls
    // below would merely be remembered and the labels would have no focus change to follow.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    child<QWidget>(&window, "entryView")->setFocus();
    verifyBuddies(false);
    child<QWidget>(&window, "filterView")->setFocus();
    verifyBuddies(true);

    // What Tab reaches from each widget: the next one in the focus chain that takes Tab focus.
    const QStringList chain = {
        "filterSearchEdit",   "filterSearchButton", "filterComboBox",
        "filterLikeRadio",    "filterExactRadio",   "filterSearchClearButton",
        "timeFromEdit",       "timeToEdit",         "filterView",
        "entrySearchEdit",    "entrySearchButton",  "entrySearchClearButton",
        "entryComboBox",      "entryLikeRadio",     "entryExactRadio",
        "groupEntryCheckBox", "entryView"};
    // Widgets that don't take Tab, such as labels, are stepped over. The chain is a ring, so the
    // inner loop ends at the latest when it is back at a widget that does. Unlike a real Tab
    // press, it doesn't skip hidden or disabled widgets, so no state of the controls has to be
    // prepared. The last name has no successor to check.
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QWidget *next = window.findChild<QWidget *>(chain.at(i))->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next->objectName(), chain.at(i + 1));
    }
}

// The tables and the tree have no text of their own for a screen reader to announce. Their names
// repeat the titles of the group boxes around them, so a change of title in texts_data() should be
// made here too.
void TestMainWindow::accessibleNames()
{
    MainWindow window;
    QCOMPARE(child<QWidget>(&window, "filterView")->accessibleName(), QStringLiteral("Filters"));
    QCOMPARE(child<QWidget>(&window, "entryView")->accessibleName(), QStringLiteral("Entries"));
    QCOMPARE(child<QWidget>(&window, "detailTree")->accessibleName(),
             QStringLiteral("Entry Detail"));
}

// A new window, never shown and without a report. The checks may use only properties that hold
// before show(): isVisible() would be false for every widget here.
void TestMainWindow::startState()
{
    MainWindow window;
    QCOMPARE(window.focusPolicy(), Qt::NoFocus);
    TestSupport::verifyReportControls(&window, false);
    QVERIFY(child<QRadioButton>(&window, "filterLikeRadio")->isChecked());
    QVERIFY(child<QRadioButton>(&window, "entryLikeRadio")->isChecked());
    QVERIFY(!child<QCheckBox>(&window, "groupEntryCheckBox")->isChecked());
    // The combo boxes have no items before a report is opened, so code that reads their current
    // index has to expect -1.
    QCOMPARE(child<QComboBox>(&window, "filterComboBox")->count(), 0);
    QCOMPARE(child<QComboBox>(&window, "entryComboBox")->count(), 0);
    auto *entryView = child<QTableView>(&window, "entryView");
    // isHidden() is true just for a widget hidden explicitly, or a window not shown, and so tells
    // this header from one that waits for its parent to appear.
    QVERIFY(entryView->horizontalHeader()->isHidden());
    QVERIFY(!entryView->isCornerButtonEnabled());
    // With Tab navigation off, Tab leaves the table instead of going from cell to cell; the focus
    // chain would otherwise end in it for keyboard users.
    QVERIFY(!entryView->tabKeyNavigation());
    auto *filterView = child<QTableView>(&window, "filterView");
    QVERIFY(filterView->horizontalHeader()->isSortIndicatorShown());
    QVERIFY(filterView->verticalHeader()->isHidden());
    QCOMPARE(filterView->selectionBehavior(), QAbstractItemView::SelectRows);
    auto *tree = child<QTreeWidget>(&window, "detailTree");
    QCOMPARE(tree->columnCount(), 2);
    QVERIFY(tree->isHeaderHidden());
    // Under this policy Qt only emits customContextMenuRequested() and shows no menu itself, so
    // the menu depends on something being connected to that signal.
    QCOMPARE(entryView->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(tree->contextMenuPolicy(), Qt::CustomContextMenu);
}

// Goes both ways on one window. The controls are checked as soon as trigger() returns, so closing
// has to switch them off before it gives control back, not in a later turn of the event loop.
void TestMainWindow::reportControlsFollowTheReport()
{
    MainWindow window;
    window.show();
    openReport(&window, reportPath);
    TestSupport::verifyReportControls(&window, true);
    child<QAction>(&window, "closeDatabaseAction")->trigger();
    TestSupport::verifyReportControls(&window, false);
}

void TestMainWindow::spaceIsTypedInSearchEdits()
{
    MainWindow window;
    window.show();
    openReport(&window, reportPath);
    // keyClicks() sends each character as a key press of its own, so the space has to get past any
    // shortcut or event filter before it reaches the edit. A space taken on the way would leave
    // "ab".
    for (const char *name : {"filterSearchEdit", "entrySearchEdit"}) {
        auto *edit = child<QLineEdit>(&window, name);
        QTest::keyClicks(edit, QStringLiteral("a b"));
        QCOMPARE(edit->text(), QStringLiteral("a b"));
    }
}

// A first start fits the screen, status bar included; the entries get most of the room and the
// detail tree starts small.
void TestMainWindow::settingsDefaults()
{
    // An expected message that doesn't come fails the test, so this is a check too: the message is
    // due even when nothing is stored. It has to be registered before the window is built.
    QTest::ignoreMessage(QtDebugMsg, "Settings loaded.");
    MainWindow window;
    window.show();
    // The frame and the final layout are known only once the window is exposed; frameGeometry()
    // taken earlier could leave out the title bar.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect screen = window.screen()->availableGeometry();
    QVERIFY2(screen.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1x%2+%3+%4")
                                                                     .arg(window.width())
                                                                     .arg(window.height())
                                                                     .arg(window.x())
                                                                     .arg(window.y())));
    auto *statusBar = child<QWidget>(&window, "statusBar");
    QVERIFY(screen.contains(QRect(statusBar->mapToGlobal(QPoint()), statusBar->size())));
    // The width has to reach 1400 or three quarters of the screen, whichever is less: a screen
    // 1920 wide gives 1440 and so asks for 1400, one 800 wide asks for 600.
    QVERIFY(window.width() >= qMin(1400, screen.width() * 3 / 4));

    // A splitter reports 0 for a collapsed or hidden pane, so the checks for more than 0 make sure
    // that both panes can be seen, and the comparisons that the right one is favoured.
    const QList<int> panels = child<QSplitter>(&window, "mainSplitter")->sizes();
    QCOMPARE(panels.size(), 2);
    QVERIFY2(panels.at(0) > 0 && panels.at(1) > panels.at(0),
             qPrintable(QStringLiteral("%1 %2").arg(panels.at(0)).arg(panels.at(1))));
    const QList<int> entryPanes = child<QSplitter>(&window, "entrySplitter")->sizes();
    QCOMPARE(entryPanes.size(), 2);
    QVERIFY(entryPanes.at(1) > 0);
    QVERIFY2(entryPanes.at(0) > entryPanes.at(1), qPrintable(QString::number(entryPanes.at(1))));
}

// One window is changed and closed, the store is read directly, and a second window is built from
// it. Checking the store in between shows whether a failure lies in the writing or in the reading.
void TestMainWindow::settingsRoundTrip()
{
    QByteArray mainState;
    QByteArray entryState;
    {
        MainWindow window;
        window.show();
        window.move(321, 123);
        window.resize(900, 650);
        auto *mainSplitter = child<QSplitter>(&window, "mainSplitter");
        // A splitter fits the sizes it is given to the room it has, so the test compares the saved
        // states and not these numbers. The states are taken before close(), as they are what the
        // close has to write.
        mainSplitter->setSizes({150, 700});
        auto *entrySplitter = child<QSplitter>(&window, "entrySplitter");
        entrySplitter->setSizes({400, 100});
        mainState = mainSplitter->saveState();
        entryState = entrySplitter->saveState();
        QTest::ignoreMessage(QtDebugMsg, "Settings written.");
        window.close();
    }
    QSettings store = TestSupport::settingsStore();
    QCOMPARE(store.value("main_window_position").toPoint(), QPoint(321, 123));
    QCOMPARE(store.value("main_window_size").toSize(), QSize(900, 650));
    QCOMPARE(store.value("main_splitter_state").toByteArray(), mainState);
    QCOMPARE(store.value("entry_splitter_state").toByteArray(), entryState);

    // This window is never shown, so position, size and splitter states all have to be restored in
    // its constructor.
    MainWindow again;
    QCOMPARE(again.pos(), QPoint(321, 123));
    QCOMPARE(again.size(), QSize(900, 650));
    QCOMPARE(child<QSplitter>(&again, "mainSplitter")->saveState(), mainState);
    QCOMPARE(child<QSplitter>(&again, "entrySplitter")->saveState(), entryState);
}

void TestMainWindow::settingsOfWrongType()
{
    {
        QSettings store = TestSupport::settingsStore();
        store.setValue("main_window_position", QStringLiteral("left of the moon"));
        store.setValue("main_window_size", 42);
        // The length is given because the bytes are no text: two escapes and seven letters make 9.
        // The second escape ends at the g, which is no hexadecimal digit.
        store.setValue("main_splitter_state", QByteArray("\x01\x02garbage", 9));
        store.setValue("entry_splitter_state", QStringLiteral("no state"));
    }
    const QRegularExpression note(
        QStringLiteral("^Settings: main_window_(position|size) .* is no window geometry"));
    QTest::ignoreMessage(QtWarningMsg, note);
    // Each ignoreMessage() uses up one message, so the same pattern is registered twice, for the
    // position and for the size. The window that firstStartGeometry() builds further down adds no
    // note, since both keys have been removed by then.
    QTest::ignoreMessage(QtWarningMsg, note);
    MainWindow window;
    window.show();
    // Geometry that is none is ignored, as on a first start; the window stays usable.
    QCOMPARE(QRect(window.pos(), window.size()), firstStartGeometry());
    QVERIFY(window.isVisible());
    // A splitter refuses a state it can't read, and its panes have to keep a width all the same; a
    // pane of width 0 would look as if it were missing.
    for (int size : child<QSplitter>(&window, "mainSplitter")->sizes())
        QVERIFY(size > 0);
    openReport(&window, reportPath);
    QVERIFY(child<QAction>(&window, "closeDatabaseAction")->isEnabled());
}

// A window stored partly or wholly off the screen, or larger than it, is brought onto it; a value
// that no window could have is ignored with a note, and the default takes its place.
void TestMainWindow::storedGeometry_data()
{
    // Position and size are variants so that rows can store a number or a text where a point or a
    // size belongs.
    QTest::addColumn<QVariant>("position");
    QTest::addColumn<QVariant>("size");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<QString>("ignored"); // the key noted as ignored; empty: none

    // The expected places are worked out from the screen the test runs on, so the rows hold for
    // other screens large enough for a window of 900 by 650.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(900, 650);
    // Without a position of its own the window is centred; without a size it takes a first
    // start's.
    QRect centred(QPoint(), size);
    centred.moveCenter(screen.center());
    // The width of -1 marks a size that storedGeometry() fills in. It can't be measured here,
    // because this function runs before init() has set up the settings.
    const QRect firstSize(200, 200, -1, -1);
    QTest::newRow("on the screen") << QVariant(QPoint(321, 123)) << QVariant(size)
                                   << QRect(QPoint(321, 123), size) << QString();
    // bottomRight() is the last pixel inside the screen, so a window 900 wide that ends there
    // starts 899 to its left. On a screen from 0 to 1919 that is 1020, and 1020 + 899 = 1919; the
    // height gives 649 in the same way.
    QTest::newRow("off the right and the bottom")
        << QVariant(screen.bottomRight() + QPoint(500, 500)) << QVariant(size)
        << QRect(screen.bottomRight() - QPoint(899, 649), size) << QString();
    QTest::newRow("off the left and the top") << QVariant(QPoint(-5000, -3000)) << QVariant(size)
                                              << QRect(screen.topLeft(), size) << QString();
    // Only the direction that sticks out is corrected: x moves left until the right edge fits, and
    // y stays at 50.
    QTest::newRow("partly off the right")
        << QVariant(QPoint(screen.right() - 100, 50)) << QVariant(size)
        << QRect(QPoint(screen.right() - 899, 50), size) << QString();
    // The width is far too large and the height by a single pixel. Both are cut to the screen, and
    // with no room left to move, the position becomes the screen's corner.
    QTest::newRow("larger than the screen")
        << QVariant(QPoint(100, 100)) << QVariant(QSize(screen.width() * 3, screen.height() + 1))
        << screen << QString();
    // A size is taken or dropped as a whole: the usable height of 650 goes with the impossible
    // width. The position is judged separately and stays.
    QTest::newRow("size far out") << QVariant(QPoint(200, 200)) << QVariant(QSize(100000, 650))
                                  << firstSize << "main_window_size";
    // QSize::isValid() is true for 0 by 0, so that test alone would let this size through.
    QTest::newRow("size of nothing")
        << QVariant(QPoint(200, 200)) << QVariant(QSize(0, 0)) << firstSize << "main_window_size";
    QTest::newRow("negative size") << QVariant(QPoint(200, 200)) << QVariant(QSize(-5, 650))
                                   << firstSize << "main_window_size";
    QTest::newRow("size as a number")
        << QVariant(QPoint(200, 200)) << QVariant(42) << firstSize << "main_window_size";
    // Unlike -5000 above, which is pulled back to the edge, this value counts as no position at
    // all. The window keeps its stored size and is centred.
    QTest::newRow("position far out")
        << QVariant(QPoint(-100000, 5)) << QVariant(size) << centred << "main_window_position";
    QTest::newRow("position as a text") << QVariant(QStringLiteral("left of the moon"))
                                        << QVariant(size) << centred << "main_window_position";
}

void TestMainWindow::storedGeometry()
{
    QFETCH(QVariant, position);
    QFETCH(QVariant, size);
    QFETCH(QRect, expected);
    QFETCH(QString, ignored);
    // A size left to the first start: the one a window without settings gets.
    if (expected.width() < 0)
        expected.setSize(firstStartGeometry().size());
    {
        // Has to come after firstStartGeometry(), which removes these same two keys and would
        // otherwise leave the window nothing to read.
        QSettings store = TestSupport::settingsStore();
        store.setValue("main_window_position", position);
        store.setValue("main_window_size", size);
    }
    // Rows without an ignored key fail on any settings warning; the others need exactly the note
    // for their key, or the expected message stays outstanding and fails the row.
    if (ignored.isEmpty())
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^Settings")));
    else
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Settings: %1 .* is no window "
                                                               "geometry and is ignored\\.$")
                                                    .arg(ignored)));
    MainWindow window;
    QCOMPARE(QRect(window.pos(), window.size()), expected);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Looks at the top left corner alone, once the window is on the screen; the full rectangle has
    // been compared before show().
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window.pos()));
}

// A settings file larger than any this program writes is not read, so that it costs nothing,
// and is left as it was; the session keeps its settings elsewhere.
void TestMainWindow::oversizedSettingsFile_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("read");
    // The limit itself still counts as readable; the two rows lie on either side of it, so an
    // off-by-one in the comparison fails one of them.
    QTest::newRow("as large as settings can be") << Preferences::maxStoreBytes << true;
    QTest::newRow("one byte larger") << Preferences::maxStoreBytes + 1 << false;
}

void TestMainWindow::oversizedSettingsFile()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, read);
    // Measured before the file is put in place, since the helper opens and changes the same store.
    const QSize firstSize = firstStartGeometry().size();
    const QString file = TestSupport::settingsStore().fileName();
    QByteArray content("[General]\nmain_window_size=@Size(900 650)\nfiller=");
    // Fills the file to exactly the wanted size. The text so far has 49 bytes, so bytes - 50
    // letters and the line end make up the rest. A change to the header text is followed by
    // itself.
    content += QByteArray(bytes - content.size() - 1, 'x') + '\n';
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(content), bytes);
    }
    // The path is escaped because it stands inside a pattern, where a dot or a plus sign would
    // have a meaning of its own.
    if (!read)
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^Settings not read: %1 has %2 bytes, more than")
                                   .arg(QRegularExpression::escape(file))
                                   .arg(bytes)));
    {
        MainWindow window;
        // The stored size differs from a first start's, so it shows whether the file was read and
        // not just whether a warning came.
        QCOMPARE(window.size(), read ? QSize(900, 650) : firstSize);
        window.show();
        // A third size, neither the file's nor the default, so that what the next window shows can
        // only come from this one.
        window.resize(950, 520);
        QTest::ignoreMessage(QtDebugMsg, "Settings written.");
        window.close();
        // Waits for the save, which is done on another thread, so that the message arrives within
        // this row and the file is compared after the writing is over.
        DiskChores::finish();
    }
    // A file within the limit is rewritten by the close, so comparing its bytes makes sense for
    // the oversized one alone.
    if (read)
        return;
    QCOMPARE(TestSupport::fileBytes(file), content);
    // Another window of the session has what this one kept.
    MainWindow again;
    QCOMPARE(again.size(), QSize(950, 520));
}

namespace {
// A Qt message handler is a plain function and can't carry a list with it, so the list is reached
// through this pointer. It is null except while the test below captures.
QStringList *capturedMessages = nullptr;
// Appends without testing the pointer, so it may be installed only while the pointer is set.
// Captured messages aren't passed on and don't show up in the test's output.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages->append(message);
}
} // namespace

// A folder in place of the settings file: closing says that the settings were not written,
// and not that they were.
void TestMainWindow::settingsThatCannotBeWritten()
{
    const QString file =
        QSettings(QStringLiteral("cvreport"), QStringLiteral("cvreport")).fileName();
    // mkpath() is given the file's full path, so its last part becomes a folder too, and no file
    // can then be written under that name.
    QVERIFY(QDir().mkpath(file));
    QStringList messages;
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The list is set before the handler goes in and cleared after the former one is back, so
        // the handler never meets a null pointer. Starting after the window is exposed keeps the
        // messages of its start out of the list.
        capturedMessages = &messages;
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        window.close();
        // The save is reported from the disk's thread, once it is done.
        DiskChores::finish();
        qInstallMessageHandler(previous);
        capturedMessages = nullptr;
    }
    // The folder goes before the checks, since a failed check returns at once and would leave it
    // behind.
    QVERIFY(QDir(file).removeRecursively());
    QVERIFY2(!messages.contains(QStringLiteral("Settings written.")),
             qPrintable(messages.join('|')));
    // One failed save has to give one message. The next line relies on this check as well, because
    // first() needs a list that isn't empty.
    QCOMPARE(messages.filter(QStringLiteral("Settings not written:")).size(), 1);
    QVERIFY(messages.filter(QStringLiteral("Settings not written:")).first().contains(file));
}

void TestMainWindow::closingWritesGeometry()
{
    {
        MainWindow window;
        window.show();
        openReport(&window, reportPath);
        QTest::ignoreMessage(QtDebugMsg, "Settings written.");
        QVERIFY(window.close());
        // Registered after close() has returned, so the message has to come later, with the
        // destruction of the window at the end of this block. Printed by close() itself, it would
        // leave this expectation unmet.
        QTest::ignoreMessage(QtDebugMsg, "Database Closed.");
    }
    QSettings store = TestSupport::settingsStore();
    // Only the presence of the keys is checked here; their values are compared in
    // settingsRoundTrip().
    for (const char *key : {"main_window_position", "main_window_size", "main_splitter_state",
                            "entry_splitter_state"})
        QVERIFY2(store.contains(QString::fromLatin1(key)), key);
    // The preferences are the options dialog's to write.
    for (const char *key : {"http_application", "delimiter", "csv_contains_headers"})
        QVERIFY2(!store.contains(QString::fromLatin1(key)), key);
}

void TestMainWindow::exitClosesTheWindow()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    child<QAction>(&window, "exitAction")->trigger();
    // Checked right after trigger(), with no wait: the action has to close the window directly.
    // The window is a local variable, so it still exists and can be asked.
    QVERIFY(!window.isVisible());
}

// Provides main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code that Q_OBJECT requires for a class defined in a source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
