#include "browsing.h"

#include "mainwindow.h"

#include <QScopeGuard>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sqlite3.h>

#include <algorithm>

namespace Browsing {

using TestSupport::ReportRow;

QList<ReportRow> browseRows()
{
    QList<ReportRow> rows = TestSupport::sampleRows();
    auto extra = [](int id, const char *datet, const char *url, const char *username,
                    const char *ip, const char *mac) {
        ReportRow row;
        row.id = id;
        row.datet = QString::fromLatin1(datet);
        row.url = QString::fromLatin1(url);
        row.username = QString::fromLatin1(username);
        row.callerip = QString::fromLatin1(ip);
        row.callermac = QString::fromLatin1(mac);
        row.action = QStringLiteral("ALLOWED");
        row.size = 512 + id;
        row.mimetype = QStringLiteral("text/html");
        row.accountid = QStringLiteral("A-%1").arg(200 + id);
        row.name = QString::fromLatin1(username).toUpper();
        row.surname = QStringLiteral("Extra");
        row.socialid = QStringLiteral("SID-%1").arg(id);
        row.link = QStringLiteral("page-%1.html").arg(id);
        row.method = QStringLiteral("GET");
        row.weight = id % 7;
        row.category = QStringLiteral("deals");
        row.groupnum = 3;
        row.retcode = 200;
        row.groupname = QStringLiteral("Guests");
        return row;
    };
    rows << extra(22, "2026-03-19 07:15:00", "http://deals.example.com/100%_off", "d'arcy",
                  "10.0.0.15", "00:1a:2b:3c:4d:05")
         << extra(23, "2026-03-19 09:40:00", "http://shop.example.com/", "isadora", "10.0.0.14",
                  "00:1a:2b:3c:4d:04")
         << extra(24, "2026-03-09 23:59:00", "http://news.example.org/", "d'arcy", "10.0.0.15",
                  "00:1a:2b:3c:4d:05");
    return rows;
}

namespace {

bool execute(const QString &path, const QString &sql, int flags)
{
    sqlite3 *db = nullptr;
    bool done =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) == SQLITE_OK;
    done =
        done && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return done;
}

} // namespace

bool writeDatabase(const QString &path, const QString &sql)
{
    return execute(path, sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

QStringList groupedLabels()
{
    return {QStringLiteral("Address"), QStringLiteral("IP Address"), QStringLiteral("Username"),
            QStringLiteral("MAC Address"), QStringLiteral("Connection")};
}

QStringList singleLabels()
{
    return {QStringLiteral("Date / Time"), QStringLiteral("Address"),
            QStringLiteral("IP Address"),  QStringLiteral("Username"),
            QStringLiteral("MAC Address"), QStringLiteral("Action"),
            QStringLiteral("Size"),        QStringLiteral("Mime Type")};
}

bool makeWriteAheadLog(const QString &path)
{
    return execute(path, QStringLiteral("PRAGMA journal_mode=WAL"), SQLITE_OPEN_READWRITE);
}

Report::Report(const QList<ReportRow> &rows, const QStringList &columns, const QString &fileName)
    : filePath(dir.filePath(fileName))
{
    written = dir.isValid() && QDir().mkpath(QFileInfo(filePath).absolutePath())
              && TestSupport::writeReport(filePath, rows, columns);
}

QList<QStringList> Report::query(const QString &sql, const QVariantList &binds) const
{
    return TestSupport::queryReport(filePath, sql, binds);
}

Session::Session() : mainWindow(std::make_unique<MainWindow>())
{
    MainWindow *w = mainWindow.get();
    // Wide enough for every entry column to be on screen, so that a header click reaches it.
    w->resize(1900, 1000);
    w->show();
    if (!QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }))
        qWarning("the main window did not become active");

    filterView = TestSupport::child<QTableView>(w, "filterView");
    entryView = TestSupport::child<QTableView>(w, "entryView");
    filterHeader = filterView->horizontalHeader();
    entryHeader = entryView->horizontalHeader();
    filterComboBox = TestSupport::child<QComboBox>(w, "filterComboBox");
    entryComboBox = TestSupport::child<QComboBox>(w, "entryComboBox");
    filterSearchEdit = TestSupport::child<QLineEdit>(w, "filterSearchEdit");
    entrySearchEdit = TestSupport::child<QLineEdit>(w, "entrySearchEdit");
    filterCriteria = TestSupport::child<QLabel>(w, "filterSearchCriteriaLabel");
    entryCriteria = TestSupport::child<QLabel>(w, "entrySearchCriteriaLabel");
    filterSearchButton = TestSupport::child<QPushButton>(w, "filterSearchButton");
    filterShowAllButton = TestSupport::child<QPushButton>(w, "filterSearchClearButton");
    entrySearchButton = TestSupport::child<QPushButton>(w, "entrySearchButton");
    entryClearButton = TestSupport::child<QPushButton>(w, "entrySearchClearButton");
    filterLikeRadio = TestSupport::child<QRadioButton>(w, "filterLikeRadio");
    filterExactRadio = TestSupport::child<QRadioButton>(w, "filterExactRadio");
    entryLikeRadio = TestSupport::child<QRadioButton>(w, "entryLikeRadio");
    entryExactRadio = TestSupport::child<QRadioButton>(w, "entryExactRadio");
    groupCheckBox = TestSupport::child<QCheckBox>(w, "groupEntryCheckBox");
    detailTree = TestSupport::child<QTreeWidget>(w, "detailTree");
    openAction = TestSupport::child<QAction>(w, "openDatabaseAction");
    closeAction = TestSupport::child<QAction>(w, "closeDatabaseAction");
    exportAction = TestSupport::child<QAction>(w, "exportReportAction");
}

