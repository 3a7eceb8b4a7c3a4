#pragma once
// Who may log in besides the owner: named cashiers with their own passwords, the keeper's
// shared password, and the owner's own password change.
#include <QList>
#include <QPair>
#include <QString>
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

} // namespace rf
