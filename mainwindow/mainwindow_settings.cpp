// Window geometry, splitter layout and the three output preferences in the settings store.
#include "mainwindow.h"
#include "preferences.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QSettings>

void MainWindow::readSettings()
{
    QSettings settings(Preferences::organisation, Preferences::application);
    const QPoint position =
        settings.value(Preferences::mainWindowPositionKey, Preferences::defaultMainWindowPosition)
            .toPoint();
    const QSize size =
        settings.value(Preferences::mainWindowSizeKey, Preferences::defaultMainWindowSize).toSize();
    ui->mainSplitter->restoreState(settings.value(Preferences::mainSplitterStateKey).toByteArray());
    ui->entrySplitter->restoreState(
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
    qDebug() << "Settings written.";
}

void MainWindow::applyOutputPreferences()
{
    const Preferences::OutputPreferences preferences = Preferences::readOutputPreferences();
    httpApplication = preferences.httpApplication;
    delimiter = preferences.delimiter;
    csvContainsHeaders = preferences.csvContainsHeaders;
}
