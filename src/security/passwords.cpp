/*
 * Hashes, stores and checks passwords, and asks for the owner's approval at the till. New
 * passwords are stored as pbkdf2$count$salt$key, with salt and key in hex; a value without that
 * prefix is an older salted SHA-256 digest. check() accepts both and rewrites an older one after a
 * match. owner_approve() builds on check() and adds the lockout and the audit trail.
 */
#include "security/passwords.h"

#include "data/ask.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "security/crypto.h"

namespace rf {

namespace {

const QString PREFIX = QStringLiteral("pbkdf2$");
constexpr int SALT_LEN = 16;
constexpr int KEY_LEN = 32;
// A stored count far above ours is treated as damage: deriving it would freeze the till.
constexpr qint64 MAX_ITERS = 10'000'000;

// Nine digits at most, so toInt() cannot overflow: 999999999 still fits in an int. Signs and
// spaces are refused.
std::optional<int> whole(const QString& s) {
    if (s.isEmpty() || s.size() > 9) return std::nullopt;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return std::nullopt;
    return s.toInt();
}

// An empty result means that the derivation failed; verify_current() takes it as no match.
QString derive(const QString& pw, const QByteArray& salt, int iters) {
    const auto dk = pbkdf2_sha256(pw.toUtf8(), salt, iters, KEY_LEN);
    return dk ? to_hex(*dk) : QString();
}

// The count and salt come from the stored value, so passwords stored with another count still
// verify after PBKDF2_ITERATIONS changes.
bool verify_current(const QString& pw, const QString& stored) {
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4) return false;
    const auto iters = whole(parts[1]);
    const auto salt = from_hex(parts[2]);
    if (!iters || *iters < 1 || *iters > MAX_ITERS || !salt) return false;
    const QString dk = derive(pw, *salt, *iters);
    return !dk.isEmpty() && ct_equal(dk.toLatin1(), parts[3].toUtf8());
}

} // namespace

QString password_key(const QString& role) {
    if (role == OWNER) return QStringLiteral("pw");
    if (role == KEEPER) return QStringLiteral("pw2");
    return {};
}

QString hash_new_password(const QString& pw) {
    const QByteArray salt = random_bytes(SALT_LEN);
    return PREFIX + QString::number(PBKDF2_ITERATIONS) + u'$' + to_hex(salt) + u'$' +
           derive(pw, salt, PBKDF2_ITERATIONS);
}

bool is_legacy(const QString& stored) {
    return !stored.isEmpty() && !stored.startsWith(PREFIX);
}

// The salt goes before the password; another order would make every stored older digest fail.
QString hash_password(const QString& pw, const QString& salt) {
    return to_hex(sha256((salt + pw).toUtf8()));
}

// A missing or empty value matches nothing, and an exception, such as a failed read of the salt,
// also counts as no match.
bool verify_password(const QString& pw, const std::optional<QString>& stored) {
    try {
        if (!stored || stored->isEmpty()) return false;
        if (!is_legacy(*stored)) return verify_current(pw, *stored);
        const QString digest = hash_password(pw, get(QStringLiteral("salt")).value_or(QString()));
        return ct_equal(digest.toLatin1(), stored->toUtf8());
    } catch (...) {
        return false;
    }
}

bool check(const QString& pw, const QString& key) {
    const std::optional<QString> stored = get(key);
    if (!verify_password(pw, stored)) return false;
    // Only now is the plain password both known and proven right, so the older digest can be
    // replaced. The dereference is sound because an absent value has already failed above.
    if (is_legacy(*stored)) put(key, hash_new_password(pw));
    return true;
}

// Counts code points, not UTF-16 units, so a character stored as a surrogate pair counts once.
bool password_too_short(const QString& pw) {
    return pw.toUcs4().size() < PASSWORD_MIN_LENGTH;
}

void set_password(const QString& pw, const QString& key) {
    if (password_too_short(pw)) throw Refusal(PASSWORD_TOO_SHORT);
    put(key, hash_new_password(pw));
}

bool owner_approve(Ask& ask, const QString& situation, const QString& refused) {
    // Wrong answers count like a login's, under their own key: a cashier must not be able to
    // try the owner's password at the till without end. Every answer is in the audit trail.
    const QString key = QStringLiteral("approve");
    // Only the first line of the situation goes into the audit trail; the question shows all of
    // it.
    const QString what = situation.section(u'\n', 0, 0);
    if (const int left = lock_left(key); left > 0) {
        audit_now(QStringLiteral("موافقة المالك"), what, {}, QStringLiteral("مرفوضة (مقفولة)"));
        ask.error(QStringLiteral("مرفوض"), lockout_message(left));
        return false;
    }
    const std::optional<QString> answer =
        ask.password(QStringLiteral("موافقة المالك"),
                     situation + u'\n' + QStringLiteral("اكتب كلمة سر صاحب المحل للموافقة:"));
    if (answer && !answer->isEmpty() && check(*answer, QStringLiteral("pw"))) {
        lock_clear(key);
        audit_now(QStringLiteral("موافقة المالك"), what, {}, QStringLiteral("مقبولة"));
        return true;
    }
    // A cancelled or blank answer is audited as cancelled and does not count towards the lock.
    const bool tried = answer && !answer->isEmpty();
    if (tried) lock_fail(key);
    audit_now(QStringLiteral("موافقة المالك"), what, {},
              tried ? QStringLiteral("مرفوضة (كلمة سر خاطئة)") : QStringLiteral("أُلغيت"));
    ask.error(QStringLiteral("مرفوض"), refused);
    return false;
}

} // namespace rf
