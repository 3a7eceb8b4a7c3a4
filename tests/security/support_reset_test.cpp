/*
 * Checks reset codes end to end: the real support tool signs a device code and a challenge, and
 * parse_reset() must take that code and refuse it once the device, the challenge, the key or the
 * text differs. SetUp makes a new key pair for each test, so its public half is passed to
 * parse_reset() by hand. The challenge lives in the reset_nonce setting and stays the same until
 * it is emptied; the next call then stores another one. The tool runs as a separate process and is
 * judged by its exit code and its output.
 */
#include "data/settings.h"
#include "platform/file_access.h"
#include "platform/machine_id.h"
#include "security/crypto.h"
#include "security/support_reset.h"
#include "support/temp_store.h"
#include "support/wine.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace rf;

namespace {

// The code stays -1 when the tool did not start, ran out of time or crashed, so none of these
// compares equal to 0.
struct ToolRun {
    int code = -1;
    QString out;
};

// Arguments go as a list, without a shell, so spaces and direction marks in them arrive unchanged.
// The wait ends after 60 seconds, and the trimming takes off the line end that would spoil
// comparisons.
ToolRun tool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(RAFOUN_SUPPORT_TOOL), args);
    if (!p.waitForFinished(60000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed()};
}

// A throwaway key pair made with the support tool, and codes signed with it.
class SupportReset : public test::TempStore {
  protected:
    void SetUp() override {
        // First, since path() needs the temporary folder.
        TempStore::SetUp();
        key_file = path(QStringLiteral("support.key"));
        const ToolRun r = tool({QStringLiteral("keygen"), key_file});
        ASSERT_EQ(r.code, 0);
        // keygen prints the public key in hex, 64 digits for 32 bytes. Output that is not hex
        // becomes an empty array, so the size check fails and shows what was printed.
        pub = from_hex(r.out).value_or(QByteArray());
        ASSERT_EQ(pub.size(), 32) << r.out.toStdString();
    }
    QString sign(const QString& device, const QString& challenge) {
        const ToolRun r = tool({QStringLiteral("sign"), device, challenge, key_file});
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_EQ(r.code, 0);
        return r.out;
    }

    QString key_file;
    QByteArray pub;
};

const QRegularExpression DEVICE(QStringLiteral("^[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}$"));

} // namespace

TEST_F(SupportReset, TheToolsKeyFileIsReadableByItsOwnerAlone) {
    // Wine takes the access list and reports success, but keeps none of it (the file stays as
    // its Unix mode bits say); on Windows the list is the file's only protection.
    if (test::under_wine()) GTEST_SKIP() << "Wine keeps no access lists on files";
    EXPECT_TRUE(platform::only_owner_can_read(key_file));
}

TEST(DeviceCode, StableFormatPerMachine) {
    const QString a = device_code(QStringLiteral("4c4c4544-0032-3510-8052-b4c04f4e4d32"));
    EXPECT_TRUE(DEVICE.match(a).hasMatch()) << a.toStdString();
    EXPECT_EQ(a, device_code(QStringLiteral("4c4c4544-0032-3510-8052-b4c04f4e4d32")));
    // The two ids differ in their last digit alone.
    EXPECT_NE(a, device_code(QStringLiteral("4c4c4544-0032-3510-8052-b4c04f4e4d33")));

    EXPECT_FALSE(platform::machine_id().isEmpty());
    EXPECT_EQ(machine_code(), machine_code());
    EXPECT_TRUE(DEVICE.match(machine_code()).hasMatch());
}

TEST_F(SupportReset, ChallengeIsKeptUntilAResetEmptiesIt) {
    const QString n = reset_nonce();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[2-9A-HJ-NP-Z]{8}$")).match(n).hasMatch())
        << n.toStdString();
    EXPECT_EQ(get(QStringLiteral("reset_nonce")), n);
    EXPECT_EQ(reset_nonce(), n);
    put(QStringLiteral("reset_nonce"), QString());
    const QString next = reset_nonce();
    EXPECT_NE(next, n);
    EXPECT_EQ(get(QStringLiteral("reset_nonce")), next);
}

