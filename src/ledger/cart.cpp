/*
 * Works out an invoice's figures from its cart lines and the typed discount and received texts.
 * The subtotal feeds the discount, what is left goes through tax_split for tax and total, and
 * settle then compares that total with the money received. Nothing is stored here, so the same
 * inputs give the same figures as long as the session's currency and tax settings stay the same.
 */
#include "ledger/cart.h"

#include "ledger/labels.h"
#include "ledger/money.h"

#include <algorithm>
#include <cmath>

namespace rf {

bool customer_side(const QString& kind) {
    return kind == SALE || kind == SALES_RETURN;
}
bool stock_out(const QString& kind) {
    return kind == SALE || kind == PURCHASE_RETURN;
}

double subtotal(const Cart& cart) {
    double s = 0;
    for (const CartLine& l : cart)
        s += l.qty * l.price;
    return s;
}

double discount_amount(const Cart& cart, const QString& discount_text) {
    QString t = discount_text.trimmed();
    t.replace(QChar(0x066A), QLatin1Char('%'));
    // A percentage is taken of the unrounded subtotal and then rounded to the currency: "10%" of
    // 250 gives 25. A plain amount is returned as num reads it, without rounding.
    if (t.endsWith(QLatin1Char('%'))) return round_money(subtotal(cart) * num(t.chopped(1)) / 100);
    return num(t);
}

bool discount_is_readable(const QString& discount_text) {
    QString t = discount_text.trimmed();
    if (t.isEmpty()) return true;
    t.replace(QChar(0x066A), QLatin1Char('%'));
    if (t.endsWith(QLatin1Char('%'))) return typed_figure(t.chopped(1), 100).has_value();
    return typed_figure(t, MAX_AMOUNT).has_value();
}

Totals totals(const Cart& cart, const QString& discount_text, const QString& kind,
              std::optional<double> tax_rate) {
    Totals t;
    t.sub = subtotal(cart);
    t.discount = discount_amount(cart, discount_text);
    // A 100% discount of a weighed cart is its rounded subtotal, which may exceed the exact
    // one by a fraction of the smallest coin: the total is then 0, never below.
    const auto [invoice_total, tax] = tax_split(std::max(0.0, round_money(t.sub - t.discount)), kind, tax_rate);
    t.total = invoice_total;
    t.tax = tax;
    return t;
}

double total(const Cart& cart, const QString& discount_text, const QString& kind,
             std::optional<double> tax_rate) {
    return totals(cart, discount_text, kind, tax_rate).total;
}

double tax_amount(const Cart& cart, const QString& discount_text, const QString& kind) {
    return totals(cart, discount_text, kind).tax;
}

bool received_is_plausible(double received, double total) {
    // A total below 1 counts as 1, so an invoice of 0 still accepts up to 1000.
    return std::isfinite(received) && received >= 0 && received <= 1000 * std::max(total, 1.0);
}

Settlement settle(double total, const QString& kind, bool party, const QString& received_text) {
    Settlement s;
    const QString t = received_text.trimmed();
    if (t.isEmpty()) {
        // Nothing typed means the exact total was paid; typed stays false, which posting uses to
        // decide whether to ask a cashier's customer how he pays.
        s.paid = total;
        return s;
    }
    s.typed = true;
    const double r = num(t);
    if (r >= total) {
        // On a purchase of 100 with 130 typed, over is 30. With a party, paid is 130 and the
        // excess reaches the account; without one, paid stays 100 and bad is true. A sale gives
        // the 30 back as change instead.
        if (kind != SALE && r - total > money_tolerance()) {
            s.over = round_money(r - total);
            s.bad = !party;
            s.paid = party ? r : total;
        } else {
            s.paid = total;
            s.change = kind == SALE ? round_money(r - total) : 0;
        }
    } else {
        // With 60 typed for a total of 100, paid is 60 and the missing 40 becomes credit when
        // there is a party, short_ otherwise.
        s.paid = r;
        (party ? s.credit : s.short_) = round_money(total - r);
    }
    return s;
}

} // namespace rf
