#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "security/login_window.h"
#include "security/passwords.h"
#include "security/recovery.h"
#include "support/script_ask.h"
#include "support/temp_store.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QScreen>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace rf;

namespace {

class Login : public rf::test::TempStore {
  protected:
    void TearDown() override {
        session().user_name.clear();
        TempStore::TearDown();
    }
    // A window whose recovery codes and support dialog are recorded instead of shown.
    std::unique_ptr<LoginWindow> open() {
        auto w = std::make_unique<LoginWindow>(nullptr, &ask);
        w->show_code = [this](QWidget*, const QString& code, const QString& heading) {
            shown << code;
            headings << heading;
        };
        w->support = [this](QWidget*) { ++support_opened; };
        QObject::connect(w.get(), &QDialog::finished, [this] { ++closed; });
        return w;
    }
    void type(LoginWindow& w, const QString& pw, const QString& confirm = {}) {
        w.password_edit()->setText(pw);
        if (w.confirm_edit()) w.confirm_edit()->setText(confirm);
    }

    rf::test::ScriptAsk ask;
    QStringList shown, headings;
    int support_opened = 0;
    int closed = 0;
};

TEST_F(Login, FirstRunCreatesTheOwnerPasswordAndShowsTheCode) {
    auto w = open();
    ASSERT_TRUE(w->first_run());
    ASSERT_NE(w->confirm_edit(), nullptr);
    EXPECT_EQ(w->main_button()->text(), u"إنشاء ودخول");
    const struct {
        const char16_t* pw;
        const char16_t* confirm;
        const char16_t* message;
    } refused[] = {{u"abc", u"abc", u"كلمة السر لازم 4 حروف أو أرقام على الأقل"},
                   // three characters in four UTF-16 units
                   {u"ab\U0001F600", u"ab\U0001F600", u"كلمة السر لازم 4 حروف أو أرقام على الأقل"},
                   {u"abcd", u"abce", u"كلمتا السر غير متطابقتين"}};
    for (const auto& r : refused) {
        type(*w, QString::fromUtf16(r.pw), QString::fromUtf16(r.confirm));
        w->attempt();
        EXPECT_EQ(w->message(), QString::fromUtf16(r.message));
        EXPECT_FALSE(get(u"pw"_qs));
    }
    session().user_name = u"قبل"_qs;
    type(*w, u"سر 1234"_qs, u"سر 1234"_qs);
    QTest::keyClick(w->confirm_edit(), Qt::Key_Return); // Return anywhere logs in
    EXPECT_EQ(w->result_role(), u"owner"_qs);
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(headings[0], u"اكتب هذا الكود واحتفظ به في مكان آمن، ستحتاجه إذا نسيت كلمة السر:"_qs);
    EXPECT_TRUE(check(u"سر 1234"_qs));
    EXPECT_TRUE(check_rc(shown[0]));
    EXPECT_FALSE(get(u"last_role"_qs)); // the first run writes no role
    EXPECT_EQ(session().user_name, u"قبل");
}

TEST_F(Login, FiveWrongPasswordsCloseTheWindowAndTheNextOneIsLocked) {
    set_password(u"right"_qs);
    auto w = open();
    ASSERT_FALSE(w->first_run());
    EXPECT_EQ(w->role(), u"owner");
    for (int i = 1; i <= 5; ++i) {
        type(*w, u"wrong"_qs);
        w->attempt();
        EXPECT_EQ(w->message(), QStringLiteral("كلمة السر خاطئة (%1/5)").arg(i));
        EXPECT_TRUE(w->password_edit()->text().isEmpty());
        EXPECT_EQ(closed, i == 5 ? 1 : 0) << i;
    }
    EXPECT_EQ(w->result_role(), std::nullopt);
    // reopened within the lock: refused without looking at the password
    auto again = open();
    type(*again, u"right"_qs);
    again->attempt();
    EXPECT_EQ(again->message(), u"محاولات خاطئة كثيرة. جرّب بعد 5 دقيقة.");
    EXPECT_EQ(again->result_role(), std::nullopt);
    // the keeper is not held by the owner's lock
    set_password(u"keep"_qs, u"pw2"_qs);
    again->select_role(u"keeper"_qs);
    type(*again, u"keep"_qs);
    again->attempt();
    EXPECT_EQ(again->result_role(), u"keeper"_qs);
    EXPECT_EQ(get(u"last_role"_qs), u"keeper"_qs);
}

TEST_F(Login, RefusalsThatCountNothing) {
    set_password(u"right"_qs);
    put(u"last_role"_qs, u"cashier"_qs);
    put(u"last_cashier"_qs, u"منى"_qs); // deleted since
    auto w = open();
    EXPECT_EQ(w->role(), u"cashier");
    EXPECT_EQ(w->cashier_name(), u"منى");
    type(*w, u"1234"_qs);
    w->attempt();
    EXPECT_EQ(w->message(), u"اختر اسمك من القائمة (صاحب المحل هو من يضيف الكاشير من الإعدادات)");
    w->select_role(u"keeper"_qs);
    w->attempt();
    EXPECT_EQ(w->message(), u"لم يحدد صاحب المحل كلمة سر لـالرفون");
    EXPECT_FALSE(get(u"login_guard"_qs));
    QTest::keyClick(w->password_edit(), Qt::Key_Escape); // only the close button ends it
    EXPECT_EQ(closed, 0);
}

TEST_F(Login, ACashierLogsInWithTheirOwnPasswordAndALegacyHashIsReplaced) {
    set_password(u"right"_qs);
    q(u"insert into cashiers(name, pw) values(?, ?), (?, ?)"_qs,
      {u"منى"_qs, hash_password(u"1234"_qs, {}), u"سعيد"_qs, hash_new_password(u"5678"_qs)});
    put(u"last_role"_qs, u"something"_qs);
    auto w = open();
    EXPECT_EQ(w->role(), u"owner"); // an unknown remembered role starts at the owner
    const int owner_h = w->height();
    const QPoint where = w->pos();
    w->select_role(u"cashier"_qs);
    EXPECT_GT(w->height(), owner_h); // the cashier row makes it taller, in the same place
    EXPECT_EQ(w->pos(), where);
    EXPECT_EQ(w->cashier_box()->count(), 2);
    EXPECT_EQ(w->cashier_box()->itemText(0), u"سعيد"); // ascending by character code
    w->set_cashier_name(u"  منى "_qs);
    type(*w, u"1234"_qs);
    w->attempt();
    EXPECT_EQ(w->result_role(), u"cashier"_qs);
    EXPECT_EQ(session().user_name, u"منى");
    EXPECT_EQ(get(u"last_cashier"_qs), u"منى"_qs);
    const QString stored = one(q(u"select pw from cashiers where name = 'منى'"_qs)).to_text();
    EXPECT_TRUE(stored.startsWith(u"pbkdf2$"));
    EXPECT_TRUE(verify_password(u"1234"_qs, stored));

    auto back = open();
    EXPECT_EQ(back->cashier_name(), u"منى");
    back->select_role(u"owner"_qs);
    EXPECT_EQ(back->height(), owner_h);
}

TEST_F(Login, TheCashierRowFitsAShortScreenAndItsListOpensOnAClick) {
    set_password(u"right"_qs);
    q(u"insert into cashiers(name, pw) values(?, ?)"_qs, {u"منى"_qs, hash_new_password(u"1234"_qs)});
    auto w = open();
    w->select_role(u"cashier"_qs);
    QApplication::processEvents();
    const QRect room = w->screen()->availableGeometry();
    // the whole window, with a title bar of about 32 pixels, stays on the screen
    EXPECT_LE(w->height() + 32, room.height());
    EXPECT_GE(w->y(), room.y());

    QComboBox* names = w->cashier_box();
    QLineEdit* name_field = names->lineEdit();
    QTest::mousePress(name_field, Qt::LeftButton, {}, name_field->rect().center());
    // opened on the press, the list would take the release that follows and close again
    EXPECT_FALSE(names->view()->isVisible());
    QTest::mouseRelease(name_field, Qt::LeftButton, {}, name_field->rect().center());
    QApplication::processEvents();
    EXPECT_TRUE(names->view()->isVisible()); // still open once the button is let go
    names->hidePopup();
}

TEST_F(Login, ForgotPasswordWithTheRecoveryCode) {
    set_password(u"old1"_qs);
    const QString code = issue_recovery_code();
    QString typed = code.toLower();
    typed.replace(u'-', u' ');
    auto w = open();

    // a correct code and a 3-character password: nothing changes, nothing is said
    ask.answers = {true, typed, u"abc"_qs};
    w->forgot();
    EXPECT_TRUE(check(u"old1"_qs));
    EXPECT_TRUE(check_rc(code));
    EXPECT_TRUE(shown.isEmpty());

    // a wrong code counts against the recovery key
    ask.answers = {true, u"0000-0000-0000-0000-0000"_qs};
    w->forgot();
    EXPECT_EQ(ask.last().text, u"الكود خاطئ");
    EXPECT_TRUE(get(u"login_guard"_qs)->contains(u"recovery"));

    // the right code without separators and a good password
    ask.answers = {true, QString(code).remove(u'-'), u"new1"_qs};
    w->forgot();
    EXPECT_TRUE(check(u"new1"_qs));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(headings[0].startsWith(u"تم تغيير كلمة السر. كود الاسترجاع الجديد"));
    EXPECT_FALSE(check_rc(code));
    EXPECT_TRUE(check_rc(shown[0]));
    EXPECT_FALSE(get(u"login_guard"_qs)->contains(u"recovery"));
    EXPECT_EQ(closed, 0); // the window stays open for the login

    // two emoji are two characters, though four UTF-16 units: refused like any short password,
    // and the recovery lock is not cleared
    lock_fail(u"recovery"_qs);
    ask.answers = {true, shown[0], u"\U0001F600\U0001F600"_qs};
    w->forgot();
    EXPECT_TRUE(check(u"new1"_qs));
    EXPECT_TRUE(check_rc(shown[0]));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(get(u"login_guard"_qs)->contains(u"recovery"));

    // no code: the support reset; cancel: nothing
    ask.answers = {false};
    w->forgot();
    EXPECT_EQ(support_opened, 1);
    ask.answers = {};
    w->forgot();
    EXPECT_EQ(support_opened, 1);
}

TEST_F(Login, ALockTakenWhileTheClockRanAheadLastsAtMostTheLongestLock) {
    set_password(u"right"_qs);
    // locked at the 25th failure while the clock stood a month ahead, then put right
    const qint64 ahead = QDateTime::currentSecsSinceEpoch() + 30 * 86400;
    put(u"login_guard"_qs, QStringLiteral("{\"owner\": [25, %1]}").arg(ahead + 3600));
    auto w = open();
    type(*w, u"right"_qs);
    w->attempt();
    EXPECT_EQ(w->message(), u"محاولات خاطئة كثيرة. جرّب بعد 60 دقيقة.");
    EXPECT_EQ(w->result_role(), std::nullopt);
}

} // namespace
