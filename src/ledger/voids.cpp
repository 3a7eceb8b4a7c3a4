#include "ledger/voids.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/settings.h"
#include "ledger/cart.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"

#include <QHash>

namespace rf {

namespace {

const QString NO_REASON = QStringLiteral("لازم تكتب سبب الإلغاء.");
const QString NO_PAYMENT = QStringLiteral("الدفعة غير موجودة.");

QString party_name(const Value& party) {
    const Rows r = qr(QStringLiteral("select name from parties where id=?"), {party});
    return r.empty() ? QStringLiteral("?") : r[0][0].to_text();
}

QString pay_ref(qint64 pid, const Value& party) {
    return QStringLiteral("دفعة #") + QString::number(pid) + QStringLiteral(" - ") +
           party_name(party);
}

} // namespace

std::vector<CostUndo> void_cost_plan(qint64 i) {
    const Rows h = qr(QStringLiteral("select kind, total from inv where id=?"), {i});
    if (h.empty()) return {};
    const QString kind = h[0][0].to_text();
    if (kind != BUY && kind != PURCHASE_RETURN) return {};
    const bool purchase = kind == BUY;
    const QString ref = QString::number(i);

    // the purchase's discount was spread over its lines at posting, as here
    struct Goods {
        double qty = 0, value = 0, first_cost = 0;
    };
    std::vector<qint64> order;
    QHash<qint64, Goods> goods;
    double subtotal = 0;
    const Rows lines =
        qr(QStringLiteral("select prod, qty, price, cost from items where inv=? order by id"), {i});
    for (const Row& l : lines)
        subtotal += l[1].to_real() * l[2].to_real();
    const double ratio = purchase && subtotal > 0 ? h[0][1].to_real() / subtotal : 1.0;
    for (const Row& l : lines) {
        const qint64 p = l[0].to_int();
        if (!goods.contains(p)) {
            order.push_back(p);
            goods[p].first_cost = l[3].to_real();
        }
        Goods& g = goods[p];
        g.qty += l[1].to_real();
        // a purchase brought its goods in at the price paid, a return took them out at cost
        g.value += l[1].to_real() * (purchase ? l[2].to_real() * ratio : l[3].to_real());
    }

    std::vector<CostUndo> plan;
    for (qint64 p : order) {
        const Rows product =
            qr(QStringLiteral("select name, qty, buy from products where id=?"), {p});
        if (product.empty()) continue;
        const Goods& g = goods[p];
        CostUndo u;
        u.prod = p;
        u.name = product[0][0].to_text();
        const double stock = product[0][1].to_real();
        const double cost = product[0][2].to_real();
        const Value own_move = one(qr(QStringLiteral("select max(id) from stock_moves where prod=? "
                                                     "and kind=? and ref=?"),
                                      {p, kind, ref}));
        // Sales, returns and counts never change an average: only a later purchase (or the
        // void of one) makes the cost without this invoice a matter of estimate.
        u.exact = !own_move.is_null() &&
                  qr(QStringLiteral("select 1 from stock_moves m where m.prod=? and m.id>? and "
                                    "(m.kind='buy' or (m.kind='void' and exists(select 1 from "
                                    "inv_void v where v.id=cast(m.ref as integer) and "
                                    "v.kind in ('buy', 'bret')))) limit 1"),
                     {p, own_move})
                      .empty();
        if (purchase) {
            // a line's cost is the product's average when the line was made: the cost the
            // purchase found, and still the cost without it when no purchase came since
            const double before = g.first_cost;
            const double left = stock - g.qty;
            if (u.exact || left <= 0) {
                u.cost = before;
            } else {
                const double without = (stock * cost - g.value) / left;
                u.cost = without > 0 ? round_to_digits(without, 4) : before;
            }
            const bool latest_purchase =
                qr(QStringLiteral("select 1 from items it join inv v on v.id=it.inv where "
                                  "it.prod=? and v.kind='buy' and v.id>? limit 1"),
                   {p, i})
                    .empty();
            if (latest_purchase)
                u.last_buy = one(qr(QStringLiteral("select it.price from items it join inv v on "
                                                   "v.id=it.inv where it.prod=? and "
                                                   "v.kind='buy' and v.id<>? order by v.id desc, "
                                                   "it.id desc limit 1"),
                                    {p, i}))
                                 .to_real();
        } else {
            // a return never changed the average: with no purchase since, it stands; otherwise
            // the goods come back at the cost they left at
            u.cost = u.exact ? cost : avg_cost(stock, cost, g.qty, g.value / g.qty);
        }
        plan.push_back(u);
    }
    return plan;
}

QString void_invoice(qint64 i, const QString& why) {
    const Rows h = q(QStringLiteral("select kind, party, total, paid from inv where id=?"), {i});
    if (h.empty()) throw Refusal(QStringLiteral("الفاتورة غير موجودة (ربما أُلغيت من قبل)."));
    QString kind = h[0][0].to_text();
    const Value party = h[0][1];
    const double invoice_total = h[0][2].to_real();
    const double paid = h[0][3].to_real();
    if (kind == SALE &&
        one(q(QStringLiteral("select count(*) from inv where kind='sret' and ref_inv=?"), {i}))
                .to_int() > 0)
        throw Refusal(QStringLiteral("عليها مرتجعات مرتبطة بها. ألغِ المرتجعات أولاً."));
    // Files from before numbers were kept unique may hold this number among the voided ones
    // already; moving the invoice there would overwrite nothing and fail half-way.
    if (!q(QStringLiteral("select 1 from inv_void where id=?"), {i}).empty())
        throw Refusal(QStringLiteral("لا يمكن إلغاء هذه الفاتورة: رقمها %1 مسجّل من قبل لفاتورة "
                                     "ملغاة (من ملف بيانات قديم). لم يتغير شيء.")
                          .arg(i));
    const QString reason = why.trimmed();
    if (reason.isEmpty()) throw Refusal(NO_REASON);

    const QString ts = now_ts();
    const QString ref = QString::number(i);
    const QString label = kind_label(kind);
    Tx tx;
    // read before the void's own movements, which would count as movements since
    for (const CostUndo& u : void_cost_plan(i)) {
        qr(QStringLiteral("update products set buy=? where id=?"), {u.cost, u.prod});
        if (u.last_buy)
            qr(QStringLiteral("update products set lastbuy=? where id=?"), {*u.last_buy, u.prod});
    }
    const double sign = stock_out(kind) ? 1.0 : -1.0; // the reverse of posting
    for (const Row& l :
         qr(QStringLiteral("select prod, qty from items where inv=? order by id"), {i})) {
        const double delta = sign * l[1].to_real();
        qr(QStringLiteral("update products set qty=qty+? where id=?"), {delta, l[0]});
        move(l[0].to_int(), QStringLiteral("void"), delta, ref,
             QStringLiteral("إلغاء ") + label + QStringLiteral(" #") + ref);
    }
    if (!party.is_null()) {
        const double s = kind == SALE || kind == BUY ? 1.0 : -1.0;
        qr(QStringLiteral("update parties set bal=bal-? where id=?"), {(invoice_total - paid) * s, party});
    }
    qr(QStringLiteral("insert into inv_void(id, kind, date, party, total, disc, paid, note, "
                      "method, usr, ts, recv, ref_inv, tax, trate, void_ts, void_by, void_note) "
                      "select id, kind, date, party, total, disc, paid, note, method, usr, ts, "
                      "recv, ref_inv, tax, trate, ?, ?, ? from inv where id=?"),
       {ts, who_name(), reason, i});
    // Files written before line numbers were kept unique may hold a voided line with the
    // same number; such a line gets a fresh one rather than blocking the void. One line at a
    // time, so that each sees the numbers the lines before it took.
    for (const Row& l : qr(QStringLiteral("select id from items where inv=? order by id"), {i}))
        qr(QStringLiteral("insert into items_void(id, inv, prod, qty, price, cost) "
                          "select case when exists(select 1 from items_void v where v.id=items.id) "
                          "then null else id end, inv, prod, qty, price, cost from items "
                          "where id=?"),
           {l[0]});
    qr(QStringLiteral("delete from items where inv=?"), {i});
    qr(QStringLiteral("delete from inv where id=?"), {i});
    audit(QStringLiteral("إلغاء فاتورة"), label + QStringLiteral(" #") + ref,
          QStringLiteral("إجمالي ") + format_number(invoice_total) + QStringLiteral(" - مدفوع ") + format_number(paid),
          QStringLiteral("أُلغيت"), reason);
    return kind;
}

void pay_edit(qint64 pid, double new_amount, const QString& method) {
    // stored as the currency counts it, like a new payment
    const double amount = std::isfinite(new_amount) ? round_money(new_amount) : 0;
    if (!(amount > 0) || amount > MAX_AMOUNT)
        throw Refusal(QStringLiteral("اكتب مبلغاً أكبر من صفر."));
    Tx tx;
    const Rows r = qr(QStringLiteral("select party, amount, method from pay where id=?"), {pid});
    if (r.empty()) throw Refusal(NO_PAYMENT);
    // its amount is minus a balance, not money paid: it has its own correction
    if (r[0][2].to_text() == OPENING_BALANCE)
        throw Refusal(QStringLiteral("هذا رصيد افتتاحي وليس دفعة: عدّله من زر التعديل كرصيد."));
    const Value party = r[0][0];
    const double old = r[0][1].to_real();
    const QString old_m = r[0][2].is_null() ? CASH : r[0][2].to_text();
    const QString ref = pay_ref(pid, party);
    qr(QStringLiteral("update pay set amount=?, method=? where id=?"), {amount, method, pid});
    qr(QStringLiteral("update parties set bal=bal-? where id=?"), {amount - old, party});
    audit(QStringLiteral("تعديل دفعة"), ref,
          format_number(old) + QStringLiteral(" (") + old_m + QStringLiteral(")"),
          format_number(amount) + QStringLiteral(" (") + method + QStringLiteral(")"));
}

void pay_cancel(qint64 pid, const QString& why) {
    const QString reason = why.trimmed();
    if (reason.isEmpty()) throw Refusal(NO_REASON);
    Tx tx;
    const Rows r =
        qr(QStringLiteral("select party, date, amount, method, usr from pay where id=?"), {pid});
    if (r.empty()) throw Refusal(NO_PAYMENT);
    const Value party = r[0][0];
    const double amount = r[0][2].to_real();
    const QString method = r[0][3].is_null() ? CASH : r[0][3].to_text();
    const QString ref = pay_ref(pid, party);
    qr(QStringLiteral("update parties set bal=bal+? where id=?"), {amount, party});
    qr(QStringLiteral("delete from pay where id=?"), {pid});
    audit(QStringLiteral("إلغاء دفعة"), ref,
          format_number(amount) + QStringLiteral(" (") + method + QStringLiteral(") بتاريخ ") +
              r[0][1].to_text() + QStringLiteral(" - سجّلها ") + r[0][4].to_text(),
          QStringLiteral("أُلغيت"), reason);
}

} // namespace rf
