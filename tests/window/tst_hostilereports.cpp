// Reports from other systems, broken or hostile, through every operation of the window: nothing
// crashes or hangs, the report and its folder stay as they were, and the views show what the file
// holds. Search texts and report values that look like SQL are only ever data, an address that
// looks like an option never reaches the browser, and a settings store full of wrong values
// leaves the program working.
#include "browsing.h"
#include "fullsession.h"
#include "hostilecorpus.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPoint>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QSet>
#include <QSettings>
#include <QSize>
#include <QSplitter>
#include <QTableView>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <algorithm>
#include <memory>

using Browsing::column;
using Browsing::Session;
using HostileCorpus::Expect;
using TestSupport::ReportRow;

namespace {

// The title expected while no report is open. With one open, sweep() expects " - " and the
// report's path after it.
const QString windowTitle = QStringLiteral("Corvane Report Viewer");

// A view without a model counts as zero rows, so a comparison with 0 holds both for an empty table
// and for a view that was given no table at all.
int fetchedRows(const QTableView *view)
{
    return view->model() ? int(TestSupport::modelRows(view->model()).size()) : 0;
}

// SQLite's LIKE without an escape character: "%" is any run, "_" any one character, and ASCII
// letters match either case.
bool likeMatches(QStringView value, QStringView pattern)
{
    // The pattern has to use up the whole value, so a caller that looks for a substring puts "%"
    // at both ends, as searchTextsAreData() does.
    if (pattern.isEmpty())
        return value.isEmpty();
    if (pattern.front() == QLatin1Char('%')) {
        // The loop runs up to and including value.size(), so that "%" can also take the whole rest
        // of the value. For "%a_c%" and "aXc": skip 0 leaves "a_c%", "a" meets "a", "_" takes "X",
        // "c" meets "c", and the last "%" matches the empty rest.
        for (qsizetype skip = 0; skip <= value.size(); ++skip) {
            if (likeMatches(value.mid(skip), pattern.mid(1)))
                return true;
        }
        return false;
    }
    // The pattern still wants a character here, so "_" does not match an empty value.
    if (value.isEmpty())
        return false;
    // Only ASCII is folded. QChar::toLower() alone would also fold letters such as "Ä", which
    // SQLite's built-in LIKE keeps apart from "ä", and the expected rows would then differ from
    // the ones SQLite finds.
    auto fold = [](QChar c) { return c.unicode() < 128 ? c.toLower() : c; };
    if (pattern.front() != QLatin1Char('_') && fold(pattern.front()) != fold(value.front()))
        return false;
    // One character is taken from both sides at a time, so the recursion gets as deep as the value
    // is long. That suits the short names of these tests, not long texts.
    return likeMatches(value.mid(1), pattern.mid(1));
}

// One row per user name that looks like SQL or a LIKE pattern, and a few plain ones.
QList<ReportRow> injectionRows()
{
    // The names are chosen so that a wildcard and a literal give different answers. An exact
    // search for "a_c" finds one row; a LIKE search finds "a_c", "abc", "aXc" and also the DROP
    // TABLE name, through the "acc" of "access". The repeated "plain" gives a name with a count of
    // 3.
    const QStringList users = {QStringLiteral("' OR 1=1 --"),
                               QStringLiteral("\"; DROP TABLE access_report; --"),
                               QStringLiteral("%"),
                               QStringLiteral("_"),
                               QStringLiteral("\\"),
                               QStringLiteral("100%"),
                               QStringLiteral("a_c"),
                               QStringLiteral("abc"),
                               QStringLiteral("aXc"),
                               QStringLiteral("back\\slash"),
                               QStringLiteral("x' OR 'a'='a"),
                               QStringLiteral("plain"),
                               QStringLiteral("plain"),
                               QStringLiteral("plain")};
    // Apart from the id, user name and address set below, the rows are copies of one sample row,
    // so a difference in what a search finds comes from the user name.
    const ReportRow model = TestSupport::sampleRows().first();
    QList<ReportRow> rows;
    for (int i = 0; i < users.size(); ++i) {
        ReportRow row = model;
        row.id = i + 1;
        row.username = users.at(i);
        row.url = QStringLiteral("http://site%1.example/").arg(i);
        rows << row;
    }
    // The id is text that begins with a number. Read as a number it would be row 1, and pasted
    // into a statement it would be true for every row; bound as text it equals neither.
    ReportRow textId = model;
    textId.id = QStringLiteral("1 OR 1=1");
    textId.username = QStringLiteral("text id");
    rows << textId;
    return rows;
}

// For comparisons where the order does not matter. A set drops duplicates, so callers compare the
// list sizes as well.
QSet<QString> asSet(const QStringList &values)
{
    return QSet<QString>(values.cbegin(), values.cend());
}

// Builds the bytes of a saved splitter state: the marker, the version, then whatever rest writes.
// With a null rest the state ends right after those two numbers.
QByteArray splitterState(qint32 marker, qint32 version,
                         const std::function<void(QDataStream &)> &rest)
{
    QByteArray state;
    QDataStream stream(&state, QIODevice::WriteOnly);
    // The stream version decides how a QList is encoded, so it is fixed here to keep the bytes the
    // same whichever Qt the test is built with.
    stream.setVersion(QDataStream::Qt_5_0);
    stream << marker << version;
    if (rest)
        rest(stream);
    return state;
}

// What a splitter shows, to tell the form's layout from another.
QString splitterLayout(const QSplitter *splitter)
{
    // The layout is put into one string so that a failed comparison prints both layouts with their
    // values.
    QStringList sizes;
    const QList<int> list = splitter->sizes();
    for (int size : list)
        sizes << QString::number(size);
    return QStringLiteral("orientation %1, handle %2, collapsible %3, sizes %4")
        .arg(int(splitter->orientation()))
        .arg(splitter->handleWidth())
        .arg(splitter->childrenCollapsible())
        .arg(sizes.join(QLatin1Char(' ')));
}

} // namespace

