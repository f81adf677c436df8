#pragma once

#include "reportstatements.h"

#include <QVariant>

#include <functional>
#include <memory>

#include "resultmodel.h"
#include "windowtable.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPersistentModelIndex>
#include <QMainWindow>
#include <QPointer>
#include <QString>

class ActivityWindow;
class QLabel;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QModelIndex;
class QPoint;
class QPushButton;
class QSettings;
class QTimer;
class ScratchSubfolder;
class StatementWorker;

namespace Ui {
class MainWindow;
} // namespace Ui

// The program's one window. It owns the report connection's views and state: the filter panel
// (distinct values of one column with their counts), the entry panel (the rows of a value, plain
// or grouped), the detail tree of one row, and the output actions.
//
// Every statement runs off the window's thread (mainwindow_statements.cpp): while one runs, the
// window stays live, the status bar's progress says what runs, and Cancel or Escape stops it.
// Each of the two tables is one WindowTable (windowtable.h): its view, model, worker, run,
// request and sort indicator together. The column names and labels come from ReportCatalogue.
class MainWindow : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens a report in place of the one open, if any. Every way of opening one comes here:
    // File > Open, the command line, a dropped file and the recent reports. A report that cannot
    // be opened gets the failure box and leaves no report open; one that opens goes to the top of
    // the recent reports.
    void openReport(const QString &fileName);
    // Whether a statement of the window runs.
    bool isBusy() const;

