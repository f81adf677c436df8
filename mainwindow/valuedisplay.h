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
// the next statements search again, followed by the time window in force, if any. A cleared label
// holds no search; the window shows again with the next search or window.
namespace Criteria {
void show(QLabel *label, const QString &text);
// No search, the window still shown.
void clearSearch(QLabel *label);
// The window as the label says it; empty for none.
void showWindow(QLabel *label, const QString &window);
// The search text alone, whatever window the label also shows.
QString of(const QLabel *label);

// The search a label shows and stands for, to be put back when an action is cancelled; the
// window it shows is the one in force.
struct Shown
{
    bool searched = false;
    QString text;
};
Shown saved(const QLabel *label);
void restore(QLabel *label, const Shown &shown);
} // namespace Criteria
