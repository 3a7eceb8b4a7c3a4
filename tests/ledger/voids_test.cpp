#include "data/schema.h"
#include "ledger/voids.h"
#include "support/shop.h"

#include <functional>

using namespace rf;

namespace {

using Voids = rf::test::Shop;

TEST_F(Voids, CashSaleComesBackIntoStock) {
    const auto r = post(state(u"sale"_qs, {line(apple, 3, 8)}));
    EXPECT_EQ(void_invoice(r.id, u"  غلط  "_qs), u"sale");
    EXPECT_EQ(qty(apple), 10);
    const Row m =
        q(u"select qty_change, qty_after, ref, note from stock_moves where kind='void'"_qs)[0];
    EXPECT_EQ(m[0].to_real(), 3);
    EXPECT_EQ(m[1].to_real(), 10);
    EXPECT_EQ(m[2].to_text(), QString::number(r.id));
    EXPECT_EQ(m[3].to_text(), QStringLiteral("إلغاء بيع #%1").arg(r.id));
    EXPECT_EQ(col(u"select count(*) from inv"_qs), 0);
    EXPECT_EQ(col(u"select count(*) from items"_qs), 0);
    const Row v = q(u"select id, total, void_by, void_note from inv_void"_qs)[0];
    EXPECT_EQ(v[0].to_int(), r.id);
    EXPECT_EQ(v[2].to_text(), u"صاحب المحل");
    EXPECT_EQ(v[3].to_text(), u"غلط");
    EXPECT_EQ(col(u"select count(*) from items_void where inv=?"_qs, {r.id}), 1);
    const Row a = q(u"select action, ref, old, new, note from audit"_qs)[0];
    EXPECT_EQ(a[1].to_text(), QStringLiteral("بيع #%1").arg(r.id));
    EXPECT_EQ(a[2].to_text(), u"إجمالي 24 - مدفوع 24");
    EXPECT_EQ(a[3].to_text(), u"أُلغيت");
    try {
        void_invoice(r.id, u"مرة ثانية"_qs);
        FAIL();
    } catch (const Refusal& e) {
        EXPECT_EQ(e.msg, u"الفاتورة غير موجودة (ربما أُلغيت من قبل).");
    }
}

TEST_F(Voids, BalancesAreReversed) {
    const auto credit = post(state(u"sale"_qs, {line(apple, 1, 100)}, u"40"_qs, cust));
    EXPECT_EQ(bal(cust), 60);
    void_invoice(credit.id, u"x"_qs);
    EXPECT_EQ(bal(cust), 0);
    const auto bret = post(state(u"bret"_qs, {line(milk, 1, 50)}, u"0"_qs, supp));
    EXPECT_EQ(bal(supp), -50);
    void_invoice(bret.id, u"x"_qs);
    EXPECT_EQ(bal(supp), 0);
    EXPECT_EQ(qty(milk), 2);
}

// A purchase typed wrong and voided leaves the cost as if it had never been posted: the
// example of a shop with 10 screws at 10 that bought 10 at 1000 by mistake.
TEST_F(Voids, PurchaseVoidTakesItsCostBack) {
    struct Case {
        const char* name;
        std::function<void(qint64 screw)> since; // what happened after the wrong purchase
        double cost;                             // the average after the void
        bool exact;                              // the void question warns otherwise
    };
    const std::vector<Case> cases = {
        {"nothing moved since", [](qint64) {}, 10, true},
        {"sold since", [this](qint64 p) { post(state(u"sale"_qs, {line(p, 5, 600)})); }, 10, true},
        {"returned since",
         [this](qint64 p) {
             post(state(u"sale"_qs, {line(p, 5, 600)}));
             post(state(u"sret"_qs, {line(p, 2, 600)}));
         },
         10, true},
        // 10 at 10, + 10 at 1000 = 20 at 505; + 20 at 20 = 40 at 262.5. Without the wrong
        // purchase: (40 × 262.5 − 10 × 1000) ÷ 30 = 16.6667 (exactly it would be 16.6667 too)
        {"bought again since",
         [this](qint64 p) { post(state(u"buy"_qs, {line(p, 20, 20)}, {}, supp)); }, 16.6667, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 screw = product(QStringLiteral("S%1").arg(&c - cases.data()),
                                     QStringLiteral("مسمار"), 10, 10, 15);
        const auto wrong = post(state(u"buy"_qs, {line(screw, 10, 1000)}, {}, supp));
        EXPECT_EQ(col(u"select buy from products where id=?"_qs, {screw}), 505);
        c.since(screw);
        const auto plan = void_cost_plan(wrong.id);
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_EQ(plan[0].exact, c.exact);
        void_invoice(wrong.id, u"سعر غلط"_qs);
        EXPECT_NEAR(col(u"select buy from products where id=?"_qs, {screw}), c.cost, 1e-9);
        // the last purchase price is the one before, or none
        EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {screw}), c.exact ? 0 : 20);
    }
}

