// Both tables as a user reads them: one line per row, entry columns as wide as the texts of
// their first screen with the Address taking the rest, the number of rows each table holds, and
// a word in the table's area when a result has no rows.
#include "mainwindow.h"
#include "sqlitevalue.h"
#include "valuetext.h"
#include "preferences.h"
#include "reportcatalogue.h"
#include "ui_mainwindow.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace ReportStatements;

namespace {
// A fitted column stays within these bounds, so that one long MIME type does not take the row.
constexpr int narrowestColumn = 40;
constexpr int widestColumn = 320;
// The Address keeps at least this much when the others take the whole width.
constexpr int narrowestAddress = 160;
// Room above and below a line of text in a row.
constexpr int rowPadding = 6;

// Where the user's widths of the two entry layouts are kept between runs.
const QLatin1StringView widthKeys[2] = {QLatin1StringView("entry_column_widths"),
                                        QLatin1StringView("grouped_column_widths")};

QWidget *addEmptyNote(QAbstractItemView *view, const QString &text)
{
    auto *note = new QLabel(text);
    note->setObjectName(view->objectName() + QStringLiteral("EmptyNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(view->viewport());
    layout->addWidget(note);
    note->hide();
    return note;
}
} // namespace

void MainWindow::setupTables()
{
    for (QTableView *view : {ui->filterView, ui->entryView}) {
        view->setWordWrap(false);
        QHeaderView *rows = view->verticalHeader();
        rows->setSectionResizeMode(QHeaderView::Fixed);
        rows->setDefaultSectionSize(view->fontMetrics().height() + rowPadding);
        // Column texts are measured on the rows in sight only.
        view->horizontalHeader()->setResizeContentsPrecision(0);
    }
    filterTable.emptyNote = addEmptyNote(ui->filterView, tr("No rows match"));
    entryTable.emptyNote = addEmptyNote(ui->entryView, tr("No rows match"));

    // The counts follow once the result and the controls that go with it are both in place.
    rowCountTimer = new QTimer(this);
    rowCountTimer->setSingleShot(true);
    rowCountTimer->setInterval(0);
    connect(rowCountTimer, &QTimer::timeout, this, &MainWindow::showRowCounts);
    // Once nothing runs, the counts are those of the results shown.
    connect(this, &MainWindow::busyChanged, this, [this](bool busy) {
        if (!busy)
            showRowCounts();
    });
    for (ResultModel *model : {filterTable.model, entryTable.model}) {
        connect(model, &ResultModel::modelReset, rowCountTimer, qOverload<>(&QTimer::start));
        connect(model, &ResultModel::availableChanged, rowCountTimer, qOverload<>(&QTimer::start));
    }

    QHeaderView *header = ui->entryView->horizontalHeader();
    header->viewport()->installEventFilter(this);
    ui->entryView->viewport()->installEventFilter(this);
    ui->filterView->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int section, int, int newSize) { keepUserWidth(section, newSize); });
}

// The layout the installed result has: grouped results count their rows.
int MainWindow::entryLayout() const
{
    return entryTable.model->result().columns.contains(QString(countAlias)) ? 1 : 0;
}

int MainWindow::addressSection() const
{
    return int(entryTable.model->result().columns.indexOf(ReportCatalogue::addressColumn));
}

// Every shown column but the Address gets the width of its title and of the texts in sight,
// unless the user has set one; the Address takes what is left of the table's width.
void MainWindow::fitEntryColumns()
{
    QTableView *view = ui->entryView;
    QHeaderView *header = view->horizontalHeader();
    const int layout = entryLayout();
    const int address = addressSection();
    fittingColumns = true;
    for (int column = 1; column < entryTable.model->columnCount(); ++column) {
        if (column == address || header->isSectionHidden(column))
            continue;
        const int texts = static_cast<const QAbstractItemView *>(view)->sizeHintForColumn(column);
        const int fitted =
            qBound(narrowestColumn, qMax(header->sectionSizeHint(column), texts), widestColumn);
        view->setColumnWidth(column, userWidths[layout].value(sectionColumn(column), fitted));
    }
    fittingColumns = false;
    fitAddressColumn();
}

void MainWindow::fitAddressColumn()
{
    QTableView *view = ui->entryView;
    QHeaderView *header = view->horizontalHeader();
    const int layout = entryLayout();
    const int address = addressSection();
    if (address < 0)
        return;
    int rest = view->viewport()->width();
    // Column 0, the id, is never shown.
    for (int column = 1; column < entryTable.model->columnCount(); ++column) {
        if (column != address && !header->isSectionHidden(column))
            rest -= header->sectionSize(column);
    }
    fittingColumns = true;
    view->setColumnWidth(
        address, userWidths[layout].value(sectionColumn(address), qMax(narrowestAddress, rest)));
    fittingColumns = false;
}

