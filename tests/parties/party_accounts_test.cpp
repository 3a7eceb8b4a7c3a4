// A party's account: the list and its totals, the profile and the statement agree with each
// other and with the stored balance, opening balances carried from paper, and periods.
#include "data/session.h"
#include "data/settings.h"
#include "ledger/money.h"
#include "ledger/voids.h"
#include "parties/parties.h"
#include "parties/party_accounts.h"
#include "parties/payments.h"
#include "support/shop.h"
#include "till/day_close.h"

using namespace rf;

namespace {

// Some tests here change the decimals of the shared session, and many date their entries in the
// past, so the order of a statement and the bounds of a period do not depend on the day they run.
// Entries go in through the ledger's own calls, and the derived figures are then compared with the
// stored balance.
class Accounts : public rf::test::Shop {
  protected:
    // A test that stops at a failed ASSERT would otherwise leave its three decimals to the next
    // one.
    void TearDown() override {
        session().currency = Currency{};
        rf::test::Shop::TearDown();
    }
    InvoiceState dated(InvoiceState s, const QString& day) {
        s.date = day;
        return s;
    }
};

TEST_F(Accounts, StatementOrdersTheDayAndAddsUpEveryEffect) {
    // the payment is recorded first, so it has the smaller id, yet the invoice of its day
    // comes before it
    record_payment(cust, 30, CASH, u"إيصال 7"_qs, u"2026-03-02"_qs);
    post(dated(state(u"sale"_qs, {line(apple, 10, 10)}, u"40"_qs, cust), u"2026-03-02"_qs));
    post(dated(state(u"sale"_qs, {line(milk, 1, 25)}, u"25"_qs, cust), u"2026-03-01"_qs));
    post(dated(state(u"sret"_qs, {line(apple, 5, 10)}, u"20"_qs, cust), u"2026-03-03"_qs));

    const Statement s = account_statement(cust);
    // The balance must run 0, 60, 30, 0: the first invoice is paid in full, the second adds 60,
    // the payment and the return take 30 each.
    ASSERT_EQ(s.lines.size(), 4u);
    EXPECT_TRUE(s.lines[0].label.startsWith(u"فاتورة ")) << s.lines[0].label.toStdString();
    EXPECT_DOUBLE_EQ(s.lines[0].effect, 0); // paid in full
    EXPECT_TRUE(s.lines[1].label.startsWith(u"فاتورة "));
    EXPECT_DOUBLE_EQ(s.lines[1].effect, 60);
    EXPECT_EQ(s.lines[2].label, u"دفعة - نقدي");
    EXPECT_EQ(s.lines[2].note, u"إيصال 7");
    // A payment has no invoice total, which is an empty value here and not 0.
    EXPECT_FALSE(s.lines[2].total);
    EXPECT_DOUBLE_EQ(s.lines[2].effect, -30);
    // a return of 50 with 20 refunded: negative figures, red, and 30 off the balance
    const StatementLine& back = s.lines[3];
    EXPECT_TRUE(back.is_return);
    EXPECT_FALSE(back.label.startsWith(u"فاتورة "));
    EXPECT_DOUBLE_EQ(*back.total, -50);
    EXPECT_DOUBLE_EQ(*back.paid, -20);
    EXPECT_DOUBLE_EQ(back.effect, -30);
    EXPECT_DOUBLE_EQ(back.balance, 0);
    EXPECT_DOUBLE_EQ(s.history, bal(cust));
    EXPECT_TRUE(statement_warning(s).isEmpty());
    EXPECT_EQ(statement_balance_line(s), u"الرصيد الحالي: الحساب مصفّر");

    // a period starts from what came before it
    const Statement march2 = account_statement(cust, u"٢٠٢٦/٠٣/٠٢"_qs, u"2026-03-02"_qs);
    // Arabic digits and slashes are accepted and brought to the same form as the dates in the
    // database.
    EXPECT_EQ(march2.from, u"2026-03-02");
    // The only earlier entry was paid in full, so nothing is carried in; 60 - 30 then closes the
    // period at 30.
    EXPECT_DOUBLE_EQ(march2.opening, 0);
    ASSERT_EQ(march2.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(march2.closing, 30);
    EXPECT_THROW(account_statement(cust, u"2026-03-05"_qs, u"2026-03-01"_qs), Refusal);
    EXPECT_THROW(account_statement(cust, u"2026-13-01"_qs), Refusal);
    EXPECT_THROW(account_statement(999), Refusal);
}

TEST_F(Accounts, ProfileAndStatementReadTheBalanceAlike) {
    const struct {
        int decimals;
        double stored; // the balance as stored; the history adds up to 0
        bool settled;  // both windows say "الحساب مصفّر"
        bool warned;   // the statement shows its red line
    } cases[] = {
        {2, 0.004, true, false},  {2, 0.01, false, true}, {3, 0.0004, true, false},
        {3, 0.009, false, true}, // nine fils in a three-decimal currency must show
        {3, -0.009, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.decimals << " " << c.stored);
        session().currency.dec = c.decimals;
        // The stored balance is set behind the history's back: the entries add up to 0, so the
        // stored figure is the whole difference, and a balance that does not read as settled must
        // also warn.
        q(u"update parties set bal=? where id=?"_qs, {c.stored, cust});
        const auto profile = party_profile(cust);
        ASSERT_TRUE(profile);
        const bool profile_settled = balance_text(u"c"_qs, profile->balance).text == u"الحساب مصفّر";
        const Statement s = account_statement(cust);
        EXPECT_EQ(profile_settled, c.settled);
        EXPECT_EQ(statement_balance_line(s).endsWith(u"الحساب مصفّر"), c.settled);
        EXPECT_EQ(!statement_warning(s).isEmpty(), c.warned);
    }
}

TEST_F(Accounts, PaymentsAreRoundedToTheCurrency) {
    const struct {
        int decimals;
        // An exact half goes to the even digit, 0.125 to 0.12. What rounds to 0 is refused instead
        // of recorded.
        double typed, stored;
    } cases[] = {{2, 10.006, 10.01}, {2, 0.125, 0.12}, {3, 1.2346, 1.235}, {3, 0.0004, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.decimals << " " << c.typed);
        session().currency.dec = c.decimals;
        // Balance and payments are emptied together; clearing one alone would leave them
        // disagreeing and set off the warning checked below.
        q(u"update parties set bal=0 where id=?"_qs, {supp});
        q(u"delete from pay"_qs);
        if (c.stored == 0) {
            EXPECT_THROW(record_payment(supp, c.typed, CASH), Refusal);
            continue;
        }
        const qint64 pid = record_payment(supp, c.typed, CASH);
        EXPECT_DOUBLE_EQ(one(q(u"select amount from pay where id=?"_qs, {pid})).to_real(),
                         c.stored);
        EXPECT_DOUBLE_EQ(bal(supp), -c.stored);
        pay_edit(pid, c.typed * 2, CASH);
        // The doubled amount is rounded from what was typed, not from what was stored: 10.006 * 2
        // gives 20.01, while twice 10.01 would be 20.02.
        EXPECT_DOUBLE_EQ(bal(supp), -round_money(c.typed * 2));
        EXPECT_TRUE(statement_warning(account_statement(supp)).isEmpty());
    }
}

TEST_F(Accounts, OpeningBalanceIsAnEntryOfTheAccountAndNoMoney) {
    const auto id = add_party(u"c"_qs, u"زبون قديم"_qs, {}, {}, 150);
    ASSERT_TRUE(id);
    EXPECT_DOUBLE_EQ(bal(*id), 150);
    record_payment(*id, 40, CASH);
    Statement s = account_statement(*id);
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0].label, OPENING_BALANCE);
    EXPECT_DOUBLE_EQ(s.lines[0].effect, 150);
    // An opening balance is added with its own sign and a payment is subtracted: 150 - 40 = 110.
    EXPECT_DOUBLE_EQ(s.lines[1].balance, 110);
    EXPECT_TRUE(statement_warning(s).isEmpty());