TEST_F(Voids, PurchaseVoidAfterAnEarlierPurchaseAndTheRightOneEnteredAgain) {
    const qint64 screw = product(u"S"_qs, u"مسمار"_qs, 10, 10, 15);
    post(state(u"buy"_qs, {line(screw, 10, 12)}, {}, supp)); // 20 at 11
    const auto wrong = post(state(u"buy"_qs, {line(screw, 10, 1000)}, {}, supp));
    void_invoice(wrong.id, u"x"_qs);
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {screw}), 11);
    EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {screw}), 12);
    post(state(u"buy"_qs, {line(screw, 10, 11)}, {}, supp));
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {screw}), 11);
    EXPECT_EQ(qty(screw), 30);
}

// A purchase return took goods out at their cost and left the average; voiding it brings them
// back: with no purchase since, the average stands; after one, they come back at their cost.
TEST_F(Voids, PurchaseReturnVoidBringsTheGoodsBackAtTheirCost) {
    const auto alone = post(state(u"bret"_qs, {line(apple, 4, 5)}, u"0"_qs, supp));
    EXPECT_TRUE(void_cost_plan(alone.id)[0].exact);
    void_invoice(alone.id, u"x"_qs);
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {apple}), 5);
    EXPECT_EQ(qty(apple), 10);

    const auto returned = post(state(u"bret"_qs, {line(apple, 4, 5)}, u"0"_qs, supp)); // 6 at 5
    post(state(u"buy"_qs, {line(apple, 6, 8)}, {}, supp));                             // 12 at 6.5
    EXPECT_FALSE(void_cost_plan(returned.id)[0].exact);
    void_invoice(returned.id, u"x"_qs);
    // 12 at 6.5 and 4 back at 5: 16 at 6.125
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {apple}), 6.125);
    EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {apple}), 8);
}

TEST_F(Voids, SaleWithReturnsWaitsForThem) {
    const auto sale = post(state(u"sale"_qs, {line(apple, 2, 8)}));
    auto rs = state(u"sret"_qs, {line(apple, 1, 8)});
    rs.original_number = QString::number(sale.id);
    const auto ret = post(rs);
    ASSERT_TRUE(ret.saved);
    const QString before = rf::test::dump(db());
    try {
        void_invoice(sale.id, u"x"_qs);
        FAIL();
    } catch (const Refusal& e) {
        EXPECT_EQ(e.msg, u"عليها مرتجعات مرتبطة بها. ألغِ المرتجعات أولاً.");
    }
    try {
        void_invoice(ret.id, u"   "_qs);
        FAIL();
    } catch (const Refusal& e) {
        EXPECT_EQ(e.msg, u"لازم تكتب سبب الإلغاء.");
    }
    EXPECT_EQ(rf::test::dump(db()), before);
    void_invoice(ret.id, u"x"_qs);
    EXPECT_EQ(void_invoice(sale.id, u"x"_qs), u"sale");
    EXPECT_EQ(qty(apple), 10);
}

