#pragma once

#include "cvreport_version.h"

#include <QDialog>
#include <QLatin1StringView>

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

    // The version on the name line, and the web address shown as a link to itself. The
    // address carries no trailing slash: the label's HTML reader would take "/>" for the end
    // of an empty tag.
    static constexpr QLatin1StringView version{"v" CVREPORT_VERSION};
    static constexpr QLatin1StringView address{"https://www.corvane.example"};

private Q_SLOTS:
    void on_okButton_clicked();

private:
    Ui::AboutDialog *ui = nullptr;
};