    // no money moved: the day's drawer and what the customer paid count only the 40
    const DaySums day = day_sums(today(), ALL_USERS, 0);
    EXPECT_DOUBLE_EQ(day.cash_in, 40);
    EXPECT_DOUBLE_EQ(day.other_in, 0);
    const auto profile = party_profile(*id);
    EXPECT_DOUBLE_EQ(profile->payments, 40);
    const std::vector<PaymentEntry> entries = party_payments(*id);
    ASSERT_EQ(entries.size(), 2u);
    // The later payment comes first in this list, the opposite of the statement's order.
    EXPECT_TRUE(entries[1].opening);
    EXPECT_DOUBLE_EQ(entries[1].amount, 150);

    // corrected as a balance, never as a payment
    EXPECT_THROW(pay_edit(entries[1].id, 10, CASH), Refusal);
    EXPECT_THROW(record_payment(*id, 10, OPENING_BALANCE), Refusal);
    edit_opening_balance(entries[1].id, -20);
    // The 150 is replaced by -20: 110 - 150 - 20 = -60. Cancelling the entry then takes the -20
    // away and leaves only the payment, -40.
    EXPECT_DOUBLE_EQ(bal(*id), -60);
    EXPECT_TRUE(statement_warning(account_statement(*id)).isEmpty());
    pay_cancel(entries[1].id, u"خطأ في الدفتر"_qs);
    EXPECT_DOUBLE_EQ(bal(*id), -40);

