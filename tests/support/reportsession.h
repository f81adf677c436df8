#pragma once

#include "browsing.h"

#include <QList>

#include <memory>

namespace Browsing {

// The fixture of the window's tests, for a test class to derive from: one report written for the
// whole test case, a fresh window that shows it for each test, and a settings store of the test's
// own for as long as the test case runs.
class ReportSession
{
protected:
    // What the new window must show before a test starts: nothing in particular, or rows in the
    // filter table or in the entry table.
    enum class Filled { Anything, Filters, Entries };

    // For initTestCase(): writes the report of `rows`; false when it cannot be written.
    bool writeReport(const QList<TestSupport::ReportRow> &rows = browseRows());
    // For init(): a new window with the report open; false when it does not show what `filled` asks
    // for.
    bool openSession(Filled filled = Filled::Entries);
    // For cleanup(): the window goes.
    void closeSession();

    TestSupport::IsolatedSettings settings;
    std::unique_ptr<Report> report;
    std::unique_ptr<Session> session;
};

} // namespace Browsing
