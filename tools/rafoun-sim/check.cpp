/*
 * Looks for contradictions in a shop's database: nearly every check is a query that selects only
 * the rows breaking one rule, so an empty result means the rule holds. The rows go through one
 * helper that turns them into lines of the report's failure list, and the caller takes an empty
 * list as agreement. SQLite's own integrity check has to pass first; after it the checks don't
 * depend on each other, and a failed one doesn't stop the next. The row counts for the summary
 * come last.
 */
#include "check.h"

#include "data/db.h"
#include "data/summaries.h"

namespace rf::sim {

namespace {

// Quantities and amounts are compared as floating point, where 0.1 + 0.2 is not exactly 0.3. A
// difference of 1e-16 passes; one of 0.001 is reported.
constexpr double TOL = 1e-6;
constexpr int SHOWN = 10; // failures listed per check; the count tells the rest

// Adds nothing when bad is empty, which is what lets the caller read an empty failures list as
// success. With 25 bad rows it adds 11 strings: the heading with the full count, then ten rows.
void add(CheckReport& r, const QString& what, const Rows& bad,
         const std::function<QString(const Row&)>& line) {
    if (bad.empty()) return;
    r.failures << QStringLiteral("%1: %2 rows").arg(what).arg(bad.size());
    for (size_t i = 0; i < bad.size() && i < SHOWN; ++i)
        r.failures << QStringLiteral("  ") + line(bad[i]);
}

} // namespace

// A DbError thrown by a query is not caught here; the caller has to handle it.
CheckReport check_books(Db& d) {
    CheckReport r;
    const Value integrity = one(d.qr(QStringLiteral("pragma integrity_check")));
    if (integrity.to_text() != u"ok") {
        r.failures << QStringLiteral("integrity_check: ") + integrity.to_text();
        return r; // the other checks would read a damaged file
    }

    // The left join with coalesce keeps products that have no movement: one with qty 5 and no
    // movements shows up as 5 against 0. Movements of +10 and -3 agree with a qty of 7.
    add(r, QStringLiteral("stock differs from the sum of its movements"),
        d.qr(QStringLiteral("select p.id, p.qty, coalesce(m.s, 0) from products p left join "
                            "(select prod, sum(qty_change) s from stock_moves group by prod) m "
                            "on m.prod=p.id where abs(p.qty - coalesce(m.s, 0)) > ?"),
             {TOL}),
        [](const Row& x) {
            // Twelve significant digits, because the default of six would print 1234.5678 as
            // 1234.57 and could show two differing figures as equal.
            return QStringLiteral("product %1: qty %2, movements %3")
                .arg(x[0].to_int())
                .arg(x[1].to_real(), 0, 'g', 12)
                .arg(x[2].to_real(), 0, 'g', 12);
        });

    // The movement with the highest id counts as the last. This finds what the sum can't: +10
    // leaving 10, then -3 leaving 8, sums to the right 7 but ends on a wrong 8. A null qty_after
    // is tested by name, since comparing null yields null and the row would drop out. Products
    // without movements are left to the sum check.
    add(r, QStringLiteral("stock differs from its last movement's quantity after"),
        d.qr(QStringLiteral("select p.id, p.qty, m.qty_after from products p join stock_moves m "
                            "on m.id=(select max(id) from stock_moves where prod=p.id) "
                            "where m.qty_after is null or abs(p.qty - m.qty_after) > ?"),
             {TOL}),
        [](const Row& x) {
            return QStringLiteral("product %1: qty %2, last qty_after %3")
                .arg(x[0].to_int())
                .arg(x[1].to_real(), 0, 'g', 12)
                .arg(x[2].is_null() ? QStringLiteral("null") : x[2].to_text());
        });

    // Sales and purchases add their unpaid part, other kinds subtract it. A sale of 100 with 30
    // paid gives 70, a return of 20 with nothing paid makes it 50, and a payment of 50 brings it
    // to 0. Invoices and payments are summed apart before the join; joined directly, two invoices
    // and three payments would count each invoice three times.
    add(r, QStringLiteral("balance differs from invoices less payments"),
        d.qr(QStringLiteral(
                 "select t.id, t.bal, coalesce(i.s, 0) - coalesce(p.s, 0) from parties t "
                 "left join (select party, sum(case when kind in ('sale', 'buy') then 1 else -1 "
                 "end * (total - paid)) s from inv where party is not null group by party) i "
                 "on i.party=t.id "
                 "left join (select party, sum(amount) s from pay group by party) p "
                 "on p.party=t.id "
                 "where abs(t.bal - (coalesce(i.s, 0) - coalesce(p.s, 0))) > ?"),
             {TOL}),
        [](const Row& x) {
            return QStringLiteral("party %1: balance %2, history %3")
                .arg(x[0].to_int())
                .arg(x[1].to_real(), 0, 'g', 12)
                .arg(x[2].to_real(), 0, 'g', 12);
        });

    add(r, QStringLiteral("invoice without lines"),
        d.qr(QStringLiteral("select id, kind from inv where not exists "
                            "(select 1 from items where items.inv=inv.id)")),
        [](const Row& x) {
            return QStringLiteral("invoice %1 (%2)").arg(x[0].to_int()).arg(x[1].to_text());
        });

    add(r, QStringLiteral("line without its invoice"),
        d.qr(QStringLiteral("select id, inv from items where not exists "
                            "(select 1 from inv where inv.id=items.inv)")),
        [](const Row& x) {
            return QStringLiteral("line %1 of invoice %2").arg(x[0].to_int()).arg(x[1].to_int());
        });

    add(r, QStringLiteral("number both posted and voided"),
        d.qr(QStringLiteral("select id from inv where id in (select id from inv_void)")),
        [](const Row& x) { return QStringLiteral("invoice %1").arg(x[0].to_int()); });

    // a cashier's records lie each in one session of his, and a closed session in one close
    for (const char* table : {"inv", "pay", "expenses"})
        add(r, QStringLiteral("a cashier's %1 row in no session of his").arg(QLatin1String(table)),
            d.qr(QStringLiteral("select r.id from %1 r where r.usr in (select usr from shifts) "
                                "and not exists (select 1 from shifts s where s.id=r.shift and "
                                "s.usr=r.usr)")
                     .arg(QLatin1String(table))),
            [](const Row& x) { return QStringLiteral("row %1").arg(x[0].to_int()); });
    // Comparing with 1 catches both a closed session without a close and one closed twice.
    // Sessions still open are skipped.
    add(r, QStringLiteral("a closed session not in exactly one close"),
        d.qr(QStringLiteral("select s.id from shifts s where s.closed is not null and (select "
                            "count(*) from closings c where c.shift=s.id)<>1")),
        [](const Row& x) { return QStringLiteral("session %1").arg(x[0].to_int()); });

    // The table name is joined into the text because SQL can't bind a name as a parameter, so pass
    // only literals.
    const auto n = [&](const char* table) {
        return one(d.qr(QStringLiteral("select count(*) from ") + QLatin1String(table))).to_int();
    };
    // the figures the reports read, kept beside the invoices in the same transactions
    QString why;
    if (!summaries_agree(d, &why))
        r.failures << QStringLiteral("kept sales figures disagree with the invoices: ") + why;

    // Filled even when checks failed, but left empty after the early return on a failed integrity
    // check.
    r.summary = QStringLiteral("%1 products, %2 parties, %3 invoices, %4 lines, %5 voided, "
                               "%6 payments, %7 stock movements")
                    .arg(n("products"))
                    .arg(n("parties"))
                    .arg(n("inv"))
                    .arg(n("items"))
                    .arg(n("inv_void"))
                    .arg(n("pay"))
                    .arg(n("stock_moves"));
    return r;
}

} // namespace rf::sim