Q_SIGNALS:
    void busyChanged(bool busy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private Q_SLOTS:
    // Each is named for what it does and connected to its controls in connectControls()
    // (mainwindow.cpp), which the compiler checks.

    // Context menus (mainwindow_output.cpp)
    void displayEntryViewContextMenu(QPoint point);
    void displayDetailTreeContextMenu(QPoint point);
    // The entry header's columns to show (mainwindow_columns.cpp)
    void displayEntryHeaderContextMenu(QPoint point);

    // Window and report (mainwindow.cpp, mainwindow_report.cpp, mainwindow_dialogs.cpp; Tools >
    // Activity: mainwindow_activity.cpp)
    void quit();
    void askAndOpenReport();
    void showAbout();
    void closeOpenReport();
    void editOptions();
    void showActivityChart();

    // Filter panel (mainwindow_filter.cpp; pressing a value lists its rows: mainwindow_entry.cpp)
    void countChosenColumn(int index);
    void pressFilterValue(const QModelIndex &index);
    void searchFilterValues();
    void showAllEntries();
    void focusFilterSearch();

    // Grouping (mainwindow_grouping.cpp)
    void showGrouped(bool checked);

    // Time window (mainwindow_timewindow.cpp): the From and To fields, and a drag across the
    // chart's bars
    void applyTimeWindow();
    void chooseTimeWindow(const QString &from, const QString &to);

    // Header sorting of both tables (mainwindow_entry.cpp, mainwindow_filter.cpp)
    void sortEntryByColumn(int column);
    void sortFilterByColumn(int column);

    // Entry panel (mainwindow_entry.cpp)
    void searchEntries();
    void focusEntrySearch();
    void chooseEntrySearchColumn(int index);
    void clearEntrySearch();

    // Clipboard and browser (mainwindow_output.cpp)
    void copyEntry();
    void copyDetail();
    void openAddressInBrowser();
    void openLinkInBrowser();

    // Detail tree (mainwindow_detail.cpp)
    void showEntryDetail(const QModelIndex &index);

    // Export (mainwindow_export.cpp)
    void exportEntries();

    // Lays out the entry table's headers for the installed result (mainwindow_grouping.cpp)
    void setViewMode();

private:
    // Construction and the window-wide rules (mainwindow.cpp)
    // The keys of the search edits and the tables; true when one was taken.
    bool keyPressed(QObject *watched, int key);
    // A column's label, or the count column's, as the window shows it.
    static QString labelOf(const QString &column);
    void connectControls();
    void setupFilterView();
    void connectViews();
    void setReportControlsEnabled(bool enabled);
    void setupReload();
    void reloadReport();
    void setupProgress();

    // Readable tables (mainwindow_tables.cpp): one line per row, entry columns as wide as their
    // texts with the Address taking the rest, each table's number of rows, and a word in the
    // table's area when a result has no rows.
    void setupTables();
    void fitEntryColumns();
    void fitFilterColumns();
    void fitAddressColumn();
    int entryLayout() const;
    int addressSection() const;
    // The column name of an entry section in the installed result.
    QString sectionColumn(int section) const;
    void keepUserWidth(int section, int newSize);
    void showRowCounts();
    QString rowCountText(const ResultModel::Result &result, bool groups,
                         const std::optional<ReportStatements::ValueFilter> &filter) const;
    bool showEmptyNote(const ResultModel *model, QWidget *note) const;
    void readColumnWidths();
    void writeColumnWidths(QSettings &settings) const;

    // Keyboard and screen reader (mainwindow_accessibility.cpp): names from the labels, the
    // status bar's names of what runs, and mnemonics that act in the panel being worked in.
    static void installAccessibility();
    void nameControls();
    void nameProgress();
    void followPanel(QWidget *focused);

    // Settings (mainwindow_settings.cpp)
    void readSettings();
    void writeSettings();
    void applyOutputPreferences();

    // Recent reports and dropped files (mainwindow_opening.cpp)
    void rememberRecentReport(const QString &fileName);
    void openRecentReport(const QString &fileName);
    void fillRecentReportsMenu();
    void fillRecentReportsMenu(const QStringList &reports);
    static QString droppedReport(const QMimeData *data);

    // Report connection (mainwindow_report.cpp)
    QString askReportFileName();
    void reportOpened(const QString &fileName, const QString &error);
    void showOpenFailure(const QString &error);
    void closeReport();
    void loadAllEntries();
    void resetViews();
    void fillColumnChoosers();

    // Running statements (mainwindow_statements.cpp)
    using ShownHandler = WindowTable::ShownHandler;
    // Runs `statement` for a table; the table keeps its rows until the result's first screen is
    // there. A newer run for the same table replaces this one.
    void runTable(WindowTable &table, const SqlStatement &statement, const QString &what,
                  const ShownHandler &shown = {});
    using RowsHandler = std::function<void(const QList<QVariantList> &rows, const QString &error)>;
    // Runs a statement with a small result (a detail row, a few hundred counts) and calls `done`
    // with its rows, or with SQLite's reason when it failed. `what` says what runs.
    void runRowsStatement(const SqlStatement &statement, const QString &what,
                          const RowsHandler &done);
    // When the table's pending run is cancelled, `undo` puts back what the action changed
    // before it ran; the first action since the shown result keeps its own.
    void undoOnCancel(WindowTable &table, const ShownHandler &undo);
    void startWorkers();
    void stopWorkers();
    void connectWorker(WindowTable &table);
    void tableResult(WindowTable &table, quint64 id, const QString &name,
                     const QStringList &columns, qint64 rows, bool complete, const QString &error,
                     bool cancelled);
    void showTableResult(WindowTable &table, const QString &name, const QStringList &columns,
                         qint64 rows, bool complete);
    void startProgress(const QString &what);
    // A failure's message, shown until the next action has worked (clearFailure) or another
    // message replaces it.
    void showFailure(const QString &message);
    // `since`: the failures shown when the action that worked began; one shown after that is
    // another action's, and stays.
    void clearFailure(std::optional<quint64> since = std::nullopt);
    void showProgress();
    void updateBusy();
    void cancelRunning();
    void putBack(WindowTable &table);

    // The panels' state the statements are built from (mainwindow_filter.cpp,
    // mainwindow_entry.cpp)
    bool filterRowIsCurrent() const;
    ReportStatements::SearchMode filterSearchMode() const;
    ReportStatements::SearchMode entrySearchMode() const;
    Qt::SortOrder entrySortOrder() const;
    std::optional<ReportStatements::ValueFilter> currentValueFilter() const;
    // The filter table's section names, the counted column first.
    QStringList filterSectionNames() const;
    // Runs a statement of the filter table; once shown, its values are those of the column the
    // chooser named when it was asked for.
    void runCounts(const SqlStatement &statement, const QString &what,
                   const ShownHandler &shown = {});

    // The columns the choosers offer, by chooser index (mainwindow_entry.cpp).
    struct ChooserColumn
    {
        QString name;
        QString label;
    };
    std::optional<ChooserColumn> chooserColumn(int index) const;

    // The entry table's shown columns (mainwindow_columns.cpp): the single-row layout's columns
    // after the id, their select list, and a column's section in that layout (-1 when hidden).
    void setupEntryColumns();
    QStringList singleRowColumns() const;
    QString singleRowSelectList() const;
    int singleRowSection(const QString &column) const;
    void showEntryColumn(const QString &column, bool shown);
    void readEntryColumns();
    void writeEntryColumns(QSettings &settings) const;
    // A single-row statement of the entry table, made from the select list of the columns shown;
    // it is made again when they change.
    using EntryStatement = WindowTable::EntryStatement;
    void runEntries(const EntryStatement &make, const QString &what,
                    const ShownHandler &shown = {});

    // Grouping (mainwindow_grouping.cpp)
    // The grouping's columns for the pressed value, and the status message that names them.
    QString groupingColumns() const;
    QString groupingMessage() const;
    void labelCountColumn();
    void runLayout(bool grouped);
    void runGroupedSearch(const ReportStatements::Search &search);
    void runGroupedSort(int column, Qt::SortOrder order);

    // Time window (mainwindow_timewindow.cpp). The window in force narrows every statement of
    // both tables and the chart; the fields and both criteria labels say it.
    struct WindowFields
    {
        std::optional<ReportStatements::TimeWindow> window;
        QString from;
        QString to;
    };
    WindowFields windowFields() const;
    // Puts back a window with its fields and labels, and reads again a table whose rows are of
    // another window.
    void restoreWindowFields(const WindowFields &fields);
    void clearTimeWindow();
    void showTimeWindow();
    QString timeWindowText(const std::optional<ReportStatements::TimeWindow> &window) const;
    void rerunCounts();
    void rerunEntries();
    void catchUpWithWindow();

    // Detail tree (mainwindow_detail.cpp)
    void showDetail(const QList<QVariantList> &rows, const QString &site);

    // Activity chart (mainwindow_activity.cpp). The entry table's rows: the pressed value, the
    // search in force; the chart counts the same rows and is told whenever they change.
    ReportStatements::EntryConditions entryConditions() const;
    void entryConditionsChanged();
    void countActivity();
    void activityCancelled();
    QString activityTitle(const ReportStatements::EntryConditions &conditions) const;
    void searchEntriesByTime(const QString &searchText);

    // Output (mainwindow_output.cpp, mainwindow_export.cpp)
    void startBrowser(const QString &address);
    QString askExportFileName();
    void exportShownTable(const QString &fileName);
    void exportFinished(quint64 id, bool written, qint64 rows, const QString &error,
                        bool cancelled);
    QStringList exportHeaderTexts() const;

    Ui::MainWindow *ui = nullptr;
    // The two tables, each with its worker. One more worker reads the detail tree and other small
    // results; their scratch
    // files live in a folder of the open report's own inside the viewer's scratch folder, for as
    // long as the report is open. When it cannot be made, its errorString() says why.
    std::unique_ptr<ScratchSubfolder> scratchSubfolder;
    WindowTable filterTable;
    WindowTable entryTable;
    std::unique_ptr<StatementWorker> rowsWorker;
    // Exports of report rows run beside the views' statements, at once.
    std::unique_ptr<StatementWorker> exportWorker;
    bool reportOpen = false;
    // The report's path as the user chose it (the title, the recent reports), and the file it
    // names with its links resolved (the connections, the side files, the export's refusals).
    QString reportFileName;
    QString reportCanonicalName;

    bool wasBusy = false;
    quint64 openRun = 0;
    quint64 exportRun = 0;
    // An export chosen while the entry table waited for its result.
    QString exportAfterRun;
    // The report being opened, and the export's file as the status bar names it.
    QString openingFile;
    QString openingCanonical;
    QString exportingName;
    QHash<quint64, RowsHandler> rowsRuns;

    // The failure's message in the status bar, if it still shows one.
    QString failureMessage;
    quint64 failuresShown = 0;

    // What runs, shown in the status bar once it has run for a moment.
    QString progressText;
    QElapsedTimer progressClock;
    QTimer *progressTimer = nullptr;
    QLabel *progressLabel = nullptr;
    QPushButton *cancelButton = nullptr;

    // The entry table's widths the user has set, by layout (single rows, grouped) and column;
    // every other column is fitted to its texts.
    QHash<QString, int> userWidths[2];
    bool headerDragged = false;
    bool fittingColumns = false;
    // The application's focus changes while the window lives; not while its widgets go.
    QMetaObject::Connection followingFocus;
    QTimer *rowCountTimer = nullptr;
    // The panel whose mnemonics are in force: the one being worked in.
    QWidget *mnemonicPanel = nullptr;
    // The File menu's entries for the recent reports, between its two separators.
    QList<QAction *> recentReportActions;

    QString httpApplication;
    QString delimiter;
    bool csvContainsHeaders = true;

    QString filterColumnLabel;
    // The column the chooser names (the filter table's shownColumn is the one the shown list
    // counts: they differ while a new list is read), and the column of the pressed value.
    QString filterColumn;
    QString pressedColumn;
    QVariant filterValue;
    // The filter table's row whose entries the entry table shows, if one was pressed.
    QPersistentModelIndex shownFilterRow;
    QString entrySearchColumn;
    // The columns the single-row layout shows after the id, in the report's order.
    QStringList shownEntryColumns;
    // The time window in force, and those of the rows each table shows. It is never stored.
    std::optional<ReportStatements::TimeWindow> timeWindow;
    std::optional<ReportStatements::TimeWindow> countsWindow;
    std::optional<ReportStatements::TimeWindow> entriesWindow;
    // A table may have to read its rows again in the window put back by a cancel.
    bool windowCatchUp = false;

    // The open activity chart, the conditions it counts, and the number of its latest counting:
    // results of an earlier one are dropped.
    QPointer<ActivityWindow> activityWindow;
    std::optional<ReportStatements::EntryConditions> activityConditions;
    quint64 activityRequest = 0;
    // The last counting whose result the chart has shown.
    quint64 activityAnswered = 0;
};
