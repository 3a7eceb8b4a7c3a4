#include "backoffice/payments.h"

#include "data/ask.h"
#include "data/db.h"
#include "ledger/journal.h"
#include "ledger/money.h"

#include <QDate>

#include <cmath>

namespace rf {

qint64 record_payment(qint64 party, double amount, const QString& method, const QString& note,
                      const QString& date) {
    // The dialog only hands over amounts above 0; a zero or broken amount would be a payment
    // that changes nothing, or a balance that is no number. Stored as the currency counts it.
    const double paid = std::isfinite(amount) ? mr(amount) : 0;
    if (!(paid > 0) || paid > MAX_AMOUNT)
        throw Refusal(QStringLiteral("اكتب مبلغاً أكبر من صفر."));
    QString day = date.trimmed();
    if (day.isEmpty()) day = ledger_now().date().toString(QStringLiteral("yyyy-MM-dd"));
    // a mistyped date would fall outside every period, missing from every report
    if (!QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
        throw Refusal(QStringLiteral("التاريخ غير صحيح: اكتبه بالشكل 2026-01-31."));
    Tx tx;
    const Rows p = qr(QStringLiteral("select name from parties where id=?"), {party});
    if (p.empty()) throw Refusal(QStringLiteral("الطرف غير موجود."));
    qr(QStringLiteral("insert into pay(date, party, amount, note, usr, method) "
                      "values(?, ?, ?, ?, ?, ?)"),
       {day, party, paid, note.trimmed(), who_name(), method});
    const qint64 id = db().last_id();
    qr(QStringLiteral("update parties set bal=bal-? where id=?"), {paid, party});
    audit(QStringLiteral("تسجيل دفعة"),
          QStringLiteral("دفعة #%1 - ").arg(id) + p[0][0].to_text(), {},
          nf(paid) + QStringLiteral(" (") + method + QStringLiteral(")"), note.trimmed());
    return id;
}

} // namespace rf
