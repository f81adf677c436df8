#pragma once

class ActivityWindow;
class QChartView;

// The activity chart for a screen reader: the window is a window named by its title, the chart
// view a chart whose children are its bars, each named by its bucket and count; the highlighted
// bar is the chart's focus.
namespace ActivityAccessible {

// Installs the interfaces once; ActivityWindow calls it when it is built.
void install();

// The chart's bars changed: their interfaces are renewed when next asked for.
void barsChanged(QChartView *view);

// The highlighted bar changed: a screen reader hears its name.
void highlightMoved(QChartView *view, int index);

} // namespace ActivityAccessible
