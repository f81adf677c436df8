/*
 * Drives a real main window with mouse and key events and reads back what its tables hold. A
 * Session makes the window, waits for it to become active and looks up the widgets; the free
 * functions then act on those widgets. Most of these wait through TestSupport::waitUntilIdle
 * before they return, so that the next step meets a settled window, while clickHeaderNow returns
 * at once. columnFitFault measures a table's layout, and MessageBoxWatch dismisses message boxes
 * and keeps their titles.
 */
#include "browsing.h"

#include "mainwindow.h"

#include <QScopeGuard>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace Browsing {

Session::Session() : mainWindow(std::make_unique<MainWindow>())
{
    MainWindow *w = mainWindow.get();
    // Wide enough for every entry column to be on screen, so that a header click reaches it, and
    // where the tests' pointer positions expect it, whatever a first start chooses.
    w->setGeometry(200, 200, 1900, 1000);
    w->show();
    // A window that never becomes active gives only a warning, and the set-up goes on. Later
    // failures about the keyboard focus may have their cause here.
    if (!QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }))
        qWarning("the main window did not become active");

    // The widgets are looked up by object name, so renaming one in the window means changing it
    // here too. The views come first because their headers are taken from them.
    filterView = TestSupport::child<QTableView>(w, "filterView");
    entryView = TestSupport::child<QTableView>(w, "entryView");
    filterHeader = filterView->horizontalHeader();
    entryHeader = entryView->horizontalHeader();
    filterComboBox = TestSupport::child<QComboBox>(w, "filterComboBox");
    entryComboBox = TestSupport::child<QComboBox>(w, "entryComboBox");
    filterSearchEdit = TestSupport::child<QLineEdit>(w, "filterSearchEdit");
    entrySearchEdit = TestSupport::child<QLineEdit>(w, "entrySearchEdit");
    filterCriteria = TestSupport::child<QLabel>(w, "filterSearchCriteriaLabel");
    entryCriteria = TestSupport::child<QLabel>(w, "entrySearchCriteriaLabel");
    filterSearchButton = TestSupport::child<QPushButton>(w, "filterSearchButton");
    // Member and widget differ in name here: show all is the filter side's clear button.
    filterShowAllButton = TestSupport::child<QPushButton>(w, "filterSearchClearButton");
    entrySearchButton = TestSupport::child<QPushButton>(w, "entrySearchButton");
    entryClearButton = TestSupport::child<QPushButton>(w, "entrySearchClearButton");
    filterLikeRadio = TestSupport::child<QRadioButton>(w, "filterLikeRadio");
    filterExactRadio = TestSupport::child<QRadioButton>(w, "filterExactRadio");
    entryLikeRadio = TestSupport::child<QRadioButton>(w, "entryLikeRadio");
    entryExactRadio = TestSupport::child<QRadioButton>(w, "entryExactRadio");
    groupCheckBox = TestSupport::child<QCheckBox>(w, "groupEntryCheckBox");
    detailTree = TestSupport::child<QTreeWidget>(w, "detailTree");
    openAction = TestSupport::child<QAction>(w, "openDatabaseAction");
    closeAction = TestSupport::child<QAction>(w, "closeDatabaseAction");
    exportAction = TestSupport::child<QAction>(w, "exportReportAction");
}

// Deleting the window through its unique_ptr needs the complete MainWindow, which is included
// here.
Session::~Session() = default;

void Session::open(const QString &path) const
{
    TestSupport::openReport(mainWindow.get(), path);
    // The offscreen platform activates no window when the dialog has gone; a desktop gives the
    // keyboard back to the main window.
    MainWindow *w = mainWindow.get();
    // Asked for explicitly, as the keyboard steps that follow rely on the main window being
    // active.
    w->activateWindow();
    if (!QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }))
        qWarning("the main window did not become active again");
}

// Unlike click and its like, this adds no wait of its own after the action.
void Session::close() const
{
    closeAction->trigger();
}

// Only the first two cells of each row, for tests that do not care about the rest. A shorter row
// is kept as it is.
QList<QStringList> Session::filterRows() const
{
    QList<QStringList> rows = filterCounts();
    for (QStringList &row : rows)
        row = row.mid(0, 2);
    return rows;
}

QList<QStringList> Session::filterCounts() const
{
    return TestSupport::modelRows(filterView->model());
}

QList<QStringList> Session::entryRows() const
{
    return TestSupport::modelRows(entryView->model());
}

// The entries in their order, so a position in this list is the index that choose takes.
QStringList Session::choosers(const QComboBox *box) const
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

void chooseInFileDialog(QFileDialog *dialog, const QString &path)
{
    TestSupport::typeIntoFileDialog(dialog, path);
}

