#include "codes/codes.h"

#include "codes/catalogue.h"
#include "data/session.h"
#include "ledger/labels.h"

#include "data/db.h"
#include "ledger/money.h"

#include <cmath>

namespace rf {

namespace {

const QString GRAM = QStringLiteral("جرام");

bool ascii_digits(const QString& s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return !s.isEmpty();
}

std::vector<ProductRow> prod_rows(const Rows& rows) {
    std::vector<ProductRow> out;
    out.reserve(rows.size());
    for (const Row& r : rows)
        out.push_back(product_row(r));
    return out;
}

// Codes are compared ignoring ASCII letter case only, which is exactly SQLite's NOCASE; the
// NOCASE indexes on both code columns keep this from reading the whole table.
std::optional<ProductRow> by_primary(const QString& code) {
    const Rows r = qr(QStringLiteral("select " PRODUCT_COLUMNS " from products p "
                                     "where p.code = ? collate nocase order by p.id limit 1"),
                      {code});
    if (r.empty()) return std::nullopt;
    return product_row(r.front());
}

std::optional<ProductRow> by_barcode(const QString& code) {
    const Rows r = qr(QStringLiteral("select " PRODUCT_COLUMNS " from barcodes b "
                                     "join products p on p.id = b.prod "
                                     "where b.code = ? collate nocase order by b.rowid limit 1"),
                      {code});
    if (r.empty()) return std::nullopt;
    return product_row(r.front());
}

// Rounded to 3 decimals, half to even on the exact value, like every other figure.
double round3(double v) {
    return fixed(v, 3, false).toDouble();
}

} // namespace

ProductRow product_row(const Row& r) {
    ProductRow p;
    p.id = r[0].to_int();
    p.code = r[1].to_text();
    p.name = r[2].to_text();
    p.sell = r[3].to_real();
    p.buy = r[4].to_real();
    p.qty = r[5].to_real();
    p.lastbuy = r[6].to_real();
    p.unit = r[7].to_text();
    p.cat = r[8].to_text();
    p.minq = r[9].to_real();
    return p;
}

QString next_code() {
    // Only short all-digit codes count: manufacturers' barcodes and text codes are not ours.
    qint64 largest = 0;
    if (const Catalogue* in_memory = kept_catalogue()) {
        largest = in_memory->largest_short_code();
    } else {
        largest = one(qr(QStringLiteral("select max(cast(code as integer)) from products "
                                        "where length(code) between 1 and 8 "
                                        "and code not glob '*[^0-9]*'")))
                      .to_int();
    }
    return QString::number(std::max<qint64>(FIRST_AUTO_CODE - 1, largest) + 1);
}

QString free_code() {
    qint64 n = next_code().toLongLong();
    while (code_taken(QString::number(n)))
        ++n;
    return QString::number(n);
}

std::optional<QString> code_taken(const QString& code, std::optional<qint64> skip_id) {
    const QString c = code.trimmed();
    if (c.isEmpty()) return std::nullopt;
    // Only the first match counts: a product keeping its own code is never reported, even when
    // an extra barcode of another product happens to spell the same code.
    auto p = by_primary(c);
    if (!p) p = by_barcode(c);
    if (!p || (skip_id && p->id == *skip_id)) return std::nullopt;
    return p->name;
}

QString ean13_check(const QString& d12) {
    if (d12.size() < 12 || !ascii_digits(d12.left(12))) return {};
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (d12[i].unicode() - '0') * (i % 2 ? 3 : 1);
    return QString(QChar(u'0' + (10 - sum % 10) % 10));
}

std::optional<ScaleReading> parse_scale(const QString& code, const std::vector<ScaleRule>& rules) {
    const QString c = code.trimmed();
    if (c.size() != 13 || !ascii_digits(c)) return std::nullopt;
    for (const ScaleRule& r : rules) {
        // Rules come validated from the settings; a malformed one here must still never read
        // past the code or into its check digit.
        if (r.code_len < 1 || r.val_len < 1 || r.dec < 0 || r.dec > 9) continue;
        for (const QString& pre : r.prefixes) {
            if (pre.isEmpty() || !c.startsWith(pre)) continue;
            const qsizetype a = pre.size(), b = a + r.code_len, e = b + r.val_len;
            if (e > 12) continue;
            const double val = double(c.mid(b, e - b).toLongLong()) / std::pow(10.0, r.dec);
            return ScaleReading{c.mid(a, b - a), val, r.mode};
        }
    }
    return std::nullopt;
}

std::optional<ScaleReading> parse_scale(const QString& code) {
    return parse_scale(code, session().scale.rules);
}

std::vector<ProductRow> scale_find(const QString& plu) {
    QString z = plu;
    while (z.startsWith(u'0'))
        z.remove(0, 1);
    if (z.isEmpty()) z = QStringLiteral("0");
    // A code equal to the scale code or to z, or z padded with zeros: every such code is z
    // itself or begins with "0", so the range keeps the zero-padded search to codes that start
    // with a zero instead of the whole table.
    const QString match = QStringLiteral("(%1 = ?1 or %1 = ?2 or (%1 >= '0' and %1 < '1' and "
                                         "coalesce(nullif(ltrim(%1, '0'), ''), '0') = ?2))");
    Rows r = qr(QStringLiteral("select " PRODUCT_COLUMNS " from products p where ") +
                    match.arg(QStringLiteral("p.code")) + QStringLiteral(" order by p.id"),
                {plu, z});
    if (r.empty())
        r = qr(QStringLiteral("select " PRODUCT_COLUMNS
                              " from barcodes b join products p on p.id = b.prod "
                              "where ") +
                   match.arg(QStringLiteral("b.code")) + QStringLiteral(" order by b.rowid"),
               {plu, z});
    return prod_rows(r);
}

double default_price(const ProductRow& p, const QString& kind) {
    if (kind == BUY || kind == PURCHASE_RETURN) return p.lastbuy != 0 ? p.lastbuy : p.buy;
    return p.sell;
}

QString with_ascii_digits(const QString& code) {
    QString out = code;
    for (QChar& ch : out)
        if (ch.unicode() >= 128 && ch.category() == QChar::Number_DecimalDigit)
            ch = QChar(u'0' + ch.digitValue());
    return out;
}

Found find_code(const QString& code, const QString& kind, const Scale& scale) {
    Found f = find_code_as_typed(code, kind, scale);
    if (f.found()) return f;
    const QString ascii = with_ascii_digits(code);
    return ascii == code ? f : find_code_as_typed(ascii, kind, scale);
}

Found find_code_as_typed(const QString& code, const QString& kind, const Scale& scale) {
    Found f;
    const QString c = code.trimmed();
    if (c.isEmpty()) return f;
    if (auto p = by_primary(c)) {
        f.via = Via::code;
        f.prod = std::move(*p);
    } else if (auto b = by_barcode(c)) {
        f.via = Via::barcode;
        f.prod = std::move(*b);
    } else if (scale.on && (f.reading = parse_scale(c, scale.rules))) {
        const auto rows = scale_find(f.reading->plu);
        if (rows.empty()) return f;
        f.via = Via::scale;
        f.prod = rows.front();
    } else {
        return f;
    }
    f.price = default_price(f.prod, kind);
    if (f.via != Via::scale) return f;

    double n;
    if (f.reading->mode == u'p') {
        if (f.price <= 0) {
            f.fault = ScaleFault::zero_price;
            return f;
        }
        n = round3(f.reading->val / f.price);
    } else {
        n = f.reading->val;
        if (f.prod.unit.trimmed() == GRAM) n = round3(n * 1000);
    }
    if (!(n > 0)) {
        f.fault = ScaleFault::zero_qty;
        return f;
    }
    f.qty = n;
    return f;
}

} // namespace rf
