// Window geometry, splitter layout and the three output preferences in the settings store.
#include "mainwindow.h"
#include "preferences.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QScreen>
#include <QSettings>
#include <QSplitter>

namespace {

// The detail tree's height at first: a few of its fields, the entries take the rest.
constexpr int firstDetailHeight = 120;
// The filter panel's width at first: a user name and its count; the entries take the rest.
constexpr int firstFilterWidth = 350;

// QSplitter applies a damaged state up to where it breaks off, which leaves a splitter of no
// orientation with a collapsed panel; it is tried on a stand-in first, and a state that does not
// read back whole leaves the splitter as the form laid it out.
bool restoreSplitter(QSplitter *splitter, const QByteArray &state)
{
    QSplitter probe(splitter->orientation());
    for (int i = 0; i < splitter->count(); ++i)
        probe.addWidget(new QWidget);
    return probe.restoreState(state) && probe.orientation() == splitter->orientation()
           && splitter->restoreState(state);
}

// A first start fills most of the screen it opens on, frame and status bar included, and no
// more than an ordinary large window.
QRect firstGeometry(const QScreen *screen)
{
    const QRect available =
        screen ? screen->availableGeometry() : QRect(QPoint(), QSize(1024, 700));
    const QSize size(qMin(1400, available.width() - qMax(40, available.width() / 20)),
                     qMin(900, available.height() - qMax(60, available.height() / 10)));
    QRect geometry(QPoint(), size);
    geometry.moveCenter(available.center());
    return geometry;
}

} // namespace

void MainWindow::readSettings()
{
    QSettings settings(Preferences::organisation, Preferences::application);
    const QPoint position =
        settings.value(Preferences::mainWindowPositionKey, Preferences::defaultMainWindowPosition)
            .toPoint();
    const QSize size =
        settings.value(Preferences::mainWindowSizeKey, Preferences::defaultMainWindowSize).toSize();
    const QRect first = firstGeometry(screen());
    const bool stored = settings.contains(Preferences::mainWindowSizeKey);
    // The entries get the room a window gains; the filter panel and the detail tree keep theirs.
    ui->mainSplitter->setStretchFactor(0, 0);
    ui->mainSplitter->setStretchFactor(1, 1);
    ui->entrySplitter->setStretchFactor(0, 1);
    ui->entrySplitter->setStretchFactor(1, 0);
    if (!restoreSplitter(ui->mainSplitter,
                         settings.value(Preferences::mainSplitterStateKey).toByteArray()))
        ui->mainSplitter->setSizes({firstFilterWidth, first.width() - firstFilterWidth});
    if (!restoreSplitter(ui->entrySplitter,
                         settings.value(Preferences::entrySplitterStateKey).toByteArray()))
        ui->entrySplitter->setSizes({first.height() - firstDetailHeight, firstDetailHeight});
    readColumnWidths();
    applyOutputPreferences();
    resize(stored ? size : first.size());
    move(settings.contains(Preferences::mainWindowPositionKey) ? position : first.topLeft());
    qDebug() << "Settings loaded.";
}

void MainWindow::writeSettings()
{
    QSettings settings(Preferences::organisation, Preferences::application);
    settings.setValue(Preferences::mainWindowPositionKey, pos());
    settings.setValue(Preferences::mainWindowSizeKey, size());
    settings.setValue(Preferences::mainSplitterStateKey, ui->mainSplitter->saveState());
    settings.setValue(Preferences::entrySplitterStateKey, ui->entrySplitter->saveState());
    writeColumnWidths();
    settings.sync();
    if (settings.status() == QSettings::NoError)
        qDebug() << "Settings written.";
    else
        qWarning() << "Settings not written:" << settings.fileName() << settings.status();
}

void MainWindow::applyOutputPreferences()
{
    const Preferences::OutputPreferences preferences = Preferences::readOutputPreferences();
    httpApplication = preferences.httpApplication;
    delimiter = preferences.delimiter;
    csvContainsHeaders = preferences.csvContainsHeaders;
}
