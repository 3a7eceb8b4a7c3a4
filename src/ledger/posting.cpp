#include "ledger/posting.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "ledger/returns.h"
#include "ledger/shifts.h"
#include "security/passwords.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace rf {

namespace {


bool valid_date(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!re.match(t).hasMatch()) return false;
    return QDate(t.left(4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt()).isValid();
}

// Every line holds figures a person could mean: a quantity above 0, a price and a cost of at
// least 0, all finite. The screen reads what is typed; this stands guard for every caller.
bool lines_are_sound(const Cart& cart, Ask& ask) {
    for (const CartLine& l : cart) {
        const bool sound = std::isfinite(l.qty) && l.qty > 0 && l.qty <= MAX_QTY &&
                           std::isfinite(l.price) && l.price >= 0 && l.price <= MAX_AMOUNT &&
                           std::isfinite(l.cost);
        if (!sound) {
            ask.warn(QStringLiteral("تنبيه"),
                     QStringLiteral("الصنف ") + quoted(l.name) +
                         QStringLiteral(": الكمية أو السعر غير صحيح. صحّح السطر أو احذفه."));
            return false;
        }
    }
    return true;
}

// Posting never writes a figure that is not a number: the last guard before the database.
void require_finite(std::initializer_list<double> figures) {
    for (double v : figures)
        if (!std::isfinite(v))
            throw Refusal(QStringLiteral("في الفاتورة رقم غير صحيح، فلم تُحفظ. راجع الكميات "
                                         "والأسعار والمبالغ."));
}

struct Figures {
    Totals t;
    Settlement s;
    std::optional<double> tax_rate; // a return's sale's rate
};

Figures figure(const InvoiceState& st) {
    Figures f;
    f.tax_rate = return_tax_rate(st.kind, st.original_number);
    f.t = totals(st.cart, st.discount_text, st.kind, f.tax_rate);
    f.s = settle(f.t.total, st.kind, st.party.has_value(), st.received_text);
    return f;
}

qint64 write(const InvoiceState& st, const Figures& f, std::optional<qint64> original_id, double kept) {
    const QString& kind = st.kind;
    const QString method = kind == SALE ? st.method : CASH;
    const QString ts = ledger_now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString received_typed = st.received_text.trimmed();
    const double received = received_typed.isEmpty() ? 0.0 : num(received_typed);
    const double trate = f.t.tax != 0 ? f.tax_rate.value_or(session().tax.rate) : 0.0;
    require_finite({f.t.total, f.t.discount, f.t.tax, f.s.paid, received, trate, kept});
    for (const CartLine& l : st.cart)
        require_finite({l.qty, l.price, l.cost});

    Tx tx;
    const std::optional<qint64> till = session_for_record();
    qr(QStringLiteral("insert into inv(kind, date, party, total, disc, paid, note, method, usr, "
                      "ts, recv, ref_inv, tax, trate, shift) "
                      "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
       {kind, st.date.trimmed(), st.party, f.t.total, f.t.discount, f.s.paid, st.note, method,
        who_name(), ts, received, original_id, f.t.tax, trate, till});
    const qint64 id = db().last_id();
    const QString ref = QString::number(id);
    const double ratio = kind == BUY && f.t.sub > 0 ? f.t.total / f.t.sub : 1.0;
    const double sign = stock_out(kind) ? -1.0 : 1.0;

    // Line numbers continue after the voided lines too: items reuses the numbers of deleted
    // rows, and a voided invoice keeps its lines' numbers, which must stay unique.
    qint64 line_id = one(qr(QStringLiteral("select max(coalesce((select max(id) from items), 0), "
                                           "coalesce((select max(id) from items_void), 0))")))
                         .to_int();
    for (const CartLine& l : st.cart) {
        const double cost = kind == SALES_RETURN ? sale_cost(l.prod, st.party, l.cost, original_id) : l.cost;
        qr(QStringLiteral("insert into items(id, inv, prod, qty, price, cost) values(?,?,?,?,?,?)"),
           {++line_id, id, l.prod, l.qty, l.price, cost});
        if (kind == BUY) {
            const Rows p = qr(QStringLiteral("select qty, buy from products where id=?"), {l.prod});
            const double old_q = p.empty() ? 0 : p[0][0].to_real();
            const double old_b = p.empty() ? 0 : p[0][1].to_real();
            qr(QStringLiteral("update products set qty=qty+?, buy=?, lastbuy=? where id=?"),
               {l.qty, avg_cost(old_q, old_b, l.qty, l.price * ratio), l.price, l.prod});
        } else {
            qr(QStringLiteral("update products set qty=qty+? where id=?"), {sign * l.qty, l.prod});
        }
        move(l.prod, kind, sign * l.qty, ref);
    }
    if (st.party) {
        // sales and purchases leave their unpaid part owed; returns take it back
        const double due = (f.t.total - f.s.paid) * (kind == SALE || kind == BUY ? 1 : -1);
        qr(QStringLiteral("update parties set bal=bal+? where id=?"), {due, *st.party});
    }
    if (kept > 0) {
        qr(QStringLiteral("insert into pay(date, party, amount, note, usr, method, ts, shift) "
                          "values(?,?,?,?,?,?,?,?)"),
           {st.date.trimmed(), st.party, kept,
            QStringLiteral("زيادة من فاتورة بيع #%1 (رصيد للعميل)").arg(id), who_name(), method,
            now_ts(), till});
        qr(QStringLiteral("update parties set bal=bal-? where id=?"), {kept, *st.party});
        audit(QStringLiteral("زيادة عميل تُركت رصيداً"), QStringLiteral("فاتورة #") + ref, {},
              format_number(kept));
    }
    return id;
}

// The invoice's date: today for a cashier, else a real day of the years 2000 to 2099 (a slipped
// year would keep the invoice out of every report while its stock and balances move).
bool date_is_sound(InvoiceState& st, bool cashier, Ask& ask) {
    if (cashier) st.date = today();
    if (!valid_date(st.date.trimmed())) {
        ask.warn(QStringLiteral("التاريخ"),
                 QStringLiteral("اكتب التاريخ بالشكل 2026-11-07 (أرقام إنجليزي)"));
        return false;
    }
    if (const int year = st.date.trimmed().left(4).toInt(); year < 2000 || year > 2099) {
        ask.warn(QStringLiteral("التاريخ"),
                 QStringLiteral("السنة لازم تكون بين 2000 و2099. اكتب التاريخ بالشكل 2026-11-07 "
                                "(أرقام إنجليزي)"));
        return false;
    }
    return true;
}

// The discount: readable (text that reads as none must not pass as 0 silently), between nothing
// and the whole invoice, and above the shop's limit for a cashier only with the owner's consent.
bool discount_is_sound(const InvoiceState& st, bool cashier, Ask& ask) {
    if (!discount_is_readable(st.discount_text)) {
        ask.warn(QStringLiteral("الخصم"),
                 QStringLiteral("الخصم المكتوب غير مفهوم: ") + quoted(st.discount_text.trimmed()) +
                     QStringLiteral(".\nاكتب مبلغاً مثل 5 أو نسبة مثل 10%، أو امسح الخانة."));
        return false;
    }
    const double sub = subtotal(st.cart);
    const double discount = discount_amount(st.cart, st.discount_text);
    // a 100% discount is the rounded subtotal, which may lie a fraction above the exact one;
    // written so that a not-a-number discount fails too
    if (!(discount >= 0 && discount <= std::max(sub, round_money(sub)))) {
        ask.warn(QStringLiteral("الخصم"),
                 QStringLiteral("الخصم لازم يكون بين صفر وإجمالي الفاتورة"));
        return false;
    }
    if (cashier && discount > 0) {
        const auto stored = get(QStringLiteral("maxdisc"));
        const double limit = num(stored && !stored->isEmpty() ? *stored : QStringLiteral("10"));
        if (discount > sub * limit / 100 + money_tolerance() &&
            !owner_approve(ask, QStringLiteral("الخصم أكبر من %1% من الفاتورة.").arg(format_number(limit)),
                           QStringLiteral("كلمة السر خاطئة. الخصم غير مسموح."))) {
            return false;
        }
    }
    return true;
}

// The invoice's figures, once the typed amount is a finite number a person could hand over: a
// broken number would write a broken balance, and a code scanned into the amount reads as a
// fortune.
std::optional<Figures> readable_figures(const InvoiceState& st, Ask& ask) {
    const QString received_typed = st.received_text.trimmed();
    if (!received_typed.isEmpty() && !typed_figure(received_typed, MAX_AMOUNT)) {
        ask.warn(QStringLiteral("المبلغ"), QStringLiteral("المبلغ المكتوب ليس رقماً صحيحاً."));
        return std::nullopt;
    }
    Figures f = figure(st);
    if (!received_typed.isEmpty() && !received_is_plausible(num(received_typed), f.t.total)) {
        ask.warn(QStringLiteral("المبلغ"),
                 QStringLiteral("المبلغ المكتوب (%1) غير معقول لفاتورة إجماليها %2.\nلو اتمسح "
                                "باركود في خانة المبلغ امسحه، واكتب المبلغ الصحيح.")
                     .arg(received_typed, format_money(f.t.total)));
        return std::nullopt;
    }
    return f;
}

// The amount against the total: short is refused, an excess without a party is refused, an
// excess on a party's account is asked about.
bool payment_is_accepted(const InvoiceState& st, const Figures& f, Ask& ask) {
    const QString side =
        customer_side(st.kind) ? QStringLiteral("العميل") : QStringLiteral("المورد");
    if (f.s.short_ != 0) {
        ask.warn(QStringLiteral("المبلغ ناقص"),
                 QStringLiteral("المبلغ أقل من الإجمالي بـ ") + format_money(f.s.short_) +
                     QStringLiteral(".\n") +
                     (st.simple ? QStringLiteral("اختر مبلغاً أكبر، أو اضغط \"بيع آجل / عميل "
                                                 "مسجّل\" إن كان الباقي سيُسجَّل على عميل.")
                                : QStringLiteral("صحّح المبلغ، أو اختر عميلاً/مورداً مسجّلاً إن "
                                                 "كان الباقي آجلاً.")));
        return false;
    }
    if (f.s.bad.value_or(false)) {
        ask.warn(QStringLiteral("المبلغ زيادة"),
                 QStringLiteral("المبلغ أكبر من الإجمالي (%1) بـ %2.\nصحّح المبلغ، أو اختر %3 من "
                                "القائمة لتُسجَّل الزيادة في حسابه.")
                     .arg(format_money(f.t.total), format_money(*f.s.over), side));
        return false;
    }
    if (f.s.over && *f.s.over != 0 &&
        !ask.yes_no(QStringLiteral("مبلغ أكبر من الإجمالي"),
                    QStringLiteral("الإجمالي %1 والمدفوع %2.\nالزيادة (%3) ستُسجَّل في حساب %4 ")
                            .arg(format_money(f.t.total), format_money(f.s.paid), format_money(*f.s.over), side) +
                        quoted(st.party_name) + QStringLiteral(".\nهل تريد المتابعة؟"))) {
        return false;
    }
    return true;
}

// A cashier's sale to a customer with nothing typed is all cash or all on credit, as he chooses;
// false when he cancels.
bool cashier_chose_payment(InvoiceState& st, Figures& f, bool cashier, Ask& ask) {
    if (!(cashier && st.kind == SALE && st.party && !f.s.typed)) return true;
    const auto pick =
        ask.choose(QStringLiteral("الدفع"),
                   QStringLiteral("العميل: ") + st.party_name + QStringLiteral("\nالإجمالي: ") +
                       format_money(f.t.total) + QLatin1Char(' ') + session().currency.sym,
                   {{QStringLiteral("✔ دفع الإجمالي كامل (كاش)"), Tone::good},
                    {QStringLiteral("آجل بالكامل على العميل"), Tone::caution}});
    if (!pick) return false;
    if (*pick == 1) {
        st.received_text = QStringLiteral("0");
        f = figure(st);
    }
    return true;
}

// Change the customer leaves with the shop as credit; the amount kept.
double keep_change_as_credit(InvoiceState& st, Figures& f) {
    if (!(st.kind == SALE && st.party && f.s.change > money_tolerance() && st.keep_change)) return 0;
    const double kept = f.s.change;
    st.received_text = format_number(f.t.total, false);
    f = figure(st);
    return kept;
}

// The sale a return names: none when the field is empty; `found` is false when the number
// names no sale or the return takes back or refunds more than that sale allows.
struct OriginalSale {
    bool found = true;
    std::optional<qint64> id;
};
OriginalSale original_sale(const InvoiceState& st, const Figures& f, Ask& ask) {
    if (st.kind != SALES_RETURN || st.original_number.trimmed().isEmpty()) return {};
    const std::optional<qint64> id = named_sale(st.kind, st.original_number);
    if (!id) {
        ask.warn(QStringLiteral("الفاتورة الأصلية"),
                 QStringLiteral("رقم فاتورة البيع الأصلية غير موجود. صحّحه أو اتركه فارغاً."));
        return {false, {}};
    }
    if (!return_within_sale(st.cart, f.t, *id, ask)) return {false, {}};
    return {true, id};
}

// What the screen shows and prints after a save.
void describe_saved(PostResult& res, const InvoiceState& st, const Figures& f, qint64 id,
                    double kept) {
    const QString label = kind_label(st.kind);
    res.saved = true;
    res.id = id;
    res.change = f.s.change;
    res.kept = kept;
    res.saved_msg =
        QStringLiteral("✔ تم حفظ %1 رقم %2   (إجمالي %3)").arg(label).arg(id).arg(format_money(f.t.total));
    if (f.s.change > 0) res.saved_msg += QStringLiteral("\nالباقي للعميل: ") + format_money(f.s.change);
    if (kept > 0) res.saved_msg += QStringLiteral("\nاتسجّل للعميل رصيد: ") + format_money(kept);
    res.status = QStringLiteral("تم حفظ %1 رقم %2").arg(label).arg(id);
    res.status_ok = true;
    const QString mode = print_mode(st.printmode);
    res.print = mode != u"none";
    res.direct = mode == u"direct";
}

} // namespace

std::optional<double> return_tax_rate(const QString& kind, const QString& original_text) {
    const auto sale = named_sale(kind, original_text);
    if (!sale) return std::nullopt;
    const Rows r = q(
        QStringLiteral("select coalesce(trate, 0), coalesce(tax, 0) from inv where id=?"), {*sale});
    if (r.empty()) return std::nullopt;
    // sales of older versions kept their tax but not its rate: today's rate is the best guess
    if (r[0][0].to_real() <= 0 && r[0][1].to_real() != 0) return std::nullopt;
    return r[0][0].to_real();
}

QString print_mode(const QString& stored) {
    if (stored == u"direct" || stored == u"none") return stored;
    return QStringLiteral("preview");
}

PostResult post_invoice(InvoiceState& st, Ask& ask) {
    PostResult res;
    const bool cashier = session().role == CASHIER;
    if (st.cart.empty()) { // nothing to save
        if (st.simple) res.status = QStringLiteral("الفاتورة فارغة - امسح صنفاً أولاً");
        return res;
    }
    if (!date_is_sound(st, cashier, ask) || !lines_are_sound(st.cart, ask) ||
        !discount_is_sound(st, cashier, ask))
        return res;
    std::optional<Figures> f = readable_figures(st, ask);
    if (!f || !payment_is_accepted(st, *f, ask) || !cashier_chose_payment(st, *f, cashier, ask))
        return res;
    const double kept = keep_change_as_credit(st, *f);
    const OriginalSale original = original_sale(st, *f, ask);
    if (!original.found) return res;
    qint64 id = 0;
    try {
        id = write(st, *f, original.id, kept);
    } catch (const DbError& e) {
        ask.error(QStringLiteral("خطأ"),
                  QStringLiteral("الفاتورة متحفظتش، ومحصلش أي تغيير في المخزون أو الحسابات.\n") +
                      explain_db_error(e));
        return res;
    } catch (const Refusal& e) {
        ask.warn(QStringLiteral("تنبيه"), e.msg);
        return res;
    }
    describe_saved(res, st, *f, id, kept);
    return res;
}

qint64 invoice_to_print_again(qint64 last_saved, const QString& kind) {
    if (last_saved && !q(QStringLiteral("select 1 from inv where id=?"), {last_saved}).empty())
        return last_saved;
    return one(q(QStringLiteral("select coalesce(max(id), 0) from inv where kind=?"), {kind}))
        .to_int();
}

} // namespace rf
