/*
 * Drives a browsing window through its operations with simulated clicks and keys and collects what
 * goes wrong. The operations run through step(), which waits for the window to become idle, then
 * counts and times them. Dialogs and context menus block the call that raises them, so
 * withDialogs() and contextMenu() answer them from callbacks that run meanwhile. After open(),
 * reportIsOpen() tells whether a report is there to browse; message boxes, copy faults, hangs and
 * exported files gather in members across the calls.
 */
#include "fullsession.h"

#include "browsing.h"
#include "mainwindow.h"
#include "sqlitevalue.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FullSession {

namespace {

// No operation on a small report comes near this; one that gets here is stuck.
constexpr qint64 hangLimitMs = 60000;
// Opening a small report takes far less; an open still running then waits on a named pipe.
constexpr int openWatchdogMs = 15000;

// Put on the clipboard before a copy, so that a copy action that does nothing is noticed even if
// an earlier copy left the expected text there.
const QString clipboardSentinel = QStringLiteral("(clipboard before the copy)");

// A view without a model counts as empty, so the callers' guards against empty tables cover that
// case too.
int rowCount(const QTableView *view)
{
    return view->model() ? view->model()->rowCount() : 0;
}

int columnCount(const QTableView *view)
{
    return view->model() ? view->model()->columnCount() : 0;
}

// Keeps step names and fault texts readable: the 300-character search text becomes 40 characters
// and three dots.
QString shortened(const QString &text)
{
    return text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
}

} // namespace

Driver::Driver(Browsing::Session &window, const QString &folder)
    : session(window), exportFolder(folder)
{
}

// Wildcards and the common escape character of LIKE, both kinds of quote, texts that would change
// a statement they were pasted into, characters outside ASCII, and one long text.
QStringList Driver::searchTexts()
{
    return {QStringLiteral("a"),           QStringLiteral("%"),
            QStringLiteral("_"),           QStringLiteral("\\"),
            QStringLiteral("'"),           QStringLiteral("\""),
            QStringLiteral("' OR 1=1 --"), QStringLiteral("\"; DROP TABLE access_report; --"),
            QStringLiteral("é✓"),          QString(300, QLatin1Char('x'))};
}

void Driver::step(const QString &name, const std::function<void()> &operation)
{
    QElapsedTimer timer;
    timer.start();
    operation();
    // Inside the measured time, so work that goes on after the operation has returned counts
    // towards the step.
    TestSupport::waitUntilIdle(session.window());
    const qint64 ms = timer.elapsed();
    ++count;
    if (ms > slowestMs) {
        slowestMs = ms;
        slowestName = name;
    }
    // Checked once the operation has returned, so it finds slow steps. A blocked open is released
    // by the watchdog in open().
    if (ms > hangLimitMs)
        hung << QStringLiteral("%1 (%2 ms)").arg(name).arg(ms);
}

QString Driver::slowest() const
{
    return QStringLiteral("%1 (%2 ms)").arg(slowestName).arg(slowestMs);
}

void Driver::withDialogs(const std::function<void()> &trigger, const QString &path,
                         bool removeAfterChoosing)
{
    // The watch has to exist before trigger() runs, since a modal dialog keeps trigger() from
    // returning until it is answered. Its lambda captures by reference, which holds because the
    // watch ends with this call.
    const TestSupport::ModalWatch watch([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // An empty path means that the user cancels; a dialog without the name field is
            // cancelled too, rather than left to block the run.
            if (path.isEmpty() || !edit) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            TestSupport::typeIntoFileDialog(dialog, path);
            // Removed after the name was typed, so the dialog still sees the file, while a later
            // read may find it gone.
            if (removeAfterChoosing)
                QFile::remove(path);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // Noted before the click below, which ends the box.
            boxes << MessageBox{box->windowTitle(), box->text(), int(box->standardButtons())};
            const QList<QAbstractButton *> buttons = box->buttons();
            if (!buttons.isEmpty())
                Browsing::click(buttons.first());
            else
                box->close();
        } else {
            // Any other modal is noted with 0 for its buttons and closed, so that trigger() can
            // return.
            boxes << MessageBox{modal->windowTitle(),
                                QStringLiteral("unexpected %1")
                                    .arg(QLatin1String(modal->metaObject()->className())),
                                0};
            modal->close();
        }
    });
    trigger();
}

