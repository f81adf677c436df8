#pragma once

#include "resultsource.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <map>
#include <memory>

class ReportPages;

// A table model over one result of a StatementWorker: rows of the report found by their keys, or
// a result of its own in a scratch copy. Like a Qt SQL query model it offers the first screen of
// rows and more as the view scrolls, but it keeps no statement open on the report: it reads a
// page at a time, in a short read, and holds only a few pages, so its memory does not grow with
// the result.
class ResultModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // What the model shows, to go back to it when a newer result is cancelled.
    struct Result
    {
        // The worker's name for the result.
        QString table;
        ResultSource source;
        QStringList columns;
        qint64 available = 0;
        bool complete = true;
        QHash<int, QVariant> headers;
    };

    explicit ResultModel(QObject *parent = nullptr);
    ~ResultModel() override;

    // Shows `table` with its first rows; `available` rows can be read, more follow until
    // `complete`. Resets the model; the titles set for its sections stay.
    void setResult(const QString &table, const ResultSource &source, const QStringList &columns,
                   qint64 available, bool complete);
    // More rows of the shown table can be read.
    void setAvailable(qint64 available, bool complete);
    // No rows, no columns and no titles, as a failed statement leaves a table.
    void clear();

    Result result() const;
    void restore(const Result &result);
    QString table() const { return shown.table; }
    const ResultSource &source() const { return shown.source; }
    // The rows the result holds so far.
    qint64 availableRows() const { return shown.available - gone; }
    bool isComplete() const { return shown.complete; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

Q_SIGNALS:
    // A page found keys whose rows the report no longer holds: it has changed since the view
    // was made.
    void rowsGone() const;
    // The number of rows that can be read, or whether it is final, changed without a reset.
    void availableChanged();

private:
    const QList<QVariantList> &page(qint64 index) const;
    void locate(qint64 row, qint64 &pageIndex, qint64 &inPage) const;
    void leaveOut(qint64 pageIndex, int found, int lost);
    void growBy(qint64 rows);

    Result shown;
    int rows = 0;
    bool wantsMore = false;
    std::unique_ptr<ReportPages> reader;
    // The pages that lost rows since the view was made, with the rows each still gives, and the
    // sum of the rows lost.
    std::map<qint64, int> shortPages;
    qint64 gone = 0;
    mutable QHash<qint64, QList<QVariantList>> pages;
    mutable QList<qint64> recent;
};
