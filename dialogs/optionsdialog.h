#pragma once

#include <QDialog>

class QCompleter;

namespace Ui {
class OptionsDialog;
}

// Edits the browser program and the CSV preferences; writes the store only on OK.
class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget *parent = nullptr);
    ~OptionsDialog() override;

private Q_SLOTS:
    void on_cancelButton_clicked();
    void on_httpSelectFileButton_clicked();
    void on_okButton_clicked();

private:
    void loadSettings();
    void saveSettings();
    QString selectFile(const QString &currentPath);

    Ui::OptionsDialog *ui = nullptr;
    QCompleter *completer = nullptr;
};