// Home goes to the first entry and each Down one further: index 2 is Home, Down, Down. The entries
// on the way become current too, and so does whatever hangs on them. Down steps over disabled
// entries, so the index counts enabled ones only.
void choose(QComboBox *box, int index)
{
    // The guard runs as the function is left, after the last key, so there is one wait for the
    // whole series.
    const auto settle = qScopeGuard([box] { TestSupport::waitUntilIdle(box); });
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

void click(QAbstractButton *button)
{
    const auto settle = qScopeGuard([button] { TestSupport::waitUntilIdle(button); });
    // A check box or radio button takes clicks on its indicator and text only, which may be
    // narrower than the widget the layout gave it.
    const int width = qMin(button->width(), button->sizeHint().width());
    // For a check box laid out 400 pixels wide with a hint of 120, the click lands at 60, on its
    // text, and not at 200, in the empty part.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(width / 2, button->height() / 2));
}

// The position is the viewport's, with scrolling already taken off, so the click has to go to the
// header's viewport. The section must be on screen. There is no wait: work begun by the click may
// still be running on return.
void clickHeaderNow(QTableView *view, int section)
{
    QHeaderView *header = view->horizontalHeader();
    const QPoint centre(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

// Scrolling brings the section on screen first. It needs a cell to scroll to, so an empty table is
// clicked as it stands; otherwise the view also goes to its first row.
void clickHeader(QTableView *view, int section)
{
    const auto settle = qScopeGuard([view] { TestSupport::waitUntilIdle(view); });
    if (view->model()->rowCount() > 0)
        view->scrollTo(view->model()->index(0, section));
    clickHeaderNow(view, section);
}

void pressRow(QTableView *view, int row)
{
    const auto settle = qScopeGuard([view] { TestSupport::waitUntilIdle(view); });
    TestSupport::clickCell(view, row, 1);
}

// Goes by keys where pressRow clicks the row directly: row 3 is Ctrl+Home and three times Down, so
// the rows before it become current on the way.
void moveToRow(QTableView *view, int row)
{
    const auto settle = qScopeGuard([view] { TestSupport::waitUntilIdle(view); });
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(view, Qt::Key_Down);
}

// The old text is selected and deleted first, so the new one replaces it. An empty text just
// clears the field.
void type(QLineEdit *edit, const QString &text)
{
    const auto settle = qScopeGuard([edit] { TestSupport::waitUntilIdle(edit); });
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    TestSupport::typeKeys(edit, text);
}

// Returns the first fault found in words, or an empty string if the columns fit. Every visible
// column but the address one must be as wide as its title and the texts on screen need; the
// address column takes the room left over.
QString columnFitFault(const QTableView *view, int addressSection)
{
    const QAbstractItemModel *model = view->model();
    const QHeaderView *header = view->horizontalHeader();
    const QFontMetrics textMetrics(view->font());
    const QFontMetrics titleMetrics(header->font());
    // A cell's text has the focus frame's margin and a pixel on either side, a title the
    // header's margin.
    const int cellMargin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const int titleMargin = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin);
    // A column may be wider than its texts by this much, the room for a sort mark.
    const int indicator = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMarkSize) + titleMargin;
    // rowAt gives -1 where there is no row. At the top that becomes 0; at the bottom it means the
    // rows end early, so the model's last one is taken. An empty model leaves lastRow at -1, and
    // only the titles are measured.
    const int firstRow = qMax(0, view->rowAt(0));
    int lastRow = view->rowAt(view->viewport()->height() - 1);
    if (lastRow < 0)
        lastRow = model->rowCount() - 1;
    int total = 0;
    for (int column = 1; column < model->columnCount(); ++column) {
        if (view->isColumnHidden(column))
            continue;
        const int width = view->columnWidth(column);
        // Added before the address column is skipped, as the total is held against the viewport
        // below.
        total += width;
        if (column == addressSection)
            continue;
        int needed =
            titleMetrics.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString())
            + titleMargin;
        for (int row = firstRow; row <= lastRow; ++row)
            needed = qMax(needed,
                          textMetrics.horizontalAdvance(model->index(row, column).data().toString())
                              + cellMargin);
        // Longer texts are not given their full width: one that needs 500 pixels must get 320, or
        // up to the indicator more. The message still tells the 500.
        const int fitting = qMin(needed, 320);
        if (width < fitting || width > fitting + indicator)
            return QStringLiteral("column %1 (%2) is %3 px wide, its texts need %4")
                .arg(column)
                .arg(model->headerData(column, Qt::Horizontal).toString())
                .arg(width)
                .arg(needed);
    }
    const int viewport = view->viewport()->width();
    const int others = total - view->columnWidth(addressSection);
    // The columns must fill the viewport exactly if at least 160 pixels are left for the address.
    // With a viewport of 1000 and 700 for the others, the address must have 300; with 900 for the
    // others, the total is not checked.
    if (others + 160 <= viewport && total != viewport)
        return QStringLiteral("the columns take %1 px of %2").arg(total).arg(viewport);
    return {};
}

MessageBoxWatch::MessageBoxWatch() : seen(std::make_shared<QStringList>())
{
    // The second function looks for a visible message box among all top-level windows, and the
    // first is handed what it found. The list is shared with the first function, so it lives as
    // long as either holder.
    watch = std::make_unique<TestSupport::ModalWatch>(
        [list = seen](QWidget *widget) {
            *list << widget->windowTitle();
            // The cast holds because the search below returns nothing but message boxes. Rejecting
            // closes the box without accepting it, so the code that waits for it can go on.
            static_cast<QMessageBox *>(widget)->reject();
        },
        []() -> QWidget * {
            const QWidgetList widgets = QApplication::topLevelWidgets();
            for (QWidget *widget : widgets) {
                if (qobject_cast<QMessageBox *>(widget) && widget->isVisible())
                    return widget;
            }
            return nullptr;
        });
}

MessageBoxWatch::~MessageBoxWatch() = default;

} // namespace Browsing
