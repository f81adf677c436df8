#pragma once

#include "reportstatements.h"

#include <QString>

namespace Store {

// " ASC" or " DESC" for the order's direction, as statement text.
inline QString direction(const ReportStatements::Order &order)
{
    return order.direction == Qt::DescendingOrder ? QStringLiteral(" DESC")
                                                  : QStringLiteral(" ASC");
}

} // namespace Store
