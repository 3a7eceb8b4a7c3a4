/*
 * Adds, renames and deletes customers and suppliers, which share one `parties` table told apart by
 * `kind`, and puts a stored balance into words. A positive balance is a customer's debt to the
 * shop or the shop's debt to a supplier; a negative one is the reverse. Names are compared through
 * fold_name, and a match is only reported to the caller. Deleting goes through
 * party_delete_refusal, which a screen can ask beforehand and delete_party asks again.
 */
#include "parties/parties.h"

#include "codes/names.h"
#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "parties/payments.h"

#include <cmath>

namespace rf {

namespace {


qint64 count_of(const QString& sql, const Args& args) {
    return one(qr(sql, args)).to_int();
}

} // namespace

// The balance is rounded before the test and the limit itself counts as settled: with a tolerance
// of 0.05, both 0.05 and -0.05 pass and 1 does not.
bool settled(double balance) {
    return std::abs(round_money(balance)) <= money_tolerance();
}

BalanceText balance_text(const QString& kind, double balance, bool with_symbol) {
    // Rounded as in settled() and compared strictly below, so the zero wording appears exactly
    // when settled() is true.
    const double b = round_money(balance);
    const QString symbol = with_symbol ? QLatin1Char(' ') + session().currency.sym : QString();
    const bool customer = kind == CUSTOMERS;
    if (b > money_tolerance())
        return {(customer ? QStringLiteral("عليه ") : QStringLiteral("علينا للمورد ")) + format_money(b) +
                    symbol,
                Tone::bad};
    // The words carry the direction, so the amount is printed without its sign: -50 reads as 50
    // the shop owes the customer, or 50 the supplier owes the shop.
    if (b < -money_tolerance())
        return {(customer ? QStringLiteral("له لدينا ") : QStringLiteral("المورد عليه لنا ")) +
                    format_money(-b) + symbol,
                Tone::good};
    return {QStringLiteral("الحساب مصفّر"), Tone::plain};
}

std::optional<qint64> add_party(const QString& kind, const QString& name, const QString& phone,
                                const QString& note, double opening_balance) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return std::nullopt;
    Tx tx;
    qr(QStringLiteral("insert into parties(kind, name, phone, note, bal) values(?, ?, ?, ?, 0)"),
       {kind, n, phone.trimmed(), note.trimmed()});
    const qint64 id = db().last_id();
    audit(kind == CUSTOMERS ? QStringLiteral("إضافة عميل") : QStringLiteral("إضافة مورد"), n);
    // The row starts at balance 0 and the opening balance follows, because recording it needs the
    // new id.
    record_opening_balance(id, opening_balance);
    return id;
}

std::optional<QString> same_party_name(const QString& kind, const QString& name,
                                       std::optional<qint64> skip_id) {
    const QString want = fold_name(name);
    // Folding happens here and not in SQL, so stored names are compared one by one until the first
    // match. With no id to skip, -1 stands in so that no real party is left out.
    for (const Row& r : q(QStringLiteral("select name from parties where kind=? and id<>?"),
                          {kind, skip_id.value_or(-1)}))
        if (fold_name(r[0].to_text()) == want) return r[0].to_text();
    return std::nullopt;
}

bool update_party(qint64 id, const QString& name, const QString& phone, const QString& note,
                  Ask& ask) {
    const QString n = name.trimmed();
    if (n.isEmpty()) {
        ask.warn(QStringLiteral("تنبيه"), QStringLiteral("اكتب الاسم"));
        return false;
    }
    const Rows p = q(QStringLiteral("select kind, name from parties where id=?"), {id});
    if (p.empty()) {
        ask.warn(QStringLiteral("تنبيه"), QStringLiteral("هذا الطرف لم يعد موجوداً."));
        return false;
    }
    // Asked only when the folded name changes, so a party that already shares its name can get a
    // new phone number without the question.
    if (fold_name(p[0][1].to_text()) != fold_name(n))
        if (const auto same = same_party_name(p[0][0].to_text(), n, id))
            if (!ask.yes_no(QStringLiteral("اسم متكرر"),
                            QStringLiteral("يوجد طرف بنفس الاسم: ") + quoted(*same) +
                                QStringLiteral(".\nهل تحفظ الاسم أيضاً؟")))
                return false;
    Tx tx;
    qr(QStringLiteral("update parties set name=?, phone=?, note=? where id=?"),
       {n, phone.trimmed(), note.trimmed(), id});
    // Compares the exact text, not the folded one: a mere spelling change still leaves an audit
    // line, a change of phone or note alone does not.
    if (p[0][1].to_text() != n)
        audit(QStringLiteral("تعديل اسم طرف"), QString::number(id), p[0][1].to_text(), n);
    return true;
}

