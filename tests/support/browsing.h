#pragma once

#include "browsingdata.h"
#include "testsupport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class MainWindow;
class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QHeaderView;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimer;
class QTreeWidget;

// Helpers of the browsing tests: a report with the values that searches need, the main window
// with its widgets by name, and the user's gestures on choosers, headers, tables and edits.
namespace Browsing {

// A shown and active main window, with the widgets the browsing tests use.
class Session
{
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    MainWindow *window() const { return mainWindow.get(); }
    void open(const QString &path) const;
    void close() const;

    QTableView *filterView = nullptr;
    QTableView *entryView = nullptr;
    QHeaderView *filterHeader = nullptr;
    QHeaderView *entryHeader = nullptr;
    QComboBox *filterComboBox = nullptr;
    QComboBox *entryComboBox = nullptr;
    QLineEdit *filterSearchEdit = nullptr;
    QLineEdit *entrySearchEdit = nullptr;
    QLabel *filterCriteria = nullptr;
    QLabel *entryCriteria = nullptr;
    QPushButton *filterSearchButton = nullptr;
    QPushButton *filterShowAllButton = nullptr;
    QPushButton *entrySearchButton = nullptr;
    QPushButton *entryClearButton = nullptr;
    QRadioButton *filterLikeRadio = nullptr;
    QRadioButton *filterExactRadio = nullptr;
    QRadioButton *entryLikeRadio = nullptr;
    QRadioButton *entryExactRadio = nullptr;
    QCheckBox *groupCheckBox = nullptr;
    QTreeWidget *detailTree = nullptr;
    QAction *openAction = nullptr;
    QAction *closeAction = nullptr;
    QAction *exportAction = nullptr;

    // What the two tables show, every row fetched; the entry rows start with the hidden id. The
    // filter rows are each value with its rows; filterCounts() adds its bytes and share.
    QList<QStringList> filterRows() const;
    QList<QStringList> filterCounts() const;
    QList<QStringList> entryRows() const;
    QStringList choosers(const QComboBox *box) const;

private:
    TestSupport::DialogPolls polls;
    std::unique_ptr<MainWindow> mainWindow;
};

// Types `path` into an open file dialog's name field and presses Return.
void chooseInFileDialog(QFileDialog *dialog, const QString &path);

// The user's gestures.
void choose(QComboBox *box, int index);          // Home, then Down, on the chooser
void click(QAbstractButton *button);             // mouse click at the button's centre
void clickHeader(QTableView *view, int section); // mouse click on a header section
// The same click, returning at once as a user's click does: for a sort the test holds back.
void clickHeaderNow(QTableView *view, int section);
void pressRow(QTableView *view, int row);        // mouse click on a visible cell of the row
void moveToRow(QTableView *view, int row);       // keyboard: Ctrl+Home, then Down
void type(QLineEdit *edit, const QString &text); // replaces the edit's text by typing keys

// Why the entry table's columns do not read as they should, or an empty text: every shown column
// but the Address is as wide as the widest of its title and its texts in sight (up to 320 px) and
// no more than a sort indicator wider, and the Address fills the rest of the table's width. The
// widths are measured with the view's own fonts.
QString columnFitFault(const QTableView *view, int addressSection);

// Notes and closes every message box that shows while it lives, so that an unexpected box
// neither blocks the test nor goes unseen.
class MessageBoxWatch
{
public:
    MessageBoxWatch();
    ~MessageBoxWatch();
    MessageBoxWatch(const MessageBoxWatch &) = delete;
    MessageBoxWatch &operator=(const MessageBoxWatch &) = delete;
    QStringList titles() const { return *seen; }

private:
    std::shared_ptr<QStringList> seen;
    std::unique_ptr<TestSupport::ModalWatch> watch;
};

} // namespace Browsing
