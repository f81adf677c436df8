// The ways of opening a report besides File > Open: the recently opened reports in the File menu
// and a file dropped on the window. Both end in openReport, as File > Open does.
#include "mainwindow.h"
#include "diskchores.h"
#include "preferences.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>

namespace {

QStringList readRecentReports()
{
    QSettings settings(Preferences::organisation, Preferences::application);
    QStringList reports = settings.value(Preferences::recentReportsKey).toStringList();
    reports.removeAll(QString());
    reports.removeDuplicates();
    return reports.mid(0, Preferences::maxRecentReports);
}

void writeRecentReports(const QStringList &reports)
{
    auto settings =
        std::make_unique<QSettings>(Preferences::organisation, Preferences::application);
    settings->setValue(Preferences::recentReportsKey, reports);
    DiskChores::flush(std::move(settings));
}

} // namespace

void MainWindow::rememberRecentReport(const QString &fileName)
{
    QStringList reports = readRecentReports();
    reports.removeAll(fileName);
    reports.prepend(fileName);
    reports = reports.mid(0, Preferences::maxRecentReports);
    writeRecentReports(reports);
    // Reading the store back before the flush is done would flush it on this thread.
    fillRecentReportsMenu(reports);
}

void MainWindow::openRecentReport(const QString &fileName)
{
    if (!QFileInfo::exists(fileName)) {
        QStringList reports = readRecentReports();
        reports.removeAll(fileName);
        writeRecentReports(reports);
        fillRecentReportsMenu(reports);
        showFailure(tr("The report %1 no longer exists.").arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    openReport(fileName);
}

// The entries go between the File menu's two separators, numbered 1 to 5 for the keyboard; with
// no recent report the menu stays as the form has it.
void MainWindow::fillRecentReportsMenu()
{
    fillRecentReportsMenu(readRecentReports());
}

void MainWindow::fillRecentReportsMenu(const QStringList &reports)
{
    // The chosen entry may be the one that is emitting.
    for (QAction *action : std::as_const(recentReportActions)) {
        ui->menuFile->removeAction(action);
        action->deleteLater();
    }
    recentReportActions.clear();
    const QList<QAction *> fileActions = ui->menuFile->actions();
    const qsizetype exitAt = fileActions.indexOf(ui->exitAction);
    QAction *before = exitAt > 0 ? fileActions.at(exitAt - 1) : ui->exitAction;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        const QString shown = QDir::toNativeSeparators(reports.at(i));
        auto *action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(
                                       QString(shown).replace(u'&', QStringLiteral("&&"))),
                                   ui->menuFile);
        action->setStatusTip(shown);
        // Like File > Open, they are for when no report is open.
        action->setEnabled(ui->openDatabaseAction->isEnabled());
        const QString fileName = reports.at(i);
        connect(action, &QAction::triggered, this,
                [this, fileName] { openRecentReport(fileName); });
        ui->menuFile->insertAction(before, action);
        recentReportActions << action;
    }
}

// One local file; a report is opened once at a time.
QString MainWindow::droppedReport(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    return urls.first().toLocalFile();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedReport(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QString fileName = droppedReport(event->mimeData());
    if (fileName.isEmpty())
        return;
    event->acceptProposedAction();
    // The file manager waits for the drop to end; a failure box must not hold it up.
    QMetaObject::invokeMethod(
        this, [this, fileName] { openReport(fileName); }, Qt::QueuedConnection);
}
