/*
 * Drives add_expense and delete_expense directly, with ask in place of the dialogs: a test queues
 * replies in ask.answers and reads what was said from ask.asked. The session's role decides the
 * path. A cashier needs a note, gets today's date and needs the owner's password above the limit,
 * while the owner's date is checked and kept. A refusal is an empty optional after a message, so
 * the tests compare result, message and stored rows. The password and the role must be in place
 * before the call they affect.
 */
#include "till/expenses.h"

#include "data/session.h"
#include "security/passwords.h"
#include "support/shop.h"

using namespace rf;

namespace {

class ExpensesScreen : public rf::test::Shop {
  protected:
    // The name matters as well as the role: it is what the tests later expect in the usr column of
    // expenses and audit.
    void cashier() {
        session().role = u"cashier"_qs;
        session().user_name = u"منى"_qs;
    }
    double stored() { return col(u"select count(*) from expenses"_qs); }
};

TEST_F(ExpensesScreen, CashierLimitAsksTheOwner) {
    set_password(u"1234"_qs);
    struct Case {
        const char* maxexp; // nullptr: absent
        const char* amount;
        const char* answer; // owner's password typed, nullptr when no question is expected
        bool saved;
    };
    // Without the setting the limit is 200 and is itself allowed: 200 is saved unasked, 200.01
    // needs the password. A limit of "0" means no limit, so 100000 passes without a question. With
    // "50", an amount of 60 is saved once the password is right.
    const Case cases[] = {
        {nullptr, "200", nullptr, true},   {nullptr, "200.01", "", false},
        {nullptr, "200.01", "1234", true}, {nullptr, "300", "9999", false},
        {"0", "100000", nullptr, true},    {"50", "60", "1234", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.maxexp ? c.maxexp : "absent") + " / " + c.amount);
        // Settings last from one case to the next, so an absent limit has to be made by deleting
        // the key.
        if (c.maxexp)
            put(u"maxexp"_qs, QString::fromLatin1(c.maxexp));
        else
            q(u"delete from settings where k='maxexp'"_qs);
        cashier();
        // Emptied for each case so that asked[0] is this case's first message. Saved rows do pile
        // up, which is why the count is compared with the one taken just before the call.
        ask.asked.clear();
        if (c.answer) ask.answers = {QString::fromLatin1(c.answer)};
        const double before = stored();
        const auto id = add_expense(u"2020-01-01"_qs, u"أخرى"_qs, QString::fromLatin1(c.amount),
                                    u"أكياس"_qs, ask);
        EXPECT_EQ(id.has_value(), c.saved);
        EXPECT_EQ(stored(), before + (c.saved ? 1 : 0));
        EXPECT_EQ(ask.asked.size() > 0 && ask.asked[0].kind == u"password", c.answer != nullptr);
        if (!c.saved) {
            EXPECT_EQ(ask.last().title, u"مرفوض"_qs);
            EXPECT_EQ(ask.last().text, u"كلمة السر خاطئة. هذا المصروف غير مسموح."_qs);
        }
    }
    // the question names the limit and the currency
    put(u"maxexp"_qs, u"50"_qs);
    ask.asked.clear();
    // Only the wording of the question is checked here; whether the expense is then saved does not
    // matter.
    add_expense({}, u"أخرى"_qs, u"60"_qs, u"x"_qs, ask);
    EXPECT_EQ(ask.asked[0].text, u"المبلغ أكبر من 50 جنيه.\nاكتب كلمة سر صاحب المحل للموافقة:"_qs);
}

