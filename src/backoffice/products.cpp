/*
 * Guards the deletion of products and corrects stock from a count. A product may go only while
 * nothing but its opening move refers to it and its stock is zero; delete_refusal finds the first
 * obstacle and delete_product turns it into an exception. For a count, read_count parses the typed
 * text and count_stock applies the figure.
 */
#include "backoffice/products.h"

#include "data/ask.h"
#include "data/db.h"
#include "ledger/journal.h"
#include "ledger/money.h"

#include <cmath>

namespace rf {

namespace {

const QString Q = QStringLiteral("\"");

qint64 count_of(const QString& sql, qint64 id) {
    return one(qr(sql, {id})).to_int();
}

} // namespace

std::optional<QString> delete_refusal(qint64 id) {
    const Rows p = qr(QStringLiteral("select name, qty from products where id=?"), {id});
    if (p.empty()) return QStringLiteral("الصنف غير موجود (ربما حُذف من قبل).");
    const QString name = Q + p[0][0].to_text() + Q;
    if (count_of(QStringLiteral("select count(*) from items where prod=?"), id) > 0)
        return QStringLiteral("الصنف ") + name + QStringLiteral(" عليه حركة فواتير ومينفعش يتحذف");
    if (count_of(QStringLiteral("select count(*) from items_void where prod=?"), id) > 0)
        return QStringLiteral("الصنف ") + name +
               QStringLiteral(" عليه فواتير ملغاة محفوظة في السجل ومينفعش يتحذف");
    // Opening moves do not block, because delete_product removes them itself.
    if (count_of(QStringLiteral("select count(*) from stock_moves where prod=? and kind<>'open'"),
                 id) > 0)
        return QStringLiteral("الصنف ") + name +
               QStringLiteral(" له حركات مخزون (جرد أو تسوية) ومينفعش يتحذف");
    // Each cart entry is an array whose first element is compared with the product id, so a held
    // sale cannot be left pointing at a deleted product.
    if (count_of(QStringLiteral("select count(*) from held, json_each(held.data, '$.cart') "
                                "where json_valid(held.data) "
                                "and json_extract(json_each.value, '$[0]') = ?"),
                 id) > 0)
        return QStringLiteral("الصنف ") + name +
               QStringLiteral(" موجود في فاتورة معلّقة: احذفها أو أكملها أولاً");
    // The tolerance lets floating-point residue count as zero: 0.1 + 0.2 - 0.3 leaves about
    // 5.6e-17.
    if (std::abs(p[0][1].to_real()) > 1e-9)
        return QStringLiteral("رصيد الصنف ") + name + QStringLiteral(" ليس صفراً (") +
               nf(p[0][1].to_real()) + QStringLiteral("). سوِّ الرصيد بالجرد أولاً.");
    return std::nullopt;
}

void delete_product(qint64 id) {
    Tx tx;
    // Checked inside the transaction and before the first delete. It also covers a missing
    // product, so row 0 exists below.
    if (const auto refusal = delete_refusal(id)) throw Refusal(*refusal);
    // Read now because the audit line needs the code and name after the row is gone.
    const Row p = qr(QStringLiteral("select code, name from products where id=?"), {id})[0];
    qr(QStringLiteral("delete from barcodes where prod=?"), {id});
    qr(QStringLiteral("delete from stock_moves where prod=? and kind='open'"), {id});
    qr(QStringLiteral("delete from products where id=?"), {id});
    audit(QStringLiteral("حذف صنف"), p[0].to_text(), p[1].to_text(), QStringLiteral("حُذف"));
}

std::optional<double> read_count(const QString& typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // a count may be negative (stock sold before it was bought), so the sign is read apart
    const bool negative = t.startsWith(u'-') || t.startsWith(QChar(0x2212));
    const auto v = typed_figure(negative ? t.mid(1) : t, MAX_QTY);
    if (!v) return std::nullopt;
    // Rounds to three decimals, then puts the sign back: "-2.3456" becomes -2.346.
    return (negative ? -1 : 1) * std::round(*v * 1000) / 1000;
}

// Returns false when the stock already matches, in which case no adjustment is made. `counted` is
// the new level, not a difference.
bool count_stock(qint64 id, double counted, const QString& reason) {
    Tx tx;
    const Rows p = qr(QStringLiteral("select qty from products where id=?"), {id});
    if (p.empty()) throw Refusal(QStringLiteral("الصنف غير موجود (ربما حُذف من قبل)."));
    if (std::abs(p[0][0].to_real() - counted) < 1e-9) return false;
    adjust_stock(id, counted, reason);
    return true;
}

} // namespace rf
