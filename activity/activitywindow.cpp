#include "activitywindow.h"

#include <QAction>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QDir>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace {
// Labels on the time axis: a few spread over the bars, so that they stay readable.
constexpr int timeLabels = 12;
} // namespace

ActivityWindow::ActivityWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("activityWindow"));
    setWindowTitle(tr("Activity"));
    chart = new QChart;
    chart->legend()->hide();
    view = new QChartView(chart, this);
    view->setObjectName(QStringLiteral("activityChartView"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The bars learn of the pointer without a button held: their tool tips.
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    noteLabel = new QLabel(this);
    noteLabel->setObjectName(QStringLiteral("activityNoteLabel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(view, 1);
    layout->addWidget(noteLabel);

    copyAction = new QAction(tr("&Copy Chart"), this);
    copyAction->setObjectName(QStringLiteral("copyChartAction"));
    saveAction = new QAction(tr("&Save as PNG..."), this);
    saveAction->setObjectName(QStringLiteral("saveChartAction"));
    connect(copyAction, &QAction::triggered, this, &ActivityWindow::copyChart);
    connect(saveAction, &QAction::triggered, this, &ActivityWindow::saveChart);
    connect(view, &QWidget::customContextMenuRequested, this, &ActivityWindow::showContextMenu);
    resize(760, 540);
}

void ActivityWindow::clearChart()
{
    QToolTip::hideText();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    series = nullptr;
    shownBars.clear();
}

void ActivityWindow::showCounting(const QString &title)
{
    setWindowTitle(title);
    clearChart();
    noteLabel->setText(tr("Counting the rows..."));
}

void ActivityWindow::showFailure(const QString &title, const QString &reason)
{
    setWindowTitle(title);
    clearChart();
    finish(tr("The rows could not be counted: %1").arg(reason));
}

void ActivityWindow::showBars(const QString &title, Activity::BucketKind bucketKind,
                              const QList<Activity::Bar> &bars, qint64 unreadable)
{
    setWindowTitle(title);
    clearChart();
    kind = bucketKind;
    shownBars = bars;
    QString noteText;
    if (unreadable > 0)
        noteText = unreadable == 1 ? tr("1 row without a readable time")
                                   : tr("%1 rows without a readable time").arg(unreadable);
    if (bars.isEmpty()) {
        if (unreadable == 0)
            noteText = tr("No rows to count.");
        finish(noteText);
        return;
    }

    auto *set = new QBarSet(tr("Rows"));
    qint64 highest = 0;
    for (const Activity::Bar &bar : bars) {
        *set << double(bar.count);
        highest = qMax(highest, bar.count);
    }
    series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.9);
    chart->addSeries(series);

    // Bar i stands at i on a numeric axis, which carries a label every few bars.
    auto *timeAxis = new QCategoryAxis;
    timeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    timeAxis->setRange(-0.5, double(bars.size()) - 0.5);
    const int step = qMax(1, int(std::ceil(double(bars.size()) / timeLabels)));
    for (int index = 0; index < bars.size(); index += step)
        timeAxis->append(bars.at(index).label, index);
    // Upright labels need the height of a line each, so the full time text fits.
    timeAxis->setLabelsAngle(-90);
    timeAxis->setTitleText(axisTitle());
    timeAxis->setGridLineVisible(false);
    chart->addAxis(timeAxis, Qt::AlignBottom);
    series->attachAxis(timeAxis);

    auto *countAxis = new QValueAxis;
    countAxis->setRange(0, double(qMax<qint64>(highest, 1)));
    countAxis->setLabelFormat(QStringLiteral("%d"));
    countAxis->applyNiceNumbers();
    countAxis->setTitleText(tr("Rows"));
    chart->addAxis(countAxis, Qt::AlignLeft);
    series->attachAxis(countAxis);

    connect(series, &QBarSeries::hovered, this,
            [this](bool entered, int index, QBarSet *) { showBarToolTip(entered, index); });
    connect(series, &QBarSeries::clicked, this, [this](int index, QBarSet *) {
        if (index >= 0 && index < shownBars.size())
            Q_EMIT barClicked(shownBars.at(index).searchText);
    });
    finish(noteText);
}

void ActivityWindow::finish(const QString &noteText)
{
    noteLabel->setText(noteText);
    view->viewport()->update();
    Q_EMIT drawn();
}

QString ActivityWindow::note() const
{
    return noteLabel->text();
}

QString ActivityWindow::axisTitle() const
{
    switch (kind) {
    case Activity::BucketKind::Minute:
        return tr("Minute");
    case Activity::BucketKind::TenMinutes:
        return tr("10 minutes");
    case Activity::BucketKind::Hour:
        return tr("Hour");
    case Activity::BucketKind::Day:
        return tr("Day");
    case Activity::BucketKind::Week:
        return tr("Week (from Monday)");
    case Activity::BucketKind::Month:
        return tr("Month");
    }
    return {};
}

QString ActivityWindow::bucketName(const Activity::Bar &bar) const
{
    if (kind == Activity::BucketKind::Week)
        return tr("Week of %1").arg(bar.label);
    if (kind == Activity::BucketKind::TenMinutes)
        return tr("%1 to %2").arg(bar.label, bar.key + QLatin1Char('9'));
    return bar.label;
}

// At the top of the bar, wherever the pointer entered it.
void ActivityWindow::showBarToolTip(bool entered, int index)
{
    if (!entered || !series || index < 0 || index >= shownBars.size()) {
        QToolTip::hideText();
        return;
    }
    const Activity::Bar &bar = shownBars.at(index);
    const QPointF top = chart->mapToPosition(QPointF(index, double(bar.count)), series);
    const QPoint at = view->mapToGlobal(view->mapFromScene(chart->mapToScene(top)));
    const QString text = bar.count == 1 ? tr("%1: 1 row").arg(bucketName(bar))
                                        : tr("%1: %2 rows").arg(bucketName(bar)).arg(bar.count);
    QToolTip::showText(at, text, view);
}

QImage ActivityWindow::chartImage() const
{
    return view->grab().toImage();
}

void ActivityWindow::showContextMenu(const QPoint &position)
{
    QMenu menu(this);
    menu.addAction(copyAction);
    menu.addAction(saveAction);
    menu.exec(view->mapToGlobal(position));
}

void ActivityWindow::copyChart()
{
    QApplication::clipboard()->setImage(chartImage());
}

void ActivityWindow::saveChart()
{
    QString selectedFilter;
    QString fileName = QFileDialog::getSaveFileName(
        this, tr("Save Chart"), QStringLiteral("activity.png"),
        tr("PNG Image (*.png);;All Files (*)"), &selectedFilter, QFileDialog::DontUseNativeDialog);
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QLatin1String(".png");
    if (!chartImage().save(fileName, "PNG"))
        QMessageBox::warning(this, tr("Save Chart"),
                             tr("The chart could not be written to %1.")
                                 .arg(QDir::toNativeSeparators(fileName)));
}
