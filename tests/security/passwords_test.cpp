/*
 * Exercises password storage from hashing to the owner's approval prompt. Two stored forms are
 * accepted: pbkdf2$iterations$salt$digest, which carries its own salt, and a legacy SHA-256 digest
 * whose salt comes from the salt setting. verify_password compares against a hash it is handed,
 * while check reads the hash from a setting and replaces a legacy one after a match. The approval
 * tests take their replies from a scripted list in place of a user.
 */
#include "data/ask.h"
#include "data/settings.h"
#include "security/crypto.h"
#include "security/passwords.h"
#include "support/script_ask.h"
#include "support/temp_store.h"

#include <QRegularExpression>

using namespace rf;

namespace {

class Passwords : public test::TempStore {};

// PBKDF2-HMAC-SHA256 of "password" with the salt "salt" (hex 73616c74), known answers.
const QString SALT_HEX = QStringLiteral("73616c74");
// Digest after one iteration; DK_2 is the one after two. Each is 32 bytes in hex.
const QString DK_1 =
    QStringLiteral("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
const QString DK_2 =
    QStringLiteral("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");

// Takes the iteration count as text so that tests can also build values with a bad one, such as
// "two" or "-2".
QString stored(const QString& iters, const QString& salt, const QString& dk) {
    return QStringLiteral("pbkdf2$") + iters + u'$' + salt + u'$' + dk;
}

} // namespace

TEST_F(Passwords, NewHashHasTheStoredFormatAndAFreshSalt) {
    const QString a = hash_new_password(QStringLiteral("كلمة1234"));
    const QString b = hash_new_password(QStringLiteral("كلمة1234"));
    // Pins the count at 200000, the salt at 16 bytes (32 hex digits) and the digest at 32 bytes.
    // Raising the count for new hashes means changing this pattern; hashes already stored go on
    // verifying with their own count.
    static const QRegularExpression re(
        QStringLiteral("^pbkdf2\\$200000\\$[0-9a-f]{32}\\$[0-9a-f]{64}$"));
    EXPECT_TRUE(re.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
    EXPECT_TRUE(verify_password(QStringLiteral("كلمة1234"), a));
    EXPECT_FALSE(verify_password(QStringLiteral("كلمة1235"), a));
    EXPECT_FALSE(is_legacy(a));
}

TEST_F(Passwords, VerificationUsesTheStoredIterationCount) {
    EXPECT_TRUE(verify_password(QStringLiteral("password"), stored(QStringLiteral("1"), SALT_HEX, DK_1)));
    EXPECT_TRUE(verify_password(QStringLiteral("password"), stored(QStringLiteral("2"), SALT_HEX, DK_2)));
    // The one-iteration digest under a count of 2 has to fail, which shows that the count is read
    // from the value.
    EXPECT_FALSE(
        verify_password(QStringLiteral("password"), stored(QStringLiteral("2"), SALT_HEX, DK_1)));
}

TEST_F(Passwords, MalformedStoredValuesNeverMatch) {
    const QString pw = QStringLiteral("password");
    // The values containing DK_2 are copies of one that verifies with a count of 2, each damaged
    // in one part, so the refusal comes from that part. 99999999999999 does not fit in 32 bits.
    const QList<std::optional<QString>> cases = {
        std::nullopt,
        QString(),
        QStringLiteral("pbkdf2$"),
        stored(QStringLiteral("2"), SALT_HEX, DK_2) + QStringLiteral("$00"), // five parts
        QStringLiteral("pbkdf2$2$") + SALT_HEX,                              // three parts
        stored(QStringLiteral("two"), SALT_HEX, DK_2),
        stored(QStringLiteral("-2"), SALT_HEX, DK_2),
        stored(QStringLiteral("0"), SALT_HEX, DK_2),
        stored(QString(), SALT_HEX, DK_2),
        stored(QStringLiteral("99999999999999"), SALT_HEX, DK_2),
        stored(QStringLiteral("2"), QStringLiteral("73616c7"), DK_2),  // odd hex
        stored(QStringLiteral("2"), QStringLiteral("7361zz74"), DK_2), // not hex
        stored(QStringLiteral("2"), SALT_HEX, DK_2.left(63)),
    };
    for (const auto& c : cases)
        EXPECT_FALSE(verify_password(pw, c)) << c.value_or(QStringLiteral("<absent>")).toStdString();
}

TEST_F(Passwords, LegacyDigestIsSha256OfSaltThenPassword) {
    const QString abc =
        QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Salt "ab" followed by password "c" gives the digest of "abc".
    EXPECT_EQ(hash_password(QStringLiteral("c"), QStringLiteral("ab")), abc);
    EXPECT_TRUE(is_legacy(abc));
    EXPECT_FALSE(is_legacy(QString()));

    // Without the salt setting the salt is empty.
    EXPECT_TRUE(verify_password(QStringLiteral("abc"), abc));
    // The setting now supplies the salt, so "c" is hashed as "abc" and matches, while "abc"
    // becomes "ababc" and does not. Changing this setting therefore stops legacy hashes made with
    // the earlier salt from matching.
    put(QStringLiteral("salt"), QStringLiteral("ab"));
    EXPECT_TRUE(verify_password(QStringLiteral("c"), abc));
    EXPECT_FALSE(verify_password(QStringLiteral("abc"), abc));
}

TEST_F(Passwords, LegacyHashIsReplacedOnTheFirstSuccess) {
    // Has to be in place before check runs, because the legacy digests below are made with this
    // salt.
    put(QStringLiteral("salt"), QStringLiteral("old-salt"));
    for (const QString& key : {QStringLiteral("pw"), QStringLiteral("pw2")}) {
        const QString legacy = hash_password(QStringLiteral("secret"), QStringLiteral("old-salt"));
        put(key, legacy);
        EXPECT_FALSE(check(QStringLiteral("wrong"), key));
        EXPECT_EQ(get(key), legacy) << "a failure leaves the value alone";

        EXPECT_TRUE(check(QStringLiteral("secret"), key));
        const QString upgraded = get(key).value_or(QString());
        EXPECT_TRUE(upgraded.startsWith(QStringLiteral("pbkdf2$"))) << upgraded.toStdString();
        EXPECT_TRUE(check(QStringLiteral("secret"), key));
        // New hashes get a fresh salt, so a rewrite would show as a different string even for the
        // same password.
        EXPECT_EQ(get(key), upgraded) << "a current hash is not rewritten";
        EXPECT_FALSE(check(QStringLiteral("wrong"), key));
    }
}

TEST_F(Passwords, SetPasswordRefusesFewerThanFourCharacters) {
    EXPECT_EQ(password_key(QStringLiteral("owner")), QStringLiteral("pw"));
    EXPECT_EQ(password_key(QStringLiteral("keeper")), QStringLiteral("pw2"));

    EXPECT_THROW(set_password(QStringLiteral("abc"), QStringLiteral("pw2")), Refusal);
    // A refused password leaves the setting absent. The limit is inclusive: three characters fail
    // and the four below pass.
    EXPECT_FALSE(get(QStringLiteral("pw2")));
    set_password(QStringLiteral("أبجد"), QStringLiteral("pw2"));
    EXPECT_TRUE(check(QStringLiteral("أبجد"), QStringLiteral("pw2")));
    EXPECT_FALSE(check(QStringLiteral("أبجد"))); // the owner's key is still absent
}

TEST_F(Passwords, OwnerApprovalAsksAndRefusesWithTheScreensText) {
    set_password(QStringLiteral("owner-pw"));
    const QString situation = QStringLiteral("الخصم أكبر من المسموح.");
    const QString refused = QStringLiteral("لم يتم الحفظ.");

    test::ScriptAsk ask;
    // cancelled, empty, wrong, wrong, right: two wrong answers count toward the approval's own
    // lockout, never the login's, and the right one clears them.
    ask.answers = {QVariant(), QString(), QStringLiteral("nope"), QStringLiteral("nope2"),
                   QStringLiteral("owner-pw")};
    // Each pass takes one reply: cancel, empty, then two wrong ones. An error box comes after
    // each, so it is the last entry recorded.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(owner_approve(ask, situation, refused));
        EXPECT_EQ(ask.last().kind, QStringLiteral("error"));
        EXPECT_EQ(ask.last().title, QStringLiteral("مرفوض"));
        EXPECT_EQ(ask.last().text, refused);
    }
    EXPECT_TRUE(owner_approve(ask, situation, refused));
    // No error box follows an approval, so the last entry is the password question itself.
    EXPECT_EQ(ask.last().kind, QStringLiteral("password"));
    EXPECT_EQ(ask.last().title, QStringLiteral("موافقة المالك"));
    EXPECT_EQ(ask.last().text, situation + QStringLiteral("\nاكتب كلمة سر صاحب المحل للموافقة:"));
    // An absent setting and an empty object both mean that no failures are held.
    EXPECT_EQ(get(QStringLiteral("login_guard")).value_or(QStringLiteral("{}")), u"{}");
}

TEST_F(Passwords, OwnerApprovalUpgradesALegacyOwnerHash) {
    // put stores the legacy digest as it is. No salt setting is written in this test, so the
    // digest is made with an empty salt to match.
    put(QStringLiteral("pw"), hash_password(QStringLiteral("owner-pw"), QString()));
    test::ScriptAsk ask;
    ask.answers = {QStringLiteral("owner-pw")};
    EXPECT_TRUE(owner_approve(ask, QStringLiteral("سعر مختلف"), QStringLiteral("مرفوض")));
    EXPECT_TRUE(get(QStringLiteral("pw"))->startsWith(QStringLiteral("pbkdf2$")));
}
