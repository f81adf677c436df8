// The program side: the real main window on the offscreen platform, driven through its widgets,
// timed from the user's action until the view has painted its first screen (an export: until
// the file is committed). Every statement the window's connection starts is traced.
#include "benchsides.h"
#include "activitywindow.h"
#include "freedmemory.h"
#include "resultmodel.h"
#include "mainwindow.h"
#include "shownresults.h"
#include "testsupport.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> tracing{false};
// Statements start on the workers' threads and on those of the ranges they read.
QMutex traceLock;
QJsonArray traced;
QJsonArray tracedRanges;

// An export's chunk of rowids, formatted on a thread of its own.
bool isExportChunk(const QString &text)
{
    return text.contains(QLatin1String(" BETWEEN ?1 AND ?2 ORDER BY "));
}

// What the program runs to read a statement in ranges of rowids side by side: its look at the
// statement's plan, the read that holds the ranges together, the rowids' span, and each range's
// statement. They stand for the statement
// bare SQLite runs whole, so they are counted apart.
bool readsRanges(const QString &text)
{
    return text == QLatin1String("BEGIN") || text == QLatin1String("COMMIT")
           || text.startsWith(QLatin1String("EXPLAIN QUERY PLAN "))
           || text.startsWith(QLatin1String("SELECT (SELECT min(rowid) FROM access_report)"))
           || text.contains(QLatin1String(" WHERE rowid >= ? AND rowid < ?")) || isExportChunk(text)
           || text.startsWith(QLatin1String("SELECT (SELECT min(id) FROM access_report)"));
}

int traceStatement(unsigned type, void *, void *statement, void *)
{
    if (type != SQLITE_TRACE_STMT || !tracing)
        return 0;
    // The window's own reads are the pages of a view, 256 rows by their keys: not a view's
    // statement.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return 0;
    auto *stmt = static_cast<sqlite3_stmt *>(statement);
    const QString text = QString::fromUtf8(sqlite3_sql(stmt));
    // The connection settings run once per opened report; they are not a view's statement.
    if (text.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive))
        return 0;
    QMutexLocker locker(&traceLock);
    if (readsRanges(text)) {
        if (text.contains(QLatin1String("rowid >= ?")) || isExportChunk(text))
            tracedRanges.append(text);
        return 0;
    }
    char *expanded = sqlite3_expanded_sql(stmt);
    traced.append(QString::fromUtf8(expanded));
    sqlite3_free(expanded);
    return 0;
}

// The program's own folders, where its scratch files lie.
QStringList ownFolders;

// Registered for every connection SQLite opens in this process; only the report's own are traced,
// not those of the window's scratch files, wherever in its own folders it keeps them.
int traceEveryConnection(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    const char *file = sqlite3_db_filename(db, "main");
    const QString path = file ? QFileInfo(QString::fromUtf8(file)).canonicalFilePath() : QString();
    // A database in memory (the merge of the ranges' first screens) is the program's own too.
    if (path.isEmpty() || path.endsWith(QLatin1String(".sqlite")))
        return SQLITE_OK;
    for (const QString &folder : std::as_const(ownFolders))
        if (path.startsWith(folder + QLatin1Char('/')))
            return SQLITE_OK;
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, nullptr);
    return SQLITE_OK;
}

// Waits as the window's own event loop would, woken by its events and timers, until `done` or
// `timeoutMs`. QTest::qWaitFor sleeps between its looks, and the window's stall would include
// the harness's own sleep.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start();
    deadline.start(timeoutMs);
    loop.exec();
    return done();
}

// The result a table shows, to see when a new one has come.
QString shownTable(QTableView *view)
{
    auto *model = qobject_cast<ResultModel *>(view->model());
    return model ? model->table() : QString();
}

// Answers the next file dialog with `path`; the operation starts when Return is pressed.
void answerFileDialog(const QString &path, Clock::time_point *pressed, bool trace = true)
{
    TestSupport::onNextModal(
        [path, pressed, trace](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog || path.isEmpty()) {
                widget->close();
                return;
            }
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            edit->setText(path);
            tracing = trace;
            *pressed = Clock::now();
            QTest::keyClick(edit, Qt::Key_Return);
        },
        nullptr, 120000);
}

