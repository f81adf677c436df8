#include "activitywindow.h"
#include "activityaccessible.h"
#include "preferences.h"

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
#include <QKeyEvent>
#include <QLabel>
#include <QLogValueAxis>
#include <QMenu>
#include <QSettings>
#include <QMessageBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <cmath>
#include <utility>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {
// Labels on the time axis: a few spread over the bars, so that they stay readable.
constexpr int timeLabels = 12;
// A bucket with rows is never drawn lower than this, however many rows the highest one has: two
// whole pixels above the axis line wherever the bar's edge falls.
constexpr double lowestBarPx = 4;
// The most runs of buckets with rows that the note names.
constexpr int namedRuns = 5;
const QLatin1StringView logarithmicKey("activity_log_scale");
} // namespace

ActivityWindow::ActivityWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // Before the window and its chart first meet a screen reader, which keeps what it is given.
    ActivityAccessible::install();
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

    logarithmicAction = new QAction(tr("&Logarithmic Scale"), this);
    logarithmicAction->setObjectName(QStringLiteral("logarithmicAction"));
    logarithmicAction->setCheckable(true);
    logarithmicAction->setChecked(QSettings(Preferences::organisation, Preferences::application)
                                      .value(logarithmicKey, false)
                                      .toBool());
    connect(logarithmicAction, &QAction::toggled, this, &ActivityWindow::setLogarithmic);
    auto *closeAction = new QAction(tr("Close"), this);
    closeAction->setObjectName(QStringLiteral("closeChartAction"));
    closeAction->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);

    // The chart takes the keyboard: Left and Right walk its bars, Return narrows the entries.
    view->setFocusPolicy(Qt::StrongFocus);
    view->setAccessibleName(tr("Rows over time"));
    view->installEventFilter(this);
    setFocusProxy(view);
    connect(chart, &QChart::plotAreaChanged, this, &ActivityWindow::keepSmallBarsVisible);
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
    highlighted = -1;
    view->setAccessibleDescription(QString());
    ActivityAccessible::barsChanged(view);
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

    addCountAxis(highest);

    connect(series, &QBarSeries::clicked, this, [this](int index, QBarSet *) {
        if (index >= 0 && index < shownBars.size() && !dragEnded)
            Q_EMIT barClicked(shownBars.at(index).searchText);
    });
    set->setSelectedColor(QColor(0xd9, 0x5f, 0x0e));
    const QString where = whereTheRowsAre();
    if (!where.isEmpty())
        noteText = noteText.isEmpty() ? where : noteText + QLatin1Char('\n') + where;
    finish(noteText);
    ActivityAccessible::barsChanged(view);
}

void ActivityWindow::addCountAxis(qint64 highest)
{
    QAbstractAxis *countAxis = nullptr;
    if (isLogarithmic()) {
        auto *axis = new QLogValueAxis;
        axis->setBase(10);
        axis->setLabelFormat(QStringLiteral("%g"));
        // The foot lies below one row, so that a single row stands as a bar.
        axis->setRange(0.5, qMax(10.0, double(highest) * 2));
        countAxis = axis;
    } else {
        auto *axis = new QValueAxis;
        axis->setRange(0, double(qMax<qint64>(highest, 1)));
        axis->setLabelFormat(QStringLiteral("%d"));
        axis->applyNiceNumbers();
        // A few rows at most: a line at each whole count, not two labels per count.
        if (axis->max() <= 10)
            axis->setTickCount(int(axis->max()) + 1);
        countAxis = axis;
    }
    countAxis->setTitleText(tr("Rows"));
    chart->addAxis(countAxis, Qt::AlignLeft);
    series->attachAxis(countAxis);
}

bool ActivityWindow::isLogarithmic() const
{
    return logarithmicAction->isChecked();
}

void ActivityWindow::setLogarithmic(bool logarithmic)
{
    QSettings(Preferences::organisation, Preferences::application)
        .setValue(logarithmicKey, logarithmic);
    if (!series)
        return;
    for (QAbstractAxis *axis : chart->axes(Qt::Vertical)) {
        chart->removeAxis(axis);
        delete axis;
    }
    qint64 highest = 0;
    for (const Activity::Bar &bar : std::as_const(shownBars))
        highest = qMax(highest, bar.count);
    addCountAxis(highest);
    if (QGraphicsLayout *layout = chart->layout())
        layout->activate();
    keepSmallBarsVisible();
    Q_EMIT drawn();
}

// Each bucket with rows reaches at least a few pixels above the axis' foot, whatever the scale
// and the chart's height; the counts themselves are kept in shownBars.
void ActivityWindow::keepSmallBarsVisible()
{
    const QRectF area = chart->plotArea();
    if (!series || series->barSets().isEmpty() || area.height() <= lowestBarPx)
        return;
    QBarSet *set = series->barSets().first();
    const double lowest =
        chart->mapToValue(QPointF(area.left(), area.bottom() - lowestBarPx), series).y();
    for (int index = 0; index < shownBars.size() && index < set->count(); ++index) {
        const qint64 count = shownBars.at(index).count;
        const double drawn = count > 0 ? qMax(double(count), lowest) : 0;
        if (set->at(index) != drawn)
            set->replace(index, drawn);
    }
}

