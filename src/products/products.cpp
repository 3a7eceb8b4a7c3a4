/*
 * Edits, deletes and counts single products and reads their barcodes and stock history. An edit
 * starts from the texts product_fields returns: update_product compares them with what was typed
 * and writes only the differences. Deletion first asks delete_refusal whether invoices, movements,
 * held carts or remaining stock still need the product. Each change runs in its own transaction,
 * with checks repeated against the stored rows, since the product may have gone since the screen
 * was filled.
 */
#include "products/products.h"

#include "codes/codes.h"
#include "codes/names.h"
#include "data/ask.h"
#include "data/db.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"

#include <cmath>

namespace rf {

namespace {


// A null `text` means the query has one placeholder; otherwise the text is bound as the second.
qint64 count_of(const QString& sql, qint64 id, const QString& text = {}) {
    return one(text.isNull() ? qr(sql, {id}) : qr(sql, {id, text})).to_int();
}

} // namespace

// Figures are returned as text because the same strings fill the form and later serve as the
// `loaded` side of update_product. A missing product gives empty fields.
ProductFields product_fields(qint64 id) {
    const Rows r = q(QStringLiteral("select code, name, cat, unit, buy, sell, minq from products "
                                    "where id=?"),
                     {id});
    if (r.empty()) return {};
    const Row& p = r[0];
    return {p[0].to_text(),
            p[1].to_text(),
            p[2].to_text(),
            p[3].to_text(),
            format_number(p[4].to_real(), false),
            format_number(p[5].to_real(), false),
            format_number(p[6].to_real(), false)};
}

// Returns true when the product is saved or nothing differs, and false after the user has been
// told why not. Input is fully checked before the transaction opens, so a bad figure leaves even
// the valid fields unsaved.
bool update_product(qint64 id, const ProductFields& loaded, const ProductFields& typed, Ask& ask) {
    const QString warn_title = QStringLiteral("تنبيه");
    const QString name = typed.name.trimmed();
    if (name.isEmpty()) {
        ask.warn(warn_title, QStringLiteral("اكتب اسم الصنف"));
        return false;
    }
    const QString code = clean_code(typed.code);
    // A cleared code box is not a change: the product keeps its code. Both sides are cleaned, so a
    // stray invisible mark alone does not count as an edit.
    if (!code.isEmpty() && code != clean_code(loaded.code))
        if (const auto owner = code_taken(code, id)) {
            ask.error(QStringLiteral("خطأ"), QStringLiteral("هذا الكود مستخدم لصنف: ") + *owner);
            return false;
        }
    std::vector<std::pair<QString, Value>> changes;
    if (!code.isEmpty() && code != clean_code(loaded.code))
        changes.emplace_back(QStringLiteral("code"), code);
    if (name != loaded.name.trimmed()) changes.emplace_back(QStringLiteral("name"), name);
    // Clearing the category or the unit stores the default instead of an empty text.
    if (typed.cat.trimmed() != loaded.cat.trimmed())
        changes.emplace_back(QStringLiteral("cat"),
                             typed.cat.trimmed().isEmpty() ? DEFAULT_CAT : typed.cat.trimmed());
    if (clean_unit(typed.unit) != clean_unit(loaded.unit))
        changes.emplace_back(QStringLiteral("unit"), clean_unit(typed.unit).isEmpty()
                                                         ? DEFAULT_UNIT
                                                         : clean_unit(typed.unit));
    // The entries hold references into `typed` and `loaded`, so the table must not outlive this
    // call.
    const struct {
        const char* column;
        const QString& typed;
        const QString& loaded;
        const char16_t* what;
    } figures[] = {{"buy", typed.buy, loaded.buy, u"سعر الشراء"},
                   {"sell", typed.sell, loaded.sell, u"سعر البيع"},
                   {"minq", typed.minq, loaded.minq, u"حد الطلب"}};
    for (const auto& f : figures) {
        if (f.typed.trimmed() == f.loaded.trimmed()) continue; // untouched: the stored value stays
        const QString what = QString::fromUtf16(f.what);
        // A text whose comma could be a thousands sign is refused rather than guessed. An emptied
        // box means zero, so clearing a price sets it to 0.
        const auto v = ambiguous_thousands(f.typed)
                           ? std::nullopt
                           : (f.typed.trimmed().isEmpty() ? std::optional<double>(0.0)
                                                          : typed_figure(f.typed, MAX_AMOUNT));
        if (!v) {
            ask.warn(warn_title, what + QStringLiteral(" غير صحيح: \"") + f.typed.trimmed() +
                                     QStringLiteral("\".\nاكتب رقماً من صفر فأكثر بدون فاصلة "
                                                    "الآلاف."));
            return false;
        }
        changes.emplace_back(QString::fromLatin1(f.column), *v);
    }
    if (changes.empty()) return true;
    try {
        Tx tx;
        // Read before the loop because the loop may overwrite it. Changing the cost from 100 to
        // 120 needs the 100 for the history entry, and an equal value records none.
        const Rows stored = qr(QStringLiteral("select buy from products where id=?"), {id});
        if (stored.empty()) throw Refusal(QStringLiteral("الصنف غير موجود (ربما حُذف من قبل)."));
        for (const auto& [column, value] : changes) {
            // the column names come from the list above, never from what was typed
            qr(QStringLiteral("update products set %1=? where id=?").arg(column), {value, id});
            // a void's replay of the product's history keeps the owner's cost
            if (column == u"buy" && value.to_real() != stored[0][0].to_real())
                cost_move(id, stored[0][0].to_real(), value.to_real());
        }
    } catch (const DbError& e) {
        // The code was checked before the transaction, so one taken in the meantime shows up here
        // as SQLite's UNIQUE constraint error and gets a plain message.
        ask.error(QStringLiteral("خطأ"),
                  e.text.contains(u"UNIQUE")
                      ? QStringLiteral("هذا الكود موجود من قبل")
                      : QStringLiteral("لم يُحفظ التعديل.\n") + explain_db_error(e));
        return false;
    }
    return true;
}

// Returns the first reason that applies, or nothing when the product may go. Stock comes last, so
// a product with history is not sent to a stock count that could not make it deletable.
std::optional<QString> delete_refusal(qint64 id) {
    const Rows p = qr(QStringLiteral("select name, qty from products where id=?"), {id});
    if (p.empty()) return QStringLiteral("الصنف غير موجود (ربما حُذف من قبل).");
    const QString name = quoted(p[0][0].to_text());
    if (count_of(QStringLiteral("select count(*) from items where prod=?"), id) > 0)
        return QStringLiteral("الصنف ") + name + QStringLiteral(" عليه حركة فواتير ومينفعش يتحذف");
    if (count_of(QStringLiteral("select count(*) from items_void where prod=?"), id) > 0)
        return QStringLiteral("الصنف ") + name +
               QStringLiteral(" عليه فواتير ملغاة محفوظة في السجل ومينفعش يتحذف");
    // Opening movements do not block, because delete_product removes them with the product.
    if (count_of(QStringLiteral("select count(*) from stock_moves where prod=? and kind<>'open'"),
                 id) > 0)
        return QStringLiteral("الصنف ") + name +
               QStringLiteral(" له حركات مخزون (جرد أو تسوية أو تعديل سعر الشراء) ومينفعش يتحذف");
    // A held invoice keeps its cart as JSON, so no ordinary column links it to the product.
    // json_each walks the cart and the first element of each entry is compared with the product's
    // id.
    if (count_of(QStringLiteral("select count(*) from held, json_each(held.data, '$.cart') "
                                "where json_valid(held.data) "
                                "and json_extract(json_each.value, '$[0]') = ?"),
                 id) > 0)
        return QStringLiteral("الصنف ") + name +
               QStringLiteral(" موجود في فاتورة معلّقة: احذفها أو أكملها أولاً");
    // Sums of fractional quantities rarely end at exactly zero: 0.1 + 0.2 - 0.3 leaves about
    // 5.6e-17, which must not block the deletion.
    if (std::abs(p[0][1].to_real()) > 1e-9)
        return QStringLiteral("رصيد الصنف ") + name + QStringLiteral(" ليس صفراً (") +
               format_number(p[0][1].to_real()) + QStringLiteral("). سوِّ الرصيد بالجرد أولاً.");
    return std::nullopt;
}

void delete_product(qint64 id) {
    Tx tx;
    // Asked again inside the transaction, so the answer holds for the rows deleted below. It also
    // rules out a missing product, which the [0] on the next line depends on.
    if (const auto refusal = delete_refusal(id)) throw Refusal(*refusal);
    // The code and name are needed for the audit line and must be read while the row still exists.
    const Row p = qr(QStringLiteral("select code, name from products where id=?"), {id})[0];
    qr(QStringLiteral("delete from barcodes where prod=?"), {id});
    qr(QStringLiteral("delete from stock_moves where prod=? and kind='open'"), {id});
    qr(QStringLiteral("delete from products where id=?"), {id});
    audit(QStringLiteral("حذف صنف"), p[0].to_text(), p[1].to_text(), QStringLiteral("حُذف"));
}

// Gives no value both for an empty box and for unreadable text; the caller cannot tell the two
// apart.
std::optional<double> read_count(const QString& typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // a count may be negative (stock sold before it was bought), so the sign is read apart
    const bool negative = t.startsWith(u'-') || t.startsWith(QChar(0x2212));
    const auto v = typed_figure(negative ? t.mid(1) : t, MAX_QTY);
    if (!v) return std::nullopt;
    // Rounds to three decimals before the sign is put back: "-2.3456" is read as 2.3456, rounded
    // to 2.346 and returned as -2.346.
    return (negative ? -1 : 1) * std::round(*v * 1000) / 1000;
}

// Returns false when the count agrees with the stored balance, in which case no adjustment is
// recorded. The tolerance hides floating point residue.
bool count_stock(qint64 id, double counted, const QString& reason) {
    Tx tx;
    const Rows p = qr(QStringLiteral("select qty from products where id=?"), {id});
    if (p.empty()) throw Refusal(QStringLiteral("الصنف غير موجود (ربما حُذف من قبل)."));
    if (std::abs(p[0][0].to_real() - counted) < 1e-9) return false;
    adjust_stock(id, counted, reason);
    return true;
}

QStringList extra_barcodes(qint64 id) {
    QStringList out;
    // Ordering by rowid keeps the list in a steady order between calls.
    for (const Row& r :
         q(QStringLiteral("select code from barcodes where prod=? order by rowid"), {id}))
        out << r[0].to_text();
    return out;
}

void remove_extra_barcode(qint64 id, const QString& code) {
    Tx tx;
    const Rows p = qr(QStringLiteral("select name from products where id=?"), {id});
    // The pair is checked, not just the code, so a barcode since moved to another product is
    // refused here instead of being silently missed by the delete.
    if (p.empty() ||
        count_of(QStringLiteral("select count(*) from barcodes where prod=? and code=?"), id,
                 code) == 0)
        throw Refusal(QStringLiteral("هذا الباركود لم يعد مربوطاً بالصنف."));
    qr(QStringLiteral("delete from barcodes where prod=? and code=?"), {id, code});
    audit(QStringLiteral("حذف باركود إضافي"), code, p[0][0].to_text(), QStringLiteral("حُذف"));
}

// Newest movements come first, so the limit cuts off the oldest ones.
Rows stock_card(qint64 id, int limit) {
    Rows rows = q(QStringLiteral("select ts, kind, qty_change, qty_after, ref, usr, note "
                                 "from stock_moves where prod=? order by id desc limit ?"),
                  {id, qint64(limit)});
    // The stored kind is replaced by its display label, so callers must not compare this column
    // with kinds such as 'open'.
    for (Row& r : rows)
        r[1] = label_of(MOVE_KINDS, r[1].to_text());
    return rows;
}

std::optional<StockLevel> stock_level(qint64 id) {
    const Rows r = q(QStringLiteral("select name, qty, unit from products where id=?"), {id});
    // An empty result means the product does not exist, which differs from a product whose stock
    // is zero.
    if (r.empty()) return std::nullopt;
    return StockLevel{r[0][0].to_text(), r[0][1].to_real(), r[0][2].to_text()};
}

} // namespace rf
