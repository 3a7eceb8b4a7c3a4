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

// Where a replay of one product's history begins: a movement and the stock and cost just
// before it.
struct ReplayStart {
    qint64 move = 0;
    double stock = 0;
    double cost = 0;
};

// What a replay of one product's movements looks up, kept for the movements after: which
// numbers were voided since as what kind, and the effective prices of each purchase's lines.
class History {
  public:
    explicit History(qint64 prod) : prod_(prod) {}

    // The kind of the voided invoice numbered `ref`; empty when none is voided under it.
    QString voided_kind(const QString& ref) {
        if (ref.isEmpty()) return {};
        const auto found = voided_.constFind(ref);
        if (found != voided_.constEnd()) return *found;
        bool ok = false;
        const qint64 id = ref.toLongLong(&ok);
        const QString kind =
            ok ? one(qr(QStringLiteral("select kind from inv_void where id=?"), {id})).to_text()
               : QString();
        voided_.insert(ref, kind);
        return kind;
    }

    // A purchase or return voided since took itself out of the books: its movements and its
    // void's are left out of the replay.
    bool left_out(const QString& kind, const QString& ref) {
        if (kind == BUY || kind == PURCHASE_RETURN) return voided_kind(ref) == kind;
        if (kind == u"void") {
            const QString of = voided_kind(ref);
            return of == BUY || of == PURCHASE_RETURN;
        }
        return false;
    }

    // The effective unit price of the next line of purchase `ref` for this product, as posting
    // averaged it: the line's price spread with the invoice's discount. None when the purchase
    // or the line is missing.
    std::optional<double> next_price(const QString& ref) {
        auto found = purchases_.find(ref);
        if (found == purchases_.end()) found = purchases_.insert(ref, read_purchase(ref));
        Purchase& p = *found;
        if (p.next >= p.prices.size()) return std::nullopt;
        return p.prices[p.next++];
    }

  private:
    struct Purchase {
        std::vector<double> prices;
        size_t next = 0;
    };

    Purchase read_purchase(const QString& ref) const {
        Purchase p;
        const Rows h = qr(QStringLiteral("select total from inv where id=? and kind=?"),
                          {ref.toLongLong(), BUY});
        if (h.empty()) return p;
        const Rows lines =
            qr(QStringLiteral("select prod, qty, price from items where inv=? order by id"),
               {ref.toLongLong()});
        double subtotal = 0;
        for (const Row& l : lines)
            subtotal += l[1].to_real() * l[2].to_real();
        const double ratio = subtotal > 0 ? h[0][0].to_real() / subtotal : 1.0;
        for (const Row& l : lines)
            if (l[0].to_int() == prod_) p.prices.push_back(l[2].to_real() * ratio);
        return p;
    }

    qint64 prod_;
    QHash<QString, QString> voided_;
    QHash<QString, Purchase> purchases_;
};

// The first movement of invoice `ref` of kind `kind` for the product, with the stock before it.
std::optional<ReplayStart> first_move(qint64 prod, const QString& kind, const QString& ref) {
    const Rows r = qr(QStringLiteral("select id, qty_after - qty_change from stock_moves where "
                                     "prod=? and kind=? and ref=? order by id limit 1"),
                      {prod, kind, ref});
    if (r.empty()) return std::nullopt;
    return ReplayStart{r[0][0].to_int(), r[0][1].to_real(), 0};
}

// A purchase or return made before `start` and voided after it was still in the cost `start`
// found, and its void's own replay came later: the replay starts before it instead, as often
// as such an invoice is found.
ReplayStart earliest_start(qint64 prod, ReplayStart start) {
    for (;;) {
        const Rows r =
            qr(QStringLiteral("select m.id, m.qty_after - m.qty_change, m.ref from stock_moves m "
                              "join inv_void v on v.id=cast(m.ref as integer) and v.kind=m.kind "
                              "where m.prod=? and m.kind in ('buy', 'bret') and m.id<? and "
                              "exists(select 1 from stock_moves w where w.prod=m.prod and "
                              "w.kind='void' and w.ref=m.ref and w.id>?) order by m.id limit 1"),
               {prod, start.move, start.move});
        if (r.empty()) return start;
        start.move = r[0][0].to_int();
        start.stock = r[0][1].to_real();
        start.cost = one(qr(QStringLiteral("select cost from items_void where inv=? and prod=? "
                                           "order by id limit 1"),
                            {r[0][2].to_text().toLongLong(), prod}))
                         .to_real();
    }
}

