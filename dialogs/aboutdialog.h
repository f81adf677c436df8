#pragma once

#include <QDialog>

namespace Ui {
class AboutDialog;
}

// Name, version, notice line, logo and the maker's web address.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

private Q_SLOTS:
    void on_okButton_clicked();

private:
    Ui::AboutDialog *ui = nullptr;
};
