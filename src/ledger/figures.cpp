#include "ledger/figures.h"

#include "data/db.h"
#include "ledger/journal.h"

#include <QDate>

namespace rf {

QString month_start() {
    return ledger_now().date().toString(QStringLiteral("yyyy-MM-01"));
}

double net_sales(const QString& from, const QString& to) {
    return one(q(QStringLiteral("select coalesce(sum(case kind when 'sale' then 1 else -1 end * "
                                "(total - coalesce(tax, 0))), 0) from inv "
                                "where kind in ('sale', 'sret') and date between ? and ?"),
                 {from, to}))
        .to_real();
}

double gross_profit(const QString& from, const QString& to) {
    return one(q(QStringLiteral(
                     "select coalesce(sum(case v.kind when 'sale' then 1 else -1 end * "
                     "(v.total - coalesce(v.tax, 0) - (select coalesce(sum(i.qty * i.cost), 0) "
                     "from items i where i.inv = v.id))), 0) from inv v "
                     "where v.kind in ('sale', 'sret') and v.date between ? and ?"),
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
