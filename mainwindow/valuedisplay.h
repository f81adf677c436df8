#pragma once

#include <QStyledItemDelegate>

class QLabel;

// Draws the cells of both tables and the detail values from their shown text (ValueText). A NULL
// reads "(no value)" in the disabled text colour and italics, so that it never looks like an
// empty text.
class ValueDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// A criteria label shows the search text as ValueText shows it and keeps the text itself, which
// the next statements search again. A cleared label holds no criteria.
namespace Criteria {
void show(QLabel *label, const QString &text);
QString of(const QLabel *label);
} // namespace Criteria
