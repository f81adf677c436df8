#pragma once

#include "keylist.h"
#include "reportconnection.h"
#include "reportstatements.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// Where a view's rows are: a result of its own (counts, groups) copied into a scratch database,
// or rows of the report itself, found by their rowids: in table order through the open's page
// starts, or through a list of keys in the view's order.
struct ResultSource
{
    enum class Kind { None, Copy, TableOrder, Keys };

    Kind kind = Kind::None;
    // The copy's database or the key list.
    QString file;
    // The copy's table.
    QString table;
    // The report as the worker reads it: the name its connection opens (an address when `uri`),
    // the column that holds the rowid, and the columns a page shows.
    QString reportName;
    bool uri = false;
    QString keyColumn;
    QString columns;
    std::shared_ptr<const TableOrderIndex> tableOrder;
    // The view's own statement and the report's signature when it ran: the export runs the
    // statement again while the report is as it was.
    SqlStatement statement;
    ReportConnection::FileSignature madeFrom;
    // Keys: set once the list holds every key of the view, which an export may then read.
    std::shared_ptr<std::atomic<bool>> keysListed;

    bool readsReport() const { return kind == Kind::TableOrder || kind == Kind::Keys; }
};
