/*
 * Records payments for customers and suppliers and checks the payment's own row, the party's
 * balance and the audit trail. A payment lowers the balance whatever the kind of party; the amount
 * is first rounded to the currency, and a correction replaces the old amount. The session gives
 * the user, and LEDGER_NOW can set the day when none is passed. Refusals are checked by comparing
 * the database before and after, so a refused call must leave nothing behind.
 */
#include "parties/payments.h"

#include "data/ask.h"
#include "data/session.h"
#include "ledger/voids.h"
#include "support/shop.h"

using namespace rf;

namespace {

using Payments = rf::test::Shop;

TEST_F(Payments, LowerTheBalanceOfEitherKindOfParty) {
    const qint64 owed = party(u"s"_qs, u"مورد"_qs, 250);
    record_payment(owed, 100, CASH);
    EXPECT_DOUBLE_EQ(bal(owed), 150);
    // a customer who pays ahead is owed by the shop
    const qint64 pid = record_payment(cust, 100, u"بطاقة"_qs);
    EXPECT_DOUBLE_EQ(bal(cust), -100);

    session().role = u"cashier"_qs;
    session().user_name = u"منى"_qs;
    LEDGER_NOW = [] { return QDateTime(QDate(2026, 3, 4), QTime(10, 0)); };
    const qint64 late = record_payment(cust, 5, CASH);
    // Emptying the hook again keeps the fixed day from reaching later tests.
    LEDGER_NOW = {};
    const Row r =
        q(u"select date, party, amount, note, usr, method from pay where id=?"_qs, {pid})[0];
    EXPECT_EQ(r[0].to_text(), QDate::currentDate().toString(u"yyyy-MM-dd"_qs));
    EXPECT_EQ(r[1].to_int(), cust);
    EXPECT_DOUBLE_EQ(r[2].to_real(), 100);
    EXPECT_EQ(r[3].to_text(), u""_qs);
    // The name is the one at the time of recording; the change of user above does not touch it.
    EXPECT_EQ(r[4].to_text(), u"صاحب المحل"_qs);
    EXPECT_EQ(r[5].to_text(), u"بطاقة"_qs);
    const Row l = q(u"select date, usr from pay where id=?"_qs, {late})[0];
    EXPECT_EQ(l[0].to_text(), u"2026-03-04"_qs);
    EXPECT_EQ(l[1].to_text(), u"منى"_qs);
    // every new payment is audited like its corrections
    EXPECT_EQ(col(u"select count(*) from audit where action='تسجيل دفعة'"_qs), 3);
}

TEST_F(Payments, AreRoundedToTheCurrencyAndCarryTheirNoteAndDate) {
    const qint64 pid = record_payment(cust, 10.006, CASH, u" شيك 1234 "_qs, u"2026-02-01"_qs);
    const Row r = q(u"select amount, note, date from pay where id=?"_qs, {pid})[0];
    EXPECT_DOUBLE_EQ(r[0].to_real(), 10.01);
    EXPECT_EQ(r[1].to_text(), u"شيك 1234");
    EXPECT_EQ(r[2].to_text(), u"2026-02-01");
    EXPECT_DOUBLE_EQ(bal(cust), -10.01);
    pay_edit(pid, 7.004, CASH);
    // The correction rounds the newly typed 7.004 and replaces the whole 10.01, so the balance
    // ends at -7.
    EXPECT_DOUBLE_EQ(one(q(u"select amount from pay where id=?"_qs, {pid})).to_real(), 7);
    EXPECT_DOUBLE_EQ(bal(cust), -7);
    const QString before = rf::test::dump(db());
    EXPECT_THROW(record_payment(cust, 0.004, CASH), Refusal); // rounds to nothing
    EXPECT_THROW(record_payment(cust, 5, CASH, {}, u"2026-02-30"_qs), Refusal);
    EXPECT_THROW(pay_edit(pid, std::nan(""), CASH), Refusal);
    EXPECT_EQ(rf::test::dump(db()), before);
}

TEST_F(Payments, RefuseWhatWouldStoreNothingSensible) {
    const QString before = rf::test::dump(db());
    EXPECT_THROW(record_payment(cust, 0, CASH), Refusal);
    EXPECT_THROW(record_payment(cust, -5, CASH), Refusal);
    EXPECT_THROW(record_payment(cust, std::nan(""), CASH), Refusal);
    EXPECT_THROW(record_payment(999, 10, CASH), Refusal);
    EXPECT_EQ(rf::test::dump(db()), before);
}

} // namespace
