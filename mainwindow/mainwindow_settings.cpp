// Window geometry, splitter layout and the three output preferences in the settings store.
#include "mainwindow.h"
#include "preferences.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QSettings>
#include <QSplitter>

namespace {

// QSplitter applies a damaged state up to where it breaks off, which leaves a splitter of no
// orientation with a collapsed panel; it is tried on a stand-in first, and a state that does not
// read back whole leaves the splitter as the form laid it out.
void restoreSplitter(QSplitter *splitter, const QByteArray &state)
{
    QSplitter probe(splitter->orientation());
    for (int i = 0; i < splitter->count(); ++i)
        probe.addWidget(new QWidget);
    if (probe.restoreState(state) && probe.orientation() == splitter->orientation())
        splitter->restoreState(state);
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
    restoreSplitter(ui->mainSplitter,
                    settings.value(Preferences::mainSplitterStateKey).toByteArray());
    restoreSplitter(ui->entrySplitter,
                    settings.value(Preferences::entrySplitterStateKey).toByteArray());
    applyOutputPreferences();
    resize(size);
    move(position);
    qDebug() << "Settings loaded.";
}

void MainWindow::writeSettings()
{
    QSettings settings(Preferences::organisation, Preferences::application);
    settings.setValue(Preferences::mainWindowPositionKey, pos());
    settings.setValue(Preferences::mainWindowSizeKey, size());
    settings.setValue(Preferences::mainSplitterStateKey, ui->mainSplitter->saveState());
    settings.setValue(Preferences::entrySplitterStateKey, ui->entrySplitter->saveState());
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
