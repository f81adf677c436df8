#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>

// A file dialog made on first use and kept for the next: Qt saves a file dialog's state to disk
// when it goes, which would otherwise happen after every use on the window's thread.
class KeptFileDialog
{
public:
    KeptFileDialog(QFileDialog::AcceptMode mode, const QString &title, const QString &filter);

    // Shows the dialog modally on `parent`, starting at `start` as the static QFileDialog
    // functions take it (a folder, or a file whose folder is shown and whose name is filled in),
    // with the first filter chosen. The chosen file, or empty when the dialog is cancelled.
    QString ask(QWidget *parent, const QString &start);

private:
    QFileDialog::AcceptMode mode;
    QString title;
    QString filter;
    QPointer<QFileDialog> dialog;
};