// Where long runs of empty buckets leave the rows in a few slivers, the note names the buckets
// that have rows.
QString ActivityWindow::whereTheRowsAre() const
{
    QList<QPair<int, int>> runs;
    int gap = 0;
    int longestGap = 0;
    for (int index = 0; index < shownBars.size(); ++index) {
        if (shownBars.at(index).count == 0) {
            longestGap = qMax(longestGap, ++gap);
            continue;
        }
        gap = 0;
        if (!runs.isEmpty() && runs.last().second == index - 1)
            runs.last().second = index;
        else
            runs.append({index, index});
    }
    if (runs.isEmpty() || longestGap < qMax<qsizetype>(3, shownBars.size() / 4))
        return {};
    QStringList parts;
    for (int run = 0; run < runs.size() && run < namedRuns; ++run) {
        const auto [first, last] = runs.at(run);
        parts << (first == last
                      ? shownBars.at(first).label
                      : tr("%1 to %2").arg(shownBars.at(first).label, shownBars.at(last).label));
    }
    if (runs.size() > namedRuns)
        parts << tr("%1 more").arg(runs.size() - namedRuns);
    return tr("Rows only in %1").arg(parts.join(tr(", ")));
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
// axis and reaches the value it is drawn with.
int ActivityWindow::barAt(const QPoint &position) const
{
    if (!series || series->barSets().isEmpty()
        || !chart->plotArea().contains(chart->mapFromScene(view->mapToScene(position))))
        return -1;
    const QPointF at = chart->mapFromScene(view->mapToScene(position));
    const double x = chart->mapToValue(at, series).x();
    const int index = int(std::lround(x));
    if (index < 0 || index >= shownBars.size() || std::abs(x - index) > series->barWidth() / 2)
        return -1;
    const double top = series->barSets().first()->at(index);
    if (top <= 0 || at.y() < chart->mapToPosition(QPointF(index, top), series).y())
        return -1;
    return index;
}

// The bar whose slot on the time axis is under `position`, with or without rows; -1 outside the
// plot area.
int ActivityWindow::slotAt(const QPoint &position) const
{
    const QPointF at = chart->mapFromScene(view->mapToScene(position));
    if (!series || !chart->plotArea().contains(at))
        return -1;
    const int index = int(std::lround(chart->mapToValue(at, series).x()));
    return index >= 0 && index < shownBars.size() ? index : -1;
}

// A press and release on the same bar stay a click.
void ActivityWindow::followDrag(QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return;
    const QPoint position = mouse->position().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        dragStart = barAt(position);
        dragEnded = false;
        return;
    }
    const int start = std::exchange(dragStart, -1);
    const int end = slotAt(position);
    if (start < 0 || end < 0 || end == start)
        return;
    dragEnded = true;
    Q_EMIT barsDragged(shownBars.at(qMin(start, end)).from, shownBars.at(qMax(start, end)).until);
}

QRect ActivityWindow::barRect(int index) const
{
    if (!series || series->barSets().isEmpty() || index < 0 || index >= shownBars.size())
        return {};
    const double half = series->barWidth() / 2;
    const double top = series->barSets().first()->at(index);
    const QPointF topLeft = chart->mapToPosition(QPointF(index - half, top), series);
    const QPointF right = chart->mapToPosition(QPointF(index + half, top), series);
    const QRectF onChart(QPointF(topLeft.x(), qMin(topLeft.y(), chart->plotArea().bottom())),
                         QPointF(right.x(), chart->plotArea().bottom()));
    const QRect inView = view->mapFromScene(chart->mapToScene(onChart)).boundingRect();
    return QRect(view->viewport()->mapToGlobal(inView.topLeft()), inView.size());
}

QString ActivityWindow::barText(int index) const
{
    if (index < 0 || index >= shownBars.size())
        return {};
    const Activity::Bar &bar = shownBars.at(index);
    return bar.count == 1 ? tr("%1: 1 row").arg(bucketName(bar))
                          : tr("%1: %2 rows").arg(bucketName(bar)).arg(bar.count);
}

// Left and Right move the highlight a bucket on, with Ctrl to the next bucket with rows; Home
// and End go to the ends; Return and Enter narrow the entries as a click does.
bool ActivityWindow::chartKeyPressed(int key)
{
    const int last = int(shownBars.size()) - 1;
    if (last < 0)
        return false;
    const bool skipEmpty = QApplication::keyboardModifiers() & Qt::ControlModifier;
    int index = highlighted;
    switch (key) {
    case Qt::Key_Right:
        do
            index = highlighted < 0 ? 0 : qMin(last, index + 1);
        while (skipEmpty && index < last && shownBars.at(index).count == 0 && highlighted >= 0);
        break;
    case Qt::Key_Left:
        do
            index = highlighted < 0 ? last : qMax(0, index - 1);
        while (skipEmpty && index > 0 && shownBars.at(index).count == 0 && highlighted >= 0);
        break;
    case Qt::Key_Home:
        index = 0;
        break;
    case Qt::Key_End:
        index = last;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (highlighted >= 0)
            Q_EMIT barClicked(shownBars.at(highlighted).searchText);
        return true;
    default:
        return false;
    }
    highlight(index);
    return true;
}

void ActivityWindow::highlight(int index)
{
    QBarSet *set = series ? series->barSets().value(0) : nullptr;
    if (!set)
        return;
    highlighted = index;
    set->deselectAllBars();
    set->selectBar(index);
    const QString text = barText(index);
    view->setAccessibleDescription(text);
    const QRect place = barRect(index);
    QToolTip::showText(QPoint(place.center().x(), place.top()), text, view);
    ActivityAccessible::highlightMoved(view, index);
}

// The viewport's tool tip is the bar under the pointer; it follows the pointer from bar to bar.
bool ActivityWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view && event->type() == QEvent::KeyPress
        && chartKeyPressed(static_cast<QKeyEvent *>(event)->key()))
        return true;
    if (watched != view->viewport())
        return QWidget::eventFilter(watched, event);
    // The chart gets the mouse's buttons all the same.
    followDrag(event);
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
    QToolTip::showText(view->viewport()->mapToGlobal(position), barText(index), view);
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
    menu.addSeparator();
    menu.addAction(logarithmicAction);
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
