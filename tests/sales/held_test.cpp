/*
 * Checks how an unfinished invoice is put aside and brought back. hold_invoice stores it as JSON
 * in the held table and writes an audit line; take_held compares it with the products, parties and
 * payment methods of the moment, reports differences as notes or price changes, and removes the
 * row. Data that cannot be read is refused and its row kept until delete_held drops it. The last
 * test goes through the same steps from the invoice screen, where the cart must be empty before a
 * resume.
 */
#include "data/session.h"
#include "ledger/labels.h"
#include "sales/held.h"
#include "sales/screen_fixture.h"
#include "security/passwords.h"
#include "support/shop.h"

#include <QComboBox>
#include <QPushButton>

using namespace rf;

namespace {

using Held = rf::test::Shop;

TEST_F(Held, HoldWritesTheRowAndItsAuditLineTogether) {
    // The total expected below follows from these values: 2 × 8 + 0.5 × 25.5 = 28.75, less the
    // discount of 1, gives 27.75.
    HeldInvoice h{u"sale"_qs,
                  {line(apple, 2, 8), line(milk, 0.5, 25.5)},
                  u"1"_qs,
                  u"50"_qs,
                  u"أحمد"_qs,
                  cust,
                  u"ملاحظة"_qs,
                  CASH,
                  {}};
    const qint64 id = hold_invoice(h, u"تلقائي عند القفل"_qs);
    const Row r = q(u"select kind, label, data from held where id=?"_qs, {id})[0];
    EXPECT_EQ(r[0].to_text(), u"sale");
    EXPECT_EQ(r[1].to_text(), u"2 صنف - إجمالي 27.75");
    // keys in their order, the party's id beside its name, Arabic as characters
    EXPECT_EQ(
        r[2].to_text(),
        QStringLiteral("{\"cart\":[[%1,\"A1\",\"تفاح\",2,8,5],[%2,\"M1\",\"لبن\",0.5,25.5,20]],"
                       "\"disc\":\"1\",\"recv\":\"50\",\"party\":\"أحمد\",\"party_id\":%3,"
                       "\"note\":\"ملاحظة\",\"method\":\"نقدي\",\"orig\":\"\"}")
            .arg(apple)
            .arg(milk)
            .arg(cust));
    const Row a = q(u"select action, ref, new, note from audit"_qs)[0];
    EXPECT_EQ(a[0].to_text(), u"تعليق فاتورة");
    EXPECT_EQ(a[1].to_text(), kind_label(u"sale"_qs));
    EXPECT_EQ(a[2].to_text(), u"إجمالي 27.75");
    EXPECT_EQ(a[3].to_text(), u"تلقائي عند القفل");
}

TEST_F(Held, RestoreChecksEveryLineThePartyAndTheMethod) {
    const QStringList methods{CASH, u"بطاقة"_qs};
    // With two customers of one name, only the stored id can tell which of them the invoice
    // belongs to.
    const qint64 twin = party(u"c"_qs, u"أحمد"_qs); // two customers named أحمد
    const struct {
        const char* what;
        // The two hooks run on either side of the hold: before alters what gets stored, meanwhile
        // alters the shop after it is stored. An empty one is skipped.
        std::function<void(HeldInvoice&)> before; // changes to the held invoice
        std::function<void()> meanwhile;          // what happens in the shop before resuming
        size_t lines;
        std::optional<qint64> party;
        const char16_t* note; // part of the notes, nullptr for none
        int price_changes;
        QString method;
    } cases[] = {
        {"as held", {}, {}, 2, cust, nullptr, 0, CASH},
        {"a product deleted",
         {},
         [this] { q(u"delete from products where id=?"_qs, {milk}); },
         1,
         cust,
         u"حُذفت أو تغيّر كودها",
         0,
         CASH},
        {"a code's letter case changed",
         {},
         [this] { q(u"update products set code='a1' where id=?"_qs, {apple}); },
         2,
         cust,
         nullptr,
         0,
         CASH},
        {"a code changed",
         {},
         [this] { q(u"update products set code='A9' where id=?"_qs, {apple}); },
         1,
         cust,
         u"حُذفت أو تغيّر كودها",
         0,
         CASH},
        {"a price changed",
         {},
         [this] { q(u"update products set sell=9 where id=?"_qs, {apple}); },
         2,
         cust,
         nullptr,
         1,
         CASH},
        {"the second customer of the same name",
         [twin](HeldInvoice& h) { h.party_id = twin; },
         {},
         2,
         twin,
         nullptr,
         0,
         CASH},
        {"a customer deleted",
         {},
         [this] { q(u"delete from parties where id=?"_qs, {cust}); },
         2,
         std::nullopt,
         u"غير موجود الآن",
         0,
         CASH},
        {"a method removed",
         [](HeldInvoice& h) { h.method = u"شيك"_qs; },
         {},
         2,
         cust,
         u"لم تعد موجودة",
         0,
         CASH},
        {"a broken line",
         [](HeldInvoice& h) { h.cart[1].qty = -1; },
         {},
         1,
         cust,
         u"غير صالحة",
         0,
         CASH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database, and some delete or change the products or the customer.
        // Each round therefore starts by writing them back under the same ids, or a case would
        // inherit the damage of the one before.
        q(u"delete from held"_qs);
        q(u"insert or replace into products(id, code, name, qty, buy, sell) values(?, 'A1', "
          "'تفاح', 10, 5, 8), (?, 'M1', 'لبن', 2, 20, 25)"_qs,
          {apple, milk});
        q(u"insert or replace into parties(id, kind, name) values(?, 'c', 'أحمد')"_qs, {cust});
        HeldInvoice h{
            u"sale"_qs, {line(apple, 2, 8), line(milk, 1, 25)}, {}, {}, u"أحمد"_qs, cust, {}, CASH,
            {}};
        if (c.before) c.before(h);
        // A line with quantity -1 is stored as it is; it is the restore that drops it and says so
        // in the notes.
        const qint64 id = hold_invoice(h);
        if (c.meanwhile) c.meanwhile();
        const Restored r = take_held(id, u"sale"_qs, methods);
        // A line comes back only if its product still exists under the same code, letter case
        // aside. So A1 turned into a1 keeps both lines, while A9 loses one.
        EXPECT_EQ(r.inv.cart.size(), c.lines);
        // A deleted customer leaves the invoice without a party but keeps its lines.
        EXPECT_EQ(r.inv.party_id, c.party);
        // A payment method missing from the list passed in is replaced by cash, with a note.
        EXPECT_EQ(r.inv.method, c.method);
        // A new shelf price is reported here and not in the notes: the apple was held at 8 and now
        // sells at 9, one change.
        EXPECT_EQ(r.price_changes.size(), c.price_changes);
        if (c.note)
            EXPECT_TRUE(r.notes.join(u'|').contains(QString::fromUtf16(c.note)))
                << r.notes.join(u'|').toStdString();
        else
            EXPECT_TRUE(r.notes.isEmpty()) << r.notes.join(u'|').toStdString();
        // taken once: the row is gone with its audit line
        EXPECT_EQ(col(u"select count(*) from held"_qs), 0);
        // A second take must fail, or the same goods could be invoiced twice.
        EXPECT_THROW(take_held(id, u"sale"_qs, methods), Refusal);
    }
}

TEST_F(Held, AnOldRowNamingTwoCustomersBecomesCashAndUnreadableDataIsKept) {
    party(u"c"_qs, u"أحمد"_qs);
    // This row has no party_id, only a name that two customers share. Picking either could charge
    // the wrong account, so the restore falls back to cash and leaves a note.
    q(u"insert into held(ts, kind, label, data) values('2026-01-01 10:00', 'sale', 'x', ?)"_qs,
      {QStringLiteral("{\"cart\":[[%1,\"A1\",\"تفاح\",1,8,5]],\"party\":\"أحمد\",\"method\":"
                      "\"نقدي\"}")
           .arg(apple)});
    const qint64 old_row = db().last_id();
    const Restored r = take_held(old_row, u"sale"_qs, {CASH});
    EXPECT_FALSE(r.inv.party_id);
    EXPECT_EQ(r.inv.party, CASH);
    EXPECT_FALSE(r.notes.isEmpty());

    q(u"insert into held(ts, kind, label, data) values('2026-01-01 10:00', 'sale', 'x', "
      "'{broken')"_qs);
    const qint64 broken = db().last_id();
    EXPECT_THROW(take_held(broken, u"sale"_qs, {CASH}), Refusal);
    // The refusal has to come before the row is removed, so the data is still there afterwards.
    EXPECT_EQ(col(u"select count(*) from held where id=?"_qs, {broken}), 1);
    // deleting it on purpose records what it held
    EXPECT_TRUE(delete_held(broken));
    EXPECT_EQ(one(q(u"select action from audit order by id desc limit 1"_qs)).to_text(),
              u"حذف فاتورة معلّقة");
}

// Adds nothing to the fixture; it gives the screen test a suite name of its own, because
// googletest takes that name from the class.
class HeldScreen : public rf::test::Screen {};

TEST_F(HeldScreen, HoldAndResumeRoundTripAndACashierGetsTodaysPrices) {
    set_password(u"1234"_qs);
    auto s = screen();
    type_scan(*s, u"A1"_qs);
    s->party->setCurrentIndex(s->party->findData(cust));
    s->note->setText(u"يرجع بعد قليل"_qs);
    s->hold();
    EXPECT_TRUE(s->cart.empty());
    // The button shows how many invoices are waiting, and the count disappears again once the last
    // one is taken.
    EXPECT_TRUE(s->resume_btn->text().contains(u"(1)"));
    EXPECT_TRUE(status(*s).startsWith(u"تم تعليق الفاتورة"));

    // the price went up meanwhile; a cashier resumes and the owner is not there to approve
    q(u"update products set sell=9.5 where id=?"_qs, {apple});
    // Cashier only for the resume; the role is set back right after it, so the rest of the test
    // runs as the owner.
    session().role = u"cashier"_qs;
    ask.answers = {QString()};
    s->resume();
    session().role = u"owner"_qs;
    // Stops here if the cart is empty, since the next line reads its first element.
    ASSERT_EQ(s->cart.size(), 1u);
    // Held at 8, the apple comes back at today's 9.5, because nobody approved keeping the older
    // price.
    EXPECT_DOUBLE_EQ(s->cart[0].price, 9.5);
    EXPECT_EQ(s->party_id(), cust);
    EXPECT_EQ(s->note->text(), u"يرجع بعد قليل");
    EXPECT_EQ(col(u"select count(*) from held"_qs), 0);
    EXPECT_TRUE(s->resume_btn->text().endsWith(u"استرجاع"));

    // with a cart on the screen nothing is resumed over it
    s->hold();
    type_scan(*s, u"A1"_qs);
    s->resume();
    EXPECT_EQ(ask.last().text, u"في فاتورة شغّالة الآن. علّقها أو امسحها الأول.");
    // The refused resume must not use up the held row, or that invoice would be lost.
    EXPECT_EQ(col(u"select count(*) from held"_qs), 1);
}

} // namespace
