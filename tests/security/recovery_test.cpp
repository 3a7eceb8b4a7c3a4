/*
 * Covers the recovery code from its display form through normalisation to the check against its
 * stored hash. issue_recovery_code returns the code and keeps a PBKDF2 hash of it in the rc
 * setting, so issuing another puts the old one out of use.
 */
#include "data/settings.h"
#include "security/recovery.h"
#include "support/temp_store.h"

#include <QRegularExpression>

using namespace rf;

namespace {
class Recovery : public test::TempStore {};
} // namespace

TEST(RecoveryCode, DisplayFormAndNormalisation) {
    // Five groups of four hex digits: 20 digits, or 24 characters with the hyphens.
    static const QRegularExpression re(QStringLiteral("^[0-9A-F]{4}(-[0-9A-F]{4}){4}$"));
    const QString a = new_recovery_code(), b = new_recovery_code();
    EXPECT_TRUE(re.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);

    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("ab12-cd34-ef56"), QStringLiteral("AB12CD34EF56")},
        {QStringLiteral(" ab12 cd34\tef56\n"), QStringLiteral("AB12CD34EF56")},
        {QStringLiteral("٣٤ab_ü."), QStringLiteral("AB")}, // only ASCII letters and digits
        {QString(), QString()},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(norm_rc(in), want) << in.toStdString();
}

TEST_F(Recovery, CodeMatchesAsTypedAndANewOneReplacesIt) {
    const QString code = issue_recovery_code();
    EXPECT_TRUE(get(QStringLiteral("rc"))->startsWith(QStringLiteral("pbkdf2$")));
    // The setting must not hold the code in readable form.
    EXPECT_FALSE(get(QStringLiteral("rc"))->contains(norm_rc(code)));

    EXPECT_TRUE(check_rc(code.toLower()));
    EXPECT_TRUE(check_rc(QString(code).replace(u'-', u' ')));
    EXPECT_TRUE(check_rc(norm_rc(code)));
    EXPECT_FALSE(check_rc(QString()));
    // 23 of the 24 characters: the last digit is missing, and a partial code must not match.
    EXPECT_FALSE(check_rc(code.left(23)));

    const QString next = issue_recovery_code();
    EXPECT_FALSE(check_rc(code));
    EXPECT_TRUE(check_rc(next));
}