// The counts are as wide as their title and numbers; the values take the rest of the width.
void MainWindow::fitFilterColumns()
{
    QTableView *view = ui->filterView;
    if (filterTable.model->columnCount() < 2)
        return;
    int counts = 0;
    for (int column = 1; column < filterTable.model->columnCount(); ++column) {
        const int width =
            qMax(view->horizontalHeader()->sectionSizeHint(column),
                 static_cast<const QAbstractItemView *>(view)->sizeHintForColumn(column));
        view->setColumnWidth(column, width);
        // The header keeps a section no narrower than its least size.
        counts += view->horizontalHeader()->sectionSize(column);
    }
    // The rows have just arrived: the scroll bar they bring may not be laid out yet.
    int width = view->viewport()->width();
    if (!view->verticalScrollBar()->isVisible())
        width -= view->verticalScrollBar()->sizeHint().width();
    view->setColumnWidth(0, qMax(narrowestColumn * 2, width - counts));
}

// Only a width the user drags is kept; the Address follows the other columns' new widths.
void MainWindow::keepUserWidth(int section, int newSize)
{
    if (fittingColumns || !headerDragged || newSize <= 0)
        return;
    userWidths[entryLayout()].insert(sectionColumn(section), newSize);
    fitAddressColumn();
}

// The widths are kept by column name; a section number, as earlier runs kept them, names the
// column of the layout's first columns.
void MainWindow::readColumnWidths()
{
    QSettings settings(Preferences::organisation, Preferences::application);
    const QStringList firstColumns[2] = {ReportCatalogue::entryColumnNames(),
                                         ReportCatalogue::groupedColumnNames()};
    for (int layout = 0; layout < 2; ++layout) {
        const QVariantMap stored = settings.value(widthKeys[layout]).toMap();
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
            bool isSection = false;
            const int section = it.key().toInt(&isSection);
            const QString column = isSection ? firstColumns[layout].value(section) : it.key();
            const int width = it.value().toInt();
            if (firstColumns[layout].contains(column) || ReportCatalogue::column(column))
                if (column != QLatin1String("id") && width > 0 && width <= 10000)
                    userWidths[layout].insert(column, width);
        }
    }
}

void MainWindow::writeColumnWidths(QSettings &settings) const
{
    for (int layout = 0; layout < 2; ++layout) {
        if (userWidths[layout].isEmpty())
            continue;
        QVariantMap stored;
        for (auto it = userWidths[layout].constBegin(); it != userWidths[layout].constEnd(); ++it)
            stored.insert(it.key(), it.value());
        settings.setValue(widthKeys[layout], stored);
    }
}

QString MainWindow::sectionColumn(int section) const
{
    return entryTable.model->result().columns.value(section);
}

void MainWindow::showRowCounts()
{
    ui->filterCountLabel->setText(rowCountText(filterTable.model->result(), false, std::nullopt));
    ui->entryCountLabel->setText(
        rowCountText(entryTable.model->result(), entryLayout() == 1, currentValueFilter()));
    showEmptyNote(filterTable.model, filterTable.emptyNote);
    // The detail tree shows a row of the table: with no rows there is none to show.
    if (showEmptyNote(entryTable.model, entryTable.emptyNote))
        ui->detailTree->clear();
}

// "4,742 rows", "228,293 rows of aozdemir"; a grouped table counts its groups. Until the result
// is complete its count is what has been read so far.
QString MainWindow::rowCountText(const ResultModel::Result &result, bool groups,
                                 const std::optional<ValueFilter> &filter) const
{
    if (!reportOpen || result.columns.isEmpty())
        return {};
    const qint64 count = result.available;
    if (!result.complete)
        return groups ? tr("%L1 groups so far...").arg(count) : tr("%L1 rows so far...").arg(count);
    QString text;
    if (groups)
        text = count == 1 ? tr("1 group") : tr("%L1 groups").arg(count);
    else
        text = count == 1 ? tr("1 row") : tr("%L1 rows").arg(count);
    if (!filter)
        return text;
    const SqliteValue::Value value = SqliteValue::fromVariant(filter->value);
    if (value.isNull())
        return tr("%1 without a value").arg(text);
    return tr("%1 of %2").arg(text, ValueText::shown(value));
}

bool MainWindow::showEmptyNote(const ResultModel *model, QWidget *note) const
{
    const ResultModel::Result result = model->result();
    const bool empty =
        reportOpen && !result.columns.isEmpty() && result.complete && result.available == 0;
    note->setVisible(empty);
    return empty;
}
