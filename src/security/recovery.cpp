/*
 * Makes random recovery codes, stores just the hash of their normalized form under `rc`, and
 * checks a typed code by normalizing it the same way before verifying.
 */
#include "security/recovery.h"

#include "data/settings.h"
#include "security/crypto.h"
#include "security/passwords.h"

namespace rf {

QString new_recovery_code() {
    const QString hex = to_hex(random_bytes(10)).toUpper();
    QStringList groups;
    for (int i = 0; i < hex.size(); i += 4)
        groups << hex.mid(i, 4);
    return groups.join(u'-');
}

QString norm_rc(const QString& text) {
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))
            out += c.toUpper();
    }
    return out;
}

QString issue_recovery_code() {
    QString code = new_recovery_code();
    put(QStringLiteral("rc"), hash_new_password(norm_rc(code)));
    return code;
}

bool check_rc(const QString& typed) {
    const QString n = norm_rc(typed);
    // Input without an ASCII letter or digit, such as "--", normalizes to nothing and is refused
    // before a hash is computed.
    return !n.isEmpty() && verify_password(n, get(QStringLiteral("rc")));
}

} // namespace rf
