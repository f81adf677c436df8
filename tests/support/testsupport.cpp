/*
 * Drives a window from a test as a user would, and reads back what it shows. Dialogs are met by
 * polling: the handler is registered first, the gesture that opens the dialog comes after, and the
 * poll then calls the handler from inside the dialog's nested event loop. startWatch() and poll()
 * serve both the scoped ModalWatch and the single-use pollFor(), through a State that the pending
 * timer shares. clickCell() and openReport() finish with waitUntilIdle(), so that a test reads the
 * models once the window's work is done.
 */
#include "testsupport.h"
#include "sqlitevalue.h"

#include <QScopeGuard>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace TestSupport {

namespace {

// Raised by stopDialogPolls(); a watch ends when it is no longer the number it started under.
int pollGeneration = 0;

} // namespace

// Shared between the owner of a watch and its pending timer callback, so a callback that fires
// after the ModalWatch is gone can still read `stopped`.
struct ModalWatch::State
{
    Handler handler;
    Finder find;
    // A deleted widget turns null here, so a new dialog that happens to get the same address is
    // not taken for one already handled.
    QList<QPointer<QWidget>> seen;
    int generation = pollGeneration;
    bool stopped = false;
    // A watch for one widget only ends after it, or after this many milliseconds.
    bool once = false;
    int remainingMs = 0;
    // The caller's flag, not owned: it must stay alive until the poll has fired or ended.
    bool *handled = nullptr;
};

namespace {

void poll(const std::shared_ptr<ModalWatch::State> &state)
{
    // A watch of a scope ends with it; a poll for the next widget ends with stopDialogPolls().
    if (state->stopped || (state->once && state->generation != pollGeneration))
        return;
    if (state->once && state->remainingMs <= 0)
        return;
    // Counts polls rather than real time: 30000 allows 3000 polls, and the wait grows longer when
    // the event loop is held up.
    state->remainingMs -= 10;
    // Re-armed before the handler runs, which may open a dialog of its own.
    QTimer::singleShot(10, qApp, [state] { poll(state); });
    QWidget *widget = state->find();
    // A widget that is still hidden is not marked as seen, so a later poll takes it up once it
    // shows.
    if (!widget || !widget->isVisible() || state->seen.contains(widget))
        return;
    // Marked before the handler runs: a handler that spins the event loop lets the timer armed
    // above poll again, which would otherwise call it a second time for the same widget.
    state->seen << widget;
    if (state->once) {
        // The timer armed above still fires once more and ends at this flag. `handled` turns true
        // before the handler runs, so it tells that the widget came, not that the handler
        // succeeded.
        state->stopped = true;
        if (state->handled)
            *state->handled = true;
    }
    state->handler(widget);
}

std::shared_ptr<ModalWatch::State> startWatch(ModalWatch::Handler handler, ModalWatch::Finder find)
{
    auto state = std::make_shared<ModalWatch::State>();
    state->handler = std::move(handler);
    state->find = find ? std::move(find) : [] { return QApplication::activeModalWidget(); };
    QTimer::singleShot(10, qApp, [state] { poll(state); });
    return state;
}

// One widget within `timeoutMs`: the next dialog, message box or popup.
void pollFor(ModalWatch::Finder find, ModalWatch::Handler handler, bool *handled, int timeoutMs)
{
    if (handled)
        *handled = false;
    // The fields set below are in time for the first poll, because that comes from the event loop
    // and not from within startWatch().
    auto state = startWatch(std::move(handler), std::move(find));
    state->once = true;
    state->remainingMs = timeoutMs;
    state->handled = handled;
}

} // namespace

void stopDialogPolls()
{
    // A waiting poll keeps the number it copied at its start and ends at its next tick, when the
    // two differ. Polls started after this copy the new number and go on; a scoped ModalWatch does
    // not look at it.
    ++pollGeneration;
}

ModalWatch::ModalWatch(Handler handler, Finder find)
    : state(startWatch(std::move(handler), std::move(find)))
{
}

ModalWatch::~ModalWatch()
{
    state->stopped = true;
}

void onNextModal(std::function<void(QWidget *)> handler, bool *handled, int timeoutMs)
{
    pollFor([] { return QApplication::activeModalWidget(); }, std::move(handler), handled,
            timeoutMs);
}

void onNextMessageBox(std::function<void(QWidget *)> handler, bool *handled, int timeoutMs)
{
    // The cast gives null for other modal widgets, which are then neither handled nor marked as
    // seen, and the poll waits on.
    pollFor([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
            std::move(handler), handled, timeoutMs);
}

void onNextPopup(std::function<void(QWidget *)> handler, bool *handled, int timeoutMs)
{
    pollFor([] { return QApplication::activePopupWidget(); }, std::move(handler), handled,
            timeoutMs);
}

void answerNextFileDialog(const QString &path, bool *handled)
{
    onNextModal(
        [path](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog) {
                // poll() has already set `handled` to true here, so this warning is what tells
                // that the wrong dialog came.
                qWarning("the active modal widget is no file dialog");
                widget->close();
                return;
            }
            if (path.isEmpty()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            typeIntoFileDialog(dialog, path);
        },
        handled);
}

void typeKeys(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // Works on UTF-16 units: 'a' (97) is typed with its own key code, while 'é' (233) is sent
        // as text on an unknown key. A character beyond U+FFFF goes out as two events, one for
        // each surrogate.
        if (c.unicode() < 128)
            QTest::keyClicks(widget, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void typeIntoFileDialog(QWidget *dialog, const QString &path,
                        const std::function<void()> &beforeReturn)
{
    // Typing selects each folder the path passes through; only while the name field has the
    // focus does the next key let go of the last one, so the dialog itself must be the active
    // window first. Its window handle counts as active as soon as its parent window is.
    if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; })) {
        dialog->activateWindow();
        if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; },
                             eventuallyMs))
            qWarning("the file dialog did not become active");
    }
    // This is the object name Qt's own widget dialog gives its name field; a native platform
    // dialog has no such child.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit) {
        qWarning("%s has no file name field", dialog->metaObject()->className());
        dialog->close();
        return;
    }
    edit->setFocus();
    edit->selectAll();
    typeKeys(edit, path);
    if (beforeReturn)
        beforeReturn();
    QTest::keyClick(edit, Qt::Key_Return);
    // The name field's completion list, when it has come up meanwhile, takes the first Return
    // for itself.
    for (int again = 0; again < 3 && dialog->isVisible(); ++again) {
        if (QCompleter *completer = edit->completer())
            completer->popup()->hide();
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    }
}