// The corpus is written once and shared by all the sweeps, while the settings and the recording
// browser are made anew for each data row. A row may therefore change settings freely, but must
// leave the corpus as it found it, which sweep() checks at its end.
class HostileReportsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Every operation on each report of a family of the corpus.
    void soundReport_data() { sweepRows(HostileCorpus::Family::Sound); }
    void soundReport() { sweep(); }
    void filesThatAreNoDatabase_data() { sweepRows(HostileCorpus::Family::NoDatabase); }
    void filesThatAreNoDatabase() { sweep(); }
    void otherSchemas_data() { sweepRows(HostileCorpus::Family::OtherSchema); }
    void otherSchemas() { sweep(); }
    void oddValues_data() { sweepRows(HostileCorpus::Family::OddValues); }
    void oddValues() { sweep(); }
    void longValues_data() { sweepRows(HostileCorpus::Family::LongValues); }
    void longValues() { sweep(); }
    void sideFiles_data() { sweepRows(HostileCorpus::Family::SideFiles); }
    void sideFiles() { sweep(); }
    void fileModesAndPaths_data() { sweepRows(HostileCorpus::Family::ModesAndPaths); }
    void fileModesAndPaths() { sweep(); }
    void reportCutShortWhileOpen_data();
    void reportCutShortWhileOpen();
    void addressesLikeOptionsNeverReachTheBrowser();
    void searchTextsAreData_data();
    void searchTextsAreData();
    void reportValuesAreData();
    void badSettings_data();
    void badSettings();

private:
    // Makes one data row for each report of the family. Qt Test calls the _data slots after
    // initTestCase(), so the corpus is already filled by then.
    void sweepRows(HostileCorpus::Family family);
    void sweep();

    // Deleted with the test object, which is after cleanupTestCase() has run.
    QTemporaryDir corpusRoot;
    // The data rows hold indexes into this list, so its order must not change once initTestCase()
    // has filled it.
    QList<HostileCorpus::Report> corpus;
    // False when the process can read and write files whatever their mode, as root can.
    bool modesBind = false;
    std::unique_ptr<TestSupport::IsolatedSettings> settings;
    std::unique_ptr<TestSupport::RecordingBrowser> recordingBrowser;
};

void HostileReportsTest::initTestCase()
{
    // Where modes are not enforced, a report made unreadable would open all the same and its
    // expectation would be wrong; sweep() skips such reports one by one rather than failing.
    modesBind = HostileCorpus::makeFileModesBind();
    if (!modesBind)
        qWarning("file modes do not bind this process: the cases that need them are skipped");
    // A failure here ends the run before any test function, so no sweep passes merely because the
    // corpus is empty.
    QVERIFY(corpusRoot.isValid());
    corpus = HostileCorpus::write(corpusRoot.path());
}

void HostileReportsTest::cleanupTestCase()
{
    // This has to happen while the folder still exists; the QTemporaryDir removes it later, in its
    // destructor.
    HostileCorpus::release(corpusRoot.path());
}

void HostileReportsTest::init()
{
    // The order counts: the isolated settings come first, because the browser's program is written
    // to the settings store below.
    settings = std::make_unique<TestSupport::IsolatedSettings>();
    recordingBrowser = std::make_unique<TestSupport::RecordingBrowser>();
    QVERIFY(recordingBrowser->isValid());
    // With this value the window starts the recorder instead of a real browser, and tests can
    // compare the arguments it was given.
    TestSupport::settingsStore().setValue(QStringLiteral("http_application"),
                                          recordingBrowser->program());
}

