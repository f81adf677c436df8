// The time window: "From" and "To" in the filter panel, or a drag across the chart's bars, narrow
// the counts, the entries, the groups, the chart and so the export to the rows of those times.
#include "mainwindow.h"
#include "reportcatalogue.h"
#include "ui_mainwindow.h"
#include "valuedisplay.h"

#include <QDate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTime>

using namespace ReportStatements;

namespace {

// A typed day, minute or second as the report writes its times ("yyyy-MM-dd HH:mm:ss"); an
// empty text is an open end, and a text that is no time gives nothing.
std::optional<QString> reportTime(const QString &typed)
{
    const QString text = typed.simplified();
    if (text.isEmpty())
        return QString();
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid() || day.year() < 1000
        || (text.size() > 10 && text.at(10) != QLatin1Char(' ')))
        return std::nullopt;
    QTime time(0, 0);
    if (text.size() > 10) {
        const QString clock = text.mid(11);
        if (clock.size() == 5)
            time = QTime::fromString(clock, QStringLiteral("HH:mm"));
        else if (clock.size() == 8)
            time = QTime::fromString(clock, QStringLiteral("HH:mm:ss"));
        else
            return std::nullopt;
        if (!time.isValid())
            return std::nullopt;
    }
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
           + time.toString(QStringLiteral("HH:mm:ss"));
}

// A report time as the fields and labels say it: to the minute, with the seconds where they
// count.
QString shownTime(const QString &time)
{
    return time.endsWith(QLatin1String(":00")) ? time.left(16) : time;
}

QString fieldText(const std::optional<TimeWindow> &window, bool from)
{
    return window ? shownTime(from ? window->from : window->to) : QString();
}

} // namespace

MainWindow::WindowFields MainWindow::windowFields() const
{
    return {timeWindow, ui->timeFromEdit->text(), ui->timeToEdit->text()};
}

void MainWindow::restoreWindowFields(const WindowFields &fields)
{
    ui->timeFromEdit->setText(fields.from);
    ui->timeToEdit->setText(fields.to);
    if (timeWindow == fields.window)
        return;
    timeWindow = fields.window;
    showTimeWindow();
    catchUpWithWindow();
}

void MainWindow::clearTimeWindow()
{
    timeWindow.reset();
    ui->timeFromEdit->clear();
    ui->timeToEdit->clear();
    showTimeWindow();
}

void MainWindow::showTimeWindow()
{
    const QString text = timeWindowText(timeWindow);
    Criteria::showWindow(ui->filterSearchCriteriaLabel, text);
    Criteria::showWindow(ui->entrySearchCriteriaLabel, text);
}

// "2024-03-05 09:00 to 10:00": the second day only where it is another.
QString MainWindow::timeWindowText(const std::optional<TimeWindow> &window) const
{
    if (!window)
        return {};
    const QString from = shownTime(window->from);
    const QString to = shownTime(window->to);
    if (from.isEmpty())
        return tr("before %1").arg(to);
    if (to.isEmpty())
        return tr("from %1").arg(from);
    if (from.left(10) == to.left(10))
        return tr("%1 to %2").arg(from, to.mid(11));
    return tr("%1 to %2").arg(from, to);
}

// Return or leaving a field applies both, when they say another window than the one in force.
void MainWindow::applyTimeWindow()
{
    if (!reportOpen)
        return;
    const std::optional<QString> from = reportTime(ui->timeFromEdit->text());
    const std::optional<QString> to = reportTime(ui->timeToEdit->text());
    if (!from || !to) {
        const QString typed = (from ? ui->timeToEdit : ui->timeFromEdit)->text().simplified();
        statusBar()->showMessage(tr("\"%1\" is not a time: type a day, a minute or a second, "
                                    "such as 2024-03-05 09:00.")
                                     .arg(typed));
        return;
    }
    // Times compare as text, so a window that ends where or before it begins holds no row: say
    // so rather than show an empty report.
    if (!from->isEmpty() && !to->isEmpty() && *from >= *to) {
        statusBar()->showMessage(tr("\"To\" must be a later time than \"From\"."));
        return;
    }
    std::optional<TimeWindow> window;
    if (!from->isEmpty() || !to->isEmpty())
        window = TimeWindow{*from, *to};
    if (window == timeWindow)
        return;
    const WindowFields before{timeWindow, fieldText(timeWindow, true),
                              fieldText(timeWindow, false)};
    timeWindow = window;
    ui->timeFromEdit->setText(fieldText(window, true));
    ui->timeToEdit->setText(fieldText(window, false));
    showTimeWindow();
    rerunCounts();
    rerunEntries();
    // A cancel leaves the window shown before, in both tables.
    const auto undo = [this, before] { restoreWindowFields(before); };
    undoOnCancel(filterTable, undo);
    undoOnCancel(entryTable, undo);
}

