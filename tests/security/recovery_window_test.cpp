/*
 * Checks the two ways back from a lost owner password, the stored recovery code and a code given
 * by support, and what each leaves in the settings, the clipboard and the audit table. Windows
 * that block their caller are driven from inside: a callback is queued before the call that opens
 * the window, then reads or fills it and ends it. Plain prompts go to a ScriptAsk, which takes its
 * answers beforehand and tells afterwards what was shown. Wrong tries are counted under the names
 * "owner" and "reset", and several tests depend on those two counts staying apart.
 */
#include "data/settings.h"
#include "security/passwords.h"
#include "security/recovery.h"
#include "security/recovery_windows.h"
#include "security/support_reset.h"
#include "support/modal.h"
#include "support/script_ask.h"
#include "support/temp_store.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>

using namespace rf;

namespace {

using Recovery = rf::test::TempStore;

// Matches the whole action text, so a line with other wording counts as 0.
qint64 audits(const QString& action) {
    return one(q(u"select count(*) from audit where action = ?"_qs, {action})).to_int();
}

TEST_F(Recovery, TheCodeWindowCopiesTheCodeAlone) {
    RecoveryCodeWindow w(nullptr, u"AB12-CD34-EF56-0789-ABCD"_qs, u"احتفظ به"_qs);
    EXPECT_EQ(w.windowTitle(), u"كود الاسترجاع");
    EXPECT_TRUE(w.code_field()->isReadOnly());
    w.copy_button()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), u"AB12-CD34-EF56-0789-ABCD");
    EXPECT_EQ(w.note()->text(), u"تم نسخ الكود");
}

TEST_F(Recovery, ANewCodeFromTheMenuNeedsTheOwnersPasswordAndAConfirmation) {
    set_password(u"boss"_qs);
    const QString old = issue_recovery_code();
    rf::test::ScriptAsk ask;
    // One answer is enough: a wrong password ends in the error before the confirmation is asked
    // for.
    ask.answers = {u"wrong"_qs};
    renew_rc(ask, nullptr);
    EXPECT_EQ(ask.last().kind, u"error");
    EXPECT_EQ(ask.last().text, u"كلمة السر خاطئة");
    // The right password, then a refusal of the confirmation; the old code must survive that.
    ask.answers = {u"boss"_qs, false};
    renew_rc(ask, nullptr);
    EXPECT_EQ(ask.last().title, u"تأكيد");
    EXPECT_TRUE(check_rc(old));
    EXPECT_FALSE(get(u"login_guard"_qs)); // no lockout on this prompt

    QString shown;
    // No count can be -1, so the check against 0 fails if the callback never ran.
    qint64 audited_before = -1;
    // Fires in the event loop of the window that renew_rc() opens. It has to be queued first,
    // because renew_rc() does not return until that window is closed.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<RecoveryCodeWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        shown = w->code_field()->text();
        // Counted while the window is still open, which is what proves the order of showing and
        // auditing.
        audited_before = audits(u"إنشاء كود استرجاع جديد"_qs);
        w->close();
    });
    ask.answers = {u"boss"_qs, true};
    renew_rc(ask, nullptr);
    EXPECT_TRUE(check_rc(shown));
    EXPECT_FALSE(check_rc(old));
    EXPECT_EQ(audited_before, 0); // the code is on the screen before anything else is written
    EXPECT_EQ(audits(u"إنشاء كود استرجاع جديد"_qs), 1);
}

TEST_F(Recovery, TheRequestAndTheChatLink) {
    put(u"shop"_qs, u"بقالة النور"_qs);
    const QString req = reset_request(u"AB12-CD34-EF56"_qs, u"K7M2P9QX"_qs);
    const QStringList lines = req.split(u'\n');
    ASSERT_EQ(lines.size(), 6);
    // U+200F is the right-to-left mark.
    EXPECT_EQ(lines[1], QChar(0x200F) + u"اسم المحل: بقالة النور"_qs);
    // U+202A opens a left-to-right run and U+202C ends it, which keeps the groups of the code in
    // order inside Arabic text.
    EXPECT_EQ(lines[3], QChar(0x202A) + u"AB12-CD34-EF56"_qs + QChar(0x202C));

    // Plus sign and spaces are dropped and the Arabic digits become 123, so the path holds
    // 20100123.
    put(u"sup_phone"_qs, u"+20 100 ١٢٣"_qs);
    QUrl link = chat_link(req);
    EXPECT_EQ(link.scheme(), u"https");
    EXPECT_EQ(link.host(), u"wa.me");
    EXPECT_EQ(link.path(), u"/20100123");
    EXPECT_EQ(QUrlQuery(link).queryItemValue(u"text"_qs, QUrl::FullyDecoded), req);
    // a host setting can name another chat service, never another kind of address
    put(u"chat_host"_qs, u"api.whatsapp.com"_qs);
    EXPECT_EQ(chat_link(req).host(), u"api.whatsapp.com");
    put(u"chat_host"_qs, u"evil.example/x?y=1#"_qs);
    EXPECT_EQ(chat_link(req).host(), u"wa.me");
    // a stored value without digits, or none, leaves the number the program was built with
    for (const QString& stored : {u" - "_qs, QString()}) {
        put(u"sup_phone"_qs, stored);
        // The expected number comes from the build definition, so the test holds for any number
        // built in.
        EXPECT_EQ(chat_link(req).path(), u"/"_qs + QStringLiteral(BUILT_SUPPORT_PHONE));
    }
}