void HostileReportsTest::cleanup()
{
    // Runs after every data row, failed and skipped ones too. The sessions are local to the test
    // functions, so no window is left by now that could use the settings or the recorder.
    settings.reset();
    recordingBrowser.reset();
}

void HostileReportsTest::sweepRows(HostileCorpus::Family family)
{
    // The row carries the index and not the report, so the report type needs no registration with
    // Qt's meta-type system.
    QTest::addColumn<int>("index");
    for (int i = 0; i < corpus.size(); ++i) {
        if (corpus.at(i).family == family)
            QTest::newRow(qPrintable(corpus.at(i).name)) << i;
    }
}

void HostileReportsTest::sweep()
{
    QFETCH(int, index);
    const HostileCorpus::Report &report = corpus.at(index);
    // Skips this data row only; the family's other reports still run.
    if (report.needsModes && !modesBind)
        QSKIP("file modes do not bind this process");
    const QString fileName = QFileInfo(report.path).fileName();
    // Taken before a window exists, so a file that the session creates beside the report shows up
    // as a change.
    HostileCorpus::FolderState before = HostileCorpus::folderState(report.folder);
    // A report that vanishes is expected to be missing afterwards. Its entry is taken out of the
    // first state so that only other differences count.
    if (report.vanishes)
        before.remove(fileName);
    QTemporaryDir exports;

    {
        // The session and its driver live in this inner block so that both are destroyed before
        // the folder is looked at again. Whatever they write or leave behind while closing is then
        // part of the comparison.
        Session session;
        FullSession::Driver driver(session, exports.path());
        driver.open(report.path, report.vanishes);

        // A report that cannot be opened must give exactly one message box, with these texts and a
        // single Close button, and leave the window as it is without a report. There is nothing to
        // browse, so this branch goes straight to exit().
        if (report.expect == Expect::CannotOpen) {
            QVERIFY(!driver.reportIsOpen());
            QCOMPARE(driver.messageBoxes().size(), 1);
            const FullSession::MessageBox box = driver.messageBoxes().first();
            QCOMPARE(box.title, QStringLiteral("Can not open file"));
            QCOMPARE(box.text, QStringLiteral("Can not open report file."));
            QCOMPARE(box.buttons, int(QMessageBox::Close));
            QCOMPARE(session.window()->windowTitle(), windowTitle);
            QCOMPARE(session.filterComboBox->count(), 0);
        } else {
            // The message can be evaluated even when the check passes. value(0) then gives a
            // default box for the empty list, where first() would read past its end.
            QVERIFY2(driver.messageBoxes().isEmpty(),
                     qPrintable(driver.messageBoxes().value(0).title));
            QVERIFY(driver.reportIsOpen());
            QCOMPARE(session.window()->windowTitle(),
                     windowTitle + QStringLiteral(" - ") + report.path);
            // A report that expects neither Rows nor Empty only has to open and survive the
            // operations; its row counts are not compared.
            if (report.expect == Expect::Rows) {
                QCOMPARE(fetchedRows(session.entryView), report.entryRows);
                QCOMPARE(fetchedRows(session.filterView), report.userCount);
            } else if (report.expect == Expect::Empty) {
                QCOMPARE(fetchedRows(session.entryView), 0);
                QCOMPARE(fetchedRows(session.filterView), 0);
            }

            driver.browseEverything();

            // Checked a second time, because no search, selection or grouping may make rows or
            // details appear out of an empty report.
            if (report.expect == Expect::Empty) {
                QCOMPARE(fetchedRows(session.entryView), 0);
                QCOMPARE(fetchedRows(session.filterView), 0);
                QCOMPARE(session.detailTree->topLevelItemCount(), 0);
            }
            // Only a full report must have yielded details and both exports. Twelve is the number
            // of items that one entry fills in the detail tree, as reportValuesAreData() also
            // checks.
            if (report.expect == Expect::Rows && report.full) {
                QVERIFY(driver.detailItemsSeen() >= 12);
                QCOMPARE(driver.exports().size(), 2);
            }
            QVERIFY2(driver.badCopies().isEmpty(),
                     qPrintable(driver.badCopies().join(QStringLiteral("; "))));
            // The list was empty after opening, so a box found here came from browsing.
            QVERIFY2(driver.messageBoxes().isEmpty(),
                     qPrintable(driver.messageBoxes().value(0).title));
            driver.close();
            QVERIFY(!driver.reportIsOpen());
        }
        driver.exit();
        QVERIFY(!session.window()->isVisible());
        // Asked after exit(), so that opening, browsing, closing and leaving are all covered.
        QVERIFY2(driver.hangs().isEmpty(), qPrintable(driver.hangs().join(QStringLiteral("; "))));
        qInfo("%s: %d operations, slowest %s", qPrintable(report.name), driver.operations(),
              qPrintable(driver.slowest()));
    }

    // An empty text means that nothing changed; otherwise it names the differences and becomes the
    // failure message.
    const QString changed = HostileCorpus::changes(
        before, HostileCorpus::folderState(report.folder), fileName, report.walIndex);
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
}