std::optional<QString> party_delete_refusal(qint64 id) {
    const Rows p = qr(QStringLiteral("select name, kind, bal from parties where id=?"), {id});
    if (p.empty()) return QStringLiteral("هذا الطرف لم يعد موجوداً.");
    const QString name = quoted(p[0][0].to_text());
    if (count_of(QStringLiteral("select count(*) from inv where party=?"), {id}) > 0)
        return name + QStringLiteral(" عليه فواتير ومينفعش يتحذف");
    // void_invoice() moves an invoice to the voided tables, so counting `inv` alone would overlook
    // it.
    if (count_of(QStringLiteral("select count(*) from inv_void where party=?"), {id}) > 0)
        return name + QStringLiteral(" له فواتير ملغاة محفوظة في السجل ومينفعش يتحذف");
    if (count_of(QStringLiteral("select count(*) from pay where party=?"), {id}) > 0)
        return name + QStringLiteral(" له دفعات مسجّلة ومينفعش يتحذف");
    // Picks which held kinds count. Without it, a match by name could blame a customer for a
    // purchase held for a supplier of the same name.
    const bool customer = p[0][1].to_text() == CUSTOMERS;
    // held by id, or by name in rows held before ids were kept
    if (count_of(QStringLiteral("select count(*) from held where json_valid(data) and "
                                "(json_extract(data, '$.party_id') = ? or "
                                "(json_extract(data, '$.party_id') is null and "
                                "json_extract(data, '$.party') = ?)) and kind in (?, ?)"),
                 {id, p[0][0].to_text(), customer ? SALE : BUY,
                  customer ? SALES_RETURN : PURCHASE_RETURN}) > 0)
        return name + QStringLiteral(" في فاتورة معلّقة: أكملها أو احذفها أولاً");
    if (!settled(p[0][2].to_real()))
        return QStringLiteral("حساب ") + name + QStringLiteral(" ليس مصفّراً (") +
               balance_text(p[0][1].to_text(), p[0][2].to_real()).text +
               QStringLiteral("): سوِّ الحساب أولاً.");
    return std::nullopt;
}

void delete_party(qint64 id) {
    Tx tx;
    // Checked inside the transaction, as things may have changed since the screen asked. It also
    // refuses a party that is gone, so the row read next exists.
    if (const auto refusal = party_delete_refusal(id)) throw Refusal(*refusal);
    const Row p = qr(QStringLiteral("select name, kind, phone from parties where id=?"), {id})[0];
    qr(QStringLiteral("delete from parties where id=?"), {id});
    audit(p[1].to_text() == CUSTOMERS ? QStringLiteral("حذف عميل") : QStringLiteral("حذف مورد"),
          QString::number(id), p[0].to_text() + QStringLiteral(" ") + p[2].to_text(),
          QStringLiteral("حُذف"));
}

std::optional<PartyCard> find_party(qint64 id) {
    const Rows r = q(QStringLiteral("select name, phone, note, bal from parties where id=?"), {id});
    if (r.empty()) return std::nullopt;
    // PartyCard is filled by position, so the select must keep the order of its members.
    return PartyCard{r[0][0].to_text(), r[0][1].to_text(), r[0][2].to_text(), r[0][3].to_real()};
}


} // namespace rf
