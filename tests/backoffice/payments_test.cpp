/*
 * Checks what record_payment does to a party's balance and to the stored row, then that refused
 * payments leave the database as it was. The first test changes the user and the clock between
 * payments, so the rows must differ in both.
 */
#include "backoffice/payments.h"

#include "data/ask.h"
#include "ledger/shop.h"

using namespace rf;

namespace {

using Payments = rf::test::Shop;

TEST_F(Payments, LowerTheBalanceOfEitherKindOfParty) {
    const qint64 owed = party(u"s"_qs, u"مورد"_qs, 250);
    record_payment(owed, 100, CASH);
    // 250 owed less the 100 paid.
    EXPECT_DOUBLE_EQ(bal(owed), 150);
    // a customer who pays ahead is owed by the shop
    const qint64 pid = record_payment(cust, 100, u"بطاقة"_qs);
    EXPECT_DOUBLE_EQ(bal(cust), -100);

    ROLE = u"cashier"_qs;
    USER_NAME = u"منى"_qs;
    LEDGER_NOW = [] { return QDateTime(QDate(2026, 3, 4), QTime(10, 0)); };
    const qint64 late = record_payment(cust, 5, CASH);
    LEDGER_NOW = {};
    // Read after the user and clock were switched, so this row shows that both are fixed when the
    // payment is recorded.
    const Row r =
        q(u"select date, party, amount, note, usr, method from pay where id=?"_qs, {pid})[0];
    EXPECT_EQ(r[0].to_text(), QDate::currentDate().toString(u"yyyy-MM-dd"_qs));
    EXPECT_EQ(r[1].to_int(), cust);
    EXPECT_DOUBLE_EQ(r[2].to_real(), 100);
    EXPECT_EQ(r[3].to_text(), u""_qs);
    EXPECT_EQ(r[4].to_text(), u"صاحب المحل"_qs);
    EXPECT_EQ(r[5].to_text(), u"بطاقة"_qs);
    const Row l = q(u"select date, usr from pay where id=?"_qs, {late})[0];
    EXPECT_EQ(l[0].to_text(), u"2026-03-04"_qs);
    EXPECT_EQ(l[1].to_text(), u"منى"_qs);
    // a new payment leaves no audit line
    EXPECT_EQ(col(u"select count(*) from audit"_qs), 0);
}

TEST_F(Payments, RefuseWhatWouldStoreNothingSensible) {
    const QString before = rf::test::dump(db());
    EXPECT_THROW(record_payment(cust, 0, CASH), Refusal);
    EXPECT_THROW(record_payment(cust, -5, CASH), Refusal);
    // NaN compares false with everything, so a plain "amount <= 0" test would let it through.
    EXPECT_THROW(record_payment(cust, std::nan(""), CASH), Refusal);
    // The amount is valid here, so only the unknown party can cause the refusal.
    EXPECT_THROW(record_payment(999, 10, CASH), Refusal);
    EXPECT_EQ(rf::test::dump(db()), before);
}

} // namespace