void Driver::contextMenu(QWidget *viewport, QPoint position, const char *actionName)
{
    // A right-button press makes the item under the mouse current, as it does for a user.
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, position);
    // Lets one tick act. The timer may fire again while the menu is still visible, and a second
    // click or a second fault for the same menu would be wrong.
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || shown)
            return;
        shown = true;
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            if (action->objectName() == QLatin1String(actionName)) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                  menu->actionGeometry(action).center());
                return;
            }
        }
        // Without this close the menu would stay open and the sendEvent() below would not return.
        copyFaults << QStringLiteral("the menu lacks %1").arg(QLatin1String(actionName));
        menu->close();
    });
    poll.start(10);
    // A menu run with exec() holds sendEvent() until it closes, so the action is picked by the
    // timer started above, in the menu's own event loop. The timer has to be running before the
    // event is sent.
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, viewport->mapToGlobal(position));
    QApplication::sendEvent(viewport, &event);
    poll.stop();
    if (!shown)
        copyFaults << QStringLiteral("no menu for %1").arg(QLatin1String(actionName));
}

void Driver::open(const QString &path, bool removeAfterChoosing)
{
    // An open that reads a named pipe waits for a writer and never comes back to the event
    // loop. The watchdog is that writer: after a while it opens and closes every pipe at the
    // report's names, again and again until the open has returned (each statement may read
    // them anew), and notes the hang once a pipe had a reader. An open that is merely slow, on
    // a loaded machine, is no hang: nobody reads its pipes.
    std::mutex mutex;
    // `finished` is guarded by the mutex and tells a real end of the open from a spurious wake-up.
    std::condition_variable done;
    bool finished = false;
    bool fired = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // True means that the open ended in time, and then the watchdog leaves without touching a
        // file. After a timeout it goes on to the pipes.
        if (done.wait_for(lock, std::chrono::milliseconds(openWatchdogMs),
                          [&] { return finished; }))
            return;
        do {
            // The report itself and the two names at which SQLite looks for a journal and a
            // write-ahead log beside it.
            for (const char *suffix : {"", "-journal", "-wal"}) {
                const QByteArray name = QFile::encodeName(path + QLatin1String(suffix));
                struct stat status = {};
                // Regular files and missing names are passed over, so a report that is not a pipe
                // is not opened for writing.
                if (::stat(name.constData(), &status) != 0 || !S_ISFIFO(status.st_mode))
                    continue;
                // Without a reader a pipe does not open for writing.
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                // A successful open proves that somebody is reading. Closing the descriptor at
                // once gives that reader an end of file, which ends its wait.
                if (fd >= 0) {
                    fired = true;
                    ::close(fd);
                }
            }
        } while (!done.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; }));
    });
    step(QStringLiteral("open"), [&] {
        // The failure box of an open comes once the report was read, after the dialog.
        withDialogs(
            [this] {
                session.openAction->trigger();
                TestSupport::waitUntilIdle(session.window());
            },
            path, removeAfterChoosing);
    });
    {
        // Set under the mutex, so the change cannot fall between the watchdog's check and its wait
        // and go unnoticed. The watchdog gives up the mutex while it waits, at most 50 ms apart
        // between rounds.
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_one();
    // The thread uses this function's locals by reference, so it has to end before they do. After
    // the join, `fired` can be read without the lock.
    watchdog.join();
    if (fired)
        hung << QStringLiteral("open (still reading a named pipe after %1 ms)").arg(openWatchdogMs);
}

// Goes by the close action's state, so it holds once open() has returned and the window is idle.
bool Driver::reportIsOpen() const
{
    return session.closeAction->isEnabled();
}

void Driver::close()
{
    step(QStringLiteral("close"), [this] { session.closeAction->trigger(); });
}

// step() still waits on the window after the trigger, so the window object has to outlive the
// exit.
void Driver::exit()
{
    step(QStringLiteral("exit"),
         [this] { TestSupport::child<QAction>(session.window(), "exitAction")->trigger(); });
}

// The order matters: each search part ends by undoing its search, so the sorts and the detail part
// after it work on the full result again. grouping() leaves a filter value pressed, and the last
// step clears that.
void Driver::browseEverything()
{
    filterColumns();
    filterSearches();
    sorts();
    entrySearches();
    sorts();
    detailAndMenus();
    exportResult(QStringLiteral("entries"));
    grouping();
    step(QStringLiteral("show all entries"),
         [this] { Browsing::click(session.filterShowAllButton); });
}

void Driver::filterColumns()
{
    for (int column = 0; column < session.filterComboBox->count(); ++column) {
        step(QStringLiteral("filter column %1").arg(column),
             [&] { Browsing::choose(session.filterComboBox, column); });
        // A column without values has nothing to press, and pressRow() needs a visible cell in the
        // row.
        if (rowCount(session.filterView) == 0)
            continue;
        step(QStringLiteral("press value of column %1").arg(column),
             [this] { Browsing::pressRow(session.filterView, 0); });
        step(QStringLiteral("Space on the value of column %1").arg(column), [this] {
            session.filterView->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(session.filterView, Qt::Key_Space);
        });
        // Pressing a value refills the entry table, so its rows are counted here and not before
        // the press.
        if (rowCount(session.entryView) > 0)
            step(QStringLiteral("detail of a row of the value of column %1").arg(column),
                 [this] { Browsing::pressRow(session.entryView, 0); });
    }
}

