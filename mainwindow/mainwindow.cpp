#include "mainwindow.h"
#include "reportcatalogue.h"
#include "scratchfolder.h"
#include "statementworker.h"
#include "ui_mainwindow.h"
#include "valuedisplay.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // Before the form's widgets first meet a screen reader, which keeps what it is given.
    installAccessibility();
    ui->setupUi(this);
    connectControls();

    ui->detailTree->setColumnCount(2);
    ui->detailTree->setHeaderHidden(true);
    ui->detailTree->setItemDelegateForColumn(1, new ValueDelegate(ui->detailTree));
    ui->filterView->setItemDelegate(new ValueDelegate(ui->filterView));
    ui->entryView->setItemDelegate(new ValueDelegate(ui->entryView));
    nameControls();

    ui->filterSearchEdit->installEventFilter(this);
    ui->entrySearchEdit->installEventFilter(this);
    ui->entryView->installEventFilter(this);
    ui->filterView->installEventFilter(this);

    readSettings();
    fillRecentReportsMenu();
    setAcceptDrops(true);

    filterTable.view = ui->filterView;
    filterTable.model = new ResultModel(this);
    filterTable.failureText = tr("The filter values could not be read: %1");
    entryTable.view = ui->entryView;
    entryTable.model = new ResultModel(this);
    entryTable.failureText = tr("The entries could not be read: %1");
    setupFilterView();
    // The entry table has its model from the start, so that the first result already gets the
    // layout's column widths.
    ui->entryView->setModel(entryTable.model);
    setupTables();
    setupEntryColumns();
    setupProgress();
    setupReload();

    ui->entryView->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->detailTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connectViews();
}

MainWindow::~MainWindow()
{
    disconnect(followingFocus);
    closeReport();
    qDebug() << "Database Closed.";
    delete ui;
}

QString MainWindow::labelOf(const QString &column)
{
    const char *label = ReportCatalogue::labelOf(column);
    return label ? QCoreApplication::translate("MainWindow", label) : column;
}

