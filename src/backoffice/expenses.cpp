/*
 * Checks a typed expense, holding cashiers to stricter rules than other roles, and stores it only
 * after every check has passed.
 */
#include "backoffice/expenses.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/money.h"
#include "security/passwords.h"

#include <cmath>

namespace rf {

const QStringList EXP_CATS = {
    QStringLiteral("إيجار"),      QStringLiteral("كهرباء ومياه"), QStringLiteral("رواتب وعمالة"),
    QStringLiteral("نقل وتوصيل"), QStringLiteral("صيانة"),        QStringLiteral("ضرائب ورسوم"),
    QStringLiteral("دعاية"),      QStringLiteral("أخرى"),
};

std::optional<qint64> add_expense(const QString& date, const QString& cat, const QString& amount,
                                  const QString& note, Ask& ask) {
    const double a = num(amount);
    // written so that a text read as not-a-number or infinity is refused too
    if (!(a > 0 && std::isfinite(a)) || cat.trimmed().isEmpty()) {
        ask.warn(QStringLiteral("تنبيه"), QStringLiteral("اختر البند واكتب المبلغ"));
        return std::nullopt;
    }
    const bool cashier = ROLE == u"cashier";
    // For a cashier the `date` argument is ignored, so the insert must use `day`.
    const QString day = cashier ? today() : date;
    if (cashier) {
        if (note.trimmed().isEmpty()) {
            ask.warn(QStringLiteral("تنبيه"), QStringLiteral("اكتب ملاحظة: ماذا اشتريت؟"));
            return std::nullopt;
        }
        // With the default of 200, an expense of exactly 200 passes and 201 needs approval. The
        // tests run left to right, so the owner is asked only when a positive limit is exceeded.
        const double limit = num(get(QStringLiteral("maxexp")).value_or(QStringLiteral("200")));
        if (limit > 0 && a > limit &&
            !owner_approve(ask,
                           QStringLiteral("المبلغ أكبر من %1 %2.").arg(nf(limit), CURRENCY.name),
                           QStringLiteral("كلمة السر خاطئة. هذا المصروف غير مسموح."))) {
            return std::nullopt;
        }
    }
    q(QStringLiteral("insert into expenses(date, cat, amount, note, usr) values(?, ?, ?, ?, ?)"),
      {day, cat, a, note, who_name()});
    // This id belongs to the insert just above; another insert placed between the two would return
    // the wrong one.
    return db().last_id();
}

} // namespace rf
