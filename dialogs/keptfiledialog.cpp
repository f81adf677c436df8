/*
 * Builds one QFileDialog on the first ask() and points it at the new start before each modal run;
 * an empty start leaves folder and name as they were.
 */
#include "keptfiledialog.h"

#include <QFileInfo>

KeptFileDialog::KeptFileDialog(QFileDialog::AcceptMode acceptMode, const QString &caption,
                               const QString &filters)
    : mode(acceptMode), title(caption), filter(filters)
{
}

QString KeptFileDialog::ask(QWidget *parent, const QString &start)
{
    // The QPointer turns null when the parent deletes the dialog, so a later call builds a new
    // one.
    if (!dialog) {
        // A child of `parent`, it goes with it.
        dialog = new QFileDialog(parent, title, QString(), filter);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(mode);
        dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                            : QFileDialog::AnyFile);
    }
    const QFileInfo info(start);
    if (!start.isEmpty() && info.isDir()) {
        dialog->setDirectory(start);
        // Clears the name left from the previous use.
        dialog->selectFile(QString());
    } else if (!start.isEmpty()) {
        // The file need not exist: "/a/b.csv" gives folder "/a" and name "b.csv".
        dialog->setDirectory(info.absolutePath());
        dialog->selectFile(info.fileName());
    }
    dialog->selectNameFilter(dialog->nameFilters().value(0));
    if (dialog->exec() != QDialog::Accepted)
        return QString();
    return dialog->selectedFiles().value(0);
}