void Driver::filterSearches()
{
    // Ten texts in two modes make 20 steps. The mode and the text are set before the button is
    // clicked, so each search runs with both.
    const QStringList texts = searchTexts();
    for (const QString &text : texts) {
        for (QRadioButton *mode : {session.filterLikeRadio, session.filterExactRadio}) {
            step(QStringLiteral("filter search %1 %2").arg(mode->objectName(), shortened(text)),
                 [&] {
                     Browsing::click(mode);
                     Browsing::type(session.filterSearchEdit, text);
                     Browsing::click(session.filterSearchButton);
                 });
        }
    }
    step(QStringLiteral("filter search by Return"), [this] {
        Browsing::type(session.filterSearchEdit, QStringLiteral("e"));
        QTest::keyClick(session.filterSearchEdit, Qt::Key_Return);
    });
    step(QStringLiteral("Escape in the filter search"),
         [this] { QTest::keyClick(session.filterSearchEdit, Qt::Key_Escape); });
    step(QStringLiteral("show all entries"),
         [this] { Browsing::click(session.filterShowAllButton); });
}

void Driver::entrySearches()
{
    for (int column = 0; column < session.entryComboBox->count(); ++column) {
        step(QStringLiteral("entry search in column %1").arg(column), [&] {
            Browsing::choose(session.entryComboBox, column);
            Browsing::type(session.entrySearchEdit, QStringLiteral("e"));
            Browsing::click(session.entrySearchButton);
        });
    }
    // The chooser still stands at its last column after the loop above, so these texts are
    // searched in that one.
    const QStringList texts = searchTexts();
    for (const QString &text : texts) {
        for (QRadioButton *mode : {session.entryLikeRadio, session.entryExactRadio}) {
            step(QStringLiteral("entry search %1 %2").arg(mode->objectName(), shortened(text)),
                 [&] {
                     Browsing::click(mode);
                     Browsing::type(session.entrySearchEdit, text);
                     Browsing::click(session.entrySearchButton);
                 });
        }
    }
    step(QStringLiteral("entry search by Return"), [this] {
        Browsing::type(session.entrySearchEdit, QStringLiteral("e"));
        QTest::keyClick(session.entrySearchEdit, Qt::Key_Return);
    });
    step(QStringLiteral("Escape in the entry search"),
         [this] { QTest::keyClick(session.entrySearchEdit, Qt::Key_Escape); });
    step(QStringLiteral("clear the entry search"),
         [this] { Browsing::click(session.entryClearButton); });
}

void Driver::sorts()
{
    // A second click on the same header section turns the sort round, so each filter column is
    // sorted in both directions. The entry table below gets one click for each column.
    for (int section = 0; section < columnCount(session.filterView); ++section) {
        for (int click = 0; click < 2; ++click)
            step(QStringLiteral("sort the filter table by %1").arg(section),
                 [&] { Browsing::clickHeader(session.filterView, section); });
    }
    // Section 0 is the hidden id.
    for (int section = 1; section < columnCount(session.entryView); ++section)
        step(QStringLiteral("sort the entry table by %1").arg(section),
             [&] { Browsing::clickHeader(session.entryView, section); });
}