TEST_F(SupportReset, ToolCodeIsAcceptedAsTypedByTheOwner) {
    const QString device = device_code(QStringLiteral("shop-pc"));
    const QString challenge = reset_nonce();
    const QString code = sign(device, challenge);
    // The code carries its challenge in the open, right after the R.
    ASSERT_TRUE(code.startsWith(u'R' + challenge)) << code.toStdString();

    QString dashed; // lower case, groups of four joined by "-", with spaces around some
    for (int i = 0; i < code.size(); i += 4)
        dashed += (i ? (i % 16 ? QStringLiteral("-") : QStringLiteral(" - ")) : QString()) +
                  code.mid(i, 4).toLower();
    // A 64-byte Ed25519 signature takes 103 Base32 characters and one "=" of padding, hence the
    // single one here.
    const QString typed[] = {
        code,
        dashed,
        code + u'=', // with its padding
        QStringLiteral("  ") + code + QStringLiteral("\n"),
        QChar(0x200f) + code + QChar(0x202c), // marks a chat program adds
    };
    // parse_reset() does not use up the challenge: the same one serves all five forms.
    for (const QString& t : typed)
        EXPECT_TRUE(parse_reset(t, challenge, pub, device)) << t.toStdString();
}

TEST_F(SupportReset, CodeForAnotherDeviceOrAnEarlierChallengeIsRefused) {
    const QString device = device_code(QStringLiteral("shop-pc"));
    const QString earlier = reset_nonce();
    const QString code = sign(device, earlier);
    // Shows that the code is good, so each refusal below is due to the one thing changed there.
    ASSERT_TRUE(parse_reset(code, earlier, pub, device));

    EXPECT_FALSE(parse_reset(code, earlier, pub, device_code(QStringLiteral("other-pc"))));
    // The product's own key did not sign it.
    EXPECT_FALSE(parse_reset(code, earlier, support_pubkey(), device));

    put(QStringLiteral("reset_nonce"), QString()); // a successful reset
    const QString now = reset_nonce();
    EXPECT_FALSE(parse_reset(code, now, pub, device));
    // Nor does swapping in the new challenge make the old signature fit.
    EXPECT_FALSE(parse_reset(QString(code).replace(1, 8, now), now, pub, device));
}

TEST_F(SupportReset, MalformedCodesAreRefused) {
    const QString device = device_code(QStringLiteral("shop-pc"));
    const QString challenge = reset_nonce();
    const QString code = sign(device, challenge);
    // Each entry spoils one thing in a good code. The Base32 alphabet is A to Z and 2 to 7, so an
    // 8 is fine in the challenge but not in the signature, where the fifth character from the end
    // lies. An "=" is taken at the end, as the test above shows, but not at place 20.
    const QString bad[] = {
        QString(),
        code.left(19),
        u'X' + code.mid(1),
        QString(code).replace(code.size() - 5, 1, u'1'), // outside the Base32 alphabet
        QString(code).replace(code.size() - 5, 1, u'8'),
        code.left(code.size() - 8),        // signature cut short
        code + QStringLiteral("AAAAAAAA"), // and too long
        QString(code).insert(20, u'='),
    };
    for (const QString& b : bad)
        EXPECT_FALSE(parse_reset(b, challenge, pub, device)) << b.toStdString();
}

TEST_F(SupportReset, DefaultDeviceIsThisComputer) {
    const QString challenge = reset_nonce();
    // Without a fourth argument the code is checked against this computer's own device code.
    EXPECT_TRUE(parse_reset(sign(machine_code(), challenge), challenge, pub));
}

TEST_F(SupportReset, ToolReadsTheRequestAsPastedAndKeepsItsKey) {
    const QString device = device_code(QStringLiteral("shop-pc"));
    const QString challenge = reset_nonce();
    // Ed25519 is deterministic, so a pasted request gives the very same code.
    const QString pasted_device =
        QChar(0x202a) + QString(device).remove(u'-').toLower() + QChar(0x202c);
    EXPECT_EQ(sign(pasted_device, u' ' + challenge.toLower()), sign(device, challenge));

    // Two groups where a device code has three.
    EXPECT_NE(tool({QStringLiteral("sign"), QStringLiteral("12AB-34CD"), challenge, key_file}).code,
              0);
    EXPECT_NE(tool({QStringLiteral("sign"), device, QStringLiteral("ABCDEFGI"), key_file}).code, 0);
    EXPECT_NE(tool({QStringLiteral("sign"), device, challenge, path(QStringLiteral("none"))}).code,
              0);

    QFile f(key_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Closed before the tool runs, so that no handle held here is the reason for its refusal.
    f.close();
    EXPECT_NE(tool({QStringLiteral("keygen"), key_file}).code, 0) << "never over an existing key";
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The public key can be worked out again from the key file and equals what keygen printed in
    // SetUp.
    EXPECT_EQ(from_hex(tool({QStringLiteral("pubkey"), key_file}).out), pub);
}
