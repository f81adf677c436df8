// The options and about dialogs, built for one use.
#include "mainwindow.h"
#include "aboutdialog.h"
#include "optionsdialog.h"

void MainWindow::on_optionsAction_triggered()
{
    OptionsDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        applyOutputPreferences();
}

void MainWindow::on_aboutAction_triggered()
{
    AboutDialog dialog(this);
    dialog.exec();
}