void Driver::detailAndMenus()
{
    QTableView *entries = session.entryView;
    if (rowCount(entries) > 0) {
        step(QStringLiteral("press an entry"), [&] { Browsing::pressRow(entries, 0); });
        step(QStringLiteral("Return on the entry"), [&] {
            entries->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(entries, Qt::Key_Return);
        });
        // Column 4 is the user name in the single-row table; with fewer columns the last one is
        // taken. With nine columns this is qMin(4, 8) = 4. The hidden id in column 0 has no cell
        // to click.
        const int column = qMin(4, columnCount(entries) - 1);
        const QPoint cell = entries->visualRect(entries->model()->index(0, column)).center();
        step(QStringLiteral("copy an entry cell"), [&] {
            QApplication::clipboard()->setText(clipboardSentinel);
            contextMenu(entries->viewport(), cell, "copyEntryAction");
            // Read after the menu has closed, because the right click in contextMenu() makes the
            // clicked cell current. Before it, the current cell would be the one pressed earlier.
            const QString expected = TestSupport::cellText(entries->currentIndex());
            const QString copied = QApplication::clipboard()->text();
            if (copied != expected)
                copyFaults << QStringLiteral("entry copy gave \"%1\" for \"%2\"")
                                  .arg(shortened(copied), shortened(expected));
        });
        step(QStringLiteral("open the entry's address"),
             [&] { contextMenu(entries->viewport(), cell, "openUrlInBrowserAction"); });
    }
    QTreeWidget *tree = session.detailTree;
    // Keeps the highest number seen, so a later report with an empty detail does not lower it.
    detailItems = qMax(detailItems, tree->topLevelItemCount());
    if (tree->topLevelItemCount() > 0) {
        step(QStringLiteral("copy a detail value"), [&] {
            QTreeWidgetItem *item = tree->topLevelItem(0);
            QApplication::clipboard()->setText(clipboardSentinel);
            contextMenu(tree->viewport(), tree->visualItemRect(item).center(), "copyDetailAction");
            const QString copied = QApplication::clipboard()->text();
            // The whole value, not the text shown for it.
            const QString expected =
                SqliteValue::fromVariant(item->data(1, SqliteValue::ValueRole)).text();
            if (copied != expected)
                copyFaults << QStringLiteral("detail copy gave \"%1\" for \"%2\"")
                                  .arg(shortened(copied), shortened(expected));
        });
    }
    // The link is taken from the item at index 5, which needs at least six items.
    if (tree->topLevelItemCount() > 5) {
        step(QStringLiteral("open the detail link"), [&] {
            contextMenu(tree->viewport(), tree->visualItemRect(tree->topLevelItem(5)).center(),
                        "openLinkInBrowserAction");
        });
    }
}

// Clicking the check box toggles it, so this relies on grouping being off at the start. Clicks
// come in pairs, and it is off again at the end.
void Driver::grouping()
{
    step(QStringLiteral("grouping on"), [this] { Browsing::click(session.groupCheckBox); });
    for (int section = 1; section < columnCount(session.entryView); ++section)
        step(QStringLiteral("sort the groups by %1").arg(section),
             [&] { Browsing::clickHeader(session.entryView, section); });
    if (rowCount(session.entryView) > 0) {
        QTableView *entries = session.entryView;
        step(QStringLiteral("press a group"), [&] { Browsing::pressRow(entries, 0); });
        // The address is column 1 in the grouped table, whereas the single-row table has the date
        // there and the address in column 2.
        step(QStringLiteral("open a group's address"), [&] {
            contextMenu(entries->viewport(),
                        entries->visualRect(entries->model()->index(0, 1)).center(),
                        "openUrlInBrowserAction");
        });
    }
    // Exported before the group search, so the file holds all groups of the current filter.
    exportResult(QStringLiteral("groups"));
    step(QStringLiteral("search the groups"), [this] {
        Browsing::type(session.entrySearchEdit, QStringLiteral("e"));
        Browsing::click(session.entrySearchButton);
    });
    step(QStringLiteral("clear the group search"),
         [this] { Browsing::click(session.entryClearButton); });
    step(QStringLiteral("grouping off"), [this] { Browsing::click(session.groupCheckBox); });

    // The grouping leaves out the pressed value's column when that is the address or the machine.
    for (int column : {2, 3}) {
        step(QStringLiteral("filter column %1 for grouping").arg(column),
             [&] { Browsing::choose(session.filterComboBox, column); });
        if (rowCount(session.filterView) > 0)
            step(QStringLiteral("press a value of column %1").arg(column),
                 [this] { Browsing::pressRow(session.filterView, 0); });
        // Clicked even when the column had no value to press, since the click below would
        // otherwise turn grouping on instead of off.
        step(QStringLiteral("group the value's rows"),
             [this] { Browsing::click(session.groupCheckBox); });
        step(QStringLiteral("ungroup them"), [this] { Browsing::click(session.groupCheckBox); });
    }
}

void Driver::exportResult(const QString &name)
{
    // `count` grows with each step, and neither number shrinks here, so the names differ within a
    // run. After 120 steps and no export the file is 120-entries.csv; after 150 steps and one
    // export, 151-groups.csv.
    const QString path =
        QStringLiteral("%1/%2-%3.csv").arg(exportFolder).arg(written.size() + count).arg(name);
    step(QStringLiteral("export the %1").arg(name), [&] {
        withDialogs(
            [this] {
                session.exportAction->trigger();
                TestSupport::waitUntilIdle(session.window());
            },
            path);
        // An export that was refused leaves no file and so does not enter the list; a message box
        // it raised is in `boxes`.
        if (QFile::exists(path))
            written << path;
    });
}

} // namespace FullSession
