#pragma once

#include "reportfixtures.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractItemModel;
class QAbstractItemView;
class QWidget;

// Helpers of the widget tests: driving the program's modal dialogs and popup menus from the
// event loop, reading views, and finding the window's widgets. The fixtures are in
// reportfixtures.h.
namespace TestSupport {

// Stops every poll of onNextModal(), onNextMessageBox() and onNextPopup() that is still waiting,
// so that a poll that outlived its test never answers the next test's dialog.
void stopDialogPolls();

// Owns the polls started while it lives: stops every waiting poll when it goes. A Session holds
// one; tests without a Session stop them in their cleanup().
class DialogPolls
{
public:
    DialogPolls() = default;
    ~DialogPolls() { stopDialogPolls(); }
    DialogPolls(const DialogPolls &) = delete;
    DialogPolls &operator=(const DialogPolls &) = delete;
};

// The one way the tests watch for dialogs: polled from the event loop every 10 ms, with a fresh
// timer each time, so that watching goes on inside the nested event loop of a dialog that a
// handler opens. Calls `handler` once for every widget that `find` gives (the active modal widget
// when none is given) and that it has not given before, until the watch goes. The polls for the
// next widget below are built on it and end with stopDialogPolls() as well.
class ModalWatch
{
public:
    using Handler = std::function<void(QWidget *)>;
    using Finder = std::function<QWidget *()>;
    explicit ModalWatch(Handler handler, Finder find = {});
    ~ModalWatch();
    ModalWatch(const ModalWatch &) = delete;
    ModalWatch &operator=(const ModalWatch &) = delete;

    struct State;

private:
    std::shared_ptr<State> state;
};

// Calls `handler` with the next modal widget that becomes active (polled from the event loop).
// Call it before the action that opens the dialog. A dialog that never comes fails the test
// that waits for `handled`.
void onNextModal(std::function<void(QWidget *)> handler, bool *handled = nullptr,
                 int timeoutMs = 30000);

// Same for the next modal message box; a dialog that is still closing is passed over.
void onNextMessageBox(std::function<void(QWidget *)> handler, bool *handled = nullptr,
                      int timeoutMs = 30000);

// Same for the next popup menu (a context menu shown with QMenu::exec).
void onNextPopup(std::function<void(QWidget *)> handler, bool *handled = nullptr,
                 int timeoutMs = 30000);

// Answers the next Qt file dialog: types `path` into its file name edit and presses Return;
// an empty path cancels it with Escape.
void answerNextFileDialog(const QString &path, bool *handled = nullptr);

// Types `path` into a Qt file dialog's name field once the dialog is active, calls `beforeReturn`
// (when given), then presses Return. The one place that drives a file dialog.
void typeIntoFileDialog(QWidget *dialog, const QString &path,
                        const std::function<void()> &beforeReturn = {});

// Types `text` key by key into `widget`; QTest's own typing knows only ASCII.
void typeKeys(QWidget *widget, const QString &text);

// A cell's whole value as text, as SQLite gives it (NULL as the empty text), where the model gives
// its value (SqliteValue::ValueRole); else its display text.
QString cellText(const QModelIndex &index);

// Every row of a model as cellText(), fetching all of it; columns from `firstColumn` on. The
// display text of a value is tested on its own.
QList<QStringList> modelRows(QAbstractItemModel *model, int firstColumn = 0);

// The horizontal header texts of a model from `firstColumn` on.
QStringList headerTexts(const QAbstractItemModel *model, int firstColumn = 0);

// Presses and releases the mouse on a cell of a view, as a user's click.
void clickCell(QAbstractItemView *view, int row, int column,
               Qt::MouseButton button = Qt::LeftButton);

// Waits until the window that holds `widget` runs no statement any more (its "busy" property),
// so that what its views show is the end of the last gesture. A window that stays busy fails the
// running test at the line that waited (the caller's, or the gesture's that waited for it), not
// at a later assertion; false then.
bool waitUntilIdle(QWidget *widget, int timeoutMs = 30000, const char *file = __builtin_FILE(),
                   int line = __builtin_LINE());

// Checks every widget and action that an open report enables (and "&Open", which it
// disables) against `enabled`; the actions that no report changes are always enabled.
void verifyReportControls(QWidget *window, bool enabled);

// Opens `path` through File > Open and the real file dialog of `window` (a MainWindow).
void openReport(QWidget *window, const QString &path);

// The main window's widget or action of that object name (fails the test when absent).
template <class T> T *child(QWidget *window, const char *name);

} // namespace TestSupport

#include "testsupport_impl.h"
