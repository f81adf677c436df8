// Context menus of the entry table and the detail tree: copying and opening addresses.
#include "mainwindow.h"
#include "reportcatalogue.h"
#include "ui_mainwindow.h"
#include "sqlitevalue.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QProcess>
#include <QTreeWidgetItem>

namespace {
// The detail tree's "Address Detail" item: the full requested address.
int linkItemRow()
{
    return int(ReportCatalogue::detailColumnNames().indexOf(ReportCatalogue::linkColumn));
}

// The clipboard and the browser get the whole value, not the text shown for it.
QString wholeText(const QModelIndex &index)
{
    return SqliteValue::fromVariant(index.data(SqliteValue::ValueRole)).text();
}

QString wholeText(const QTreeWidgetItem &item)
{
    return SqliteValue::fromVariant(item.data(1, SqliteValue::ValueRole)).text();
}

} // namespace

void MainWindow::displayEntryViewContextMenu(QPoint point)
{
    if (!ui->entryView->indexAt(point).isValid())
        return;
    QMenu menu(this);
    menu.addAction(ui->openUrlInBrowserAction);
    menu.addSeparator();
    menu.addAction(ui->copyEntryAction);
    menu.exec(ui->entryView->viewport()->mapToGlobal(point));
}

void MainWindow::displayDetailTreeContextMenu(QPoint point)
{
    if (!ui->detailTree->indexAt(point).isValid())
        return;
    QMenu menu(this);
    if (ui->detailTree->currentIndex().row() == linkItemRow()) {
        menu.addAction(ui->openLinkInBrowserAction);
        menu.addSeparator();
    }
    menu.addAction(ui->copyDetailAction);
    menu.exec(ui->detailTree->viewport()->mapToGlobal(point));
}

void MainWindow::copyEntry()
{
    const QModelIndex current = ui->entryView->currentIndex();
    if (!current.isValid())
        return;
    QApplication::clipboard()->setText(wholeText(current), QClipboard::Clipboard);
}

void MainWindow::copyDetail()
{
    const QTreeWidgetItem *current = ui->detailTree->currentItem();
    if (!current)
        return;
    QApplication::clipboard()->setText(wholeText(*current), QClipboard::Clipboard);
}

void MainWindow::openAddressInBrowser()
{
    const QModelIndex current = ui->entryView->currentIndex();
    if (!current.isValid())
        return;
    startBrowser(wholeText(entryTable.model->index(current.row(), addressSection())));
}

void MainWindow::openLinkInBrowser()
{
    const QTreeWidgetItem *link = ui->detailTree->topLevelItem(linkItemRow());
    if (!link)
        return;
    startBrowser(wholeText(*link));
}

// The address is the browser's one argument, passed unchanged; one that starts with "-" would
// be taken as an option of the browser, so it is not opened.
void MainWindow::startBrowser(const QString &address)
{
    if (address.startsWith(QLatin1Char('-')))
        return;
    if (!QProcess::startDetached(httpApplication, {address})) {
        showFailure(tr("The browser %1 could not be started.").arg(httpApplication));
        return;
    }
    clearFailure();
}
