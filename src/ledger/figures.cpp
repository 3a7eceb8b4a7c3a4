/*
 * Sums the shop's sales, profit and expenses over a period, straight from the database. Sales and
 * profit come from day_sums and expenses from their own table; each sum falls back to 0 when the
 * period has no rows.
 */
#include "ledger/figures.h"

#include "data/db.h"
#include "ledger/journal.h"

#include <QDate>

namespace rf {

QString month_start() {
    // The literal 01 in the format replaces the day, giving a text such as 2026-11-01 that can
    // serve as the start of a period.
    return ledger_now().date().toString(QStringLiteral("yyyy-MM-01"));
}

// Both read the figures kept per day, which agree with the invoices to the last line.
double net_sales(const QString& from, const QString& to) {
    return one(q(QStringLiteral("select coalesce(sum(case kind when 'sale' then sales else "
                                "-sales end), 0) from day_sums "
                                "where kind in ('sale', 'sret') and date between ? and ?"),
                 {from, to}))
        .to_real();
}

double gross_profit(const QString& from, const QString& to) {
    // The sign applies to the whole margin, so a return takes back its profit too: a sale of 100
    // costing 70 and a return of 20 costing 14 give 30 - 6 = 24. Expenses are not deducted.
    return one(q(QStringLiteral("select coalesce(sum(case kind when 'sale' then 1 else -1 end * "
                                "(sales - cost)), 0) from day_sums "
                                "where kind in ('sale', 'sret') and date between ? and ?"),
                 {from, to}))
        .to_real();
}

double expenses(const QString& from, const QString& to) {
    return one(q(QStringLiteral(
                     "select coalesce(sum(amount), 0) from expenses where date between ? and ?"),
                 {from, to}))
        .to_real();
}

} // namespace rf
