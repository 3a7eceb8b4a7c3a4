#include "ledger/cart.h"

#include "ledger/money.h"

#include <algorithm>
#include <cmath>

namespace rf {

bool customer_side(const QString& kind) {
    return kind == u"sale" || kind == u"sret";
}
bool stock_out(const QString& kind) {
    return kind == u"sale" || kind == u"bret";
}

double subtotal(const Cart& cart) {
    double s = 0;
    for (const CartLine& l : cart)
        s += l.qty * l.price;
    return s;
}

double discv(const Cart& cart, const QString& disc) {
    QString t = disc.trimmed();
    t.replace(QChar(0x066A), QLatin1Char('%'));
    if (t.endsWith(QLatin1Char('%'))) return mr(subtotal(cart) * num(t.chopped(1)) / 100);
    return num(t);
}

bool discount_is_readable(const QString& disc) {
    QString t = disc.trimmed();
    if (t.isEmpty()) return true;
    t.replace(QChar(0x066A), QLatin1Char('%'));
    if (t.endsWith(QLatin1Char('%'))) return typed_figure(t.chopped(1), 100).has_value();
    return typed_figure(t, MAX_AMOUNT).has_value();
}

Totals totals(const Cart& cart, const QString& disc, const QString& kind,
              std::optional<double> tax_rate) {
    Totals t;
    t.sub = subtotal(cart);
    t.disc = discv(cart, disc);
    // A 100% discount of a weighed cart is its rounded subtotal, which may exceed the exact
    // one by a fraction of the smallest coin: the total is then 0, never below.
    const auto [tot, tax] = tax_split(std::max(0.0, mr(t.sub - t.disc)), kind, tax_rate);
    t.total = tot;
    t.tax = tax;
    return t;
}

double total(const Cart& cart, const QString& disc, const QString& kind,
             std::optional<double> tax_rate) {
    return totals(cart, disc, kind, tax_rate).total;
}

double taxv(const Cart& cart, const QString& disc, const QString& kind) {
    return totals(cart, disc, kind).tax;
}

bool received_is_plausible(double received, double total) {
    return std::isfinite(received) && received >= 0 && received <= 1000 * std::max(total, 1.0);
}

Settlement settle(double total, const QString& kind, bool party, const QString& recv) {
    Settlement s;
    const QString t = recv.trimmed();
    if (t.isEmpty()) {
        s.paid = total;
        return s;
    }
    s.typed = true;
    const double r = num(t);
    if (r >= total) {
        if (kind != u"sale" && r - total > eps()) {
            s.over = mr(r - total);
            s.bad = !party;
            s.paid = party ? r : total;
        } else {
            s.paid = total;
            s.change = kind == u"sale" ? mr(r - total) : 0;
        }
    } else {
        s.paid = r;
        (party ? s.credit : s.short_) = mr(total - r);
    }
    return s;
}

} // namespace rf
