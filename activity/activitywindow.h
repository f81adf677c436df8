#pragma once

#include "activity.h"

#include <QList>
#include <QWidget>

class QAction;
class QBarSeries;
class QChart;
class QChartView;
class QLabel;

// "Activity": a bar chart of the entry table's rows per time bucket, in a window of its own
// beside the main window. It shows what it is given; a click on a bar, or Return on the bar
// highlighted with Left and Right, asks for the entries of that bucket. A bucket with rows is
// never drawn thinner than a line, and the count axis can be logarithmic.
class ActivityWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityWindow(QWidget *parent = nullptr);

    // The counting for `title` has started: the previous bars are gone.
    void showCounting(const QString &title);
    void showBars(const QString &title, Activity::BucketKind kind, const QList<Activity::Bar> &bars,
                  qint64 unreadable);
    void showFailure(const QString &title, const QString &reason);

    QChartView *chartView() const { return view; }
    // The bar series of the chart shown, null while there is none.
    QBarSeries *barSeries() const { return series; }
    const QList<Activity::Bar> &bars() const { return shownBars; }
    QString note() const;
    // The chart as it is drawn on screen.
    QImage chartImage() const;

    // The bar the keyboard has reached, -1 before it has.
    int highlightedBar() const { return highlighted; }
    // A bar's bucket and count, as its tool tip and a screen reader say them.
    QString barText(int index) const;
    // Where a bar is drawn, in screen coordinates (a bar of no rows: its slot on the time axis).
    QRect barRect(int index) const;
    bool isLogarithmic() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The user clicked a bar: the leading text of its bucket's times.
    void barClicked(const QString &searchText);
    // The user dragged across bars, from one to another in either direction: the first bar's
    // bucket start and the start of the bucket after the last bar's.
    void barsDragged(const QString &from, const QString &until);
    // A result (bars, no rows or a failure) has been drawn.
    void drawn();

private:
    void clearChart();
    void finish(const QString &noteText);
    QString bucketName(const Activity::Bar &bar) const;
    QString axisTitle() const;
    int barAt(const QPoint &position) const;
    int slotAt(const QPoint &position) const;
    // A press on a bar begins a drag; its release over another bar's slot ends it.
    void followDrag(QEvent *event);
    void showBarToolTip(const QPoint &position);
    void addCountAxis(qint64 highest);
    void keepSmallBarsVisible();
    QString whereTheRowsAre() const;
    bool chartKeyPressed(int key);
    void highlight(int index);
    void setLogarithmic(bool logarithmic);
    void showContextMenu(const QPoint &position);
    void copyChart();
    void saveChart();

    QChart *chart = nullptr;
    QChartView *view = nullptr;
    QLabel *noteLabel = nullptr;
    QBarSeries *series = nullptr;
    QAction *copyAction = nullptr;
    QAction *saveAction = nullptr;
    QAction *logarithmicAction = nullptr;
    QList<Activity::Bar> shownBars;
    int highlighted = -1;
    // The bar a drag began on, -1 without one; whether the release ended a drag, which is then
    // no click.
    int dragStart = -1;
    bool dragEnded = false;
    Activity::BucketKind kind = Activity::BucketKind::Minute;
};
