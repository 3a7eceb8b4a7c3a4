/*
 * Keeps the cashier accounts, changes passwords and decides logins. Cashiers have their own table
 * with a hash each, while the other roles' passwords are stored under the key password_key gives.
 * Failed attempts are counted per lock key: decide_login adds to the count and clears it on
 * success, and saving or deleting a cashier clears it too. The account changes talk to the user
 * through Ask, whereas decide_login shows nothing and returns its message to the caller.
 */
#include "security/accounts.h"

#include "codes/names.h"
#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "security/passwords.h"

namespace rf {

namespace {

const QString UNCHANGED = QStringLiteral("لم تتغير كلمة السر.");

} // namespace

QList<QPair<qint64, QString>> cashier_accounts() {
    QList<QPair<qint64, QString>> out;
    for (const Row& r : q(QStringLiteral("select id, name from cashiers order by name")))
        out.append({r[0].to_int(), r[1].to_text()});
    return out;
}

// Names are compared in folded form, so a variant spelling is caught as well. A name identical to
// a stored one passes, because save_cashier treats that as a password change: with "Sami" stored,
// "Sami" is accepted and "sami" is refused.
std::optional<QString> cashier_name_refusal(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return QStringLiteral("اكتب اسم الكاشير.");
    QStringList reserved{QStringLiteral("الكل"), QStringLiteral("غير محدد")};
    for (const auto& [key, label] : WHO)
        reserved << label;
    for (const QString& word : reserved)
        if (fold_name(n) == fold_name(word))
            return QStringLiteral("الاسم \"%1\" محجوز في البرنامج. اختر اسماً آخر.").arg(n);
    for (const auto& [id, other] : cashier_accounts())
        if (other != n && fold_name(other) == fold_name(n))
            return QStringLiteral("الاسم يشبه اسم الكاشير \"%1\". اكتب الاسم كما هو مسجّل لتغيير "
                                  "كلمة سره، أو اختر اسماً مختلفاً.")
                .arg(other);
    return std::nullopt;
}

// Checks run from cheap to final: empty fields, name rules, then the question about an existing
// account. Nothing is written until all have passed. The name is trimmed before use, but the
// password is taken exactly as typed.
bool save_cashier(const QString& name, const QString& password, Ask& ask) {
    const QString n = name.trimmed();
    if (n.isEmpty() || password_too_short(password)) {
        ask.warn(QStringLiteral("تنبيه"),
                 QStringLiteral("اكتب الاسم وكلمة سر 4 حروف أو أرقام على الأقل"));
        return false;
    }
    if (const auto refusal = cashier_name_refusal(n)) {
        ask.warn(QStringLiteral("تنبيه"), *refusal);
        return false;
    }
    // Must be read before the insert, after which the name is there in either case. It selects the
    // question, the audit text and the closing message.
    const bool exists = !q(QStringLiteral("select 1 from cashiers where name = ?"), {n}).empty();
    if (exists && !ask.yes_no(QStringLiteral("تأكيد"),
                              QStringLiteral("الكاشير \"%1\" موجود. هل تغيّر كلمة سره؟").arg(n)))
        return false;
    {
        Tx tx;
        // One statement serves both cases. An existing cashier's row is updated in place and keeps
        // its id; this relies on name being unique in the table.
        qr(QStringLiteral("insert into cashiers(name, pw) values(?, ?) on conflict(name) do "
                          "update set pw = excluded.pw"),
           {n, hash_new_password(password)});
        audit(exists ? QStringLiteral("تغيير كلمة سر كاشير") : QStringLiteral("إضافة كاشير"), n);
    }
    // a new password starts without the old one's wrong attempts
    lock_clear(cashier_lock_key(n));
    ask.info(QStringLiteral("تم"), exists ? QStringLiteral("تم تحديث كلمة سر الكاشير")
                                          : QStringLiteral("تمت إضافة الكاشير"));
    return true;
}

// An id that no longer exists returns false without a message. The name is read first because the
// question, the audit line and the lock key need it, and the row is gone by then.
bool delete_cashier(qint64 id, Ask& ask) {
    const Rows r = q(QStringLiteral("select name from cashiers where id = ?"), {id});
    if (r.empty()) return false;
    const QString name = r[0][0].to_text();
    if (!ask.yes_no(QStringLiteral("تأكيد"),
                    QStringLiteral("حذف الكاشير \"%1\"؟ (تبقى فواتيره القديمة كما هي)").arg(name)))
        return false;
    {
        Tx tx;
        qr(QStringLiteral("delete from cashiers where id = ?"), {id});
        audit(QStringLiteral("حذف كاشير"), name, {}, QStringLiteral("حُذف"));
    }
    // a cashier added later under this name must not inherit these failures
    lock_clear(cashier_lock_key(name));
    return true;
}

// Cancelling or leaving the field empty reports only that nothing changed; a password that was
// typed but is too short gets the reason as well.
void set_role_password(const QString& role, Ask& ask) {
    const QString label = label_of(WHO, role);
    const auto answer = ask.password(QStringLiteral("كلمة سر ") + label,
                                     QStringLiteral("اكتب كلمة السر الجديدة لـ") + label +
                                         QStringLiteral(" (4 حروف أو أرقام على الأقل):"));
    if (!answer || password_too_short(*answer)) {
        ask.info(QStringLiteral("كلمة سر ") + label,
                 answer && !answer->isEmpty() ? PASSWORD_TOO_SHORT + QStringLiteral("\n") + UNCHANGED
                                              : UNCHANGED);
        return;
    }
    // Stored under the same password_key(role) that decide_login checks, so the two must stay in
    // step.
    set_password(*answer, password_key(role));
    audit_now(QStringLiteral("تغيير كلمة سر"), label);
    ask.info(QStringLiteral("تم"), QStringLiteral("تم تحديد كلمة سر ") + label);
}

// Asks for the current password, the new one and its repeat in turn, and stores only after the
// last step. Cancelling the first question ends quietly; leaving at a later one reports that the
// password is unchanged.
void change_owner_password(Ask& ask) {
    const auto current =
        ask.password(QStringLiteral("كلمة السر"), QStringLiteral("كلمة السر الحالية:"));
    if (!current) return;
    if (!check(*current, QStringLiteral("pw"))) {
        ask.error(QStringLiteral("خطأ"), QStringLiteral("كلمة السر الحالية خاطئة"));
        return;
    }
    const auto fresh =
        ask.password(QStringLiteral("كلمة السر"), QStringLiteral("كلمة السر الجديدة:"));
    if (!fresh || password_too_short(*fresh)) {
        ask.info(QStringLiteral("كلمة السر"), fresh && !fresh->isEmpty()
                                                  ? PASSWORD_TOO_SHORT + QStringLiteral("\n") + UNCHANGED
                                                  : UNCHANGED);
        return;
    }
    const auto again = ask.password(QStringLiteral("كلمة السر"),
                                    QStringLiteral("اكتب كلمة السر الجديدة مرة أخرى:"));
    // Cancelling the repeat counts as a mismatch and gets the same warning.
    if (!again || *again != *fresh) {
        ask.warn(QStringLiteral("كلمة السر"),
                 QStringLiteral("كلمتا السر غير متطابقتين.\n") + UNCHANGED);
        return;
    }
    set_password(*fresh, QStringLiteral("pw"));
    audit_now(QStringLiteral("تغيير كلمة سر"), label_of(WHO, OWNER));
    ask.info(QStringLiteral("تم"), QStringLiteral("تم تغيير كلمة السر"));
}

QStringList cashier_names() {
    QStringList names;
    for (const auto& [id, name] : cashier_accounts())
        names << name;
    return names;
}

// Works in a fixed order: lockout, account present, password, then the effects of success or
// failure. Only a password that was really compared and found wrong reaches lock_fail; the earlier
// refusals leave the count alone.
LoginDecision decide_login(const QString& role, const QString& cashier_name,
                           const QString& password) {
    const bool cashier = role == CASHIER;
    const QString lock_key = cashier ? cashier_lock_key(cashier_name) : role;
    // Comes before any password check, so during a lockout even the right password is refused and
    // further tries are not counted.
    if (const int left = lock_left(lock_key); left > 0) return {false, lockout_message(left)};
    bool right = false;
    if (cashier) {
        const Rows r = q(QStringLiteral("select pw from cashiers where name = ?"), {cashier_name});
        if (r.empty())
            return {false, QStringLiteral("اختر اسمك من القائمة (صاحب المحل هو من يضيف الكاشير "
                                          "من الإعدادات)")};
        // A NULL column becomes "no hash" rather than an empty string, so verify_password can tell
        // the two apart.
        const std::optional<QString> stored =
            r[0][0].is_null() ? std::nullopt : std::optional<QString>(r[0][0].to_text());
        right = verify_password(password, stored);
        // Login is the moment the plain password is at hand, so an old hash can be replaced here.
        // Testing right first matters: otherwise a wrong guess would become the new password.
        if (right && stored && is_legacy(*stored))
            q(QStringLiteral("update cashiers set pw = ? where name = ?"),
              {hash_new_password(password), cashier_name});
    } else {
        // Without this test, a keeper whose password was never set would be told it is wrong and
        // collect failures.
        if (role == KEEPER && !get(QStringLiteral("pw2")))
            return {false, QStringLiteral("لم يحدد صاحب المحل كلمة سر لـ") + label_of(WHO, role)};
        right = check(password, password_key(role));
    }
    if (right) {
        lock_clear(lock_key);
        // Blank for the other roles, so the name of a cashier who logged in earlier does not
        // linger in the session.
        session().user_name = cashier ? cashier_name : QString();
        put(QStringLiteral("last_role"), role);
        if (cashier) put(QStringLiteral("last_cashier"), cashier_name);
        return {true, {}};
    }
    // The count runs on past one group. If LOCK_FAILS were 5, failures 5 and 10 would end the
    // login and failure 6 would not.
    const int failures = lock_fail(lock_key);
    return {false,
            QStringLiteral("كلمة السر خاطئة (%1/%2)").arg(fail_step(failures)).arg(LOCK_FAILS),
            true, failures % LOCK_FAILS == 0};
}

} // namespace rf