// A click on the first cell that returns at once; TestSupport::clickCell waits until the window
// is idle, which would time the whole copy of the result and leave nothing to cancel.
void clickFirstCell(QTableView *view)
{
    const QPoint centre = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

void clickSection(QHeaderView *header, int section)
{
    const QPoint centre(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits until each view shows a newer result than `before` gave it (or the window is idle), and
// paints them once.
void paintFirstScreen(std::initializer_list<QTableView *> views, const QStringList &before)
{
    int index = 0;
    for (QTableView *view : views) {
        const QString old = before.value(index++);
        (void)waitFor(
            [view, old] {
                return shownTable(view) != old || !view->window()->property("busy").toBool();
            },
            600000);
    }
    for (QTableView *view : views)
        view->viewport()->repaint();
}

// What the program wrote during an operation, the largest of its repetitions.
struct Writes
{
    qint64 writeBytes = -1;
    qint64 wchar = -1;
    qint64 folderPeakBytes = -1;
};

// The real window, driven through one operation `repeat` times: each repetition timed from the
// user's action to its first screen, then done again and cancelled.
class ProgramSide
{
public:
    explicit ProgramSide(const SideRequest &request);
    QJsonObject run(const MemorySampler &sampler);

private:
    void openReport(Clock::time_point *pressed);
    void waitUntilIdle();
    void resetState(bool cancelling);
    void act(Clock::time_point *started, bool trace);
    bool timeAction();
    bool timeCommit();
    bool keepTrace(int repetition);
    bool timeCancel();
    QJsonObject shownResults() const;

    const SideRequest &request;
    const QString &op;
    const bool opens;
    const bool commits;
    const bool charts;
    // The chart's small results go back to no table, so there are no previous rows to time.
    const bool cancellable;
    // The column the filter table shows after the operation, and its place in the chooser.
    const QString counted;
    const int chooserIndex;
    // Whether the user's action is choosing that column, a click on the counts' Bytes header or
    // a time window typed into the filter panel.
    const bool choosesColumn;
    const bool sortsBytes;
    const bool windowsTime;
    // A cancelled export writes beside the measured one, which is compared with bare SQLite's.
    const QString cancelledExport;
    FolderSampler folders;
    MainWindow window;
    QTableView *filterView;
    QTableView *entryView;
    QTableView *changedView;
    QComboBox *filterCombo;
    QCheckBox *groupBox;
    QHeaderView *entryHeader;
    QPushButton *cancelButton;
    // The longest time the window's thread did not get to a timer that was due: how long the
    // window could not repaint or take input during an operation.
    QElapsedTimer tick;
    qint64 longestDelayMs = 0;
    QTimer heartbeat;

    // When the user's action was done.
    Clock::time_point start;
    QJsonArray times;
    QJsonArray cancelTimes;
    QJsonArray executed;
    QJsonArray ranges;
    qint64 rows = 0;
    Writes writes;
};

ProgramSide::ProgramSide(const SideRequest &asked)
    : request(asked), op(request.operation), opens(op == QLatin1String("open")),
      commits(op == QLatin1String("commit")), charts(op == QLatin1String("activity")),
      cancellable(!opens && !commits && !charts),
      counted(BenchOperations::operation(op).value_or(BenchOperations::Operation{}).countedColumn),
      chooserIndex(int(BenchOperations::chooserColumns().indexOf(counted))),
      choosesColumn(op.startsWith(QLatin1String("filter-"))
                    || op == QLatin1String("category-counts")),
      sortsBytes(op == QLatin1String("action-bytes")),
      windowsTime(op == QLatin1String("hour-usernames")),
      cancelledExport(asked.exportFile + QStringLiteral(".cancelled")), folders(ownFolders)
{
    using TestSupport::child;
    window.resize(1280, 860);
    window.show();
    QCoreApplication::processEvents();
    filterView = child<QTableView>(&window, "filterView");
    entryView = child<QTableView>(&window, "entryView");
    changedView = counted.isEmpty() ? entryView : filterView;
    filterCombo = child<QComboBox>(&window, "filterComboBox");
    groupBox = child<QCheckBox>(&window, "groupEntryCheckBox");
    entryHeader = entryView->horizontalHeader();
    cancelButton = child<QPushButton>(&window, "cancelButton");
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [this] { longestDelayMs = qMax(longestDelayMs, tick.restart() - 5); });
}

void ProgramSide::openReport(Clock::time_point *pressed)
{
    answerFileDialog(request.report, pressed);
    TestSupport::child<QAction>(&window, "openDatabaseAction")->trigger();
}

void ProgramSide::waitUntilIdle()
{
    (void)waitFor([this] { return !window.isBusy(); }, 600000);
}

// Each repetition starts from the same state, set up untraced; what it runs ends first.
void ProgramSide::resetState(bool cancelling)
{
    using TestSupport::child;
    if (choosesColumn) {
        const QSignalBlocker blocker(filterCombo);
        filterCombo->setCurrentIndex((chooserIndex + 1) % filterCombo->count());
    } else if (sortsBytes) {
        // The column's counts, with the Bytes header in view and its indicator parked as a first
        // click leaves it (ascending): the click sorts the most bytes first.
        if (filterCombo->currentIndex() != chooserIndex) {
            filterCombo->setCurrentIndex(chooserIndex);
            waitUntilIdle();
        }
        filterView->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
        filterView->scrollTo(filterView->model()->index(0, 2));
    } else if (windowsTime) {
        // No time window: the fields emptied and applied, which counts every row again.
        auto *from = child<QLineEdit>(&window, "timeFromEdit");
        auto *to = child<QLineEdit>(&window, "timeToEdit");
        if (!from->text().isEmpty() || !to->text().isEmpty()) {
            from->clear();
            to->clear();
            QTest::keyClick(to, Qt::Key_Return);
            waitUntilIdle();
        }
    } else if (op == QLatin1String("search")) {
        child<QLineEdit>(&window, "entrySearchEdit")->setText(request.facts.searchText);
    } else if (op == QLatin1String("sort")) {
        entryHeader->setSortIndicator(0, Qt::AscendingOrder);
    } else if (op == QLatin1String("group")) {
        groupBox->setChecked(false);
    } else if (op == QLatin1String("group-sort")) {
        // The state a grouping leaves, without running it: the box checked and the
        // indicator parked past the single-row layout, descending.
        groupBox->setChecked(true);
        entryHeader->setSortIndicator(9, Qt::DescendingOrder);
    } else if (op == QLatin1String("export")) {
        // Not an existing file: the dialog would ask before replacing it.
        QFile::remove(cancelling ? cancelledExport : request.exportFile);
    }
}

// The user's action of every operation but opening and another program's commit; it
// returns with the window busy.
void ProgramSide::act(Clock::time_point *started, bool trace)
{
    using TestSupport::child;
    if (op == QLatin1String("export")) {
        answerFileDialog(trace ? request.exportFile : cancelledExport, started, trace);
        child<QAction>(&window, "exportReportAction")->trigger();
        return;
    }
    if (windowsTime) {
        // Typed to the minute before the action; Return in the To field applies the window.
        child<QLineEdit>(&window, "timeFromEdit")->setText(request.facts.hourFrom.left(16));
        child<QLineEdit>(&window, "timeToEdit")->setText(request.facts.hourTo.left(16));
    }
    tracing = trace;
    *started = Clock::now();
    if (choosesColumn)
        filterCombo->setCurrentIndex(chooserIndex);
    else if (sortsBytes)
        clickSection(filterView->horizontalHeader(), 2);
    else if (windowsTime)
        QTest::keyClick(child<QLineEdit>(&window, "timeToEdit"), Qt::Key_Return);
    else if (op == QLatin1String("press"))
        clickFirstCell(filterView);
    else if (op == QLatin1String("search"))
        QTest::mouseClick(child<QPushButton>(&window, "entrySearchButton"), Qt::LeftButton);
    else if (op == QLatin1String("sort"))
        clickSection(entryHeader, 2);
    else if (op == QLatin1String("group"))
        groupBox->click();
    else if (op == QLatin1String("group-sort"))
        clickSection(entryHeader, 1);
    else if (op == QLatin1String("activity"))
        child<QAction>(&window, "activityAction")->trigger();
}

// Another program writes to the open report while the window is idle.
bool ProgramSide::timeCommit()
{
    tracing = true;
    QProcess writer;
    startCommitOneRow(writer, request.report);
    bool ok = waitFor([&writer] { return writer.state() == QProcess::NotRunning; }, 600000);
    const double ms = ok ? commitMilliseconds(writer) : -1;
    ok = ms >= 0;
    times.append(ms);
    return ok;
}

// One repetition of the operation: timed until its first screen, and what the program wrote
// until the window is idle again, when the rest of the result is copied.
bool ProgramSide::timeAction()
{
    const QStringList before{shownTable(entryView), shownTable(filterView)};
    const IoCounts ioBefore = IoCounts::now();
    folders.restartPeak();
    tick.start();
    heartbeat.start();
    bool ok = true;
    if (opens) {
        openReport(&start);
        paintFirstScreen({entryView, filterView}, {});
        ok = entryView->model()->rowCount() > 0 && filterView->model()->rowCount() > 0;
    } else if (commits) {
        ok = timeCommit();
    } else if (charts) {
        // Until the chart has drawn its bars, which comes with the second statement's result.
        act(&start, true);
        waitUntilIdle();
        auto *chart = window.findChild<ActivityWindow *>();
        ok = chart && !chart->bars().isEmpty();
        if (ok)
            chart->chartView()->viewport()->repaint();
    } else if (op == QLatin1String("export")) {
        act(&start, true);
        waitUntilIdle();
        const QString message = window.statusBar()->currentMessage();
        ok = message.startsWith(QLatin1String("Exported"));
        // "Exported 1,000,000 rows ...", grouped as the locale groups digits.
        rows = QLocale().toLongLong(message.section(QLatin1Char(' '), 1, 1));
    } else {
        act(&start, true);
        if (windowsTime) {
            // The window narrows both tables.
            paintFirstScreen({filterView, entryView}, {before.at(1), before.at(0)});
            ok = entryView->model()->rowCount() > 0;
        } else {
            paintFirstScreen({changedView}, {before.at(counted.isEmpty() ? 0 : 1)});
        }
        ok = changedView->model()->rowCount() > 0 && ok;
    }
    if (!commits)
        times.append(millisecondsSince(start));
    waitUntilIdle();
    heartbeat.stop();
    tracing = false;
    const IoCounts ioAfter = IoCounts::now();
    if (ioBefore.writeBytes >= 0 && ioAfter.writeBytes >= 0)
        writes.writeBytes = qMax(writes.writeBytes, ioAfter.writeBytes - ioBefore.writeBytes);
    if (ioBefore.wchar >= 0 && ioAfter.wchar >= 0)
        writes.wchar = qMax(writes.wchar, ioAfter.wchar - ioBefore.wchar);
    writes.folderPeakBytes = qMax(writes.folderPeakBytes, folders.peakBytes());
    return ok;
}

// Keeps the statements of the first repetition; every later one must run the same.
bool ProgramSide::keepTrace(int repetition)
{
    QMutexLocker locker(&traceLock);
    if (tracedRanges.size() > ranges.size())
        ranges = tracedRanges;
    if (repetition == 0)
        executed = traced;
    else if (traced != executed)
        return false;
    return true;
}

// The same action again, cancelled with the status bar's button as soon as it shows: timed from
// the click until the window is idle and the table shows its rows from before. -1: the action
// ended before the button showed.
bool ProgramSide::timeCancel()
{
    resetState(true);
    const QString shownBefore = shownTable(changedView);
    // A cancelled window puts the one before back in both tables: a table that had shown the new
    // window's rows already reads the earlier ones again, into a table of its own.
    const QJsonArray rowsBefore =
        ShownResults::modelRows(*changedView->model(), BenchOperations::firstScreenRows);
    const auto showsBefore = [&] {
        return shownTable(changedView) == shownBefore
               || (windowsTime
                   && ShownResults::modelRows(*changedView->model(),
                                              BenchOperations::firstScreenRows)
                          == rowsBefore);
    };
    Clock::time_point unused;
    act(&unused, false);
    (void)waitFor([&] { return cancelButton->isVisible() || !window.isBusy(); }, 600000);
    bool ok = true;
    if (!window.isBusy()) {
        cancelTimes.append(-1);
    } else {
        const Clock::time_point clicked = Clock::now();
        QTest::mouseClick(cancelButton, Qt::LeftButton);
        const bool restored = waitFor([&] { return !window.isBusy() && showsBefore(); }, 120000);
        changedView->viewport()->repaint();
        cancelTimes.append(millisecondsSince(clicked));
        if (!restored) {
            std::fprintf(stderr,
                         "bench: %s: after Cancel the window is %s and the table shows "
                         "'%s' instead of '%s'\n",
                         qPrintable(op), window.isBusy() ? "busy" : "idle",
                         qPrintable(shownTable(changedView)), qPrintable(shownBefore));
            ok = false;
        }
    }
    waitUntilIdle();
    QFile::remove(cancelledExport);
    return ok;
}

// What the views show of the operation's results, to be compared with bare SQLite's: the first
// screen of a table as its model gives it, the chart's bars.
QJsonObject ProgramSide::shownResults() const
{
    using BenchOperations::Shown;
    QJsonObject shown;
    for (const Shown view : BenchOperations::shownResults(op)) {
        const QString name = BenchOperations::shownName(view);
        if (view != Shown::ChartBars) {
            const QTableView *table = view == Shown::FilterTable ? filterView : entryView;
            shown.insert(
                name, ShownResults::modelRows(*table->model(), BenchOperations::firstScreenRows));
        } else if (const auto *chart = window.findChild<ActivityWindow *>();
                   chart && view == Shown::ChartBars) {
            shown.insert(name, ShownResults::barsWithRows(chart->bars()));
        }
    }
    return shown;
}

QJsonObject ProgramSide::run(const MemorySampler &sampler)
{
    QJsonObject shown;
    bool ok = true;
    if (!opens) {
        openReport(&start);
        tracing = false;
        waitUntilIdle();
        ok = filterView->model()->rowCount() > 0;
    }
    for (int repetition = 0; ok && repetition < request.repeat; ++repetition) {
        {
            QMutexLocker locker(&traceLock);
            traced = QJsonArray();
            tracedRanges = QJsonArray();
        }
        if (opens && repetition > 0)
            TestSupport::child<QAction>(&window, "closeDatabaseAction")->trigger();
        resetState(false);
        ok = timeAction();
        ok = keepTrace(repetition) && ok;
        if (repetition == 0)
            shown = shownResults();
        if (ok && cancellable)
            ok = timeCancel();
    }
    QJsonObject result = sideResult(ok, times, executed, rows, sampler);
    result.insert(QStringLiteral("longestDelayMs"), double(longestDelayMs));
    result.insert(QStringLiteral("cancelTimes"), cancelTimes);
    result.insert(QStringLiteral("rangeStatements"), ranges);
    result.insert(QStringLiteral("shown"), shown);
    result.insert(QStringLiteral("writeBytes"), writes.writeBytes);
    result.insert(QStringLiteral("wchar"), writes.wchar);
    result.insert(QStringLiteral("folderPeakBytes"), writes.folderPeakBytes);
    return result;
}

} // namespace

QJsonObject runProgramSide(int &argc, char **argv, const SideRequest &request)
{
    // As the program's own start does.
    returnFreedMemorySooner();
    ownFolders = programFolders();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceEveryConnection));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSupport::IsolatedSettings settings;
    MemorySampler sampler;
    ProgramSide side(request);
    return side.run(sampler);
}
