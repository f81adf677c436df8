#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

class QAbstractItemModel;
class QAbstractItemView;
class QWidget;

// Helpers shared by the tests: report fixtures written and read through the SQLite C API
// (independently of the program's Qt SQL code), an isolated settings store, and driving the
// program's modal dialogs and popup menus from the event loop.
namespace TestSupport {

// One row of access_report; a field left unset is NULL.
struct ReportRow
{
    QVariant id, datet, url, callerip, username, callermac, action, size, mimetype, accountid,
        name, surname, socialid, link, method, weight, category, groupnum, retcode, groupname;

    QVariant field(const QString &column) const;
};

// The twenty columns of access_report in table order.
QStringList reportColumns();

// Writes a new report holding `rows`; the table gets only `columns` (default: all twenty).
// Returns false (with a QWARN) when SQLite fails.
bool writeReport(const QString &path, const QList<ReportRow> &rows,
                 const QStringList &columns = reportColumns());

// A small report with a skewed spread of users, addresses and machines, NULLs, quotes,
// separators and line breaks in values.
QList<ReportRow> sampleRows();

// Runs `sql` read-only on the report through the SQLite C API and returns every row as text
// (NULL as empty text). Integers and texts can be bound.
QList<QStringList> queryReport(const QString &path, const QString &sql,
                               const QVariantList &binds = {});

// The bytes of a file, and the sorted names in its folder: a report must stay as it was.
QByteArray fileBytes(const QString &path);
QStringList folderListing(const QString &folder);

// Points the native settings store at a fresh temporary folder for as long as it lives.
class IsolatedSettings
{
public:
    IsolatedSettings();
    ~IsolatedSettings();
    QString folder() const { return dir.path(); }
    // Removes every key.
    void clear();

private:
    QTemporaryDir dir;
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

// Types `path` into a Qt file dialog's name field once the dialog is active, then presses Return.
void typeIntoFileDialog(QWidget *dialog, const QString &path);

// Every row of a model as text, fetching all of it; columns from `firstColumn` on.
QList<QStringList> modelRows(QAbstractItemModel *model, int firstColumn = 0);

// The horizontal header texts of a model from `firstColumn` on.
QStringList headerTexts(const QAbstractItemModel *model, int firstColumn = 0);

// Presses and releases the mouse on a cell of a view, as a user's click.
void clickCell(QAbstractItemView *view, int row, int column, Qt::MouseButton button = Qt::LeftButton);

// Waits until the window that holds `widget` runs no statement any more (its "busy" property),
// so that what its views show is the end of the last gesture. False when it stays busy.
bool waitUntilIdle(QWidget *widget, int timeoutMs = 30000);

// Opens `path` through File > Open and the real file dialog of `window` (a MainWindow).
void openReport(QWidget *window, const QString &path);

// The main window's widget or action of that object name (fails the test when absent).
template <class T> T *child(QWidget *window, const char *name);

} // namespace TestSupport

#include "testsupport_impl.h"