// Each control reaches the action it stands for.
void MainWindow::connectControls()
{
    connect(ui->exitAction, &QAction::triggered, this, &MainWindow::quit);
    connect(ui->openDatabaseAction, &QAction::triggered, this, &MainWindow::askAndOpenReport);
    connect(ui->aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(ui->closeDatabaseAction, &QAction::triggered, this, &MainWindow::closeOpenReport);
    connect(ui->optionsAction, &QAction::triggered, this, &MainWindow::editOptions);
    connect(ui->activityAction, &QAction::triggered, this, &MainWindow::showActivityChart);
    connect(ui->filterComboBox, &QComboBox::currentIndexChanged, this,
            &MainWindow::countChosenColumn);
    connect(ui->filterView, &QAbstractItemView::pressed, this, &MainWindow::pressFilterValue);
    connect(ui->filterSearchButton, &QPushButton::clicked, this, &MainWindow::searchFilterValues);
    connect(ui->filterSearchClearButton, &QPushButton::clicked, this, &MainWindow::showAllEntries);
    connect(ui->timeFromEdit, &QLineEdit::editingFinished, this, &MainWindow::applyTimeWindow);
    connect(ui->timeToEdit, &QLineEdit::editingFinished, this, &MainWindow::applyTimeWindow);
    connect(ui->searchFilterAction, &QAction::triggered, this, &MainWindow::focusFilterSearch);
    connect(ui->groupEntryCheckBox, &QCheckBox::clicked, this, &MainWindow::showGrouped);
    connect(ui->entrySearchButton, &QPushButton::clicked, this, &MainWindow::searchEntries);
    connect(ui->searchEntryAction, &QAction::triggered, this, &MainWindow::focusEntrySearch);
    connect(ui->entryComboBox, &QComboBox::currentIndexChanged, this,
            &MainWindow::chooseEntrySearchColumn);
    connect(ui->entrySearchClearButton, &QPushButton::clicked, this, &MainWindow::clearEntrySearch);
    connect(ui->copyEntryAction, &QAction::triggered, this, &MainWindow::copyEntry);
    connect(ui->copyDetailAction, &QAction::triggered, this, &MainWindow::copyDetail);
    connect(ui->openUrlInBrowserAction, &QAction::triggered, this,
            &MainWindow::openAddressInBrowser);
    connect(ui->openLinkInBrowserAction, &QAction::triggered, this, &MainWindow::openLinkInBrowser);
    connect(ui->entryView, &QAbstractItemView::pressed, this, &MainWindow::showEntryDetail);
    connect(ui->exportReportAction, &QAction::triggered, this, &MainWindow::exportEntries);
}

void MainWindow::setupFilterView()
{
    ui->filterView->setModel(filterTable.model);
    // A new listing has no chosen value until the user presses one. The view would otherwise make
    // its first row current when it gets the keyboard focus, and the entry panel would then take
    // that row for the pressed value.
    connect(filterTable.model, &ResultModel::modelReset, this,
            [this] { ui->filterView->setCurrentIndex(QModelIndex()); });
    ui->filterView->horizontalHeader()->setSortIndicatorShown(true);
    ui->filterView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->filterView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->filterView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->filterView->horizontalHeader()->setStretchLastSection(true);
    ui->filterView->horizontalHeader()->show();
    ui->filterView->verticalHeader()->hide();
}

void MainWindow::connectViews()
{
    connect(entryTable.model, &ResultModel::modelReset, this, &MainWindow::setViewMode);
    connect(ui->entryView, &QWidget::customContextMenuRequested, this,
            &MainWindow::displayEntryViewContextMenu);
    connect(ui->entryView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &MainWindow::sortEntryByColumn);
    connect(ui->filterView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &MainWindow::sortFilterByColumn);
    connect(ui->detailTree, &QWidget::customContextMenuRequested, this,
            &MainWindow::displayDetailTreeContextMenu);
}

// The one place that decides which controls a report enables; "Open" and the recent reports are
// the opposite, so a report is closed before the next one is opened from the menu.
void MainWindow::setReportControlsEnabled(bool enabled)
{
    QWidget *const widgets[] = {ui->filterGroupBox,
                                ui->entryGroupBox,
                                ui->entryDetailBox,
                                ui->filterSearchEdit,
                                ui->filterSearchButton,
                                ui->filterSearchClearButton,
                                ui->filterSearchCriteriaLabel,
                                ui->filterExactRadio,
                                ui->filterLikeRadio,
                                ui->filterComboBox,
                                ui->timeFromLabel,
                                ui->timeFromEdit,
                                ui->timeToLabel,
                                ui->timeToEdit,
                                ui->entrySearchEdit,
                                ui->entrySearchButton,
                                ui->entrySearchClearButton,
                                ui->entrySearchCriteriaLabel,
                                ui->entryLikeRadio,
                                ui->entryExactRadio,
                                ui->entryComboBox,
                                ui->entrySLabel,
                                ui->entrySCLabel,
                                ui->entrySFLabel,
                                ui->filterSLabel,
                                ui->filterSCLabel,
                                ui->filterSFLabel,
                                ui->groupEntryCheckBox,
                                ui->filterView,
                                ui->entryView};
    for (QWidget *widget : widgets)
        widget->setEnabled(enabled);
    ui->closeDatabaseAction->setEnabled(enabled);
    ui->reloadAction->setEnabled(enabled);
    ui->exportReportAction->setEnabled(enabled);
    ui->activityAction->setEnabled(enabled);
    ui->openDatabaseAction->setEnabled(!enabled);
    for (QAction *action : std::as_const(recentReportActions))
        action->setEnabled(!enabled);
}

// Return runs a search, Escape empties its edit, and Return or Space on a table acts as a press
// of its current row. Only the key code counts, so Shift+Return acts like Return.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The edits would take Ctrl+E and Ctrl+F as moves of their cursor; the window's shortcuts
    // to the two search edits come first, from any focus.
    if (event->type() == QEvent::ShortcutOverride
        && (watched == ui->filterSearchEdit || watched == ui->entrySearchEdit)) {
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        if (pressed == ui->searchFilterAction->shortcut()
            || pressed == ui->searchEntryAction->shortcut()) {
            event->ignore();
            return true;
        }
    }
    // A width the user drags on the entry header is the user's; the Address follows the table's
    // width.
    if (watched == ui->entryView->horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick)
            headerDragged = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            headerDragged = false;
        return QMainWindow::eventFilter(watched, event);
    }
    if (watched == ui->entryView->viewport() && event->type() == QEvent::Resize)
        fitAddressColumn();
    if (watched == ui->filterView->viewport() && event->type() == QEvent::Resize)
        fitFilterColumns();
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    return keyPressed(watched, static_cast<QKeyEvent *>(event)->key());
}

