// The window by keyboard and screen reader: every control is named after its label, the status
// bar names what runs, and a mnemonic that both panels have acts in the panel being worked in.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

namespace {

// A label's text as a name: without its mnemonic and its colon.
QString nameOf(const QLabel *label)
{
    QString text = label->text();
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// A search criteria label: its name is what it stands for, its value the criteria in force.
class CriteriaAccessible : public QAccessibleWidget
{
public:
    explicit CriteriaAccessible(QWidget *label) : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return static_cast<const QLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// A column chooser: named after its label (Qt names a combo box after its current item on
// Linux), its value the chosen column.
class ChooserAccessible : public QAccessibleWidget
{
public:
    explicit ChooserAccessible(QWidget *chooser) : QAccessibleWidget(chooser, QAccessible::ComboBox)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return static_cast<const QComboBox *>(widget())->currentText();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *windowAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    const QString name = object->objectName();
    if (className == QLatin1String("QLabel") && name.endsWith(QLatin1String("SearchCriteriaLabel")))
        return new CriteriaAccessible(widget);
    if (className == QLatin1String("QComboBox")
        && (name == QLatin1String("filterComboBox") || name == QLatin1String("entryComboBox")))
        return new ChooserAccessible(widget);
    return nullptr;
}

// The controls of one panel that answer to a mnemonic: buttons through their shortcut, labels
// through their buddy.
struct Mnemonics
{
    QList<QAbstractButton *> buttons;
    QList<QPair<QLabel *, QWidget *>> labels;
};

void setMnemonicsActive(const Mnemonics &mnemonics, bool active)
{
    for (QAbstractButton *button : mnemonics.buttons)
        button->setShortcut(active ? QKeySequence::mnemonic(button->text()) : QKeySequence());
    for (const auto &[label, buddy] : mnemonics.labels)
        label->setBuddy(active ? buddy : nullptr);
}

} // namespace

void MainWindow::installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void MainWindow::nameControls()
{
    const QList<QLabel *> labels = findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (QWidget *buddy = label->buddy(); buddy && buddy->accessibleName().isEmpty())
            buddy->setAccessibleName(nameOf(label));
    }
    ui->filterSearchCriteriaLabel->setAccessibleName(nameOf(ui->filterSCLabel));
    ui->entrySearchCriteriaLabel->setAccessibleName(nameOf(ui->entrySCLabel));
    // Both panels have Search, Like, Exact and the labels' letters: the panel with the focus
    // owns them, the filter panel until the user is somewhere.
    followingFocus = connect(qApp, &QApplication::focusChanged, this,
                             [this](QWidget *, QWidget *now) { followPanel(now); });
    followPanel(ui->filterSearchEdit);
}

void MainWindow::followPanel(QWidget *focused)
{
    QWidget *panel = nullptr;
    if (focused && ui->filterGroupBox->isAncestorOf(focused))
        panel = ui->filterGroupBox;
    else if (focused && ui->entryGroupBox->isAncestorOf(focused))
        panel = ui->entryGroupBox;
    if (!panel || panel == mnemonicPanel)
        return;
    mnemonicPanel = panel;
    const Mnemonics filter{
        {ui->filterSearchButton, ui->filterLikeRadio, ui->filterExactRadio},
        {{ui->filterSLabel, ui->filterSearchEdit}, {ui->filterSFLabel, ui->filterComboBox}}};
    const Mnemonics entry{
        {ui->entrySearchButton, ui->entryLikeRadio, ui->entryExactRadio},
        {{ui->entrySLabel, ui->entrySearchEdit}, {ui->entrySFLabel, ui->entryComboBox}}};
    // Off first, so that no letter is held twice at any moment.
    setMnemonicsActive(panel == ui->filterGroupBox ? entry : filter, false);
    setMnemonicsActive(panel == ui->filterGroupBox ? filter : entry, true);
}

// What runs, as the status bar shows it, names its label and its Cancel button.
void MainWindow::nameProgress()
{
    if (!progressLabel->isVisible())
        return;
    progressLabel->setAccessibleName(progressText);
    cancelButton->setAccessibleName(tr("Cancel: %1").arg(progressText));
}
