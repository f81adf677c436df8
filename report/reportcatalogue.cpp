/*
 * Keeps one table of the report's columns and answers every question about them from it: which
 * names exist, what each is labelled, and which belong in a given list. Lists chosen by use follow
 * the order of the table's rows, while the chooser and grouping lists follow ranks stored in the
 * rows, so moving a row changes the former and not the latter. Computed columns such as the row
 * count have no row; their labels stand beside the table and are matched by alias. Labels are
 * returned untranslated.
 */
#include "reportcatalogue.h"
#include "reportstatements.h"

#include <QtGlobal>

#include <algorithm>

namespace ReportCatalogue {

namespace {
using L = QLatin1StringView;
// Built on first use: the select lists in the header are made from it before main(). The labels
// are the window's texts, translated in its context.
const QList<Column> &catalogue()
{
    // clang-format off
    static const QList<Column> table = {
        {L("id"),         QT_TRANSLATE_NOOP("MainWindow", "ID"),             Detail,  -1, -1, false},
        {L("datet"),      QT_TRANSLATE_NOOP("MainWindow", "Date / Time"),    Entry,    4, -1, false},
        {L("url"),        QT_TRANSLATE_NOOP("MainWindow", "Address"),        Entry | Grouped, 2, 0, true},
        {L("callerip"),   QT_TRANSLATE_NOOP("MainWindow", "IP Address"),     Entry | Grouped, 1, 2, false},
        {L("username"),   QT_TRANSLATE_NOOP("MainWindow", "Username"),       Entry | Grouped, 0, 3, false},
        {L("callermac"),  QT_TRANSLATE_NOOP("MainWindow", "MAC Address"),    Entry | Grouped, 3, 1, true},
        {L("action"),     QT_TRANSLATE_NOOP("MainWindow", "Action"),         Entry,    5, -1, false},
        {L("size"),       QT_TRANSLATE_NOOP("MainWindow", "Size"),           Entry,   -1, -1, false},
        {L("mimetype"),   QT_TRANSLATE_NOOP("MainWindow", "Mime Type"),      Entry,    6, -1, false},
        {L("accountid"),  QT_TRANSLATE_NOOP("MainWindow", "Account ID"),     Detail,  -1, -1, false},
        {L("name"),       QT_TRANSLATE_NOOP("MainWindow", "Name"),           Detail,  -1, -1, false},
        {L("surname"),    QT_TRANSLATE_NOOP("MainWindow", "Surname"),        Detail,  -1, -1, false},
        {L("socialid"),   QT_TRANSLATE_NOOP("MainWindow", "Social ID"),      Detail,  -1, -1, false},
        {L("link"),       QT_TRANSLATE_NOOP("MainWindow", "Address Detail"), Detail,  -1, -1, false},
        {L("method"),     QT_TRANSLATE_NOOP("MainWindow", "Method"),         Detail,   7, -1, false},
        {L("weight"),     QT_TRANSLATE_NOOP("MainWindow", "Weight"),         Detail,  -1, -1, false},
        {L("category"),   QT_TRANSLATE_NOOP("MainWindow", "Category"),       Detail,   8, -1, false},
        {L("groupnum"),   QT_TRANSLATE_NOOP("MainWindow", "Group No."),      Detail,  -1, -1, false},
        {L("retcode"),    QT_TRANSLATE_NOOP("MainWindow", "Return Code"),    Detail,  10, -1, false},
        {L("groupname"),  QT_TRANSLATE_NOOP("MainWindow", "Group Name"),     Detail,   9, -1, false},
    };
    // clang-format on
    return table;
}
// QT_TRANSLATE_NOOP only marks the text for extraction, so whoever shows a label must still
// translate it in the "MainWindow" context.
const char *const connectionLabel = QT_TRANSLATE_NOOP("MainWindow", "Connection");
const char *const bytesLabel = QT_TRANSLATE_NOOP("MainWindow", "Bytes");
const char *const shareLabel = QT_TRANSLATE_NOOP("MainWindow", "Share");

// The columns with a rank, in rank order.
QStringList ranked(int Column::*rank, const QString &leftOut = QString())
{
    // Sorting needs a copy, as the table is constant and shared by all callers.
    QList<Column> chosen;
    const QList<Column> &table = catalogue();
    // A negative rank means that the column has no place in this list.
    std::copy_if(table.cbegin(), table.cend(), std::back_inserter(chosen),
                 [rank, &leftOut](const Column &c) { return c.*rank >= 0 && c.name != leftOut; });
    // std::sort does not keep the order of equal elements, so ranks must be unique within one list
    // for a fixed result.
    std::sort(chosen.begin(), chosen.end(),
              [rank](const Column &a, const Column &b) { return a.*rank < b.*rank; });
    QStringList names;
    for (const Column &c : std::as_const(chosen))
        names << QString(c.name);
    return names;
}
} // namespace

// The reference is to the static table and can be kept.
const QList<Column> &columns()
{
    return catalogue();
}

// Compares the exact name, case included, and returns a copy of the row; an unknown name gives
// nullopt.
std::optional<Column> column(const QString &name)
{
    for (const Column &c : catalogue()) {
        if (c.name == name)
            return c;
    }
    return std::nullopt;
}

// Gives null for a name that is neither an alias nor in the table.
const char *labelOf(const QString &name)
{
    if (name == ReportStatements::countAlias)
        return connectionLabel;
    if (name == ReportStatements::bytesAlias)
        return bytesLabel;
    if (name == ReportStatements::shareAlias)
        return shareLabel;
    const std::optional<Column> found = column(name);
    // `found` is a local copy, but its label points to a string literal, so the pointer outlives
    // this call.
    return found ? found->label : nullptr;
}

const char *countLabel()
{
    return connectionLabel;
}

QStringList names()
{
    QStringList names;
    for (const Column &c : catalogue())
        names << QString(c.name);
    return names;
}

QStringList namesWith(Use use)
{
    QStringList names;
    for (const Column &c : catalogue()) {
        if (c.is(use))
            names << QString(c.name);
    }
    return names;
}

// Puts "id" first and exactly once, wherever or whether the caller names it: url, id, size becomes
// "id, url, size", and an empty list becomes "id". Other repeated names are kept, and names are
// joined unquoted.
QString selectList(const QStringList &names)
{
    QStringList list{QStringLiteral("id")};
    for (const QString &name : names) {
        if (name != list.constFirst())
            list << name;
    }
    return list.join(QStringLiteral(", "));
}

QStringList chooserColumns()
{
    return ranked(&Column::chooserRank);
}

// The table marks id for Detail only, so it is put in front here.
QStringList entryColumnNames()
{
    return QStringList{QStringLiteral("id")} << namesWith(Entry);
}

QStringList groupedColumnNames()
{
    return QStringList{QStringLiteral("id")} << namesWith(Grouped)
                                             << QString(ReportStatements::countAlias);
}

// Here id comes from its own row, the table's first; prepending it as the lists above do would
// name it twice.
QStringList detailColumnNames()
{
    return namesWith(Detail);
}

// Only a column flagged leftOutWhenPressed drops out when it is the filter: url does, username
// stays. An unknown filter column leaves the list whole.
QStringList groupingColumnNames(const QString &filterColumn)
{
    const std::optional<Column> pressed = column(filterColumn);
    return ranked(&Column::groupRank,
                  pressed && pressed->leftOutWhenPressed ? filterColumn : QString());
}

QString groupingColumns(const QString &filterColumn)
{
    return groupingColumnNames(filterColumn).join(QStringLiteral(", "));
}

} // namespace ReportCatalogue
