// The options and about dialogs, built for one use.
#include "mainwindow.h"
#include "aboutdialog.h"
#include "optionsdialog.h"

void MainWindow::editOptions()
{
    OptionsDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        applyOutputPreferences();
}

void MainWindow::showAbout()
{
    AboutDialog dialog(this);
    dialog.exec();
}
