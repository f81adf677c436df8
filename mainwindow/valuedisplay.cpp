/*
 * Draws null values apart from empty text and composes the criteria labels. A label's search text,
 * whether it is searched, and its time window are kept as separate properties on the label; the
 * functions that change one of them then call showCriteria, which rebuilds the visible text from
 * all of them. Reading a search back uses the property, not the displayed text.
 */
#include "valuedisplay.h"

#include "sqlitevalue.h"
#include "valuetext.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStringList>

namespace {
const char criteriaProperty[] = "criteria";
const char searchedProperty[] = "criteriaSearched";
const char windowProperty[] = "criteriaWindow";

// The search comes first, then the window: "adm" with "from 2024-03-05" reads "adm, from
// 2024-03-05".
void showCriteria(QLabel *label)
{
    QStringList parts;
    if (label->property(searchedProperty).toBool())
        parts << ValueText::shown(label->property(criteriaProperty).toString());
    const QString window = label->property(windowProperty).toString();
    if (!window.isEmpty())
        parts << window;
    label->setText(parts.join(QCoreApplication::translate("MainWindow", ", ")));
    // The filter panel is narrow: a search and a window do not fit its label.
    label->setToolTip(label->text());
}
} // namespace

void ValueDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base class fills the font and palette from the model, so it must run before they are
    // changed here.
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant value = index.data(SqliteValue::ValueRole);
    if (value.metaType() != QMetaType::fromType<SqliteValue::Value>()
        || !value.value<SqliteValue::Value>().isNull())
        return;
    option->font.setItalic(true);
    const QColor disabled = option->palette.color(QPalette::Disabled, QPalette::Text);
    // Both colour groups are set so that the look stays the same when the window loses focus.
    option->palette.setColor(QPalette::Active, QPalette::Text, disabled);
    option->palette.setColor(QPalette::Inactive, QPalette::Text, disabled);
}

namespace Criteria {

void show(QLabel *label, const QString &text)
{
    label->setProperty(criteriaProperty, text);
    label->setProperty(searchedProperty, true);
    showCriteria(label);
}

void clearSearch(QLabel *label)
{
    // The old text stays in its property; the flag alone says that it no longer counts.
    label->setProperty(searchedProperty, false);
    showCriteria(label);
}

void showWindow(QLabel *label, const QString &window)
{
    label->setProperty(windowProperty, window);
    showCriteria(label);
}

// A label cleared as a whole holds no search either.
QString of(const QLabel *label)
{
    // QLabel::clear() empties the text but leaves the properties, so the flag alone could still
    // report an old search.
    if (label->text().isEmpty() || !label->property(searchedProperty).toBool())
        return {};
    return label->property(criteriaProperty).toString();
}

Shown saved(const QLabel *label)
{
    return {label->property(searchedProperty).toBool() && !label->text().isEmpty(),
            label->property(criteriaProperty).toString()};
}

// The window property is left alone, so the label shows the restored search beside the window it
// holds now.
void restore(QLabel *label, const Shown &shown)
{
    label->setProperty(criteriaProperty, shown.text);
    label->setProperty(searchedProperty, shown.searched);
    showCriteria(label);
}

} // namespace Criteria
