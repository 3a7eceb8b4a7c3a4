// Customers and suppliers: a party's history stays its own, names are checked, and balances
// read the same everywhere within the currency's tolerance.
#include "data/session.h"
#include "data/settings.h"
#include "ledger/voids.h"
#include "parties/parties.h"
#include "parties/payments.h"
#include "support/shop.h"

using namespace rf;

namespace {

using PartiesScreen = rf::test::Shop;

// Each case makes its own party when its turn comes and hands over the id; earlier parties stay in
// the database, so a case must not depend on an empty one. The refusal is checked twice, as an
// answer to show and as an exception from delete_party itself.
TEST_F(PartiesScreen, OnlyAPartyWithoutHistoryIsDeleted) {
    const struct {
        const char* what;
        std::function<qint64()> make;
        const char16_t* refused; // part of the refusal; nullptr: deleted
    } cases[] = {
        {"an invoice",
         [this] {
             post(state(u"sale"_qs, {line(apple, 1, 8)}, u"0"_qs, cust));
             return cust;
         },
         u"عليه فواتير"},
        {"only a voided invoice",
         [this] {
             // Paid in full and then voided, so the voided invoice is the only thing left to
             // refuse for.
             const qint64 c = party(u"c"_qs, u"سمير"_qs);
             const auto r = post(state(u"sale"_qs, {line(apple, 1, 8)}, u"8"_qs, c));
             void_invoice(r.id, u"خطأ"_qs);
             return c;
         },
         u"فواتير ملغاة"},
        {"a payment, balance settled by a correction",
         [this] {
             const qint64 c = party(u"c"_qs, u"هالة"_qs);
             const qint64 pid = record_payment(c, 50, CASH);
             pay_edit(pid, 50, CASH);
             // The payment of 50 left -50; with the balance forced to 0, only the payment row can
             // cause the refusal.
             q(u"update parties set bal=0 where id=?"_qs, {c});
             return c;
         },
         u"دفعات"},
        {"paid in advance", [this] { return party(u"c"_qs, u"مقدم"_qs, -20); }, u"ليس مصفّراً"},
        {"a held invoice",
         [this] {
             const qint64 c = party(u"c"_qs, u"معلق"_qs);
             // A held invoice knows its party by name inside the JSON, not by id, so the match has
             // to go through the name.
             q(u"insert into held(ts, kind, label, data) values('2026-01-01 10:00', 'sale', '', "
               "'{\"cart\":[],\"party\":\"معلق\"}')"_qs);
             return c;
         },
         u"فاتورة معلّقة"},
        {"a balance below the currency's tolerance",
         [this] { return party(u"s"_qs, u"مورد صغير"_qs, 0.004); },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = c.make();
        const auto refusal = party_delete_refusal(id);
        if (c.refused) {
            ASSERT_TRUE(refusal);
            EXPECT_TRUE(refusal->contains(QString::fromUtf16(c.refused))) << refusal->toStdString();
            EXPECT_THROW(delete_party(id), Refusal);
            continue;
        }
        EXPECT_FALSE(refusal);
        delete_party(id);
        EXPECT_EQ(col(u"select count(*) from parties where id=?"_qs, {id}), 0);
        // Counts every supplier deletion so far; another deletable supplier in the table would
        // make it 2.
        EXPECT_EQ(col(u"select count(*) from audit where action='حذف مورد'"_qs), 1);
    }
}

TEST_F(PartiesScreen, NamesAreTrimmedNeverEmptyAndDuplicatesAsked) {
    EXPECT_FALSE(add_party(u"c"_qs, u"   "_qs, {}, {}));
    const auto id = add_party(u"c"_qs, u"  منى  "_qs, u" 0100 "_qs, {});
    ASSERT_TRUE(id);
    EXPECT_EQ(one(q(u"select name from parties where id=?"_qs, {*id})).to_text(), u"منى");
    EXPECT_FALSE(update_party(*id, u" "_qs, {}, {}, ask));
    EXPECT_EQ(ask.last().text, u"اكتب الاسم");
    // "احمد" folds like the existing "أحمد": asked, and "no" keeps the old name
    EXPECT_FALSE(update_party(*id, u"احمد"_qs, {}, {}, ask));
    EXPECT_EQ(ask.last().title, u"اسم متكرر");
    EXPECT_EQ(one(q(u"select name from parties where id=?"_qs, {*id})).to_text(), u"منى");
    ask.answers = {true};
    // With a yes the duplicate is stored trimmed but as typed: folding serves the comparison and
    // does not turn احمد into أحمد.
    EXPECT_TRUE(update_party(*id, u" احمد "_qs, u"0101"_qs, {}, ask));
    EXPECT_EQ(one(q(u"select name from parties where id=?"_qs, {*id})).to_text(), u"احمد");
}

TEST_F(PartiesScreen, BalancesReadWithTheCurrencysTolerance) {
    // Three decimals move the tolerance: 0.009 has to show, while 0.0004 rounds to 0.000 and reads
    // as settled.
    session().currency.dec = 3;
    session().currency.sym = u"د.ك"_qs;
    const struct {
        const char* kind;
        double balance;
        // The sign means opposite things by kind: a positive balance is owed by a customer but
        // owed to a supplier.
        const char16_t* text;
    } cases[] = {
        {"c", 0.009, u"عليه 0.009 د.ك"},   // nine fils show in a three-decimal currency
        {"c", 0.0004, u"الحساب مصفّر"},
        {"c", -100, u"له لدينا 100.000 د.ك"},
        {"s", 250, u"علينا للمورد 250.000 د.ك"},
        {"s", -1.5, u"المورد عليه لنا 1.500 د.ك"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.balance);
        EXPECT_EQ(balance_text(QString::fromLatin1(c.kind), c.balance).text,
                  QString::fromUtf16(c.text));
    }
    // The session outlives the test, so the default currency is put back for the next one.
    session().currency = Currency{};
}

} // namespace
