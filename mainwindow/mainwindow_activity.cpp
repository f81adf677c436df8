// Tools > Activity: the chart of the entry table's rows over time, counted by the database.
#include "mainwindow.h"
#include "activity.h"
#include "activitytally.h"
#include "activitywindow.h"
#include "reportcatalogue.h"
#include "ui_mainwindow.h"
#include "valuedisplay.h"
#include "valuetext.h"

#include <QScreen>

using namespace ReportStatements;

EntryConditions MainWindow::entryConditions() const
{
    const QString criteria = Criteria::of(ui->entrySearchCriteriaLabel);
    std::optional<Search> search;
    if (!criteria.isEmpty())
        search = Search{entrySearchColumn, entrySearchMode(), criteria};
    return {currentValueFilter(), search, timeWindow};
}

void MainWindow::showActivityChart()
{
    if (!activityWindow) {
        activityWindow = new ActivityWindow(this);
        activityWindow->setAttribute(Qt::WA_DeleteOnClose);
        connect(activityWindow, &ActivityWindow::barClicked, this,
                &MainWindow::searchEntriesByTime);
        connect(activityWindow, &ActivityWindow::barsDragged, this, &MainWindow::chooseTimeWindow);
        // Beside the main window, level with its top, and on its screen.
        const QRect frame = frameGeometry();
        const QRect screen = this->screen()->availableGeometry();
        const int left = qMin(frame.right() + 1, screen.right() - activityWindow->width());
        activityWindow->move(qMax(screen.left(), left), frame.top());
        activityConditions.reset();
    }
    activityWindow->show();
    activityWindow->raise();
    activityWindow->activateWindow();
    if (!activityConditions)
        countActivity();
}

// Called wherever the entry table gets another statement; the chart counts again only when the
// rows differ from the ones it shows.
void MainWindow::entryConditionsChanged()
{
    if (!activityWindow)
        return;
    if (!reportOpen) {
        ++activityRequest;
        activityConditions.reset();
        activityWindow->close();
        return;
    }
    if (!(activityConditions == entryConditions()))
        countActivity();
}

// One reading of the rows' times gives the span, which chooses the bucket, and the rows per
// bucket. Results that arrive after a newer counting has started are dropped.
void MainWindow::countActivity()
{
    const EntryConditions conditions = entryConditions();
    activityConditions = conditions;
    const quint64 request = ++activityRequest;
    const QString title = activityTitle(conditions);
    activityWindow->showCounting(title);
    runRowsStatement(Activity::chartStatement(conditions), tr("Counting the entries over time"),
                     [this, title, request](const QList<QVariantList> &rows, const QString &error) {
                         if (!activityWindow || request != activityRequest)
                             return;
                         activityAnswered = request;
                         if (!error.isEmpty() || rows.isEmpty()) {
                             activityWindow->showFailure(title, error);
                             return;
                         }
                         const Activity::Span span = Activity::spanFromRow(rows.first());
                         const Activity::BucketKind kind = Activity::bucketKind(span);
                         activityWindow->showBars(
                             title, kind, Activity::bars(kind, span, rows.mid(1)), span.unreadable);
                     });
}

// A cancelled chart says so, and Tools > Activity counts it again.
void MainWindow::activityCancelled()
{
    if (!activityWindow || !activityConditions || activityAnswered == activityRequest)
        return;
    ++activityRequest;
    activityConditions.reset();
    activityWindow->showFailure(activityWindow->windowTitle(), tr("The action was cancelled."));
}

// "Activity: Username jivers, Address contains x", or "Activity: all entries".
QString MainWindow::activityTitle(const EntryConditions &conditions) const
{
    QStringList parts;
    if (const std::optional<ValueFilter> &filter = conditions.filter) {
        const QString label = labelOf(filter->column);
        const SqliteValue::Value value = SqliteValue::fromVariant(filter->value);
        parts << (value.isNull() ? tr("%1 without a value").arg(label)
                                 : tr("%1 %2").arg(label, ValueText::shown(value)));
    }
    if (const std::optional<Search> &search = conditions.search) {
        const QString label = labelOf(search->column);
        parts << (search->mode == SearchMode::Like
                      ? tr("%1 contains %2").arg(label, ValueText::shown(search->text))
                      : tr("%1 is %2").arg(label, ValueText::shown(search->text)));
    }
    if (conditions.window)
        parts << timeWindowText(conditions.window);
    if (parts.isEmpty())
        return tr("Activity: all entries");
    return tr("Activity: %1").arg(parts.join(tr(", ")));
}

// A bar's bucket as an entry search the user could type: Date / Time, like, the leading text
// of the bucket's times, run as the Search button runs it.
void MainWindow::searchEntriesByTime(const QString &searchText)
{
    ui->entryComboBox->setCurrentIndex(
        int(ReportCatalogue::chooserColumns().indexOf(QStringLiteral("datet"))));
    ui->entryLikeRadio->setChecked(true);
    ui->entrySearchEdit->setText(searchText);
    searchEntries();
}
