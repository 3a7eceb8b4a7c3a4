#pragma once
// Who may log in besides the owner: named cashiers with their own passwords, the keeper's
// shared password, and the owner's own password change.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace rf {

struct Ask;

// The cashiers, by name.
QList<QPair<qint64, QString>> cashier_accounts();

// Why a typed name cannot be a cashier's: empty; a role's or the close's word ("صاحب المحل",
// "الرفون", "الكاشير", "الكل", "غير محدد"), which would mix his records with others'; or a name
// that reads like another cashier's (letter forms, case) without being it. None when it can.
std::optional<QString> cashier_name_refusal(const QString& name);

// Adds a cashier or gives an existing one (same name, trimmed) a new password, asking before
// replacing it; clears that name's lockout and writes an audit line. Refusals are told through
// `ask`. True when stored.
bool save_cashier(const QString& name, const QString& password, Ask& ask);
// Deletes the cashier with this id, named in the question; his records keep his name. Clears
// his lockout (a new cashier of the same name starts clean) and writes an audit line.
bool delete_cashier(qint64 id, Ask& ask);

// The keeper's shared password, asked for with the role's words; "لم تتغير كلمة السر" when
// cancelled, empty or too short.
void set_role_password(const QString& role, Ask& ask);
// The owner's password: the current one checked, the new one typed twice.
void change_owner_password(Ask& ask);

// The cashiers' names, in the order the login lists them.
QStringList cashier_names();

// What a login attempt comes to. A refusal carries the line shown under the password; a wrong
// password also clears the field, and the LOCK_FAILS-th one of a group ends the login.
struct LoginDecision {
    bool accepted = false;
    QString message;
    bool wrong_password = false;
    bool ends_login = false;
};
// Decides a login of `role` (for a cashier, as `cashier_name`) with `password`: the lockout of
// that account, a cashier that exists, a keeper's password that was set, the stored hash (a
// legacy hash is upgraded on success). On success the lockout is cleared, the session's
// cashier name set, and the role (and cashier) remembered for the next login.
LoginDecision decide_login(const QString& role, const QString& cashier_name,
                           const QString& password);

} // namespace rf