Session::~Session() = default;

void Session::open(const QString &path) const
{
    TestSupport::openReport(mainWindow.get(), path);
    // The offscreen platform activates no window when the dialog has gone; a desktop gives the
    // keyboard back to the main window.
    MainWindow *w = mainWindow.get();
    w->activateWindow();
    if (!QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }))
        qWarning("the main window did not become active again");
}

void Session::close() const
{
    closeAction->trigger();
}

QList<QStringList> Session::filterRows() const
{
    return TestSupport::modelRows(filterView->model());
}

QList<QStringList> Session::entryRows() const
{
    return TestSupport::modelRows(entryView->model());
}

QStringList Session::choosers(const QComboBox *box) const
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

void chooseInFileDialog(QFileDialog *dialog, const QString &path)
{
    TestSupport::typeIntoFileDialog(dialog, path);
}

void choose(QComboBox *box, int index)
{
    const auto settle = qScopeGuard([box] { TestSupport::waitUntilIdle(box); });
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

void click(QAbstractButton *button)
{
    const auto settle = qScopeGuard([button] { TestSupport::waitUntilIdle(button); });
    // A check box or radio button takes clicks on its indicator and text only, which may be
    // narrower than the widget the layout gave it.
    const int width = qMin(button->width(), button->sizeHint().width());
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(width / 2, button->height() / 2));
}

void clickHeader(QTableView *view, int section)
{
    const auto settle = qScopeGuard([view] { TestSupport::waitUntilIdle(view); });
    QHeaderView *header = view->horizontalHeader();
    if (view->model()->rowCount() > 0)
        view->scrollTo(view->model()->index(0, section));
    const QPoint centre(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

void pressRow(QTableView *view, int row)
{
    const auto settle = qScopeGuard([view] { TestSupport::waitUntilIdle(view); });
    TestSupport::clickCell(view, row, 1);
}

void moveToRow(QTableView *view, int row)
{
    const auto settle = qScopeGuard([view] { TestSupport::waitUntilIdle(view); });
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(view, Qt::Key_Down);
}

void type(QLineEdit *edit, const QString &text)
{
    const auto settle = qScopeGuard([edit] { TestSupport::waitUntilIdle(edit); });
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

int rowWith(const QList<QStringList> &rows, int column, const QString &value)
{
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).value(column) == value)
            return row;
    }
    return -1;
}

QStringList column(const QList<QStringList> &rows, int index)
{
    QStringList values;
    for (const QStringList &row : rows)
        values << row.value(index);
    return values;
}

namespace {

QList<QStringList> sortedRows(QList<QStringList> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}


void printBoth(const QList<QStringList> &shown, const QList<QStringList> &expected)
{
    qWarning("shown %d rows:", int(shown.size()));
    for (const QStringList &row : shown)
        qWarning("  %s", qPrintable(row.join(QStringLiteral(" | "))));
    qWarning("expected %d rows:", int(expected.size()));
    for (const QStringList &row : expected)
        qWarning("  %s", qPrintable(row.join(QStringLiteral(" | "))));
}

} // namespace

bool sameRowsInKeyOrder(const QList<QStringList> &shown, const QList<QStringList> &expected,
                        int key)
{
    const bool same =
        column(shown, key) == column(expected, key) && sortedRows(shown) == sortedRows(expected);
    if (!same)
        printBoth(shown, expected);
    return same;
}

bool sameRows(const QList<QStringList> &shown, const QList<QStringList> &expected)
{
    const bool same = sortedRows(shown) == sortedRows(expected);
    if (!same)
        printBoth(shown, expected);
    return same;
}

MessageBoxWatch::MessageBoxWatch()
    : timer(std::make_unique<QTimer>()), seen(std::make_shared<QStringList>())
{
    QObject::connect(timer.get(), &QTimer::timeout, [list = seen] {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWidget *widget : widgets) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible()) {
                *list << box->windowTitle();
                box->reject();
            }
        }
    });
    timer->start(10);
}

MessageBoxWatch::~MessageBoxWatch() = default;

} // namespace Browsing
