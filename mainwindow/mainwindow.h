#pragma once

#include "reportstatements.h"

#include <QHash>
#include <QMainWindow>
#include <QString>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QModelIndex;
class QPoint;
class QSqlDatabase;
class QSqlQuery;
class QSqlQueryModel;

namespace Ui {
class MainWindow;
}

// The program's one window. It owns the report connection's views and state: the filter panel
// (distinct values of one column with their counts), the entry panel (the rows of a value, plain
// or grouped), the detail tree of one row, and the output actions.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens a report in place of the one open, if any. Every way of opening one comes here:
    // File > Open, the command line, a dropped file and the recent reports. A report that cannot
    // be opened gets the failure box and leaves no report open; one that opens goes to the top of
    // the recent reports.
    void openReport(const QString &fileName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private Q_SLOTS:
    // Context menus (mainwindow_output.cpp)
    void displayEntryViewContextMenu(QPoint point);
    void displayDetailTreeContextMenu(QPoint point);

    // Window and report (mainwindow.cpp, mainwindow_report.cpp, mainwindow_dialogs.cpp)
    void on_exitAction_triggered();
    void on_openDatabaseAction_triggered();
    void on_aboutAction_triggered();
    void on_closeDatabaseAction_triggered();
    void on_optionsAction_triggered();

    // Filter panel (mainwindow_filter.cpp; pressing a value lists its rows: mainwindow_entry.cpp)
    void on_filterComboBox_currentIndexChanged(int index);
    void on_filterView_pressed(const QModelIndex &index);
    void on_filterSearchButton_clicked();
    void on_filterSearchClearButton_clicked();
    void on_searchFilterAction_triggered();

    // Grouping (mainwindow_grouping.cpp)
    void on_groupEntryCheckBox_clicked(bool checked);

    // Header sorting of both tables
    void sortEntryByColumn(int column);
    void sortFilterByColumn(int column);

    // Entry panel (mainwindow_entry.cpp)
    void on_entrySearchButton_clicked();
    void on_searchEntryAction_triggered();
    void on_entryComboBox_currentIndexChanged(int index);
    void on_entrySearchClearButton_clicked();

    // Clipboard and browser (mainwindow_output.cpp)
    void on_copyEntryAction_triggered();
    void on_copyDetailAction_triggered();
    void on_openUrlInBrowserAction_triggered();
    void on_openLinkInBrowserAction_triggered();

    // Detail tree (mainwindow_detail.cpp)
    void on_entryView_pressed(const QModelIndex &index);

    // Export (mainwindow_export.cpp)
    void on_exportReportAction_triggered();

    // Lays out the entry table's headers for the installed result (mainwindow_grouping.cpp)
    void setViewMode();

private:
    // Construction and the window-wide rules (mainwindow.cpp)
    void buildCatalogue();
    void setupFilterView();
    void connectViews();
    void setReportControlsEnabled(bool enabled);

    // Settings (mainwindow_settings.cpp)
    void readSettings();
    void writeSettings();
    void applyOutputPreferences();

    // Recent reports and dropped files (mainwindow_opening.cpp)
    void rememberRecentReport(const QString &fileName);
    void openRecentReport(const QString &fileName);
    void fillRecentReportsMenu();
    static QString droppedReport(const QMimeData *data);

    // Report connection (mainwindow_report.cpp)
    QString askReportFileName();
    bool openDatabase(const QString &fileName, const QString &connectionName);
    void closeDatabase(const QString &connectionName);
    void loadAllEntries();
    void resetViews();
    QHash<int, QString> queryFieldNames(QSqlQuery query);
    static QSqlDatabase reportDatabase();
    void fillColumnChoosers();

    // Running statements (mainwindow_report.cpp)
    void setBusy(bool busy);
    void installOnEntryQuery(const ReportStatement &statement);
    static QSqlQuery runStatement(const ReportStatement &statement);
    bool filterRowIsCurrent() const;
    ReportStatement::SearchMode filterSearchMode() const;
    ReportStatement::SearchMode entrySearchMode() const;
    QString entryOrderWord() const;
    std::optional<ReportStatements::ValueFilter> currentValueFilter() const;

    // The five columns the choosers offer, by chooser index.
    struct ChooserColumn
    {
        QString name;
        QString label;
    };
    std::optional<ChooserColumn> chooserColumn(int index) const;

    // Grouping (mainwindow_grouping.cpp)
    QString groupingColumns();
    void labelCountColumn();
    // Header labels of columns 1 and up in the grouped or the single-row layout.
    QStringList layoutLabels(bool grouped) const;
    void runGroupedSearch(const ReportStatements::Search &search);
    void runGroupedSort(int column, const QString &word);

    // Output (mainwindow_output.cpp, mainwindow_export.cpp)
    void startBrowser(const QString &address);
    QString askExportFileName();
    QStringList exportHeaderTexts(int fieldCount) const;

    // The grouped layout's column count, and the sort section it parks the indicator on: one past
    // the last column of the single-row layout.
    static constexpr int groupedColumnCount = 6;
    static constexpr int groupedSortSection = 9;

    Ui::MainWindow *ui = nullptr;
    QSqlQueryModel *entryModel = nullptr;
    QSqlQueryModel *filterModel = nullptr;
    QSqlQuery *entryQuery = nullptr;
    // The File menu's entries for the recent reports, between its two separators.
    QList<QAction *> recentReportActions;

    QString httpApplication;
    QString delimiter;
    bool csvContainsHeaders = true;

    // Column catalogue: display labels, translated once at construction.
    QString idLabel;
    QString datetLabel;
    QString urlLabel;
    QString callerIpLabel;
    QString accountIdLabel;
    QString usernameLabel;
    QString nameLabel;
    QString surnameLabel;
    QString socialIdLabel;
    QString callerMacLabel;
    QString linkLabel;
    QString actionLabel;
    QString methodLabel;
    QString sizeLabel;
    QString weightLabel;
    QString categoryLabel;
    QString groupNumLabel;
    QString retCodeLabel;
    QString mimeTypeLabel;
    QString groupNameLabel;
    QString connectionLabel;

    QString filterColumnLabel;
    QString filterColumn;
    QString filterValue;
    QString entrySearchColumn;

    QString entryColumns;
    QString groupedEntryColumns;
    QString detailColumns;

    QHash<int, QString> entryColumnBySection;
    QHash<QString, QString> columnLabels;
    QHash<int, QString> groupedColumnBySection;
};