TEST_F(Voids, PaymentCorrections) {
    q(u"insert into pay(date, party, amount, note, usr) values('2026-01-01', ?, 100, '', 'سارة')"_qs,
      {cust});
    const qint64 pid = db().last_id();
    q(u"update parties set bal = -100 where id=?"_qs, {cust});
    pay_edit(pid, 70, u"بطاقة"_qs);
    EXPECT_EQ(bal(cust), -70);
    Row a = q(u"select action, ref, old, new from audit"_qs)[0];
    EXPECT_EQ(a[0].to_text(), u"تعديل دفعة");
    EXPECT_EQ(a[1].to_text(), QStringLiteral("دفعة #%1 - أحمد").arg(pid));
    EXPECT_EQ(a[2].to_text(), u"100 (نقدي)");
    EXPECT_EQ(a[3].to_text(), u"70 (بطاقة)");
    EXPECT_THROW(pay_cancel(pid, u"  "_qs), Refusal);
    EXPECT_THROW(pay_cancel(pid + 1, u"x"_qs), Refusal);
    EXPECT_THROW(pay_edit(pid + 1, 1, CASH), Refusal);
    pay_cancel(pid, u"مكررة"_qs);
    EXPECT_EQ(bal(cust), 0);
    EXPECT_EQ(col(u"select count(*) from pay"_qs), 0);
    a = q(u"select old, new, note from audit where action='إلغاء دفعة'"_qs)[0];
    EXPECT_EQ(a[0].to_text(), u"70 (بطاقة) بتاريخ 2026-01-01 - سجّلها سارة");
    EXPECT_EQ(a[2].to_text(), u"مكررة");
}

} // namespace

namespace {

TEST_F(Voids, LineNumbersStayUniqueAcrossVoids) {
    const auto a = post(state(u"sale"_qs, {line(apple, 1, 8)}));
    void_invoice(a.id, u"x"_qs);
    const auto b = post(state(u"sale"_qs, {line(apple, 1, 8)}));
    EXPECT_NO_THROW(void_invoice(b.id, u"x"_qs));
    EXPECT_EQ(col(u"select count(distinct id) from items_void"_qs), 2);
    // an older file where a posted line already shares its number with a voided one
    q(u"insert into inv(id, kind, date, total, paid) values(50, 'sale', '2026-01-01', 8, 8)"_qs);
    const qint64 taken = one(q(u"select min(id) from items_void"_qs)).to_int();
    q(u"insert into items(id, inv, prod, qty, price) values(?, 50, ?, 1, 8)"_qs, {taken, apple});
    EXPECT_NO_THROW(void_invoice(50, u"x"_qs));
    EXPECT_EQ(col(u"select count(*) from items_void"_qs), 3);
    // two lines, the first clashing with a voided line and the second with the number the
    // first would be given next
    const qint64 top = one(q(u"select max(id) from items_void"_qs)).to_int();
    q(u"insert into inv(id, kind, date, total, paid) values(51, 'sale', '2026-01-01', 16, 16)"_qs);
    q(u"insert into items(id, inv, prod, qty, price) values(?, 51, ?, 1, 8), (?, 51, ?, 1, 8)"_qs,
      {top, apple, top + 1, milk});
    EXPECT_NO_THROW(void_invoice(51, u"x"_qs));
    EXPECT_EQ(col(u"select count(*) from items_void where inv = 51"_qs), 2);
    EXPECT_EQ(col(u"select count(*) from items"_qs), 0);
}

TEST_F(Voids, AnUpgradedFileNeverGivesAVoidedNumberAgain) {
    // A file from before numbers were kept: `inv` without AUTOINCREMENT whose newest number, 9,
    // was voided, and an older number, 7, that stands in both tables.
    db().script(u"drop table inv; create table inv(id integer primary key, kind text, date text,"
                " party integer, total real, disc real default 0, paid real default 0, note text);"
                "insert into inv(id, kind, date, total, paid) values"
                " (3, 'sale', '2025-01-01', 8, 8), (7, 'sale', '2025-01-02', 8, 8);"
                "insert into inv_void(id, kind, date, total, paid) values"
                " (7, 'sale', '2025-01-02', 8, 8), (9, 'sale', '2025-01-03', 8, 8);"_qs);
    init_schema(); // as at start and after a restore
    const auto r = post(state(u"sale"_qs, {line(apple, 1, 8)}));
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(r.id, 10);
    EXPECT_NO_THROW(void_invoice(r.id, u"x"_qs));

    const QString before = rf::test::dump(db());
    try {
        void_invoice(7, u"x"_qs);
        FAIL();
    } catch (const Refusal& e) {
        EXPECT_EQ(e.msg, u"لا يمكن إلغاء هذه الفاتورة: رقمها 7 مسجّل من قبل لفاتورة ملغاة (من ملف "
                         u"بيانات قديم). لم يتغير شيء.");
    }
    EXPECT_EQ(rf::test::dump(db()), before);
}

} // namespace
