#pragma once
// What sales and profit mean for the whole shop: sales net of returns and without tax;
// profit is sales minus the cost recorded on each invoice line. Dates are inclusive texts.
#include <QString>

namespace rf {

QString month_start();
double net_sales(const QString& from, const QString& to);
double gross_profit(const QString& from, const QString& to);
double expenses(const QString& from, const QString& to);

} // namespace rf
