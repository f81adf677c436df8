#include "resultmodel.h"
#include "reportpages.h"
#include "sqlitevalue.h"
#include "valuetext.h"

#include <QMetaObject>

namespace {
// Rows a view gets at once, as a Qt SQL model fetches them.
constexpr int batchRows = 256;
// Rows read from the copy at once, and how many such pages are kept.
constexpr qint64 pageRows = 256;
constexpr int keptPages = 16;
} // namespace

ResultModel::ResultModel(QObject *parent) : QAbstractTableModel(parent) {}

ResultModel::~ResultModel() = default;

void ResultModel::setResult(const QString &table, const ResultSource &source,
                            const QStringList &columns, qint64 available, bool complete)
{
    Result result;
    result.table = table;
    result.source = source;
    result.columns = columns;
    result.available = available;
    result.complete = complete;
    // Titles stay with the table, as a Qt SQL model keeps them over a new query.
    result.headers = shown.headers;
    restore(result);
}

void ResultModel::restore(const Result &result)
{
    beginResetModel();
    shown = result;
    reader = shown.source.kind == ResultSource::Kind::None
                 ? nullptr
                 : std::make_unique<ReportPages>(shown.source);
    pages.clear();
    recent.clear();
    shortPages.clear();
    gone = 0;
    wantsMore = false;
    rows = int(qMin<qint64>(shown.available, batchRows));
    endResetModel();
}

void ResultModel::clear()
{
    restore(Result());
}

ResultModel::Result ResultModel::result() const
{
    return shown;
}

void ResultModel::setAvailable(qint64 available, bool complete)
{
    shown.available = available;
    shown.complete = complete;
    // Pages read before may have ended early while rows were still being added.
    pages.remove(rows / pageRows);
    recent.removeAll(rows / pageRows);
    if (rows < batchRows || wantsMore)
        growBy(batchRows - (rows < batchRows ? rows : 0));
    Q_EMIT availableChanged();
}

void ResultModel::growBy(qint64 count)
{
    const qint64 target = qMin<qint64>(shown.available - gone, qMin<qint64>(INT_MAX, rows + count));
    if (target <= rows)
        return;
    wantsMore = false;
    beginInsertRows(QModelIndex(), rows, int(target - 1));
    rows = int(target);
    endInsertRows();
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows;
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(shown.columns.size());
}

bool ResultModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && (rows < shown.available - gone || !shown.complete);
}

void ResultModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    if (rows >= shown.available - gone)
        wantsMore = !shown.complete;
    growBy(batchRows);
}

const QList<QVariantList> &ResultModel::page(qint64 index) const
{
    auto found = pages.find(index);
    if (found != pages.end()) {
        recent.removeAll(index);
        recent.append(index);
        return *found;
    }
    int missing = 0;
    const QList<QVariantList> read =
        reader ? reader->read(index * pageRows, pageRows, missing) : QList<QVariantList>();
    // Every row up to what the result holds can be read; a page that gives fewer (keys whose
    // rows have gone, a report cut short or no longer readable) leaves the others out.
    if (shown.source.readsReport()) {
        const qint64 expected = qBound<qint64>(0, shown.available - index * pageRows, pageRows);
        missing = int(qMax<qint64>(0, expected - read.size()));
    }
    if (missing > 0 && shortPages.count(index) == 0) {
        auto *self = const_cast<ResultModel *>(this);
        const int given = int(read.size());
        QMetaObject::invokeMethod(
            self, [self, index, given, missing] { self->leaveOut(index, given, missing); },
            Qt::QueuedConnection);
    }
    while (recent.size() >= keptPages)
        pages.remove(recent.takeFirst());
    recent.append(index);
    return *pages.insert(index, read);
}

// Where a row of the view is among the keys: past each page that lost rows, the rows after it
// move up by as many.
void ResultModel::locate(qint64 row, qint64 &pageIndex, qint64 &inPage) const
{
    qint64 shift = 0;
    for (const auto &[shortPage, found] : shortPages) {
        const qint64 start = shortPage * pageRows - shift;
        if (row < start)
            break;
        if (row < start + found) {
            pageIndex = shortPage;
            inPage = row - start;
            return;
        }
        shift += pageRows - found;
    }
    pageIndex = (row + shift) / pageRows;
    inPage = (row + shift) % pageRows;
}

// A page found keys whose rows the report no longer holds: the view leaves those rows out, so
// that no blank row stands for them, and says that the report has changed.
void ResultModel::leaveOut(qint64 pageIndex, int found, int lost)
{
    if (shortPages.count(pageIndex))
        return;
    qint64 shift = 0;
    for (const auto &[shortPage, kept] : shortPages) {
        if (shortPage < pageIndex)
            shift += pageRows - kept;
    }
    const qint64 first = pageIndex * pageRows - shift + found;
    const qint64 last = qMin<qint64>(first + lost, rows) - 1;
    if (first <= last) {
        beginRemoveRows(QModelIndex(), int(first), int(last));
        rows -= int(last - first + 1);
    }
    shortPages[pageIndex] = found;
    gone += lost;
    if (first <= last)
        endRemoveRows();
    Q_EMIT rowsGone();
}

// A cell gives its text as shown (DisplayRole), the Value itself (SqliteValue::ValueRole), and
// under EditRole the plain variant a Qt SQL model would give.
QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows || index.column() >= shown.columns.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole && role != SqliteValue::ValueRole))
        return {};
    qint64 pageIndex = 0;
    qint64 inPage = 0;
    locate(index.row(), pageIndex, inPage);
    const QList<QVariantList> &rowsOfPage = page(pageIndex);
    if (inPage >= rowsOfPage.size() || index.column() >= rowsOfPage.at(inPage).size())
        return {};
    const QVariant &cell = rowsOfPage.at(inPage).at(index.column());
    const SqliteValue::Value value = SqliteValue::fromVariant(cell);
    if (role == SqliteValue::ValueRole)
        return QVariant::fromValue(value);
    if (role == Qt::DisplayRole)
        return ValueText::shown(value, ValueText::numbersOf(shown.columns.at(index.column())));
    return SqliteValue::plainVariant(value);
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        if (const auto found = shown.headers.find(section); found != shown.headers.end())
            return *found;
        if (section >= 0 && section < shown.columns.size())
            return shown.columns.at(section);
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ResultModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= shown.columns.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    shown.headers.insert(section, value);
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}
