#pragma once

#include "reportstatements.h"
#include "resultmodel.h"

#include <QString>

#include <functional>
#include <memory>

class QHeaderView;
class QTableView;
class QWidget;
class StatementWorker;

// One table of the window (the filter values or the entries) with what belongs to it: its view
// and model, the worker that reads its results, the run it waits for, what it last asked for
// and the sort indicator of the result it shows. The window runs statements for a table and
// puts it back when a run is cancelled or fails (mainwindow_statements.cpp).
struct WindowTable
{
    // Called once the table shows the new result.
    using ShownHandler = std::function<void()>;
    // A single-row statement of the entry table, made from the select list of the columns shown.
    using EntryStatement = std::function<SqlStatement(const QString &columns)>;

    // The sort indicator as the shown result has it.
    struct SortIndicator
    {
        int section = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        bool shown = false;
    };

    // The run the table waits for, and what the table showed before it.
    struct Run
    {
        quint64 id = 0;
        ShownHandler shown;
        // Puts the controls back as they were for the shown result when the run is cancelled.
        ShownHandler undo;
        bool switched = false;
        ResultModel::Result before;
        QString shownColumnBefore;
        SortIndicator indicatorBefore;
        // The failures shown when the run began: a later one is another action's.
        quint64 failuresBefore = 0;
    };
    // What the table last asked for: File > Reload runs it again.
    struct Request
    {
        SqlStatement statement;
        QString what;
        ShownHandler shown;
        // How a single-row request of the entries is made for other shown columns.
        EntryStatement make;
    };

    WindowTable();
    ~WindowTable();
    WindowTable(const WindowTable &) = delete;
    WindowTable &operator=(const WindowTable &) = delete;

    QHeaderView *header() const;
    // The header's indicator becomes the shown result's, or goes back to it.
    void keepIndicator();
    void restoreIndicator() const;

    QTableView *view = nullptr;
    ResultModel *model = nullptr;
    std::unique_ptr<StatementWorker> worker;
    Run run;
    Request request;
    SortIndicator indicator;
    // The column the shown result is of: the counted column of the filter values, set when the
    // result is shown.
    QString shownColumn;
    // The failure's message of a view that could not be read; %1 is the reason.
    QString failureText;
    // The word in the table's area when a result has no rows.
    QWidget *emptyNote = nullptr;
};
