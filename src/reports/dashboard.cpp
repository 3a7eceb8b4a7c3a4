/*
 * Gathers the dashboard's figures for one date through the ledger's functions and direct queries.
 * Days are passed as yyyy-MM-dd text, whose alphabetical order is also the order of time, so
 * ranges can be compared as text.
 */
#include "reports/dashboard.h"

#include "ledger/figures.h"

namespace rf {

DashboardFigures dashboard_figures(const QDate& today) {
    const auto day = [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };
    const QString now = day(today);
    const QString first = day(QDate(today.year(), today.month(), 1));
    DashboardFigures f;
    f.sales_day = net_sales(now, now);
    f.sales_month = net_sales(first, now);
    f.expenses_month = expenses(first, now);
    // Uses the expenses read just above, so that line has to stay first.
    f.profit_month = gross_profit(first, now) - f.expenses_month;
    const Row stock = q(QStringLiteral("select coalesce(sum(qty * buy), 0), "
                                       "count(case when qty < 0 then 1 end) from products"))[0];
    f.stock_value = stock[0].to_real();
    f.negative_count = stock[1].to_int();
    // both read ix_products_short, which holds only the products at or below their level
    f.low_count =
        one(q(QStringLiteral("select count(*) from products where qty <= minq"))).to_int();
    const Row balances =
        q(QStringLiteral("select coalesce(sum(case when kind = 'c' then bal end), 0), "
                         "coalesce(sum(case when kind = 's' then bal end), 0) from parties"))[0];
    f.receivable = balances[0].to_real();
    f.payable = balances[1].to_real();
    // seven days in one query: each day's net sales
    const QDate start = today.addDays(-6);
    QHash<QString, double> by_day;
    for (const Row& r : q(QStringLiteral("select date, coalesce(sum(case kind when 'sale' then "
                                         "sales else -sales end), 0) from day_sums "
                                         "where kind in ('sale', 'sret') and date between ? and ? "
                                         "group by date"),
                          {day(start), now}))
        by_day.insert(r[0].to_text(), r[1].to_real());
    for (int i = 0; i < 7; ++i) {
        const QDate d = start.addDays(i);
        // A day without sales has no row in the result and reads as 0, so the week has exactly
        // seven entries, as the chart requires.
        f.week.push_back(by_day.value(day(d)));
        f.week_days << d.toString(QStringLiteral("dd/MM"));
    }
    f.reorder = q(QStringLiteral("select code, name, cat, qty, minq from products where qty <= "
                                 "minq order by minq - qty desc, name limit ?"),
                  {qint64(REORDER_ROWS)});
    return f;
}

} // namespace rf
