#include "resultmodel.h"
#include "sqlitevalue.h"

#include <QFile>

#include <sqlite3.h>

namespace {
// Rows a view gets at once, as a Qt SQL model fetches them.
constexpr int batchRows = 256;
// Rows read from the copy at once, and how many such pages are kept.
constexpr qint64 pageRows = 256;
constexpr int keptPages = 16;
} // namespace

ResultModel::ResultModel(QObject *parent) : QAbstractTableModel(parent) {}

ResultModel::~ResultModel()
{
    sqlite3_close(db);
}

void ResultModel::connectTo(const QString &scratchFile)
{
    if (scratchFile == openFile && db)
        return;
    sqlite3_close(db);
    db = nullptr;
    openFile = scratchFile;
    if (scratchFile.isEmpty())
        return;
    if (sqlite3_open_v2(QFile::encodeName(scratchFile).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
    }
}

void ResultModel::setResult(const QString &scratchFile, const QString &table,
                            const QStringList &columns, qint64 available, bool complete)
{
    Result result;
    result.scratchFile = scratchFile;
    result.table = table;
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
    connectTo(result.scratchFile);
    shown = result;
    pages.clear();
    recent.clear();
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
    const qint64 target = qMin<qint64>(shown.available, qMin<qint64>(INT_MAX, rows + count));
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
    return !parent.isValid() && (rows < shown.available || !shown.complete);
}

void ResultModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    if (rows >= shown.available)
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
    QList<QVariantList> read;
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql =
        QStringLiteral("SELECT * FROM %1 WHERE rowid BETWEEN ?1 AND ?2").arg(shown.table).toUtf8();
    if (db
        && sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr)
               == SQLITE_OK) {
        sqlite3_bind_int64(statement, 1, index * pageRows + 1);
        sqlite3_bind_int64(statement, 2, (index + 1) * pageRows);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                row << SqliteValue::column(statement, column);
            read << row;
        }
    }
    sqlite3_finalize(statement);
    while (recent.size() >= keptPages)
        pages.remove(recent.takeFirst());
    recent.append(index);
    return *pages.insert(index, read);
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows || index.column() >= shown.columns.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QList<QVariantList> &rowsOfPage = page(index.row() / pageRows);
    const qint64 inPage = index.row() % pageRows;
    if (inPage >= rowsOfPage.size() || index.column() >= rowsOfPage.at(inPage).size())
        return {};
    return rowsOfPage.at(inPage).at(index.column());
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
