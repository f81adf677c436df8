#include "aboutdialog.h"
#include "ui_aboutdialog.h"

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    ui->aboutLabel->setText(
        tr("Corvane Report Viewer %1\nAccess report viewer for network operators.\n").arg(version));
    ui->addressLabel->setText(QStringLiteral("<a href=%1>%1</a>").arg(address));
    // Only the link reacts: the address cannot be selected or reached by keyboard, and a
    // click hands it to the desktop's web handler, not to the configured browser program.
    ui->addressLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    ui->addressLabel->setOpenExternalLinks(true);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::on_okButton_clicked()
{
    close();
}
