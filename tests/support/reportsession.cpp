/*
 * Makes and drops the report and the window a test works on; writeReport() has to come first,
 * because openSession() takes the path from the report it stored.
 */
#include "reportsession.h"

#include <QAbstractItemModel>
#include <QTableView>

namespace Browsing {

bool ReportSession::writeReport(const QList<TestSupport::ReportRow> &rows)
{
    report = std::make_unique<Report>(rows);
    return report->isValid();
}

bool ReportSession::openSession(Filled filled)
{
    // A window still held from before is destroyed here, after the new one is built.
    session = std::make_unique<Session>();
    session->open(report->path());
    switch (filled) {
    case Filled::Anything:
        return true;
    case Filled::Filters:
        return session->filterView->model()->rowCount() > 0;
    case Filled::Entries:
        return session->entryView->model()->rowCount() > 0;
    }
    return false;
}

void ReportSession::closeSession()
{
    session.reset();
}

} // namespace Browsing
