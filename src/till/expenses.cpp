/*
 * Stores, deletes and lists the shop's expenses, with no widgets of its own. Recording checks the
 * amount and category first, then the day for the owner or the note and limit for a cashier, and
 * opens its transaction only after the last check that can refuse. Days are kept as text whose
 * order is the calendar's, which the listing query relies on. Deleting copies the row into the
 * audit line before the expense is gone.
 */
#include "till/expenses.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/money.h"
#include "ledger/shifts.h"
#include "security/passwords.h"

#include <cmath>

namespace rf {

// The wording itself is stored with an expense, so rewording an entry here leaves older expenses
// under the old text.
const QStringList EXP_CATS = {
    QStringLiteral("إيجار"),      QStringLiteral("كهرباء ومياه"), QStringLiteral("رواتب وعمالة"),
    QStringLiteral("نقل وتوصيل"), QStringLiteral("صيانة"),        QStringLiteral("ضرائب ورسوم"),
    QStringLiteral("دعاية"),      QStringLiteral("أخرى"),
};

std::optional<qint64> add_expense(const QString& date, const QString& cat, const QString& amount,
                                  const QString& note, Ask& ask) {
    if (ambiguous_thousands(amount)) {
        ask.warn(QStringLiteral("تنبيه"),
                 QStringLiteral("اكتب المبلغ بدون فاصل الآلاف، مثلاً 1500 أو 12.5"));
        return std::nullopt;
    }
    // A figure that cannot be read becomes 0 and shares the refusal below with zero and negative
    // ones. Rounding comes first, so with two decimals 0.001 turns into 0 and is refused too.
    const auto typed = typed_figure(amount, MAX_AMOUNT);
    const double a = typed ? round_money(*typed) : 0;
    if (!(a > 0) || cat.trimmed().isEmpty()) {
        ask.warn(QStringLiteral("تنبيه"), QStringLiteral("اختر البند واكتب المبلغ"));
        return std::nullopt;
    }
    const bool cashier = session().role == CASHIER;
    QString day = today();
    if (!cashier && !date.trimmed().isEmpty()) {
        // a mistyped date would put the expense outside every period: missing from the profit,
        // from the day close and from the list
        const auto typed_day = read_day(date);
        if (!typed_day) {
            ask.warn(QStringLiteral("تنبيه"),
                     QStringLiteral("التاريخ غير صحيح: اكتبه بالشكل 2026-01-31."));
            return std::nullopt;
        }
        day = *typed_day;
    }
    if (cashier) {
        if (note.trimmed().isEmpty()) {
            ask.warn(QStringLiteral("تنبيه"), QStringLiteral("اكتب ملاحظة: ماذا اشتريت؟"));
            return std::nullopt;
        }
        // With the default of 200, an expense of 200 passes and 200.5 asks for the owner's
        // password. The rounded amount is the one compared.
        const double limit =
            num(get(QStringLiteral("maxexp")).value_or(QString::number(MAXEXP_DEFAULT)));
        if (limit > 0 && a > limit &&
            !owner_approve(ask,
                           QStringLiteral("المبلغ أكبر من %1 %2.").arg(format_number(limit), session().currency.name),
                           QStringLiteral("كلمة السر خاطئة. هذا المصروف غير مسموح."))) {
            return std::nullopt;
        }
    }
    // Opened after the owner's prompt, so no transaction is held while someone types a password.
    Tx tx;
    const std::optional<qint64> till = session_for_record();
    // An expense the owner dates in the past keeps that day in `date`, while `ts` and `shift` are
    // those of the moment it is recorded.
    qr(QStringLiteral("insert into expenses(date, cat, amount, note, usr, ts, shift) "
                      "values(?, ?, ?, ?, ?, ?, ?)"),
       {day, cat, a, note, who_name(), now_ts(), till});
    return db().last_id();
}

bool delete_expense(qint64 id) {
    Tx tx;
    // Read before the delete, because the audit line is built from these values.
    const Rows r =
        qr(QStringLiteral("select date, cat, amount, note, usr from expenses where id=?"), {id});
    if (r.empty()) return false;
    qr(QStringLiteral("delete from expenses where id=?"), {id});
    audit(QStringLiteral("حذف مصروف"), QStringLiteral("مصروف #%1").arg(id),
          r[0][0].to_text() + QStringLiteral(" - ") + r[0][1].to_text() + QStringLiteral(" - ") +
              format_number(r[0][2].to_real()) + QStringLiteral(" - سجّله ") + r[0][4].to_text(),
          QStringLiteral("حُذف"), r[0][3].to_text());
    return true;
}

// The user is bound twice: an empty one makes the first comparison true and lets all users
// through. Within one day the higher id comes first.
std::vector<ExpenseRow> expense_rows(const QString& from, const QString& to, const QString& user) {
    std::vector<ExpenseRow> out;
    for (const Row& r : q(QStringLiteral("select id, date, cat, amount, coalesce(usr, ''), "
                                         "coalesce(note, '') from expenses where date >= ? and "
                                         "date <= ? and (? = '' or usr = ?) "
                                         "order by date desc, id desc"),
                          {from, to, user, user}))
        out.push_back({r[0].to_int(), r[1].to_text(), r[2].to_text(), r[3].to_real(),
                       r[4].to_text(), r[5].to_text()});
    return out;
}

} // namespace rf