// The keys of the search edits and the tables; true when one was taken.
bool MainWindow::keyPressed(QObject *watched, int key)
{
    if (watched == ui->filterSearchEdit) {
        if (key == Qt::Key_Return) {
            searchFilterValues();
            return true;
        }
        if (key == Qt::Key_Escape) {
            ui->filterSearchEdit->clear();
            return true;
        }
    } else if (watched == ui->entrySearchEdit) {
        if (key == Qt::Key_Return) {
            searchEntries();
            return true;
        }
        if (key == Qt::Key_Escape) {
            ui->entrySearchEdit->clear();
            return true;
        }
    } else if (key == Qt::Key_Escape && isBusy()
               && (watched == ui->entryView || watched == ui->filterView)) {
        cancelRunning();
        return true;
    } else if (watched == ui->entryView) {
        if (key == Qt::Key_Return || key == Qt::Key_Space) {
            showEntryDetail(ui->entryView->currentIndex());
            return true;
        }
    } else if (watched == ui->filterView) {
        if (key == Qt::Key_Return || key == Qt::Key_Space) {
            pressFilterValue(ui->filterView->currentIndex());
            return true;
        }
    }
    return false;
}

// A menu's status tips show in the status bar while the pointer is on an action, and an empty
// one clears it when the pointer leaves: a failure's message comes back then, since it stays
// until the next action has worked.
bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip && !failureMessage.isEmpty()
        && static_cast<QStatusTipEvent *>(event)->tip().isEmpty()) {
        statusBar()->showMessage(failureMessage);
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::showFailure(const QString &message)
{
    ++failuresShown;
    failureMessage = message;
    statusBar()->showMessage(message);
}

void MainWindow::clearFailure(std::optional<quint64> since)
{
    if (since && *since != failuresShown)
        return;
    if (!failureMessage.isEmpty() && statusBar()->currentMessage() == failureMessage)
        statusBar()->clearMessage();
    failureMessage.clear();
}

// The status bar's word on what runs, with its Cancel control; both hidden while nothing runs.
void MainWindow::setupProgress()
{
    progressTimer = new QTimer(this);
    progressTimer->setSingleShot(true);
    connect(progressTimer, &QTimer::timeout, this, &MainWindow::showProgress);
    connect(progressTimer, &QTimer::timeout, this, &MainWindow::nameProgress);
    progressLabel = new QLabel(this);
    progressLabel->setTextFormat(Qt::PlainText);
    progressLabel->hide();
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->hide();
    connect(cancelButton, &QPushButton::clicked, this, &MainWindow::cancelRunning);
    statusBar()->addPermanentWidget(progressLabel);
    statusBar()->addPermanentWidget(cancelButton);
}

// Escape stops what runs, unless a search edit has the focus: there it empties the edit.
void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && isBusy()) {
        cancelRunning();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    writeSettings();
    event->accept();
}

void MainWindow::quit()
{
    close();
}
