/*
 * Turns what is typed or scanned at the counter into cart lines, prices, messages and new records.
 * Typed text is split into a quantity and a code, priced through price_under and merged into the
 * cart; when the original invoice named on a return changes, the same price function is asked
 * twice, to tell prices the counter gave from prices a person typed. The display helpers only
 * return text with a tone. The functions that save a customer, a product or a barcode check their
 * input first and answer a refusal with an empty result or false. Role, currency and tax come from
 * the session.
 */
#include "sales/entry.h"

#include "codes/names.h"
#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "ledger/returns.h"
#include "parties/parties.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace rf {

namespace {

// The counter's price of a product on a return naming `sale`, or on any invoice without one.
double price_under(const ProductRow& p, const QString& kind, std::optional<qint64> sale) {
    // No answer from return_price is not an error: the product then gets default_price, as when no
    // sale is named.
    if (sale)
        if (const auto price = return_price(*sale, p.id)) return *price;
    return default_price(p, kind);
}

} // namespace

double counter_price(const ProductRow& p, const QString& kind, const QString& original_text) {
    return price_under(p, kind, named_sale(kind, original_text));
}

QtyCode split_qty(const QString& text) {
    // A number with at most one decimal part, then * or ×, then at least one character of code.
    // The Unicode option lets \d match Arabic-Indic digits too. "2,5*77" gives "2,5" and "77";
    // "5*" has no code after the sign, so it does not match.
    static const QRegularExpression re(QStringLiteral("^(\\d+(?:[.,]\\d+)?)\\s*[*×]\\s*(.+)$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    const auto m = re.match(text);
    if (m.hasMatch()) {
        // a quantity no person means ("99999999999*code", a hundred digits) is part of the code
        const auto n = typed_figure(m.captured(1), MAX_QTY);
        if (n && *n > 0) return {*n, m.captured(2).trimmed()};
    }
    // The text goes back untouched, so a code that itself contains * can still be looked up whole:
    // "0*12" becomes quantity 1 of the code "0*12".
    return {1, text};
}

std::optional<StrayScan> stray_scan(const QString& text, const QString& kind, int min_length) {
    const QString t = text.trimmed();
    // Longest tail first, so a full barcode wins over a shorter code that happens to be its
    // ending. The lower bound of 1 keeps `code` from being empty, which front() needs. For "Ali
    // 12345678" with min_length 8, where only 12345678 is a known code, the tails of 12 down to 9
    // characters fail and the one of 8 gives kept "Ali".
    for (qsizetype length = t.size(); length >= std::max(1, min_length); --length) {
        const QString code = t.right(length);
        // A leading blank would count towards the length. The next shorter tail holds the same
        // code without it and has to reach min_length by itself.
        if (code.front().isSpace()) continue;
        const Found f = find_code(code, kind);
        if (f.found() || f.reading) return StrayScan{t.left(t.size() - length).trimmed(), code};
    }
    return std::nullopt;
}

int merge_line(Cart& cart, const ProductRow& p, double n, double price) {
    for (size_t i = 0; i < cart.size(); ++i) {
        // Prices are compared exactly here, not within money_tolerance. quantity_in_cart must keep
        // the same test, or the quantity it reports would belong to another line than the one
        // merged into.
        if (cart[i].prod == p.id && cart[i].price == price) {
            CartLine l = cart[i]; // lines are replaced, never changed in place
            l.qty += n;
            cart[i] = l;
            return int(i);
        }
    }
    // The product's present buy price is stored as the line's cost; merging into an existing line
    // leaves that line's cost as it was.
    cart.push_back(CartLine{p.id, p.code, p.name, n, price, p.buy});
    return int(cart.size() - 1);
}

// Each line is compared with the price under the old sale and the price under the new one. With 10
// before and 8 now, a line at 10 becomes 8, while a line someone typed as 9 differs from 10 and
// stays at 9.
Repriced follow_named_sale(const Cart& cart, const QString& kind, const QString& before,
                           const QString& now) {
    Repriced out{cart, {}};
    const auto from = named_sale(kind, before);
    const auto to = named_sale(kind, now);
    // The resolved sales are compared, not the typed texts, so two texts that name the same sale,
    // or none, change nothing.
    if (from == to) return out;
    QStringList changes;
    for (CartLine& l : out.cart) {
        const Rows r =
            qr(QStringLiteral("select " PRODUCT_COLUMNS " from products p where id=?"), {l.prod});
        // A product that is no longer in the table cannot be priced, so its line stays as it is.
        if (r.empty()) continue;
        const ProductRow p = product_row(r[0]);
        const double given = price_under(p, kind, from);
        const double wanted = price_under(p, kind, to);
        // The first test spares prices a person typed; the second skips lines whose new price is
        // the same, so they do not appear in the message.
        if (price_changed(l.price, given) || !price_changed(l.price, wanted)) continue;
        // Built before l.price is overwritten, because the message shows the old price first.
        changes << QStringLiteral("%1 %2 ← %3")
                       .arg(l.name, format_money(l.price), format_money(wanted));
        l.price = wanted;
    }
    if (!changes.isEmpty())
        out.status = {QStringLiteral("تغيّر السعر مع رقم الفاتورة الأصلية: ") +
                          changes.join(QStringLiteral("، ")),
                      Tone::caution};
    return out;
}

bool beyond_stock(const QString& kind, const ProductRow& p, double line_qty) {
    // Selling exactly what is left is allowed: with 5 in stock, 5 gives no warning and 5.5 does.
    return stock_out(kind) && line_qty > p.qty;
}

bool below_cost(const QString& kind, const ProductRow& p, double price) {
    // A product with a buy price of 0 never warns, and neither does a sale at exactly cost: with a
    // cost of 10, 9.99 is below and 10 is not.
    return kind == SALE && session().role != CASHIER && p.buy > 0 && price < p.buy;
}

bool price_changed(double typed, double product_price) {
    // The margin keeps the tiny errors of arithmetic on doubles from counting as a changed price.
    return std::abs(typed - product_price) > money_tolerance();
}

// Reads the first matching line, the one merge_line would add to, so this result plus the added
// quantity is what that line will hold afterwards.
double quantity_in_cart(const Cart& cart, qint64 product, double price) {
    for (const CartLine& l : cart)
        if (l.prod == product && l.price == price) return l.qty;
    return 0;
}

Shown scan_status(const QString& kind, const ProductRow& p, double total, double price) {
    // Only the first problem found is shown: stock, then a zero price, then a price below cost.
    // The zero test has to come before below_cost, since a price of 0 is also below any positive
    // cost and would get the vaguer message. Each warning sets the bell and leaves ok false.
    if (beyond_stock(kind, p, total))
        return {p.name + QStringLiteral(" × ") + format_number(total) + QStringLiteral("   (تنبيه: الرصيد ") +
                    format_number(p.qty) + QStringLiteral(" فقط)"),
                Tone::bad, 0, true, false};
    if (kind == SALE && price <= 0)
        return {p.name + QStringLiteral(": سعر البيع صفر - راجع السعر"), Tone::bad, 0, true,
                false};
    if (below_cost(kind, p, price))
        return {p.name + QStringLiteral(" × ") + format_number(total) +
                    QStringLiteral("   (تنبيه: السعر أقل من التكلفة)"),
                Tone::bad, 0, true, false};
    return {p.name + QStringLiteral(" × ") + format_number(total) + QStringLiteral("   ✔"), Tone::good, 0, false,
            true};
}

ChangeView change_text(const QString& kind, const Cart& cart, const QString& discount_text,
                       const QString& received_text, std::optional<qint64> party, const QString& party_name,
                       std::optional<double> balance, bool keep_change, bool simple,
                       std::optional<double> tax_rate) {
    ChangeView v;
    // With nothing in the cart the view keeps its defaults: an empty label and no keep-the-change
    // box.
    if (cart.empty()) return v;
    const Totals t = totals(cart, discount_text, kind, tax_rate);
    const Settlement s = settle(t.total, kind, party.has_value(), received_text);
    const bool cust = customer_side(kind);
    const QString side = cust ? QStringLiteral("العميل") : QStringLiteral("المورد");
    v.show_keep = kind == SALE && party && s.change > money_tolerance();
    // A tick left in the box has no effect while the box is hidden, so the change is shown as
    // money to hand back and not as the customer's credit.
    if (!v.show_keep) keep_change = false;
    Shown& l = v.label;
    // The branches are tried in order and the first that fits wins, so problems with the received
    // amount come before credit and change. Moving one changes which message is shown when several
    // amounts are set.
    if (s.short_ != 0) {
        l = {QStringLiteral("ناقص ") + format_money(s.short_), Tone::bad, simple ? 22 : 18};
    } else if (s.bad.value_or(false)) {
        // Reads *s.over without testing it, so settle must fill `over` whenever it sets `bad`.
        l = {QStringLiteral("المبلغ أكبر من الإجمالي بـ %1\nصحّحه أو اختر %2 من القائمة")
                 .arg(format_money(*s.over), side),
             Tone::bad, 13};
    } else if (s.over) {
        l = {QStringLiteral("زيادة عن الإجمالي: %1\nستُسجَّل في حساب %2 (%3)")
                 .arg(format_money(*s.over), side, party_name),
             Tone::caution, 13};
    } else if (s.credit != 0) {
        QString text = (cust ? QStringLiteral("آجل على العميل") : QStringLiteral("آجل للمورد")) +
                       QStringLiteral(": ") + format_money(s.credit);
        if (balance) {
            // A sale or a purchase raises the party's balance by the credit, and the other kinds
            // lower it. With a balance of 100 and a credit of 40, the text shows 140 after a sale
            // and 60 after a return.
            const double sign = kind == SALE || kind == BUY ? 1 : -1;
            text += QStringLiteral("\nبعد الفاتورة: ") +
                    balance_text(cust ? CUSTOMERS : SUPPLIERS, *balance + sign * s.credit).text;
        }
        l = {text, Tone::caution, simple ? 14 : 18};
    } else if (s.change != 0 && party && keep_change) {
        l = {QStringLiteral("رصيد للعميل: %1\n(يتخصم من فاتورته الجاية)").arg(format_money(s.change)), Tone::caution,
             simple ? 16 : 14};
    } else if (s.change != 0) {
        l = {QStringLiteral("الباقي للعميل: ") + format_money(s.change), Tone::good, simple ? 30 : 18};
    } else if (s.typed) {
        // Reached only when nothing is short, over, on credit or left as change, so an amount that
        // was typed matches the total.
        l = {QStringLiteral("المبلغ بالضبط ✔"), Tone::good, simple ? 20 : 18};
    } else if (kind == SALE) {
        l = simple ? Shown{QStringLiteral("اختر المبلغ المستلم ليظهر الباقي"),
                           Tone::faint, 12}
                   : Shown{QStringLiteral("اكتب المبلغ المستلم ليظهر الباقي"),
                           Tone::faint, 11};
    } else {
        l = {{}, Tone::plain, 18};
    }
    return v;
}

QString total_caption(const Totals& t) {
    QString c = t.discount != 0 ? QStringLiteral("الإجمالي  (بعد خصم %1)").arg(format_money(t.discount))
                            : QStringLiteral("الإجمالي");
    if (t.tax != 0) {
        const QString name = session().tax.name + QLatin1Char(' ') + format_number(session().tax.rate) + QLatin1Char('%');
        // Tax included in the prices is only named. Tax added on top is also taken off the total
        // to show the net: a total of 114 with 14 of tax reads as 100 before tax.
        c += session().tax.incl ? QStringLiteral("\nشامل %1: %2").arg(name, format_money(t.tax))
                      : QStringLiteral("\nقبل الضريبة %1 + %2: %3")
                            .arg(format_money(t.total - t.tax), name, format_money(t.tax));
    }
    return c;
}

QString count_text(const Cart& cart) {
    if (cart.empty()) return {};
    double pieces = 0;
    // Quantities are summed as they stand, so 1.5 of a weighed product adds 1.5 pieces, while the
    // other figure counts cart lines: one product at two prices counts as two.
    for (const CartLine& l : cart)
        pieces += l.qty;
    return QStringLiteral("عدد الأصناف: %1   |   عدد القطع: %2").arg(cart.size()).arg(format_number(pieces));
}

QString phone_digits(const QString& s) {
    QString d;
    for (QChar c : s) {
        if (c >= u'0' && c <= u'9')
            d += c;
        else if (c.unicode() >= 0x0660 && c.unicode() <= 0x0669)
            d += QChar(u'0' + (c.unicode() - 0x0660));
    }
    return d;
}

bool customer_matches(const QString& search, const QString& name, const QString& phone) {
    const QString x = search.trimmed().toLower();
    if (x.isEmpty() || name.toLower().contains(x)) return true;
    const QString d = phone_digits(x);
    // The test for empty digits is needed: every string contains the empty one, so a search by
    // letters alone would otherwise match every phone. Both sides are reduced to digits, so
    // "010-12" finds "0101 234".
    return !d.isEmpty() && phone_digits(phone).contains(d);
}

NewParty add_customer(const QString& name, const QString& phone) {
    NewParty r;
    const QString n = name.simplified();
    const QString d = phone_digits(phone);
    r.name = n;
    if (n.isEmpty()) {
        r.msg = QStringLiteral("اكتب اسم العميل");
        return r;
    }
    // Counted after everything but digits is dropped, so spaces, hyphens and a plus sign do not
    // help a short number pass.
    if (d.size() < 8) {
        r.msg = QStringLiteral("اكتب رقم الهاتف بشكل صحيح (أرقام فقط)");
        return r;
    }
    // Compared row by row here because a stored phone may hold spaces or hyphens, which are
    // removed first: "0100-123 4567" equals the typed 01001234567. Either the same name, letter
    // case aside, or the same phone is enough to refuse.
    for (const Row& c : q(QStringLiteral("select name, phone from parties where kind='c'"))) {
        const QString cn = c[0].to_text();
        QString cp = c[1].to_text();
        cp.remove(QLatin1Char(' '));
        cp.remove(QLatin1Char('-'));
        if (cn.toLower() == n.toLower() || (!cp.isEmpty() && cp == d)) {
            r.msg =
                QStringLiteral("هذا العميل مسجّل من قبل: ") + cn +
                (c[1].to_text().isEmpty() ? QString() : QStringLiteral(" - ") + c[1].to_text()) +
                QStringLiteral(".\nاختاره من القائمة.");
            return r;
        }
    }
    QString note = QStringLiteral("أُضيف من شاشة البيع");
    if (session().role == CASHIER && !session().user_name.isEmpty())
        note += QStringLiteral(" (كاشير: ") + session().user_name + QLatin1Char(')');
    q(QStringLiteral("insert into parties(kind, name, phone, note, bal) values('c', ?, ?, ?, 0)"),
      {n, d, note});
    // Read before audit_now, which may insert a row of its own and so change the last id.
    r.id = db().last_id();
    audit_now(QStringLiteral("إضافة عميل من شاشة البيع"), n, {}, d, who_name());
    return r;
}

std::optional<qint64> add_product(const NewProduct& np, Ask& ask) {
    const QString name = np.name.trimmed();
    if (name.isEmpty()) {
        ask.warn(QStringLiteral("تنبيه"), QStringLiteral("اكتب اسم الصنف"));
        return std::nullopt;
    }
    const bool screen = np.from == NewProduct::From::products_screen;
    // A repeated name needs only a confirmation, while a code that is already taken is refused
    // outright below.
    if (const auto same = same_name(name)) {
        if (!ask.yes_no(QStringLiteral("اسم متكرر"),
                        QStringLiteral("يوجد صنف بنفس الاسم: ") + quoted(*same) +
                            (screen ? QStringLiteral(".\nهل تضيفه أيضاً؟")
                                    : QStringLiteral(".\nهل تضيف صنفاً جديداً بنفس الاسم؟"))))
            return std::nullopt;
    }
    QString code = clean_code(np.code);
    if (const auto owner = code_taken(code)) {
        ask.error(QStringLiteral("خطأ"), QStringLiteral("هذا الكود مستخدم لصنف: ") + *owner);
        return std::nullopt;
    }
    // an empty field is 0; anything else must be a figure a person could mean
    const auto figure = [&](const QString& text, double max, const QString& what) {
        if (text.trimmed().isEmpty()) return std::optional<double>(0.0);
        // Refused rather than guessed, since the two readings of "1,250" differ a thousandfold.
        if (ambiguous_thousands(text)) {
            ask.warn(QStringLiteral("تنبيه"),
                     what + QStringLiteral(" ") + quoted(text.trimmed()) +
                         QStringLiteral(" يُقرأ بطريقتين. اكتبه بدون فاصلة الآلاف (1250) أو "
                                        "بنقطة عشرية (1.25)."));
            // An empty optional means the warning has already been shown, so the callers below
            // just return; an empty field gives 0.0 instead and goes on.
            return std::optional<double>();
        }
        const auto v = typed_figure(text, max);
        if (!v)
            ask.warn(QStringLiteral("تنبيه"), what + QStringLiteral(" غير صحيح: ") + quoted(text.trimmed()) +
                                                  QStringLiteral(".\nاكتب رقماً من صفر فأكثر."));
        return v;
    };
    // Each figure is checked before the next one is read, so a form with several bad fields shows
    // one warning at a time.
    const auto sell = figure(np.sell, MAX_AMOUNT, QStringLiteral("سعر البيع"));
    if (!sell) return std::nullopt;
    const auto buy = figure(np.buy, MAX_AMOUNT, QStringLiteral("سعر الشراء"));
    if (!buy) return std::nullopt;
    const auto stock = figure(np.qty, MAX_QTY, QStringLiteral("الرصيد الافتتاحي"));
    if (!stock) return std::nullopt;
    // an empty re-order level takes the shop's default; a typed one must be a figure too
    const auto minq = np.minq.trimmed().isEmpty()
                          ? std::optional<double>(def_minq())
                          : figure(np.minq, MAX_QTY, QStringLiteral("حد الطلب"));
    if (!minq) return std::nullopt;
    // A code is picked only once every field has passed.
    if (code.isEmpty()) code = free_code();
    try {
        // The product and its opening movement are written in one Tx, so one is not saved without
        // the other.
        Tx tx;
        qr(QStringLiteral("insert into products(code, name, cat, unit, buy, sell, minq, qty) "
                          "values(?,?,?,?,?,?,?,?)"),
           {code, name, np.cat.trimmed().isEmpty() ? DEFAULT_CAT : np.cat.trimmed(),
            clean_unit(np.unit).isEmpty() ? DEFAULT_UNIT : clean_unit(np.unit), *buy, *sell, *minq,
            *stock});
        // Taken before move runs, for the same reason as with a new customer: a later insert could
        // replace it.
        const qint64 id = db().last_id();
        if (*stock != 0)
            move(id, QStringLiteral("open"), *stock, {}, QStringLiteral("رصيد افتتاحي"));
        return id;
    } catch (const DbError& e) {
        // code_taken was asked earlier, so another till may have taken the code since. SQLite then
        // reports a UNIQUE failure, which gets a plain message about the code; other errors go
        // through explain_db_error.
        ask.error(QStringLiteral("خطأ"), !e.text.contains(u"UNIQUE") ? explain_db_error(e)
                                         : screen ? QStringLiteral("هذا الكود موجود من قبل")
                                                  : QStringLiteral("هذا الكود مستخدم لصنف آخر"));
        return std::nullopt;
    }
}

bool link_code(const QString& code, qint64 pid, Ask& ask) {
    const Rows p = q(QStringLiteral("select name, code from products where id=?"), {pid});
    if (p.empty()) {
        ask.warn(QStringLiteral("تنبيه"), QStringLiteral("اختر الصنف من القائمة"));
        return false;
    }
    if (!ask.yes_no(
            QStringLiteral("تأكيد"),
            QStringLiteral("سيُضاف الباركود %1 كباركود إضافي للصنف ").arg(code) + quoted(p[0][0].to_text()) +
                QStringLiteral(".\nوسيبقى الباركود الأصلي (%1) يعمل أيضاً.\nهل تريد المتابعة؟")
                    .arg(p[0][1].to_text())))
        return false;
    // Checked after the question, because the code can be taken while the dialog waits for an
    // answer.
    if (const auto owner = code_taken(code)) {
        ask.error(QStringLiteral("خطأ"), QStringLiteral("هذا الباركود مستخدم لصنف: ") + *owner);
        return false;
    }
    try {
        q(QStringLiteral("insert into barcodes(code, prod) values(?, ?)"), {code, pid});
    } catch (const DbError&) {
        ask.error(QStringLiteral("خطأ"), QStringLiteral("هذا الكود مستخدم لصنف آخر"));
        return false;
    }
    return true;
}

bool sold_by_weight(const QString& unit) {
    // Cleaned first, so only the two cleaned spellings have to be compared.
    const QString u = clean_unit(unit);
    return u == u"كيلو" || u == u"جرام";
}

QList<double> currency_quick_amounts(const QString& currency_symbol) {
    // the notes a customer most often hands over, smallest first
    static const QHash<QString, QList<double>> notes = {
        {QStringLiteral("ج.م"), {50, 100, 200}},
        {QStringLiteral("ر.س"), {10, 50, 100}},
        {QStringLiteral("د.إ"), {10, 50, 100}},
        {QStringLiteral("د.ك"), {1, 5, 10}},
        {QStringLiteral("د.أ"), {5, 10, 20}},
        {QStringLiteral("ر.ع"), {1, 5, 10}},
        {QStringLiteral("د.ب"), {1, 5, 10}},
        {QStringLiteral("ر.ق"), {10, 50, 100}},
        {QStringLiteral("د.ل"), {5, 10, 20}},
        {QStringLiteral("د.ت"), {10, 20, 50}},
        {QStringLiteral("د.ع"), {5000, 10000, 25000}},
        {QStringLiteral("ل.ل"), {20000, 50000, 100000}},
        {QStringLiteral("ج.س"), {200, 500, 1000}},
        {QStringLiteral("د.ج"), {500, 1000, 2000}},
        {QStringLiteral("د.م"), {50, 100, 200}},
        {QStringLiteral("$"), {10, 20, 50}},
        {QStringLiteral("€"), {10, 20, 50}},
    };
    return notes.value(currency_symbol.trimmed(), {50, 100, 200});
}

std::optional<QList<double>> read_quick_amounts(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,،;؛\\s]+"));
    QList<double> amounts;
    // A comma always separates amounts here, so "2,5" reads as 2 and 5, not as two and a half.
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        const auto v = typed_figure(piece, MAX_AMOUNT);
        if (!v || !(*v > 0)) return std::nullopt;
        amounts << round_money(*v);
    }
    // The limit counts the pieces as typed, before repeats are dropped: "50,50,100,100,200" is
    // refused although only three amounts differ.
    if (amounts.size() > 4) return std::nullopt;
    std::sort(amounts.begin(), amounts.end());
    // std::unique removes only neighbouring repeats, so the sort must come first: "200,50,50"
    // becomes 50, 200.
    amounts.erase(std::unique(amounts.begin(), amounts.end()), amounts.end());
    return amounts;
}

QList<double> quick_amounts() {
    std::optional<QString> stored;
    try {
        // A setting that cannot be read is treated as not set, so the buttons fall back to the
        // currency's notes instead of an error reaching the caller.
        stored = get(QStringLiteral("quick_amounts"));
    } catch (const DbError&) {
    }
    if (stored) {
        const auto amounts = read_quick_amounts(*stored);
        if (amounts && !amounts->isEmpty()) return *amounts;
    }
    return currency_quick_amounts(session().currency.sym);
}

} // namespace rf