void HostileReportsTest::reportCutShortWhileOpen_data()
{
    QTest::addColumn<qint64>("size");
    // 8192 bytes keep the start of the file, with SQLite's header, and lose nearly all the rows. A
    // size of 0 leaves not even the header.
    QTest::newRow("to its first pages") << qint64(8192);
    QTest::newRow("to nothing") << qint64(0);
}

// Another program cuts the report short while it is open: the entry table, which reads its rows
// from the report, shows those that can still be read, each once and none blank, and says that
// the report has changed; the next actions show what can still be read.
void HostileReportsTest::reportCutShortWhileOpen()
{
    QFETCH(qint64, size);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("growing.cvr"));
    // The report must be too large to be read at once. With few rows the table would hold
    // everything before the cut and have nothing left to read.
    QVERIFY(HostileCorpus::writeBulkReport(path, 20000));
    // Read with the statement text that Browsing keeps for the entry table, so the rows shown
    // later can be compared whole with these.
    const QList<QStringList> before =
        TestSupport::queryReport(path, QLatin1String(Browsing::entrySelect));
    QCOMPARE(before.size(), 20000);

    Session session;
    QTemporaryDir exports;
    FullSession::Driver driver(session, exports.path());
    driver.open(path);
    QVERIFY(driver.reportIsOpen());
    // The precondition of the whole test: rows are still waiting to be fetched when the file is
    // cut.
    QVERIFY(session.entryView->model()->canFetchMore(QModelIndex()));

    QVERIFY(QFile::resize(path, size));
    session.entryView->setFocus(Qt::OtherFocusReason);
    // Ctrl+End goes to the last row loaded so far, and reaching the end makes the view ask its
    // model for more. Repeating it takes the view through several pages of the shortened file.
    for (int page = 0; page < 5; ++page)
        QTest::keyClick(session.entryView, Qt::Key_End, Qt::ControlModifier);
    // Each page read leaves out the rows it could not read.
    QList<QStringList> shown;
    // The assignment sits inside the condition so that every poll reads the table anew. Fewer rows
    // than before the cut means that unreadable ones have been left out.
    QTRY_VERIFY_WITH_TIMEOUT((shown = session.entryRows()).size() < before.size(), 30000);
    QTRY_COMPARE(session.window()->statusBar()->currentMessage(),
                 QStringLiteral("The report has changed since it was opened."));
    // Once every page has been read, and its unreadable rows left out, no row is blank.
    const auto blank = [](const QList<QStringList> &rows) {
        // Column 0 is the id, so a row with nothing there counts as blank. An empty table has no
        // blank row and passes, which the cut to nothing relies on.
        return std::any_of(rows.begin(), rows.end(),
                           [](const QStringList &row) { return row.value(0).isEmpty(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(!blank(shown = session.entryRows()), 30000);
    QSet<QString> ids;
    // Fewer rows is not enough: each one shown must equal a row read before the cut, in all its
    // columns, and no id may come twice.
    for (const QStringList &row : std::as_const(shown)) {
        QVERIFY2(before.contains(row), qPrintable(row.join(QLatin1Char('|'))));
        QVERIFY2(!ids.contains(row.value(0)), qPrintable(row.value(0)));
        ids.insert(row.value(0));
    }
    driver.browseEverything();
    // Show All Entries ran last. A file cut to nothing holds no row to show; a statement that
    // cannot read it leaves its table as it was.
    QVERIFY(driver.reportIsOpen());
    // For the cut to the first pages no count is asserted, since how many rows remain depends on
    // where they lay in the file.
    if (size == 0)
        QCOMPARE(fetchedRows(session.entryView), 0);
    driver.close();
    driver.exit();
    QVERIFY2(driver.hangs().isEmpty(), qPrintable(driver.hangs().join(QStringLiteral("; "))));
    // The change is announced in the status bar alone; a message box at any point fails the test.
    QVERIFY(driver.messageBoxes().isEmpty());
}

// The browser takes an argument that starts with "-" as one of its options, so such an address
// or link is never handed to it; every other one arrives unchanged as the one argument.
void HostileReportsTest::addressesLikeOptionsNeverReachTheBrowser()
{
    const ReportRow model = TestSupport::sampleRows().first();
    QList<ReportRow> rows;
    // urls[i] and links[i] make up the entry with id i + 1. Entries 1 and 2 have addresses that
    // begin with "-", entry 3 has no address but a link that does, and entry 4 has the one address
    // that may be opened.
    const QVariant urls[] = {QStringLiteral("--new-window"), QStringLiteral("-"), QVariant(),
                             QStringLiteral("http://marker.example/a b\"c'd")};
    const QVariant links[] = {QStringLiteral("index.html"), QString(), QStringLiteral("--detail"),
                              QStringLiteral("x;y")};
    for (int i = 0; i < 4; ++i) {
        ReportRow row = model;
        row.id = i + 1;
        row.url = urls[i];
        row.link = links[i];
        row.username = QStringLiteral("user%1").arg(i);
        rows << row;
    }
    Browsing::Report report(rows);
    QVERIFY(report.isValid());
    // The address holds a space and both kinds of quote, so it arrives as a single argument only
    // if nothing splits or unquotes it on the way.
    const QString marker = urls[3].toString();

    Session session;
    QTemporaryDir exports;
    FullSession::Driver driver(session, exports.path());
    driver.open(report.path());
    QVERIFY(driver.reportIsOpen());
    QTableView *entries = session.entryView;
    // Looks the row up by its id at the time of the call, because the table is filled again when
    // grouping is switched on and off.
    auto cellOf = [&](const QString &id, int column) {
        const int row = Browsing::rowWith(session.entryRows(), 0, id);
        return entries->visualRect(entries->model()->index(row, column)).center();
    };

    for (const QString &id : {QStringLiteral("1"), QStringLiteral("2")})
        driver.contextMenu(entries->viewport(), cellOf(id, 2), "openUrlInBrowserAction");
    // Pressing entry 3 fills the detail tree, whose sixth item is the link. The check of its text
    // below makes sure that the menu is opened on "--detail" and not on some other detail.
    Browsing::pressRow(entries, Browsing::rowWith(session.entryRows(), 0, QStringLiteral("3")));
    QTreeWidgetItem *link = session.detailTree->topLevelItem(5);
    QVERIFY(link);
    QCOMPARE(link->text(1), QStringLiteral("--detail"));
    driver.contextMenu(session.detailTree->viewport(),
                       session.detailTree->visualItemRect(link).center(),
                       "openLinkInBrowserAction");
    // The grouped table is another way to the same action. It has the address in column 1, so the
    // row is searched for there and not by an id.
    Browsing::click(session.groupCheckBox);
    const int group = Browsing::rowWith(TestSupport::modelRows(entries->model()), 1,
                                        QStringLiteral("--new-window"));
    QVERIFY(group >= 0);
    driver.contextMenu(entries->viewport(),
                       entries->visualRect(entries->model()->index(group, 1)).center(),
                       "openUrlInBrowserAction");
    // A second click takes grouping off again, so that entry 4 can be found by its id in column 0.
    Browsing::click(session.groupCheckBox);

    // The good address comes last, after all the refused ones have been tried. Its arrival shows
    // that the recorder works, without which an empty list of calls would prove nothing.
    driver.contextMenu(entries->viewport(), cellOf(QStringLiteral("4"), 5),
                       "openUrlInBrowserAction");
    QVERIFY(driver.badCopies().isEmpty());
    QVERIFY(recordingBrowser->waitForCalls(1, 10000));
    // The whole list of calls is compared, so an additional call fails the test as much as a
    // changed argument does.
    QCOMPARE(recordingBrowser->calls(), QList<QStringList>{QStringList{marker}});
}

void HostileReportsTest::searchTextsAreData_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("entryPanel");
    QTest::addColumn<bool>("exact");
    const QStringList texts = {
        QStringLiteral("' OR 1=1 --"), QStringLiteral("\"; DROP TABLE access_report; --"),
        QStringLiteral("%"),           QStringLiteral("_"),
        QStringLiteral("\\"),          QStringLiteral("a_c"),
        QStringLiteral("0%"),          QStringLiteral("x' OR 'a'='a")};
    // Every text runs in both panels and both modes: 8 texts give 32 data rows.
    for (const QString &text : texts) {
        for (bool entryPanel : {false, true}) {
            for (bool exact : {false, true}) {
                // The three values go into one arg() call, which replaces them in a single pass.
                // With chained calls, a "%" in an inserted value could be taken for part of a
                // place marker.
                const QString tag =
                    QStringLiteral("%1, %2: %3")
                        .arg(entryPanel ? QLatin1String("entries") : QLatin1String("filter"),
                             exact ? QLatin1String("exact") : QLatin1String("like"), text);
                QTest::newRow(qPrintable(tag)) << text << entryPanel << exact;
            }
        }
    }
}

// Each search text is compared with the user names as data; only LIKE's own "%" and "_" are
// wildcards in the like mode. The report is left as it was.
void HostileReportsTest::searchTextsAreData()
{
    QFETCH(QString, text);
    QFETCH(bool, entryPanel);
    QFETCH(bool, exact);
    const QList<ReportRow> rows = injectionRows();
    Browsing::Report report(rows);
    QVERIFY(report.isValid());
    // Taken before the window opens the report, to be compared once it has closed it.
    const QByteArray bytes = TestSupport::fileBytes(report.path());
    const QStringList listing = TestSupport::folderListing(report.folder());

    // The expected result is worked out here without SQLite. For the text "_", exact mode matches
    // the one user named "_", while like mode makes "%_%" and matches all 15 rows, as no name is
    // empty.
    auto matches = [&](const QString &user) {
        return exact ? user == text : likeMatches(user, QLatin1Char('%') + text + QLatin1Char('%'));
    };
    // The entry panel lists rows, so ids are expected of it; the filter panel lists each name once
    // with its number of rows, so "plain" is expected there with 3.
    QStringList expectedIds;
    QMap<QString, int> expectedCounts;
    for (const ReportRow &row : rows) {
        const QString user = row.username.toString();
        if (matches(user)) {
            expectedIds << row.id.toString();
            ++expectedCounts[user];
        }
    }

    {
        Session session;
        session.open(report.path());
        // The Close action serves as the sign that the report has opened.
        QVERIFY(session.closeAction->isEnabled());
        if (entryPanel) {
            Browsing::choose(session.entryComboBox, 0); // Username
            Browsing::click(exact ? session.entryExactRadio : session.entryLikeRadio);
            Browsing::type(session.entrySearchEdit, text);
            Browsing::click(session.entrySearchButton);
            const QStringList shownIds = column(session.entryRows(), 0);
            // The sizes are compared first, since a row listed twice would disappear in the sets.
            QCOMPARE(shownIds.size(), expectedIds.size());
            QCOMPARE(asSet(shownIds), asSet(expectedIds));
        } else {
            Browsing::click(exact ? session.filterExactRadio : session.filterLikeRadio);
            Browsing::type(session.filterSearchEdit, text);
            Browsing::click(session.filterSearchButton);
            QMap<QString, int> shownCounts;
            const QList<QStringList> shown = session.filterRows();
            // insert() overwrites an earlier count for the same name, so a name listed twice is
            // caught by comparing shown.size() below, not by the map.
            for (const QStringList &row : shown)
                shownCounts.insert(row.value(0), row.value(1).toInt());
            QCOMPARE(shown.size(), expectedCounts.size());
            QCOMPARE(shownCounts, expectedCounts);
        }
        session.close();
    }

    // Compared after the session is gone, so that writes made on closing count as well.
    QCOMPARE(TestSupport::fileBytes(report.path()), bytes);
    QCOMPARE(TestSupport::folderListing(report.folder()), listing);
}

// A pressed value and a pressed row's id come from the report and are bound as they are: each
// value lists exactly its own rows, and a text id matches no row.
void HostileReportsTest::reportValuesAreData()
{
    const QList<ReportRow> rows = injectionRows();
    Browsing::Report report(rows);
    QVERIFY(report.isValid());
    const QByteArray bytes = TestSupport::fileBytes(report.path());

    {
        Session session;
        session.open(report.path());
        QVERIFY(session.closeAction->isEnabled());
        // The names are read once, before any is pressed. The 15 rows hold 13 different names,
        // "plain" being there three times.
        const QStringList users = column(session.filterRows(), 0);
        // Keeps the loop below from passing with nothing to do, should the filter table come up
        // empty or nearly so.
        QVERIFY(users.size() > 10);
        for (const QString &user : users) {
            QStringList expectedIds;
            for (const ReportRow &row : rows) {
                if (row.username.toString() == user)
                    expectedIds << row.id.toString();
            }
            // The row is looked up again for each press, so the test does not depend on the filter
            // table keeping its order.
            Browsing::pressRow(session.filterView,
                               Browsing::rowWith(session.filterRows(), 0, user));
            const QStringList shownIds = column(session.entryRows(), 0);
            QVERIFY2(asSet(shownIds) == asSet(expectedIds) && shownIds.size() == expectedIds.size(),
                     qPrintable(user));
        }

        Browsing::click(session.filterShowAllButton);
        // This name has a single entry, the one whose id is "1 OR 1=1". Its details must stay
        // empty: if the id were read as a number or became part of the statement, another entry's
        // details would appear.
        Browsing::pressRow(session.filterView,
                           Browsing::rowWith(session.filterRows(), 0, QStringLiteral("text id")));
        Browsing::pressRow(session.entryView, 0);
        QCOMPARE(session.detailTree->topLevelItemCount(), 0);
        // The counterpart to the empty details above: a name that looks like SQL leads to its one
        // entry, with id 1, and the details are filled with all 12 items, the id first.
        Browsing::pressRow(session.filterView, Browsing::rowWith(session.filterRows(), 0,
                                                                 QStringLiteral("' OR 1=1 --")));
        Browsing::pressRow(session.entryView, 0);
        QCOMPARE(session.detailTree->topLevelItemCount(), 12);
        QCOMPARE(session.detailTree->topLevelItem(0)->text(1), QStringLiteral("1"));
        session.close();
    }
    QCOMPARE(TestSupport::fileBytes(report.path()), bytes);
}

void HostileReportsTest::badSettings_data()
{
    QTest::addColumn<QVariantMap>("values"); // stored through QSettings, of whatever type
    QTest::addColumn<QByteArray>("raw");     // appended to the settings file as it is
    QTest::addColumn<QString>("delimiter");  // what exports use; a null string: not checked
    QTest::addColumn<int>("headers"); // whether exports start with the titles; -1: not checked

    const QString position = QStringLiteral("main_window_position");
    const QString size = QStringLiteral("main_window_size");
    const QString mainSplitter = QStringLiteral("main_splitter_state");
    const QString entrySplitter = QStringLiteral("entry_splitter_state");
    const QString browser = QStringLiteral("http_application");
    const QString delimiter = QStringLiteral("delimiter");
    const QString headers = QStringLiteral("csv_contains_headers");
    // The made states carry this marker and the versions 0 and 1, so that what is wrong with them
    // lies in the part that follows.
    const qint32 splitterMarker = 0xff;

    // The baseline: with nothing stored, exports use a semicolon and start with the titles. The
    // other rows expect the same wherever they leave these two settings alone.
    QTest::newRow("no keys") << QVariantMap() << QByteArray() << QStringLiteral(";") << 1;
    // Each value has a type other than the one its key calls for. What a point means for the
    // headers is left open, hence -1; the delimiter is not stored and stays the default.
    QTest::newRow("wrong types") << QVariantMap{{position, QStringLiteral("not a point")},
                                                {size, QRect(1, 2, 3, 4)},
                                                {mainSplitter, QPoint(1, 2)},
                                                {entrySplitter, 12345},
                                                {browser, QSize(1, 2)},
                                                {headers, QPoint(0, 0)}}
                                 << QByteArray() << QStringLiteral(";") << -1;
    // The length 9 counts two escaped bytes and the seven letters. Neither value begins with the
    // marker as splitterState() writes it.
    QTest::newRow("garbage splitter states")
        << QVariantMap{{mainSplitter, QByteArray("\x12\x34garbage", 9)},
                       {entrySplitter, QByteArray(300, '\xff')}}
        << QByteArray() << QStringLiteral(";") << 1;
    QTest::newRow("splitter states cut after their marker")
        << QVariantMap{{mainSplitter, splitterState(splitterMarker, 0, nullptr)},
                       {entrySplitter, splitterState(splitterMarker, 1, nullptr)}}
        << QByteArray() << QStringLiteral(";") << 1;
    // The first state announces a list of 2147483647 sizes and then ends, so a reader that trusts
    // the number would ask for a huge amount of memory. The second is complete, but holds a
    // negative size, the largest int and a negative number among its later fields.
    QTest::newRow("splitter states with absurd sizes") << QVariantMap{
        {mainSplitter,
         splitterState(splitterMarker, 0, [](QDataStream &s) { s << quint32(0x7fffffff); })},
        {entrySplitter, splitterState(splitterMarker, 1, [](QDataStream &s) {
             s << QList<int>{-5, 2147483647, 0} << true << qint32(-7) << true << qint32(9) << true;
         })}} << QByteArray() << QStringLiteral(";") << 1;
    QTest::newRow("empty browser program")
        << QVariantMap{{browser, QString()}} << QByteArray() << QStringLiteral(";") << 1;
    QTest::newRow("missing browser program")
        << QVariantMap{{browser, QStringLiteral("/nonexistent/browser program")}} << QByteArray()
        << QStringLiteral(";") << 1;
    QTest::newRow("delimiter neither semicolon nor comma")
        << QVariantMap{{delimiter, QStringLiteral("|")}} << QByteArray() << QStringLiteral("|")
        << 1;
    // A tab, a quote and a line break at once. The export must put them between the titles as they
    // are, even though two of them also have a meaning in the file's own format.
    QTest::newRow("delimiter of several characters")
        << QVariantMap{{delimiter, QStringLiteral("\t\"\n")}} << QByteArray()
        << QStringLiteral("\t\"\n") << 1;
    // QString("") is empty but not null. A null string would switch off the check in
    // badSettings().
    QTest::newRow("empty delimiter")
        << QVariantMap{{delimiter, QString()}} << QByteArray() << QString("") << 1;
    // A settings file may hold a boolean as text, so "false" has to turn the titles off rather
    // than count as a text that is not empty.
    QTest::newRow("headers off as text") << QVariantMap{{headers, QStringLiteral("false")}}
                                         << QByteArray() << QStringLiteral(";") << 0;
    QTest::newRow("huge and off-screen window")
        << QVariantMap{{position, QPoint(-50000, 70000)}, {size, QSize(100000, 100000)}}
        << QByteArray() << QStringLiteral(";") << 1;
    QTest::newRow("negative window size")
        << QVariantMap{{size, QSize(-10, -10)}} << QByteArray() << QStringLiteral(";") << 1;
    // The doubled backslashes put the characters \0 into the file, not zero bytes, so the literal
    // is not cut short. What can still be read from such a file is left open: the null delimiter
    // and -1 switch off the checks of the export, and the row only asks that the program works.
    QTest::newRow("unreadable settings file")
        << QVariantMap()
        << QByteArray("[General]\nmain_window_size=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5\\x42ogus)\n"
                      "main_splitter_state=@ByteArray(\nentry_splitter_state=@Variant(\\0\n"
                      "delimiter=@Invalid()\nhttp_application=@Rect(\n=\n[[[\n\\x\n\xff\xfe\n")
        << QString() << -1;
}

void HostileReportsTest::badSettings()
{
    QFETCH(QVariantMap, values);
    QFETCH(QByteArray, raw);
    QFETCH(QString, delimiter);
    QFETCH(int, headers);

    QString mainForm;
    QString entryForm;
    {
        // The form's own layout is measured while the settings are still those of init(). This
        // session ends before the bad values are stored, so nothing it saves on leaving can
        // replace them.
        Session reference;
        mainForm =
            splitterLayout(TestSupport::child<QSplitter>(reference.window(), "mainSplitter"));
        entryForm =
            splitterLayout(TestSupport::child<QSplitter>(reference.window(), "entrySplitter"));
    }
    {
        QSettings store = TestSupport::settingsStore();
        store.remove(QStringLiteral("http_application")); // the recording browser, unless given
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store.setValue(it.key(), it.value());
        // A row that brings its own browser value keeps it, even an empty one; for the others the
        // recorder takes the place of a real browser.
        if (!values.contains(QStringLiteral("http_application")))
            store.setValue(QStringLiteral("http_application"), recordingBrowser->program());
        // The stored keys must be in the file before the raw bytes go after them; written later,
        // they would replace what was appended.
        store.sync();
        if (!raw.isEmpty()) {
            QFile file(store.fileName());
            QVERIFY(file.open(QIODevice::Append));
            file.write(raw);
        }
    }

    Browsing::Report report(TestSupport::sampleRows());
    QVERIFY(report.isValid());
    const QByteArray reportBytes = TestSupport::fileBytes(report.path());
    QTemporaryDir exports;
    // Created only now, because the splitters are compared straight after construction and the
    // window has to meet the bad settings on its way up.
    Session session;
    // Both splitters keep the form's layout.
    QCOMPARE(splitterLayout(TestSupport::child<QSplitter>(session.window(), "mainSplitter")),
             mainForm);
    QCOMPARE(splitterLayout(TestSupport::child<QSplitter>(session.window(), "entrySplitter")),
             entryForm);
    FullSession::Driver driver(session, exports.path());
    driver.open(report.path());
    QVERIFY(driver.reportIsOpen());
    driver.browseEverything();
    driver.close();
    driver.exit();
    QVERIFY2(driver.hangs().isEmpty(), qPrintable(driver.hangs().join(QStringLiteral("; "))));
    QVERIFY(driver.messageBoxes().isEmpty());
    QVERIFY2(driver.badCopies().isEmpty(),
             qPrintable(driver.badCopies().join(QStringLiteral("; "))));
    // Both exports must come about whatever the delimiter and the browser setting are.
    QCOMPARE(driver.exports().size(), 2);

    const QByteArray exported = TestSupport::fileBytes(driver.exports().first());
    QVERIFY(exported.size() > 0);
    const QStringList titles = Browsing::singleLabels();
    QStringList quoted;
    for (const QString &title : titles)
        quoted << QLatin1Char('"') + title + QLatin1Char('"');
    // isNull() and not isEmpty(): with the empty delimiter the check still runs and expects the
    // quoted titles directly after one another.
    if (!delimiter.isNull()) {
        // For the delimiter "|" and titles A and B this is "A"|"B" and a line break, each title in
        // quotes.
        const QByteArray titleLine = (quoted.join(delimiter) + QLatin1Char('\n')).toUtf8();
        // 1 asks for the complete title line at the start, 0 only that the file does not start
        // with the first quoted title; -1 passes both by.
        if (headers == 1)
            QVERIFY(exported.startsWith(titleLine));
        else if (headers == 0)
            QVERIFY(!exported.startsWith(quoted.first().toUtf8()));
    }
    // Bad settings must not lead to a write into the report either.
    QCOMPARE(TestSupport::fileBytes(report.path()), reportBytes);
}

QTEST_MAIN(HostileReportsTest)
#include "tst_hostilereports.moc"
