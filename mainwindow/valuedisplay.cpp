#include "valuedisplay.h"

#include "sqlitevalue.h"
#include "valuetext.h"

#include <QLabel>

namespace {
const char criteriaProperty[] = "criteria";
} // namespace

void ValueDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant value = index.data(SqliteValue::ValueRole);
    if (value.metaType() != QMetaType::fromType<SqliteValue::Value>()
        || !value.value<SqliteValue::Value>().isNull())
        return;
    option->font.setItalic(true);
    const QColor disabled = option->palette.color(QPalette::Disabled, QPalette::Text);
    option->palette.setColor(QPalette::Active, QPalette::Text, disabled);
    option->palette.setColor(QPalette::Inactive, QPalette::Text, disabled);
}

namespace Criteria {

void show(QLabel *label, const QString &text)
{
    label->setProperty(criteriaProperty, text);
    label->setText(ValueText::shown(text));
}

QString of(const QLabel *label)
{
    if (label->text().isEmpty())
        return {};
    return label->property(criteriaProperty).toString();
}

} // namespace Criteria
