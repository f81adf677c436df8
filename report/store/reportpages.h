#pragma once

#include "keylist.h"
#include "resultsource.h"
#include "sqlite.h"

#include <QList>
#include <QVariantList>

// Reads the rows of one view a page at a time: from the copy of a result of its own, or from the
// report by rowid, each page in a short read of its own, so that no lock outlives the page.
class ReportPages
{
public:
    explicit ReportPages(const ResultSource &source);

    // The rows at positions `first` to `first + count - 1` that can be read. A key whose row the
    // report no longer holds gives none: `missing` counts them.
    QList<QVariantList> read(qint64 first, qint64 count, int &missing);
    // Why the last read failed, else empty.
    QString errorText() const { return failure.text; }

private:
    bool connect();
    bool readCopy(qint64 first, qint64 count, QList<QVariantList> &rows);
    bool readTableOrder(qint64 first, qint64 count, QList<QVariantList> &rows);
    bool readKeys(qint64 first, qint64 count, QList<QVariantList> &rows, int &missing);
    bool readRows(Sqlite::Statement &statement, QList<QVariantList> &rows, qint64 limit);

    ResultSource source;
    KeyListReader keys;
    Sqlite::Connection db;
    Sqlite::Statement byKey;
    Sqlite::Statement fromKey;
    Sqlite::Error failure;
};
