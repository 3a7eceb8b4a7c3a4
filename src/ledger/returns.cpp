#include "ledger/returns.h"

#include "data/ask.h"
#include "data/db.h"
#include "ledger/labels.h"
#include "ledger/money.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace rf {

namespace {

// A number typed with digits of any script; none when anything else is in it.
std::optional<qint64> digits_number(const QString& t) {
    if (t.isEmpty() || t.size() > 18) return std::nullopt;
    qint64 n = 0;
    for (QChar c : t) {
        if (c.category() != QChar::Number_DecimalDigit) return std::nullopt;
        n = n * 10 + c.digitValue();
    }
    return n;
}

// The figure an invoice's discount applied to, as its totals were made: the subtotal less the
// discount, rounded, never below 0.
double after_discount(double sub, double discount) {
    return std::max(0.0, round_money(sub - discount));
}

// `value`'s share of `whole` when the invoice's lines come to `sub`.
double share(double value, double whole, double sub) {
    return sub > 0 ? value * whole / sub : 0.0;
}

} // namespace

std::optional<qint64> named_sale(const QString& kind, const QString& original_text) {
    if (kind != SALES_RETURN) return std::nullopt;
    const auto id = digits_number(original_text.trimmed());
    if (!id || qr(QStringLiteral("select 1 from inv where id=? and kind=?"), {*id, SALE}).empty())
        return std::nullopt;
    return id;
}

SaleShare sale_share(qint64 sale, qint64 prod) {
    SaleShare s;
    const Rows h =
        qr(QStringLiteral("select coalesce(sum(case when i.prod=? then i.qty end), 0), "
                          "coalesce(sum(case when i.prod=? then i.qty * i.price end), 0), "
                          "coalesce(sum(i.qty * i.price), 0), coalesce(v.disc, 0), "
                          "coalesce(v.total, 0) from inv v left join items i on i.inv=v.id "
                          "where v.id=?"),
           {prod, prod, sale});
    if (h.empty()) return s;
    s.sold = h[0][0].to_real();
    const double value = h[0][1].to_real();
    const double sub = h[0][2].to_real();
    s.net = share(value, after_discount(sub, h[0][3].to_real()), sub);
    s.charged = share(value, h[0][4].to_real(), sub);
    // every line of each return against the sale, found through the sale's number: a return
    // holds a few lines, while a product may have thousands across the years
    const Rows back =
        qr(QStringLiteral("select coalesce(sum(case when i.prod=? then i.qty end), 0), "
                          "coalesce(sum(case when i.prod=? then i.qty * i.price end), 0), "
                          "coalesce(v.disc, 0), coalesce(v.total, 0), sum(i.qty * i.price) "
                          "from inv v join items i on i.inv=v.id where v.kind=? and v.ref_inv=? "
                          "group by v.id"),
           {prod, prod, SALES_RETURN, sale});
    for (const Row& r : back) {
        const double returned_value = r[1].to_real();
        const double return_sub = r[4].to_real();
        s.returned += r[0].to_real();
        s.net_returned +=
            share(returned_value, after_discount(return_sub, r[2].to_real()), return_sub);
        s.refunded += share(returned_value, r[3].to_real(), return_sub);
    }
    return s;
}

std::optional<double> return_price(qint64 sale, qint64 prod) {
    const SaleShare s = sale_share(sale, prod);
    if (!(s.sold > 0)) return std::nullopt;
    const double price = s.net / s.sold;
    const double left = s.sold - s.returned;
    // with nothing left to return the quantity is refused anyway; the sale's own price reads best
    if (left <= 1e-9) return price;
    return std::clamp((s.net - s.net_returned) / left, 0.0, price);
}

bool return_within_sale(const Cart& cart, const Totals& totals, qint64 sale, Ask& ask) {
    std::vector<qint64> order;
    QHash<qint64, double> want, value;
    QHash<qint64, QString> name;
    for (const CartLine& l : cart) {
        if (!want.contains(l.prod)) {
            order.push_back(l.prod);
            name[l.prod] = l.name;
        }
        want[l.prod] += l.qty;
        value[l.prod] += l.qty * l.price;
    }
    QHash<qint64, SaleShare> shares;
    for (qint64 p : order) {
        const SaleShare s = shares[p] = sale_share(sale, p);
        if (want[p] > s.sold - s.returned + 1e-9) {
            ask.error(QStringLiteral("مرتجع زيادة"),
                      QStringLiteral("الصنف ") + quoted(name[p]) +
                          QStringLiteral(": بيع في هذه الفاتورة %1 وأُرجع منه من قبل %2، فالمتاح "
                                         "للإرجاع %3 فقط.")
                              .arg(format_number(s.sold), format_number(s.returned),
                                   format_number(std::max(s.sold - s.returned, 0.0))));
            return false;
        }
    }
    // Compared in the currency's smallest coin: a product's share of an invoice's total may end
    // in a fraction of it, which no refund can pay.
    for (qint64 p : order) {
        const SaleShare& s = shares[p];
        const double allowed = std::max(0.0, round_money(s.charged - s.refunded));
        const double refund = round_money(share(value[p], totals.total, totals.sub));
        if (refund > allowed + money_tolerance()) {
            ask.error(QStringLiteral("مرتجع زيادة"),
                      QStringLiteral("الصنف ") + quoted(name[p]) +
                          QStringLiteral(": الفاتورة الأصلية حصّلت فيه %1، ورُدّ منه من قبل %2، "
                                         "فأقصى ما يُرد الآن %3.")
                              .arg(format_money(s.charged), format_money(s.refunded),
                                   format_money(allowed)));
            return false;
        }
    }
    return true;
}

} // namespace rf
