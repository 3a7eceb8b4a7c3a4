#include "backoffice/payments.h"

#include "data/ask.h"
#include "data/db.h"
#include "ledger/journal.h"

#include <cmath>

namespace rf {

qint64 record_payment(qint64 party, double amount, const QString& method) {
    // The dialog only hands over amounts above 0; a zero or broken amount would be a payment
    // that changes nothing, or a balance that is no number.
    if (!std::isfinite(amount) || amount <= 0)
        throw Refusal(QStringLiteral("اكتب مبلغاً أكبر من صفر."));
    const QString today = ledger_now().date().toString(QStringLiteral("yyyy-MM-dd"));
    Tx tx;
    if (qr(QStringLiteral("select 1 from parties where id=?"), {party}).empty())
        throw Refusal(QStringLiteral("الطرف غير موجود."));
    qr(QStringLiteral("insert into pay(date, party, amount, note, usr, method) "
                      "values(?, ?, ?, '', ?, ?)"),
       {today, party, amount, who_name(), method});
    const qint64 id = db().last_id();
    qr(QStringLiteral("update parties set bal=bal-? where id=?"), {amount, party});
    return id;
}

} // namespace rf