QString cellText(const QModelIndex &index)
{
    const QVariant value = index.data(SqliteValue::ValueRole);
    // Compares the exact type, so the invalid variant of a model that does not know the role falls
    // through to the display text.
    if (value.metaType() == QMetaType::fromType<SqliteValue::Value>())
        return value.value<SqliteValue::Value>().text();
    return index.data(Qt::DisplayRole).toString();
}

QList<QStringList> modelRows(QAbstractItemModel *model, int firstColumn)
{
    // A model that loads in portions counts just the rows fetched so far, so the fetching has to
    // end before rowCount() is read below.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QList<QStringList> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c = firstColumn; c < model->columnCount(); ++c)
            row << cellText(model->index(r, c));
        rows << row;
    }
    return rows;
}

QStringList headerTexts(const QAbstractItemModel *model, int firstColumn)
{
    QStringList texts;
    for (int c = firstColumn; c < model->columnCount(); ++c)
        texts << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return texts;
}

void clickCell(QAbstractItemView *view, int row, int column, Qt::MouseButton button)
{
    // Runs on leaving the function, after the click, so the caller's next line sees the outcome of
    // the click.
    const auto settle = qScopeGuard([view] { waitUntilIdle(view); });
    const QModelIndex index = view->model()->index(row, column);
    // visualRect() is in viewport coordinates; without the scrolling, the centre of a cell out of
    // view would lie outside the viewport and the click would miss it.
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), button, Qt::NoModifier, centre);
}

namespace {
// These must match the object names in the window: child() fails the test and throws for a name it
// cannot find.
const char *const reportControls[] = {"filterGroupBox",
                                      "entryGroupBox",
                                      "entryDetailBox",
                                      "filterSearchEdit",
                                      "filterSearchButton",
                                      "filterSearchClearButton",
                                      "filterSearchCriteriaLabel",
                                      "filterExactRadio",
                                      "filterLikeRadio",
                                      "filterComboBox",
                                      "entrySearchEdit",
                                      "entrySearchButton",
                                      "entrySearchClearButton",
                                      "entrySearchCriteriaLabel",
                                      "entryLikeRadio",
                                      "entryExactRadio",
                                      "entryComboBox",
                                      "entrySLabel",
                                      "entrySCLabel",
                                      "entrySFLabel",
                                      "filterSLabel",
                                      "filterSCLabel",
                                      "filterSFLabel",
                                      "groupEntryCheckBox",
                                      "filterView",
                                      "entryView"};

} // namespace

void verifyReportControls(QWidget *window, bool enabled)
{
    // A failing check returns from this helper by default, not from the test function that called
    // it, so the caller goes on unless it asks whether the test has failed.
    for (const char *name : reportControls)
        QVERIFY2(child<QWidget>(window, name)->isEnabled() == enabled, name);
    QCOMPARE(child<QAction>(window, "closeDatabaseAction")->isEnabled(), enabled);
    QCOMPARE(child<QAction>(window, "reloadAction")->isEnabled(), enabled);
    QCOMPARE(child<QAction>(window, "exportReportAction")->isEnabled(), enabled);
    QCOMPARE(child<QAction>(window, "activityAction")->isEnabled(), enabled);
    QCOMPARE(child<QAction>(window, "openDatabaseAction")->isEnabled(), !enabled);
    for (const char *name : {"exitAction", "aboutAction", "optionsAction", "searchFilterAction",
                             "searchEntryAction", "copyEntryAction", "copyDetailAction",
                             "openUrlInBrowserAction", "openLinkInBrowserAction"})
        QVERIFY2(child<QAction>(window, name)->isEnabled(), name);
}

bool waitUntilIdle(QWidget *widget, int timeoutMs, const char *file, int line)
{
    QWidget *window = widget ? widget->window() : nullptr;
    if (!window)
        return true;
    // A window without the property gives an invalid variant, which reads as false, and so counts
    // as idle at once.
    const bool idle =
        QTest::qWaitFor([window] { return !window->property("busy").toBool(); }, timeoutMs);
    // Records the failure without leaving the test; the return value is there for a caller that
    // wants to stop.
    if (!idle)
        QTest::qFail("the window is still busy", file, line);
    return idle;
}

void openReport(QWidget *window, const QString &path)
{
    bool handled = false;
    // Has to be armed before trigger(): a dialog that runs its own event loop in there would block
    // this function with nobody to answer it.
    answerNextFileDialog(path, &handled);
    auto *open = window->findChild<QAction *>(QStringLiteral("openDatabaseAction"));
    open->trigger();
    if (!handled)
        qWarning("the Open dialog did not come");
    waitUntilIdle(window);
}

} // namespace TestSupport
