#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

namespace Browsing {
class Session;
}
class QWidget;

// A whole user session driven through the real widgets: open, every filter column, pressed
// values, searches in both panels and modes, header sorts, grouping on and off, the detail tree,
// both context menus with copying and the browser, export, close and exit. Each operation is
// timed, only to name one that hangs.
namespace FullSession {

// A message box that showed during the session (and was answered with its only button).
struct MessageBox
{
    QString title;
    QString text;
    int buttons = 0;
};

class Driver
{
public:
    // Exports are written into `exportFolder`.
    Driver(Browsing::Session &session, const QString &exportFolder);

    // Opens `path` through File > Open and its dialog. With `removeAfterChoosing` the file is
    // deleted once the dialog has accepted it.
    void open(const QString &path, bool removeAfterChoosing = false);
    bool reportIsOpen() const;

    // Every operation of the open report's views, ending with the report still open.
    void browseEverything();

    void close();
    void exit();

    int operations() const { return count; }
    QString slowest() const;
    // Operations that ran longer than any normal one could (an hour-glass that never ends).
    QStringList hangs() const { return hung; }
    QList<MessageBox> messageBoxes() const { return boxes; }
    // Export files written, and clipboard copies that did not hold the copied value.
    QStringList exports() const { return written; }
    QStringList badCopies() const { return copyFaults; }
    // The most items the detail tree held when the session looked at it.
    int detailItemsSeen() const { return detailItems; }

    // The texts the searches of browseEverything() type.
    static QStringList searchTexts();

    // Shows the context menu of `viewport` at `position` (after a right-button click there) and
    // clicks its action `actionName`.
    void contextMenu(QWidget *viewport, QPoint position, const char *actionName);

private:
    void step(const QString &name, const std::function<void()> &operation);
    // Runs `trigger`, answering every modal dialog that shows meanwhile: a file dialog with
    // `path` (removing the file afterwards when asked), a message box with its button.
    void withDialogs(const std::function<void()> &trigger, const QString &path,
                     bool removeAfterChoosing = false);

    void filterColumns();
    void filterSearches();
    void entrySearches();
    void sorts();
    void detailAndMenus();
    void grouping();
    void exportResult(const QString &name);

    Browsing::Session &session;
    QString exportFolder;
    int count = 0;
    qint64 slowestMs = -1;
    QString slowestName;
    QStringList hung;
    QList<MessageBox> boxes;
    QStringList written;
    QStringList copyFaults;
    int detailItems = 0;
};

} // namespace FullSession
