// The entry table's columns to show: a right-click on its header offers every column of the
// report; the choice is the layout's, kept between runs, and the rows are read again with it.
#include "mainwindow.h"
#include "preferences.h"
#include "reportcatalogue.h"
#include "ui_mainwindow.h"

#include <QHeaderView>
#include <QMenu>
#include <QSettings>

namespace {
// Where the shown columns of the single-row layout are kept between runs.
const QLatin1StringView shownColumnsKey("entry_columns");
} // namespace

void MainWindow::setupEntryColumns()
{
    shownEntryColumns = ReportCatalogue::namesWith(ReportCatalogue::Entry);
    QHeaderView *header = ui->entryView->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            &MainWindow::displayEntryHeaderContextMenu);
    readEntryColumns();
}

QStringList MainWindow::singleRowColumns() const
{
    return QStringList{QStringLiteral("id")} << shownEntryColumns;
}

QString MainWindow::singleRowSelectList() const
{
    return ReportCatalogue::selectList(shownEntryColumns);
}

int MainWindow::singleRowSection(const QString &column) const
{
    return int(singleRowColumns().indexOf(column));
}

void MainWindow::displayEntryHeaderContextMenu(QPoint point)
{
    QMenu menu(this);
    for (const ReportCatalogue::Column &column : ReportCatalogue::columns()) {
        const QString name(column.name);
        // The id is each row's key; the detail tree shows it.
        if (name == QLatin1String("id"))
            continue;
        QAction *action = menu.addAction(labelOf(name));
        action->setObjectName(QStringLiteral("showColumn_") + name);
        action->setCheckable(true);
        action->setChecked(shownEntryColumns.contains(name));
        // The table keeps at least one column.
        action->setEnabled(!action->isChecked() || shownEntryColumns.size() > 1);
        connect(action, &QAction::toggled, this,
                [this, name](bool checked) { showEntryColumn(name, checked); });
    }
    menu.exec(ui->entryView->horizontalHeader()->viewport()->mapToGlobal(point));
}

// The shown columns keep the report's order; the single rows shown are read again with them, in
// the same order and under the same conditions.
void MainWindow::showEntryColumn(const QString &column, bool shown)
{
    const QStringList before = shownEntryColumns;
    QStringList names;
    for (const QString &name : ReportCatalogue::names()) {
        if (name == column ? shown : before.contains(name))
            names << name;
    }
    names.removeOne(QStringLiteral("id"));
    if (names.isEmpty() || names == before)
        return;
    QHeaderView *header = ui->entryView->horizontalHeader();
    const QString sorted = singleRowColumns().value(header->sortIndicatorSection());
    shownEntryColumns = names;
    if (entryLayout() != 0 || !entryTable.request.make)
        return;
    const WindowTable::Request request = entryTable.request;
    const Qt::SortOrder order = header->sortIndicatorOrder();
    runEntries(request.make, request.what, [this, requested = request.shown, sorted, order] {
        if (requested)
            requested();
        ui->entryView->horizontalHeader()->setSortIndicator(singleRowSection(sorted), order);
    });
    // A cancelled reading leaves the columns shown.
    undoOnCancel(entryTable, [this, before] { shownEntryColumns = before; });
}

void MainWindow::runEntries(const EntryStatement &make, const QString &what,
                            const ShownHandler &shown)
{
    runTable(entryTable, make(singleRowSelectList()), what, shown);
    entryTable.request.make = make;
}

void MainWindow::readEntryColumns()
{
    const QStringList stored = QSettings(Preferences::organisation, Preferences::application)
                                   .value(shownColumnsKey)
                                   .toStringList();
    QStringList names;
    for (const QString &name : ReportCatalogue::names()) {
        if (stored.contains(name) && name != QLatin1String("id"))
            names << name;
    }
    if (!names.isEmpty())
        shownEntryColumns = names;
}

void MainWindow::writeEntryColumns(QSettings &settings) const
{
    settings.setValue(shownColumnsKey, shownEntryColumns);
}
