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
#include <QGraphicsLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <cmath>
#include <QVBoxLayout>
#include <QValueAxis>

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
    // The tool tip names the bar under the pointer; the chart's own hover signal does not come
    // where the window has no focus (a desktop without a window manager, say).
    view->viewport()->installEventFilter(this);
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

    connect(series, &QBarSeries::clicked, this, [this](int index, QBarSet *) {
        if (index >= 0 && index < shownBars.size())
            Q_EMIT barClicked(shownBars.at(index).searchText);
    });
    finish(noteText);
}

void ActivityWindow::finish(const QString &noteText)
{
    noteLabel->setText(noteText);
    // The axes take their room now, so that where a bar is drawn is known once this is drawn.
    if (QGraphicsLayout *layout = chart->layout())
        layout->activate();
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

// The bar under `position` (in the chart view's viewport), or -1. Bar i stands at i on the time
// axis and reaches its count on the count axis, both drawn across the chart's plot area.
int ActivityWindow::barAt(const QPoint &position) const
{
    const QList<QAbstractAxis *> times = chart->axes(Qt::Horizontal);
    const QList<QAbstractAxis *> counts = chart->axes(Qt::Vertical);
    auto *timeAxis = times.isEmpty() ? nullptr : qobject_cast<QCategoryAxis *>(times.first());
    auto *countAxis = counts.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(counts.first());
    const QRectF area = chart->plotArea();
    if (!series || !timeAxis || !countAxis || area.isEmpty())
        return -1;
    const QPointF at = chart->mapFromScene(view->mapToScene(position));
    const double x = timeAxis->min()
                     + (at.x() - area.left()) / area.width() * (timeAxis->max() - timeAxis->min());
    const double y =
        countAxis->min()
        + (area.bottom() - at.y()) / area.height() * (countAxis->max() - countAxis->min());
    const int index = int(std::lround(x));
    if (index < 0 || index >= shownBars.size() || std::abs(x - index) > series->barWidth() / 2
        || y < 0 || y > double(shownBars.at(index).count))
        return -1;
    return index;
}

// The viewport's tool tip is the bar under the pointer; it follows the pointer from bar to bar.
bool ActivityWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ToolTip:
        showBarToolTip(static_cast<QHelpEvent *>(event)->pos());
        return true;
    case QEvent::MouseMove:
        if (QToolTip::isVisible())
            showBarToolTip(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        QToolTip::hideText();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The bucket and its count, beside the pointer.
void ActivityWindow::showBarToolTip(const QPoint &position)
{
    const int index = barAt(position);
    if (index < 0) {
        QToolTip::hideText();
        return;
    }
    const Activity::Bar &bar = shownBars.at(index);
    const QString text = bar.count == 1 ? tr("%1: 1 row").arg(bucketName(bar))
                                        : tr("%1: %2 rows").arg(bucketName(bar)).arg(bar.count);
    QToolTip::showText(view->viewport()->mapToGlobal(position), text, view);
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
        QMessageBox::warning(
            this, tr("Save Chart"),
            tr("The chart could not be written to %1.").arg(QDir::toNativeSeparators(fileName)));
}