// The product's cost from `start` on with the invoice `kind` #`ref` never posted: later
// purchases average as posting did, a hand edit sets the cost, everything else moves the
// stock only. False in `exact` when a purchase's line could not be found.
double replay(qint64 prod, const ReplayStart& start, const QString& kind, const QString& ref,
              bool& exact) {
    History history(prod);
    double stock = start.stock;
    double cost = start.cost;
    for (const Row& m : qr(QStringLiteral("select kind, ref, qty_change, cost_after from "
                                          "stock_moves where prod=? and id>=? order by id"),
                           {prod, start.move})) {
        const QString k = m[0].to_text();
        const QString r = m[1].to_text();
        if ((k == kind && r == ref) || history.left_out(k, r)) continue;
        const double n = m[2].to_real();
        if (k == COST_MOVE) {
            if (!m[3].is_null()) cost = m[3].to_real();
        } else if (k == BUY) {
            if (const auto price = history.next_price(r))
                cost = avg_cost(stock, cost, n, *price);
            else
                exact = false;
        }
        stock += n;
    }
    return cost;
}

} // namespace

std::vector<CostUndo> void_cost_plan(qint64 i) {
    const Rows h = qr(QStringLiteral("select kind from inv where id=?"), {i});
    if (h.empty()) return {};
    const QString kind = h[0][0].to_text();
    if (kind != BUY && kind != PURCHASE_RETURN) return {};
    const bool purchase = kind == BUY;
    const QString ref = QString::number(i);

    struct Goods {
        double qty = 0, value = 0, first_cost = 0;
    };
    std::vector<qint64> order;
    QHash<qint64, Goods> goods;
    for (const Row& l :
         qr(QStringLiteral("select prod, qty, cost from items where inv=? order by id"), {i})) {
        const qint64 p = l[0].to_int();
        if (!goods.contains(p)) {
            order.push_back(p);
            goods[p].first_cost = l[2].to_real();
        }
        goods[p].qty += l[1].to_real();
        goods[p].value += l[1].to_real() * l[2].to_real();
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
        // a line's cost is the product's average when the line was made: the cost the
        // invoice found
        double before = g.first_cost;
        if (auto start = first_move(p, kind, ref)) {
            start->cost = g.first_cost;
            const ReplayStart from = earliest_start(p, *start);
            before = from.cost;
            u.cost = replay(p, from, kind, ref, u.exact);
        } else {
            // Files of older versions may lack the invoice's movement, so there is no history
            // to replay: a purchase gives back the cost it found, a return brings its goods back
            // at the cost they left at.
            u.exact = false;
            const double stock = product[0][1].to_real();
            u.cost = purchase ? g.first_cost
                              : avg_cost(stock, product[0][2].to_real(), g.qty, g.value / g.qty);
        }
        if (purchase && qr(QStringLiteral("select 1 from items it join inv v on v.id=it.inv where "
                                          "it.prod=? and v.kind='buy' and v.id>? limit 1"),
                           {p, i})
                            .empty()) {
            // the latest purchase: the previous one's price, or with none the cost the product
            // had before, which is what the purchase screen offered
            const Rows previous = qr(QStringLiteral("select it.price from items it join inv v on "
                                                    "v.id=it.inv where it.prod=? and v.kind='buy' "
                                                    "and v.id<>? order by v.id desc, it.id desc "
                                                    "limit 1"),
                                     {p, i});
            u.last_buy = previous.empty() ? before : previous[0][0].to_real();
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
