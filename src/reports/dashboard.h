#pragma once
// The figures of the owner's dashboard, read in one go.
#include "data/db.h"

#include <QDate>
#include <QStringList>
#include <vector>

namespace rf {

inline constexpr int REORDER_ROWS = 200;

struct DashboardFigures {
    double sales_day = 0, sales_month = 0, profit_month = 0, expenses_month = 0;
    double stock_value = 0; // at buying price; stock below zero counts below zero
    qint64 negative_count = 0; // products whose stock is below zero
    double receivable = 0, payable = 0;
    qint64 low_count = 0;
    std::vector<double> week; // net sales of the last seven days, oldest first
    QStringList week_days;    // "dd/MM" of those days
    // code, name, category, stock, re-order level: the largest shortages first, at most
    // REORDER_ROWS
    Rows reorder;
};

DashboardFigures dashboard_figures(const QDate& today);

} // namespace rf
