/*
 * Copies a table's sort indicator out of its header and back, so the header can return to the sort
 * of the rows shown.
 */
#include "windowtable.h"
#include "statementworker.h"

#include <QHeaderView>
#include <QTableView>

// Defined here, where StatementWorker is complete, as its unique_ptr needs.
WindowTable::WindowTable() = default;
WindowTable::~WindowTable() = default;

QHeaderView *WindowTable::header() const
{
    return view->horizontalHeader();
}

void WindowTable::keepIndicator()
{
    indicator = {header()->sortIndicatorSection(), header()->sortIndicatorOrder(),
                 header()->isSortIndicatorShown()};
}

void WindowTable::restoreIndicator() const
{
    header()->setSortIndicator(indicator.section, indicator.order);
    header()->setSortIndicatorShown(indicator.shown);
}
