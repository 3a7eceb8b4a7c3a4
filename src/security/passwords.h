#pragma once
// Stored password hashes, the owner's approval, and the wrong-entry lockout.
#include <QString>
#include <optional>

namespace rf {

struct Ask;

inline constexpr int PBKDF2_ITERATIONS = 200000;
// Every password that is set (owner, keeper, cashier, after a recovery) has at least this many
// characters; checks accept whatever was stored.
inline constexpr int PASSWORD_MIN_LENGTH = 4;
inline const QString PASSWORD_TOO_SHORT = QStringLiteral("كلمة السر لازم 4 حروف أو أرقام على الأقل");
// Whether a new password has fewer than PASSWORD_MIN_LENGTH characters. The one count every window and
// set_password use: an emoji is one character, though it takes two UTF-16 units.
bool password_too_short(const QString& pw);

// The settings key of a role's password: owner -> pw, keeper -> pw2.
QString password_key(const QString& role);

QString hash_new_password(const QString& pw);
bool is_legacy(const QString& stored);
QString hash_password(const QString& pw, const QString& salt);
bool verify_password(const QString& pw, const std::optional<QString>& stored);
// Verifies against a settings key and upgrades a legacy hash on success.
bool check(const QString& pw, const QString& key = QStringLiteral("pw"));
// Refuses (Refusal) a password shorter than PASSWORD_MIN_LENGTH.
void set_password(const QString& pw, const QString& key = QStringLiteral("pw"));

// Every LOCK_FAILS-th wrong entry in a row locks the account: LOCK_FIRST_SECONDS the first
// time, twice as long at each further round, never above an hour.
inline constexpr int LOCK_FAILS = 5;
inline constexpr int LOCK_FIRST_SECONDS = 300;
int lock_left(const QString& key);
int lock_fail(const QString& key);
void lock_clear(const QString& key);
// The lockout key of a cashier's own password.
QString cashier_lock_key(const QString& name);
// The n of "n/5" shown after a wrong entry: 1 to 5 within each group of five failures.
int fail_step(int failures);
// The refusal shown while a key is locked, `left` being lock_left's whole seconds.
QString lockout_message(int left);

// The owner's consent, asked on the spot: "موافقة المالك" with `situation`; on refusal an
// error box "مرفوض" with `refused`. True when the owner's password was given. Wrong passwords
// count toward a lockout of their own (key "approve", like a login's); every answer, given,
// refused or cancelled, is written to the audit trail.
bool owner_approve(Ask& ask, const QString& situation, const QString& refused);

} // namespace rf
