#include "optionsdialog.h"
#include "ui_optionsdialog.h"

#include "filesystemmodel.h"
#include "diskchores.h"
#include "preferences.h"

#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QSettings>

OptionsDialog::OptionsDialog(QWidget *parent) : QDialog(parent), ui(new Ui::OptionsDialog)
{
    ui->setupUi(this);
    setWindowTitle(tr("Options"));
    loadSettings();

    completer = new QCompleter(this);
    completer->setMaxVisibleItems(10);
    // An empty root path covers the whole computer, so any absolute path can be completed.
    auto *model = new FileSystemModel(completer);
    model->setRootPath(QString());
    completer->setModel(model);
    ui->httpEdit->setCompleter(completer);
}

OptionsDialog::~OptionsDialog()
{
    delete ui;
}

// The widgets start from the store, not from the main window's copies of the values.
void OptionsDialog::loadSettings()
{
    QSettings settings(Preferences::organisation, Preferences::application);
    ui->httpEdit->setText(
        settings.value(Preferences::httpApplicationKey, Preferences::defaultHttpApplication)
            .toString());
    ui->firstRowCheck->setChecked(
        settings.value(Preferences::csvContainsHeadersKey, Preferences::defaultCsvContainsHeaders)
            .toBool());
    // Anything but the semicolon shows as the comma choice, and is saved as a comma on OK.
    const QString delimiter =
        settings.value(Preferences::delimiterKey, Preferences::defaultDelimiter).toString();
    if (delimiter == Preferences::semicolonDelimiter)
        ui->semicolonRadio->setChecked(true);
    else
        ui->commaRadio->setChecked(true);
}

// The browser path is stored as typed; the main window converts its own copy.
void OptionsDialog::saveSettings()
{
    auto settings =
        std::make_unique<QSettings>(Preferences::organisation, Preferences::application);
    settings->setValue(Preferences::httpApplicationKey, ui->httpEdit->text());
    settings->setValue(Preferences::csvContainsHeadersKey, ui->firstRowCheck->isChecked());
    settings->setValue(Preferences::delimiterKey, ui->semicolonRadio->isChecked()
                                                      ? Preferences::semicolonDelimiter
                                                      : Preferences::commaDelimiter);
    DiskChores::flush(std::move(settings));
}

QString OptionsDialog::selectFile(const QString &currentPath)
{
    QString selectedFilter;
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Select File"), currentPath, tr("All Files (*)"),
                                     &selectedFilter, QFileDialog::DontUseNativeDialog);
    return QDir::toNativeSeparators(path);
}

// Closing rejects the dialog, so nothing reaches the store.
void OptionsDialog::on_cancelButton_clicked()
{
    close();
}

void OptionsDialog::on_httpSelectFileButton_clicked()
{
    const QString path = selectFile(ui->httpEdit->text());
    if (!path.isEmpty())
        ui->httpEdit->setText(path);
}

void OptionsDialog::on_okButton_clicked()
{
    saveSettings();
    accept();
}