TEST_F(Recovery, TheSupportResetChecksThePasswordFirstThenTheCode) {
    set_password(u"forgotten"_qs);
    const QString old_rc = issue_recovery_code();
    for (int i = 0; i < 5; ++i)
        lock_fail(u"owner"_qs); // the owner is locked out
    const QString challenge = reset_nonce();
    const QString good = u"R"_qs + challenge + u"SIGNED"_qs;
    // Accepts exactly one pair of code and challenge, so the test needs no key. The lambda refers
    // to both strings, which are declared before the dialog and so outlive it.
    SupportDialog d(
        nullptr, u"AB12-CD34-EF56"_qs, challenge,
        [&](const QString& code, const QString& ch) { return code == good && ch == challenge; });
    EXPECT_TRUE(d.request().contains(challenge));

    // a short password is refused before the code is looked at: nothing counted, nothing
    // cleared; an emoji is one character however many UTF-16 units it takes
    d.code_edit()->setText(good);
    // The second one is three characters but four UTF-16 units, so a test on QString::size() would
    // let it through.
    for (const QString& short_pw : {u"abc"_qs, u"ab\U0001F600"_qs}) {
        d.password_edit()->setText(short_pw);
        d.reset();
        EXPECT_EQ(d.message()->text(), u"كلمة السر لازم 4 حروف أو أرقام على الأقل");
        // The five failures above filled login_guard, so there is a value to look into.
        EXPECT_FALSE(get(u"login_guard"_qs)->contains(u"reset"));
        EXPECT_GT(lock_left(u"owner"_qs), 0);
        EXPECT_TRUE(check(u"forgotten"_qs));
    }

    // a wrong code counts, and the challenge stays
    d.code_edit()->setText(u"R"_qs + challenge + u"FORGED"_qs);
    d.password_edit()->setText(u"new-pass"_qs);
    d.reset();
    // 1/5 and not 3/5: the two short passwords were not counted.
    EXPECT_EQ(d.message()->text(), u"الكود خاطئ أو لا يخص هذا الجهاز (1/5)");
    EXPECT_EQ(reset_nonce(), challenge);

    d.code_edit()->setText(good);
    d.reset();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(check(u"new-pass"_qs));
    EXPECT_EQ(lock_left(u"owner"_qs), 0); // the owner can log in at once
    // Must come before the next reset_nonce(), which stores a new challenge. A missing setting
    // would not compare equal, so the emptied value itself is asked for.
    EXPECT_EQ(get(u"reset_nonce"_qs), QString());
    EXPECT_NE(reset_nonce(), challenge); // the next request gets a new challenge
    EXPECT_FALSE(check_rc(old_rc));
    EXPECT_TRUE(check_rc(d.new_code()));
}

TEST_F(Recovery, AfterASupportResetTheNewCodeIsShownBeforeTheAuditLine) {
    set_password(u"forgotten"_qs);
    const QString action = u"استرجاع كلمة سر صاحب المحل عن طريق الدعم"_qs;
    rf::test::Modals modals;
    // Steps are used up in the order the windows open: the support dialog first, then the recovery
    // code.
    modals.then([](QWidget* w) {
        auto* d = qobject_cast<SupportDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->code_edit()->setText(u"R-SIGNED"_qs);
        d->password_edit()->setText(u"new-pass"_qs);
        // Success accepts the dialog, which lets dev_reset() go on to the next window.
        d->reset();
    });
    QString shown;
    qint64 audited_before = -1;
    modals.then([&](QWidget* w) {
        auto* rc = qobject_cast<RecoveryCodeWindow*>(w);
        ASSERT_NE(rc, nullptr);
        shown = rc->code_field()->text();
        audited_before = audits(action);
        rc->close();
    });
    rf::test::ScriptAsk ask;
    // The challenge is made inside dev_reset(), so this check goes by the code alone.
    dev_reset(nullptr, ask,
              [](const QString& code, const QString&) { return code == u"R-SIGNED"; });
    EXPECT_TRUE(modals.done());
    EXPECT_TRUE(check(u"new-pass"_qs));
    EXPECT_TRUE(check_rc(shown));
    EXPECT_EQ(audited_before, 0);
    EXPECT_EQ(audits(action), 1);
}

TEST_F(Recovery, TheSupportDialogStaysShutDuringALock) {
    // Five failures under "reset" lock the support dialog, as five under "owner" lock the login.
    for (int i = 0; i < 5; ++i)
        lock_fail(u"reset"_qs);
    rf::test::ScriptAsk ask;
    dev_reset(nullptr, ask); // no window opens, or this would wait for ever
    EXPECT_EQ(ask.last().kind, u"warn");
    EXPECT_EQ(ask.last().title, u"استرجاع");
    EXPECT_EQ(ask.last().text, u"محاولات خاطئة كثيرة. جرّب بعد 5 دقيقة.");
}

} // namespace
