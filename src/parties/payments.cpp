/*
 * Keeps the rows of pay and the running balance parties.bal in step. A row's amount counts against
 * the balance, so bal moves by minus that amount whether a payment or an opening balance is
 * written. Figures are checked before the Tx opens; inside it the row, the balance and the audit
 * line are written together.
 */
#include "parties/payments.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/money.h"
#include "ledger/shifts.h"

#include <cmath>

namespace rf {

namespace {

QString day_or_today(const QString& typed) {
    if (typed.trimmed().isEmpty()) return today();
    // a mistyped date would fall outside every period, missing from every report
    const auto day = read_day(typed);
    if (!day) throw Refusal(QStringLiteral("التاريخ غير صحيح: اكتبه بالشكل 2026-01-31."));
    return *day;
}

// A balance as the currency counts it; refuses what no shop could mean.
double opening_figure(double balance) {
    // Only the size is limited: a negative balance passes and means that the debt runs the other
    // way.
    if (!std::isfinite(balance) || std::abs(balance) > MAX_AMOUNT)
        throw Refusal(QStringLiteral("الرصيد الافتتاحي غير مقبول."));
    return round_money(balance);
}

QString party_name(qint64 party) {
    const Rows p = qr(QStringLiteral("select name from parties where id=?"), {party});
    if (p.empty()) throw Refusal(QStringLiteral("الطرف غير موجود."));
    return p[0][0].to_text();
}

} // namespace

qint64 record_payment(qint64 party, double amount, const QString& method, const QString& note,
                      const QString& date) {
    // The dialog only hands over amounts above 0; a zero or broken amount would be a payment
    // that changes nothing, or a balance that is no number. Stored as the currency counts it.
    const double paid = std::isfinite(amount) ? round_money(amount) : 0;
    // Tested after rounding, so an amount that rounds to 0 is refused, as is NaN or infinity,
    // which became 0 above.
    if (!(paid > 0) || paid > MAX_AMOUNT)
        throw Refusal(QStringLiteral("اكتب مبلغاً أكبر من صفر."));
    // edit_opening_balance recognises its entries by this method alone and reads their amount with
    // the sign reversed, so an ordinary payment must not carry it.
    if (method == OPENING_BALANCE) throw Refusal(QStringLiteral("اختر طريقة دفع حقيقية."));
    const QString day = day_or_today(date);
    Tx tx;
    // Read before the insert because it also proves that the party exists: updating a missing id
    // would change no row and raise no error.
    const QString name = party_name(party);
    qr(QStringLiteral("insert into pay(date, party, amount, note, usr, method, ts, shift) "
                      "values(?, ?, ?, ?, ?, ?, ?, ?)"),
       {day, party, paid, note.trimmed(), who_name(), method, now_ts(), session_for_record()});
    const qint64 id = db().last_id();
    qr(QStringLiteral("update parties set bal=bal-? where id=?"), {paid, party});
    audit(QStringLiteral("تسجيل دفعة"), QStringLiteral("دفعة #%1 - ").arg(id) + name, {},
          format_number(paid) + QStringLiteral(" (") + method + QStringLiteral(")"), note.trimmed());
    return id;
}

qint64 record_opening_balance(qint64 party, double balance, const QString& date) {
    const double opening = opening_figure(balance);
    // Returns before the date is read, so a zero balance is not refused for a mistyped date.
    if (std::abs(opening) <= money_tolerance()) return 0;
    const QString day = day_or_today(date);
    Tx tx;
    const QString name = party_name(party);
    // A customer who owes 500 gets a row of -500, and bal rises by 500. Unlike a payment, the row
    // names no shift.
    qr(QStringLiteral("insert into pay(date, party, amount, note, usr, method, ts) "
                      "values(?, ?, ?, ?, ?, ?, ?)"),
       {day, party, -opening, QStringLiteral("رصيد منقول من قبل البرنامج"), who_name(),
        OPENING_BALANCE, now_ts()});
    const qint64 id = db().last_id();
    qr(QStringLiteral("update parties set bal=bal+? where id=?"), {opening, party});
    audit(OPENING_BALANCE, QStringLiteral("#%1 - ").arg(id) + name, {}, format_number(opening));
    return id;
}

void edit_opening_balance(qint64 entry, double balance) {
    const double opening = opening_figure(balance);
    Tx tx;
    const Rows r = qr(QStringLiteral("select party, amount, method from pay where id=?"), {entry});
    if (r.empty() || r[0][2].to_text() != OPENING_BALANCE)
        throw Refusal(QStringLiteral("هذا القيد ليس رصيداً افتتاحياً."));
    // With -500 stored and 300 entered, old is 500, the row becomes -300 and bal moves by 300 -
    // 500 = -200.
    const double old = -r[0][1].to_real();
    qr(QStringLiteral("update pay set amount=? where id=?"), {-opening, entry});
    qr(QStringLiteral("update parties set bal=bal+? where id=?"), {opening - old, r[0][0]});
    audit(QStringLiteral("تعديل رصيد افتتاحي"),
          QStringLiteral("#%1 - ").arg(entry) + party_name(r[0][0].to_int()), format_number(old), format_number(opening));
}

std::optional<StoredPayment> find_payment(qint64 id) {
    const Rows r = q(QStringLiteral("select amount, method from pay where id=?"), {id});
    if (r.empty()) return std::nullopt;
    return StoredPayment{r[0][0].to_real(), r[0][1].is_null() ? CASH : r[0][1].to_text()};
}

} // namespace rf
