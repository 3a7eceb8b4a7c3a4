// Cashier accounts and password changes: names that cannot be confused with others, passwords
// that change only when they should, and lockouts that end with the account.
#include "data/settings.h"
#include "ledger/journal.h"
#include "security/account_windows.h"
#include "security/accounts.h"
#include "security/passwords.h"
#include "support/script_ask.h"
#include "support/temp_store.h"
#include "ui/tree.h"

#include <QItemSelectionModel>
#include <QLineEdit>

using namespace rf;

namespace {

// Saves, replaces and deletes cashiers and changes passwords in the store that TempStore provides,
// with the user's replies scripted. A test fills `ask.answers` before a call, which takes them in
// order, and then checks the message in `ask.last()`, the stored password and the remaining
// lockout. Stored passwords are compared through verify_password() or check(), never as plain
// text.
class Accounts : public test::TempStore {
  protected:
    test::ScriptAsk ask;
    QString stored_pw(const QString& name) {
        return one(q(u"select pw from cashiers where name=?"_qs, {name})).to_text();
    }
};

TEST_F(Accounts, CashierNames) {
    ASSERT_TRUE(save_cashier(u"منى"_qs, u"1111"_qs, ask));
    // Stored with a hamza on the alef, so that the case written without it has a near twin to be
    // refused for.
    ASSERT_TRUE(save_cashier(u"أمل"_qs, u"3333"_qs, ask));
    const struct {
        const char16_t* name;
        const char16_t* refused; // part of the refusal, nullptr when allowed
    } cases[] = {
        {u"  سعيد  ", nullptr},    {u"", u"اكتب اسم الكاشير"},
        {u"صاحب المحل", u"محجوز"}, {u"الرفون", u"محجوز"},
        {u"الكاشير", u"محجوز"},    {u"الكل", u"محجوز"},
        {u"غير محدد", u"محجوز"},   {u"امل", u"يشبه اسم الكاشير"},
        {u"منى", nullptr}, // the same cashier: a new password
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        // This only asks and stores nothing, which is why the name allowed in the first case still
        // counts as a new cashier after the loop.
        const auto refusal = cashier_name_refusal(QString::fromUtf16(c.name));
        if (c.refused) {
            // Fatal when there is no refusal, since the next line dereferences it.
            ASSERT_TRUE(refusal);
            EXPECT_TRUE(refusal->contains(QString::fromUtf16(c.refused))) << refusal->toStdString();
        } else {
            EXPECT_FALSE(refusal);
        }
    }
    // The name loses its outer spaces, as the lookup without them shows, but those of the password
    // are part of it and are kept.
    ASSERT_TRUE(save_cashier(u"  سعيد  "_qs, u" 2222 "_qs, ask));
    EXPECT_TRUE(verify_password(u" 2222 "_qs, stored_pw(u"سعيد"_qs))); // the password as typed
    EXPECT_EQ(ask.last().text, u"تمت إضافة الكاشير");
}

TEST_F(Accounts, AnExistingNameIsAskedAboutAndItsLockoutEnds) {
    ASSERT_TRUE(save_cashier(u"منى"_qs, u"1111"_qs, ask));
    for (int i = 0; i < 5; ++i)
        lock_fail(cashier_lock_key(u"منى"_qs));
    // Makes sure the five failures really locked the account; without this the zero expected later
    // would prove nothing.
    ASSERT_GT(lock_left(cashier_lock_key(u"منى"_qs)), 0);
    ask.answers = {false};
    EXPECT_FALSE(save_cashier(u"منى"_qs, u"9999"_qs, ask));
    // Answering no leaves the old password working.
    EXPECT_TRUE(verify_password(u"1111"_qs, stored_pw(u"منى"_qs)));
    ask.answers = {true};
    EXPECT_TRUE(save_cashier(u"منى"_qs, u"9999"_qs, ask));
    EXPECT_TRUE(verify_password(u"9999"_qs, stored_pw(u"منى"_qs)));
    EXPECT_EQ(ask.last().text, u"تم تحديث كلمة سر الكاشير");
    EXPECT_EQ(lock_left(cashier_lock_key(u"منى"_qs)), 0);
    // The yes updated the existing row and added no second one.
    EXPECT_EQ(one(q(u"select count(*) from cashiers"_qs)).to_int(), 1);
    // too short: said, nothing stored
    EXPECT_FALSE(save_cashier(u"علي"_qs, u"123"_qs, ask));
    EXPECT_EQ(ask.last().text, u"اكتب الاسم وكلمة سر 4 حروف أو أرقام على الأقل");
}

TEST_F(Accounts, DeleteActsOnTheSelectedRowAndANewNamesakeStartsClean) {
    ASSERT_TRUE(save_cashier(u"منى"_qs, u"1111"_qs, ask));
    ASSERT_TRUE(save_cashier(u"سعيد"_qs, u"2222"_qs, ask));
    for (int i = 0; i < 5; ++i)
        lock_fail(cashier_lock_key(u"منى"_qs));
    CashiersDialog dialog(nullptr, ask);
    ASSERT_EQ(dialog.list->rows(), 2);
    // Finds the row by its name, so the test doesn't depend on how the list is sorted.
    const int mona = dialog.list->cell(0, 0) == u"منى" ? 0 : 1;
    dialog.list->selectionModel()->select(dialog.list->model()->index(mona, 0),
                                          QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
    // Selecting a row copies its name into the field, which the next step overwrites to set the
    // two apart.
    EXPECT_EQ(dialog.name->text(), u"منى");
    dialog.name->setText(u"سعيد"_qs); // typed over: the selected row is what goes
    ask.answers = {true};
    dialog.remove();
    EXPECT_EQ(ask.asked.last().text, u"حذف الكاشير \"منى\"؟ (تبقى فواتيره القديمة كما هي)");
    EXPECT_EQ(dialog.list->rows(), 1);
    EXPECT_EQ(dialog.list->cell(0, 0), u"سعيد");
    // The lockout is kept under a key made from the name, so one left behind would meet the next
    // cashier of that name.
    EXPECT_EQ(lock_left(cashier_lock_key(u"منى"_qs)), 0);
}

// The cases share one store and their order counts: the first four must leave "owner-1" in force,
// because the last one gives it as the current password and changes it. A null QVariant stands for
// a cancelled question.
TEST_F(Accounts, PasswordChangesSayWhenNothingChanged) {
    set_password(u"owner-1"_qs);
    const struct {
        const char* what;
        QList<QVariant> answers;
        const char16_t* says;
        const char* stored; // the owner's password afterwards
    } cases[] = {
        {"wrong current", {u"nope"_qs}, u"كلمة السر الحالية خاطئة", "owner-1"},
        {"cancelled new", {u"owner-1"_qs, QVariant()}, u"لم تتغير كلمة السر.", "owner-1"},
        {"short new", {u"owner-1"_qs, u"abc"_qs}, u"لم تتغير كلمة السر.", "owner-1"},
        {"mismatch", {u"owner-1"_qs, u"owner-2"_qs, u"owner-3"_qs}, u"غير متطابقتين", "owner-1"},
        {"typed twice",
         {u"owner-1"_qs, u"owner-2"_qs, u"owner-2"_qs},
         u"تم تغيير كلمة السر",
         "owner-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole script, so answers left unused by one case can't reach the next.
        ask.answers.assign(c.answers.begin(), c.answers.end());
        change_owner_password(ask);
        EXPECT_TRUE(ask.last().text.contains(QString::fromUtf16(c.says)))
            << ask.last().text.toStdString();
        EXPECT_TRUE(check(QString::fromLatin1(c.stored)));
    }
    ask.answers = {u"12"_qs};
    set_role_password(u"keeper"_qs, ask);
    EXPECT_TRUE(ask.last().text.contains(u"لم تتغير كلمة السر."));
    // The refused password must leave no `pw2` entry at all, not even an empty one.
    EXPECT_FALSE(get(u"pw2"_qs));
    ask.answers = {u"keeper-1"_qs};
    set_role_password(u"keeper"_qs, ask);
    EXPECT_EQ(ask.last().text, u"تم تحديد كلمة سر الرفون");
    // The second argument names the entry to check against; without it, as in the loop above, the
    // owner's password is checked.
    EXPECT_TRUE(check(u"keeper-1"_qs, u"pw2"_qs));
}

} // namespace
