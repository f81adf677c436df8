#pragma once

#include "reportstatements.h"

#include <QVariant>

#include <functional>

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>

class ActivityWindow;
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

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
    void on_activityAction_triggered();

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

    // Report connection (mainwindow_report.cpp)
    QString askReportFileName();
    bool openDatabase(const QString &fileName, const QString &connectionName);
    void closeDatabase(const QString &connectionName);
    void loadAllEntries();
    void resetViews();
    static QSqlDatabase reportDatabase();
    void fillColumnChoosers();

    // Running statements (mainwindow_statements.cpp)
    using RowsHandler =
        std::function<void(const QList<QVariantList> &rows, const QString &error)>;
    // Runs a statement with a small result (a detail row, a few hundred counts) and calls `done`
    // with its rows, or with SQLite's reason when it failed. `activity` says what runs.
    void runRowsStatement(const SqlStatement &statement, const QString &activity,
                          const RowsHandler &done);
    void setBusy(bool busy);
    void installOnEntryQuery(const SqlStatement &statement);
    static QSqlQuery runStatement(const SqlStatement &statement);
    bool filterRowIsCurrent() const;
    ReportStatements::SearchMode filterSearchMode() const;
    ReportStatements::SearchMode entrySearchMode() const;
    Qt::SortOrder entrySortOrder() const;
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
    void runGroupedSort(int column, Qt::SortOrder order);

    // Detail tree (mainwindow_detail.cpp)
    void showDetail(const QList<QVariantList> &rows, const QString &site);

    // Activity chart (mainwindow_activity.cpp). The entry table's rows: the pressed value, the
    // search in force; the chart counts the same rows and is told whenever they change.
    ReportStatements::EntryConditions entryConditions() const;
    void entryConditionsChanged();
    void countActivity();
    QString activityTitle(const ReportStatements::EntryConditions &conditions) const;
    QString columnLabel(const QString &column) const;
    void searchEntriesByTime(const QString &searchText);

    // Output (mainwindow_output.cpp, mainwindow_export.cpp)
    void startBrowser(const QString &address);
    QString askExportFileName();
    QStringList exportHeaderTexts(int fieldCount) const;

    Ui::MainWindow *ui = nullptr;
    QSqlQueryModel *entryModel = nullptr;
    QSqlQueryModel *filterModel = nullptr;
    QSqlQuery *entryQuery = nullptr;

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
    QVariant filterValue;
    QString entrySearchColumn;

    // Detail item labels by column name.
    QHash<QString, QString> columnLabels;

    // The open activity chart, the conditions it counts, and the number of its latest counting:
    // results of an earlier one are dropped.
    QPointer<ActivityWindow> activityWindow;
    std::optional<ReportStatements::EntryConditions> activityConditions;
    quint64 activityRequest = 0;
};