    // a supplier's: what the shop owes him
    const auto supplier = add_party(u"s"_qs, u"مورد قديم"_qs, {}, {}, -12.5);
    EXPECT_DOUBLE_EQ(bal(*supplier), -12.5);
    // The same minus reads عليه for a supplier, who owes the shop, and له for a customer, whom the
    // shop owes.
    EXPECT_EQ(balance_with_direction(u"s"_qs, bal(*supplier)), u"12.50 عليه");
    EXPECT_EQ(balance_with_direction(u"c"_qs, -40), u"40.00 له");
}

TEST_F(Accounts, TypedOpeningBalances) {
    const struct {
        const char16_t* typed;
        // An empty value means the text is refused, which differs from an empty field, read as 0.
        // A comma is refused, as is 1e999, which overflows a double.
        std::optional<double> read;
    } cases[] = {{u"", 0.0},     {u" 1500 ", 1500.0}, {u"-200", -200.0}, {u"−٢٥٫٥", -25.5},
                 {u"1,500", {}}, {u"abc", {}},        {u"1e999", {}},    {u"--5", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        EXPECT_EQ(read_opening_balance(QString::fromUtf16(c.typed)), c.read);
    }
}

TEST_F(Accounts, ListSearchesNameAndPhoneAndTotalsBothWays) {
    // The separators in the phone matter: ٥٥٥١٢ is found only if the space between 555 and 12 is
    // ignored.
    q(u"update parties set phone='0100-555 1234', bal=120 where id=?"_qs, {cust});
    party(u"c"_qs, u"إيمان"_qs, -30);
    party(u"c"_qs, u"سامي"_qs, 0.001);
    EXPECT_EQ(list_parties(u"c"_qs).size(), 3u);
    EXPECT_EQ(list_parties(u"c"_qs, u"احمد"_qs).size(), 1u);  // alef forms fold
    EXPECT_EQ(list_parties(u"c"_qs, u"٥٥٥١٢"_qs).size(), 1u); // digits of any script, no breaks
    EXPECT_EQ(list_parties(u"c"_qs, u"ايمان"_qs).front().name, u"إيمان");
    EXPECT_TRUE(list_parties(u"s"_qs, u"احمد"_qs).empty());
    const PartyTotals customers = party_totals(u"c"_qs);
    // The 0.001 is below the tolerance and stays out of the sum, or this would read 120.001.
    EXPECT_DOUBLE_EQ(customers.owed_to_shop, 120);
    EXPECT_DOUBLE_EQ(customers.owed_by_shop, 30);
    q(u"update parties set bal=80 where id=?"_qs, {supp});
    EXPECT_DOUBLE_EQ(party_totals(u"s"_qs).owed_by_shop, 80);
}

TEST_F(Accounts, ANewPartyOnADeletedOnesIdInheritsNothing) {
    const auto gone = add_party(u"c"_qs, u"مؤقت"_qs, {}, {});
    ASSERT_TRUE(gone);
    delete_party(*gone);
    const auto next = add_party(u"c"_qs, u"جديد"_qs, {}, {});
    EXPECT_EQ(*next, *gone); // the id comes back; nothing came with it
    // Entries left under the old id would now show up under a stranger's name.
    EXPECT_TRUE(account_statement(*next).lines.empty());
    EXPECT_TRUE(party_payments(*next).empty());
    EXPECT_EQ(party_profile(*next)->last_dealing, u"-");
}

TEST_F(Accounts, ProfileFiguresAndProducts) {
    post(dated(state(u"sale"_qs, {line(apple, 4, 10), line(milk, 1, 25)}, u"30"_qs, cust),
               u"2026-03-01"_qs));
    post(dated(state(u"sret"_qs, {line(apple, 1, 10)}, u"10"_qs, cust), u"2026-03-04"_qs));
    record_payment(cust, 15, CASH, {}, u"2026-03-05"_qs);
    const auto p = party_profile(cust);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->invoices, 2);
    // 65 sold less 10 returned is 55; 30 received less 10 refunded is 20. The later payment of 15
    // is kept apart.
    EXPECT_DOUBLE_EQ(p->net_total, 55);
    EXPECT_DOUBLE_EQ(p->net_paid, 20);
    EXPECT_DOUBLE_EQ(p->payments, 15);
    EXPECT_EQ(p->last_dealing, u"2026-03-05");
    ASSERT_EQ(p->products.size(), 2u);
    EXPECT_EQ(p->products[0].name, u"تفاح"); // 30 of apples before 25 of milk
    EXPECT_DOUBLE_EQ(p->products[0].qty, 3);
    EXPECT_EQ(p->products[0].last, u"2026-03-04");
    ASSERT_EQ(p->events.size(), 3u);
    EXPECT_EQ(p->events[0].label, u"دفعة - نقدي");
    // The return's 10 was refunded in full, so nothing remains on it.
    EXPECT_DOUBLE_EQ(*p->events[1].remaining, -0.0 + (-10 + 10));
    // An unknown party gives an empty profile, where account_statement throws.
    EXPECT_FALSE(party_profile(999));
}

TEST_F(Accounts, StatementPageIsEscapedAndNamesThePeriod) {
    q(u"update parties set name='<b>أحمد</b>' where id=?"_qs, {cust});
    record_payment(cust, 5, CASH, u"<script>x</script>"_qs, u"2026-03-02"_qs);
    const QString page = statement_html(account_statement(cust, u"2026-03-01"_qs), false);
    EXPECT_FALSE(page.contains(u"<script>x"));
    EXPECT_FALSE(page.contains(u"<b>أحمد"));
    // A period without an end runs to today, and the date is wrapped so that it keeps its order
    // inside right-to-left text.
    EXPECT_TRUE(page.contains(u"من "_qs + left_to_right(u"2026-03-01"_qs) + u" حتى اليوم"_qs));
    EXPECT_TRUE(page.contains(u"رصيد أول المدة"));
    EXPECT_FALSE(page.contains(u"window.print"));
    EXPECT_TRUE(statement_html(account_statement(cust), true).contains(u"window.print"));
}

} // namespace
