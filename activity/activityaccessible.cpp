/*
 * Presents the activity chart to assistive technology as a chart with one child per bar. Qt asks
 * the installed factory for a widget's interface; for the chart view it builds a ChartAccessible,
 * which makes a BarAccessible on demand and keeps its registered id. Text and place are read from
 * the ActivityWindow at each query, so a bar holds only the view and its index. When the bars
 * change, barsChanged must drop the old interfaces before readers are told.
 */
#include "activityaccessible.h"
#include "activitywindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QChartView>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {

// Goes through the top-level window, so a null view or one placed in another window gives null,
// which callers take as a chart without bars.
ActivityWindow *windowOf(const QWidget *view)
{
    return view ? qobject_cast<ActivityWindow *>(view->window()) : nullptr;
}

// One bar: no object of its own, it asks the chart's window for its text and place.
class BarAccessible : public QAccessibleInterface
{
public:
    BarAccessible(QChartView *chartView, int bar) : view(chartView), index(bar) {}

    bool isValid() const override
    {
        const ActivityWindow *window = windowOf(view);
        // No lower bound is tested because ChartAccessible::child refuses negative indexes. A bar
        // with index 7 turns invalid once the window shows 7 bars or fewer.
        return window && index < window->bars().size();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return view ? view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(view.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        const ActivityWindow *window = windowOf(view);
        if (!window || (kind != QAccessible::Name && kind != QAccessible::Description))
            return {};
        return window->barText(index);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const ActivityWindow *window = windowOf(view);
        return window ? window->barRect(index) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.selectable = true;
        const ActivityWindow *window = windowOf(view);
        // The index is not negative, so the window's -1 for no highlight matches no bar. A true
        // result also means that view is not null, which the focus test below relies on.
        const bool highlighted = window && window->highlightedBar() == index;
        state.selected = highlighted;
        state.focused = highlighted && view->hasFocus();
        state.invisible = !view || !view->isVisible();
        return state;
    }

private:
    QPointer<QChartView> view;
    int index = 0;
};

// The chart: its bars are its children, the highlighted one its focus.
class ChartAccessible : public QAccessibleWidget
{
public:
    explicit ChartAccessible(QChartView *view) : QAccessibleWidget(view, QAccessible::Chart) {}
    // Qt's registry holds the bar interfaces, so they are deleted through it by id.
    ~ChartAccessible() override { forgetBars(); }

    int childCount() const override
    {
        const ActivityWindow *window = windowOf(widget());
        return window ? int(window->bars().size()) : 0;
    }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        auto found = bars.constFind(index);
        if (found != bars.constEnd())
            return QAccessible::accessibleInterface(*found);
        // Registering hands the bar to Qt's registry and gives it an id, so repeated calls for an
        // index return the same object until forgetBars.
        auto *bar = new BarAccessible(static_cast<QChartView *>(widget()), index);
        bars.insert(index, QAccessible::registerAccessibleInterface(bar));
        return bar;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Only bars already handed out by child are in the hash; a pointer from anywhere else
        // gives -1.
        for (auto it = bars.constBegin(); it != bars.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        const ActivityWindow *window = windowOf(widget());
        return window && window->highlightedBar() >= 0 ? child(window->highlightedBar()) : nullptr;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point is in screen coordinates, as barRect returns them. The search creates
        // interfaces as it goes: a hit on bar 3 leaves bars 0 to 3 registered.
        for (int index = 0; index < childCount(); ++index) {
            if (QAccessibleInterface *bar = child(index); bar->rect().contains(x, y))
                return bar;
        }
        return nullptr;
    }

    void forgetBars()
    {
        for (QAccessible::Id id : std::as_const(bars))
            QAccessible::deleteAccessibleInterface(id);
        bars.clear();
    }

private:
    mutable QHash<int, QAccessible::Id> bars;
};

QAccessibleInterface *activityAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("ActivityWindow"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("QtCharts::QChartView")
        || className == QLatin1String("QChartView")) {
        // Other chart views fall through to null, which leaves them to Qt's remaining factories.
        if (windowOf(widget) && widget->objectName() == QLatin1String("activityChartView"))
            return new ChartAccessible(static_cast<QChartView *>(widget));
    }
    return nullptr;
}

} // namespace

namespace ActivityAccessible {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(activityAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void barsChanged(QChartView *view)
{
    // The bars go first, because a reader that reacts to the reorder event must get fresh
    // children. Pointers to the old bar interfaces are invalid afterwards.
    if (auto *chart = dynamic_cast<ChartAccessible *>(QAccessible::queryAccessibleInterface(view)))
        chart->forgetBars();
    QAccessibleEvent event(view, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void highlightMoved(QChartView *view, int index)
{
    // Only the chart's own interface knows its bars as children.
    if (index < 0 || !dynamic_cast<ChartAccessible *>(QAccessible::queryAccessibleInterface(view)))
        return;
    // The event carries the view and a child index, which Qt resolves through
    // ChartAccessible::child, creating the bar's interface if needed.
    QAccessibleEvent focus(view, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
    QAccessibleEvent selection(view, QAccessible::Selection);
    selection.setChild(index);
    QAccessible::updateAccessibility(&selection);
}

} // namespace ActivityAccessible