TEST_F(ExpensesScreen, StoresWhatWasTypedOrRefusesWithTheScreensWords) {
    // owner: a real day in any script's digits, the amount read with a decimal comma
    const auto id = add_expense(u"٢٠٢٦/٢/١"_qs, u"بند جديد"_qs, u"12,5"_qs, u"ملاحظة"_qs, ask);
    ASSERT_TRUE(id);
    const Row r = q(u"select date, cat, amount, note, usr from expenses where id=?"_qs, {*id})[0];
    EXPECT_EQ(r[0].to_text(), u"2026-02-01"_qs);
    EXPECT_EQ(r[1].to_text(), u"بند جديد"_qs);
    EXPECT_DOUBLE_EQ(r[2].to_real(), 12.5);
    EXPECT_EQ(r[3].to_text(), u"ملاحظة"_qs);
    // No user name is set in this test; the owner's row is signed with this title instead.
    EXPECT_EQ(r[4].to_text(), u"صاحب المحل"_qs);

    // a date that would hide the expense from every period, or an amount read two ways
    const struct {
        const char* date;
        const char* amount;
        const char16_t* says;
    } refused[] = {{"1/2/2026", "10", u"التاريخ غير صحيح"},
                   {"2026-02-30", "10", u"التاريخ غير صحيح"},
                   {"2026-02-01", "1,500", u"بدون فاصل الآلاف"},
                   {"2026-02-01", "1e12", u"اختر البند واكتب المبلغ"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.date + std::string(" ") + c.amount);
        EXPECT_FALSE(add_expense(QString::fromLatin1(c.date), u"أخرى"_qs,
                                 QString::fromLatin1(c.amount), {}, ask));
        EXPECT_TRUE(ask.last().text.contains(QString::fromUtf16(c.says)))
            << ask.last().text.toStdString();
    }
    EXPECT_EQ(stored(), 1);

    // a deletion is audited with what was deleted
    EXPECT_TRUE(delete_expense(*id));
    // The second call finds no row with this id and reports that by returning false.
    EXPECT_FALSE(delete_expense(*id));
    EXPECT_EQ(one(q(u"select old from audit where action='حذف مصروف'"_qs)).to_text(),
              u"2026-02-01 - بند جديد - 12.5 - سجّله صاحب المحل"_qs);
    EXPECT_EQ(stored(), 0);

    // a cashier's expense is today's whatever the date field held
    cashier();
    // 20 is under the default limit of 200, so no approval gets in the way of the date check.
    const auto c = add_expense(u"2020-01-01"_qs, u"أخرى"_qs, u"20"_qs, u"شاي"_qs, ask);
    ASSERT_TRUE(c);
    EXPECT_EQ(one(q(u"select date || '|' || usr from expenses where id=?"_qs, {*c})).to_text(),
              QDate::currentDate().toString(u"yyyy-MM-dd"_qs) + u"|منى"_qs);

    struct Bad {
        const char* cat;
        const char* amount;
        const char* note;
        const char* says;
    };
    // Each row has one fault: a zero, unreadable or negative amount, a category of spaces, or a
    // note of spaces. Blank text counts as missing. The texts are Arabic, so they go through
    // fromUtf8.
    const Bad bad[] = {{"أخرى", "0", "x", "اختر البند واكتب المبلغ"},
                       {"أخرى", "abc", "x", "اختر البند واكتب المبلغ"},
                       {"   ", "10", "x", "اختر البند واكتب المبلغ"},
                       {"أخرى", "-3", "x", "اختر البند واكتب المبلغ"},
                       {"أخرى", "10", "  ", "اكتب ملاحظة: ماذا اشتريت؟"}};
    const double before = stored();
    for (const Bad& b : bad) {
        ask.asked.clear();
        EXPECT_FALSE(add_expense({}, QString::fromUtf8(b.cat), QString::fromUtf8(b.amount),
                                 QString::fromUtf8(b.note), ask));
        EXPECT_EQ(ask.last().kind, u"warn"_qs);
        EXPECT_EQ(ask.last().title, u"تنبيه"_qs);
        EXPECT_EQ(ask.last().text, QString::fromUtf8(b.says));
    }
    EXPECT_EQ(stored(), before);
}

TEST_F(ExpensesScreen, TheOwnersApprovalLocksAfterWrongPasswordsAndIsAudited) {
    set_password(u"1234"_qs);
    cashier();
    // 500 is above the default limit, so each attempt needs approval. The queue is replaced each
    // time, so a reply left unused by a locked attempt cannot reach the next one.
    const auto attempt = [&](const char* typed) {
        ask.answers = {QString::fromLatin1(typed)};
        return add_expense({}, u"أخرى"_qs, u"500"_qs, u"ثلاجة"_qs, ask).has_value();
    };
    EXPECT_TRUE(attempt("1234"));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(attempt("0000"));
    // locked now: even the right password is not asked for
    ask.asked.clear();
    EXPECT_FALSE(attempt("1234"));
    // The single message is the error itself, which proves that no password question came before
    // it.
    EXPECT_EQ(ask.asked.size(), 1);
    EXPECT_EQ(ask.asked[0].kind, u"error");
    EXPECT_TRUE(ask.asked[0].text.startsWith(u"محاولات خاطئة كثيرة"));
    EXPECT_EQ(col(u"select count(*) from audit where action='موافقة المالك' and new='مقبولة'"_qs),
              1);
    EXPECT_EQ(col(u"select count(*) from audit where action='موافقة المالك' and "
                  "new='مرفوضة (كلمة سر خاطئة)'"_qs),
              5);
    // One accepted, five wrong and the one turned away by the lock make 7: a locked attempt is
    // audited too, under the cashier's name.
    EXPECT_EQ(col(u"select count(*) from audit where action='موافقة المالك' and usr='منى'"_qs), 7);
    // the login's own count is untouched
    EXPECT_EQ(lock_left(u"pw"_qs), 0);
    // Approvals are counted under "approve" and logins under "pw", so a cashier's wrong guesses do
    // not lock the login. Clearing this key is enough for the right password to work again.
    lock_clear(u"approve"_qs);
    EXPECT_TRUE(attempt("1234"));
}

} // namespace