// A drag across the chart's bars: from the first bar's bucket to the start of the one after the
// last.
void MainWindow::chooseTimeWindow(const QString &from, const QString &to)
{
    ui->timeFromEdit->setText(shownTime(from));
    ui->timeToEdit->setText(shownTime(to));
    applyTimeWindow();
}

// The counts again with their search and sort; the pressed value stays pressed where the new
// counts' first rows hold it.
void MainWindow::rerunCounts()
{
    QHeaderView *header = ui->filterView->horizontalHeader();
    Order order{filterSectionNames().value(header->sortIndicatorSection()),
                header->sortIndicatorOrder()};
    if (order.column.isEmpty())
        order = {QString(countAlias), Qt::DescendingOrder};
    const QString criteria = Criteria::of(ui->filterSearchCriteriaLabel);
    std::optional<Search> search;
    if (!criteria.isEmpty())
        search = Search{filterColumn, filterSearchMode(), criteria};
    const std::optional<ValueFilter> pressed = currentValueFilter();
    runCounts(
        valueCounts(filterColumn, {std::nullopt, search, timeWindow}, order),
        tr("Counting %1...").arg(filterColumnLabel), [this, pressed] {
            if (!pressed || filterTable.shownColumn != pressed->column)
                return;
            for (int row = 0; row < filterTable.model->rowCount(); ++row) {
                const QModelIndex index = filterTable.model->index(row, 0);
                if (ValueFilter{pressed->column, index.data(SqliteValue::ValueRole)} == *pressed) {
                    ui->filterView->selectionModel()->setCurrentIndex(
                        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                    shownFilterRow = index;
                    return;
                }
            }
        });
}

// The entries again in the layout, search and sort shown.
void MainWindow::rerunEntries()
{
    const QString criteria = Criteria::of(ui->entrySearchCriteriaLabel);
    std::optional<Search> search;
    if (!criteria.isEmpty())
        search = Search{entrySearchColumn, entrySearchMode(), criteria};
    const EntryConditions conditions{currentValueFilter(), search, timeWindow};
    QHeaderView *header = ui->entryView->horizontalHeader();
    const int section = header->sortIndicatorSection();
    if (ui->groupEntryCheckBox->isChecked()) {
        const Order order =
            section < 0
                ? Order{QString(countAlias), Qt::DescendingOrder}
                : Order{ReportCatalogue::groupedColumnNames().value(section), entrySortOrder()};
        runTable(entryTable,
                 groupedEntries(ReportCatalogue::groupedEntryColumns, conditions, groupingColumns(),
                                order),
                 tr("Grouping..."), [this] { labelCountColumn(); });
        return;
    }
    Order order{singleRowColumns().value(section), entrySortOrder()};
    if (order.column.isEmpty())
        order = {QStringLiteral("datet"), Qt::AscendingOrder};
    runEntries(
        [conditions, order](const QString &columns) { return entries(columns, conditions, order); },
        tr("Reading entries..."));
}

// After a cancel, a table whose rows came from another window than the one put back reads them
// again; later, so that the cancel has ended first.
void MainWindow::catchUpWithWindow()
{
    windowCatchUp = true;
    updateBusy();
    QMetaObject::invokeMethod(
        this,
        [this] {
            windowCatchUp = false;
            const auto idleLater = qScopeGuard([this] { updateBusy(); });
            if (!reportOpen)
                return;
            if (filterTable.run.id == 0 && !(countsWindow == timeWindow))
                rerunCounts();
            if (entryTable.run.id == 0 && !(entriesWindow == timeWindow))
                rerunEntries();
        },
        Qt::QueuedConnection);
}
