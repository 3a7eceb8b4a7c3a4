#include "data/schema.h"
#include "ledger/voids.h"
#include "products/products.h"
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
        double last_buy;
    };
    const std::vector<Case> cases = {
        // the last purchase price goes back to the cost the screws had, the price the purchase
        // screen offered
        {"nothing moved since", [](qint64) {}, 10, 10},
        {"sold since", [this](qint64 p) { post(state(u"sale"_qs, {line(p, 5, 600)})); }, 10, 10},
        {"returned since",
         [this](qint64 p) {
             post(state(u"sale"_qs, {line(p, 5, 600)}));
             post(state(u"sret"_qs, {line(p, 2, 600)}));
         },
         10, 10},
        // 10 at 10 and 20 at 20
        {"bought again since",
         [this](qint64 p) { post(state(u"buy"_qs, {line(p, 20, 20)}, {}, supp)); }, 16.6667, 20},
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
        EXPECT_TRUE(plan[0].exact);
        void_invoice(wrong.id, u"سعر غلط"_qs);
        EXPECT_NEAR(col(u"select buy from products where id=?"_qs, {screw}), c.cost, 1e-9);
        EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {screw}), c.last_buy);
    }
}

// The voided purchase's goods were sold or sent back before it was voided: the pieces left
// came from later purchases, and the cost is theirs.
TEST_F(Voids, PurchaseVoidAfterItsGoodsLeft) {
    struct Case {
        const char* name;
        double stock, cost;                    // the product before the first purchase
        std::function<void(qint64 p)> between; // after the first purchase
        double price;                          // of the purchase after it
        double cost_after_void;
    };
    const std::vector<Case> cases = {
        // 10 at 10 and 10 at 10, 15 sold: without the first purchase 5 short, and then 10 at 40
        {"sold", 10, 10, [this](qint64 p) { post(state(u"sale"_qs, {line(p, 15, 50)})); }, 40, 40},
        {"a new product sold out", 0, 0,
         [this](qint64 p) { post(state(u"sale"_qs, {line(p, 10, 50)})); }, 20, 20},
        {"sold and partly sent back", 10, 10,
         [this](qint64 p) {
             post(state(u"sale"_qs, {line(p, 15, 50)}));
             post(state(u"bret"_qs, {line(p, 2, 10)}, u"0"_qs, supp));
         },
         40, 40},
        {"sold and partly brought back", 10, 10,
         [this](qint64 p) {
             post(state(u"sale"_qs, {line(p, 15, 50)}));
             post(state(u"sret"_qs, {line(p, 1, 50)}));
         },
         40, 40},
        // 10 at 10, 6 sold, then 10 at 40: (4 × 10 + 10 × 40) ÷ 14
        {"partly sold", 10, 10, [this](qint64 p) { post(state(u"sale"_qs, {line(p, 6, 50)})); }, 40,
         31.4286},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 p =
            product(QStringLiteral("G%1").arg(&c - cases.data()), u"صنف"_qs, c.stock, c.cost, 50);
        const auto first = post(state(u"buy"_qs, {line(p, 10, 10)}, {}, supp));
        c.between(p);
        post(state(u"buy"_qs, {line(p, 10, c.price)}, {}, supp));
        const double stock = qty(p);
        ASSERT_TRUE(void_cost_plan(first.id)[0].exact);
        void_invoice(first.id, u"x"_qs);
        EXPECT_NEAR(col(u"select buy from products where id=?"_qs, {p}), c.cost_after_void, 1e-9);
        EXPECT_EQ(qty(p), stock - 10);
        EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {p}), c.price);
    }
}

// The owner set the cost by hand after the wrong purchase: the void keeps his cost, and the
// purchase after it averages with it.
TEST_F(Voids, ACostEditedByHandSinceIsKept) {
    const qint64 screw = product(u"S"_qs, u"مسمار"_qs, 10, 10, 15);
    const auto wrong = post(state(u"buy"_qs, {line(screw, 10, 1000)}, {}, supp));
    ProductFields typed = product_fields(screw);
    const ProductFields loaded = typed;
    typed.buy = u"12"_qs;
    ASSERT_TRUE(update_product(screw, loaded, typed, ask));
    const Row m = q(u"select qty_change, qty_after, cost_after, note, ref from stock_moves "
                    u"where prod=? and kind='cost'"_qs,
                    {screw})[0];
    EXPECT_EQ(m[0].to_real(), 0);
    EXPECT_EQ(m[1].to_real(), 20);
    EXPECT_EQ(m[2].to_real(), 12);
    EXPECT_EQ(m[3].to_text(), u"تعديل سعر الشراء من 505 إلى 12");
    post(state(u"buy"_qs, {line(screw, 10, 20)}, {}, supp));
    void_invoice(wrong.id, u"x"_qs);
    // 10 at 12 and 10 at 20
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {screw}), 16);
}

// Two purchases of 10 at 20 and 20 at 25 over 10 at 10, a third of 10 at 60 kept: whichever is
// voided first, voiding the other too leaves 10 at 10 and 10 at 60. A purchase voided after a
// later one was posted was still in the cost that later one found.
TEST_F(Voids, TwoPurchasesVoidedInEitherOrder) {
    struct Case {
        const char* name;
        bool earlier_first;
        double after_first; // the cost after the first void
    };
    const std::vector<Case> cases = {
        // 20 at 15, then 10 at 60
        {"the later one first", false, 30},
        // 10 at 10, 20 at 25, then 10 at 60
        {"the earlier one first", true, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 p =
            product(QStringLiteral("T%1").arg(&c - cases.data()), u"صنف"_qs, 10, 10, 80);
        const auto a = post(state(u"buy"_qs, {line(p, 10, 20)}, {}, supp));
        const auto b = post(state(u"buy"_qs, {line(p, 20, 25)}, {}, supp));
        post(state(u"buy"_qs, {line(p, 10, 60)}, {}, supp));
        post(state(u"sale"_qs, {line(p, 5, 80)}));
        EXPECT_EQ(col(u"select buy from products where id=?"_qs, {p}), 28);
        void_invoice(c.earlier_first ? a.id : b.id, u"x"_qs);
        EXPECT_NEAR(col(u"select buy from products where id=?"_qs, {p}), c.after_first, 1e-9);
        ASSERT_TRUE(void_cost_plan(c.earlier_first ? b.id : a.id)[0].exact);
        void_invoice(c.earlier_first ? b.id : a.id, u"x"_qs);
        EXPECT_EQ(col(u"select buy from products where id=?"_qs, {p}), 35);
        EXPECT_EQ(qty(p), 15);
        EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {p}), 60);
    }
}

// The last purchase price follows the purchases that stand.
TEST_F(Voids, LastPurchasePriceGoesBack) {
    const qint64 p = product(u"L"_qs, u"صنف"_qs, 0, 10, 30);
    const auto alone = post(state(u"buy"_qs, {line(p, 5, 20)}, {}, supp));
    void_invoice(alone.id, u"x"_qs);
    // no purchase left: the cost the product was entered with
    EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {p}), 10);
    const auto twelve = post(state(u"buy"_qs, {line(p, 5, 12)}, {}, supp));
    const auto thirty = post(state(u"buy"_qs, {line(p, 5, 30)}, {}, supp));
    void_invoice(thirty.id, u"x"_qs);
    EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {p}), 12);
    const auto fifteen = post(state(u"buy"_qs, {line(p, 5, 15)}, {}, supp));
    void_invoice(twelve.id, u"x"_qs); // not the latest: its price was not the last one
    EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {p}), 15);
    void_invoice(fifteen.id, u"x"_qs);
    EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {p}), 10);
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {p}), 10);
    EXPECT_EQ(qty(p), 0);
}

// A file of an older version may lack a purchase's movement: the purchase gives back the cost
// it found, and the void question is told that this is not exact.
TEST_F(Voids, APurchaseWithoutItsMovementGivesBackTheCostItFound) {
    const qint64 screw = product(u"S"_qs, u"مسمار"_qs, 10, 10, 15);
    const auto wrong = post(state(u"buy"_qs, {line(screw, 10, 1000)}, {}, supp));
    post(state(u"buy"_qs, {line(screw, 20, 20)}, {}, supp));
    q(u"delete from stock_moves where ref=?"_qs, {QString::number(wrong.id)});
    const auto plan = void_cost_plan(wrong.id);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_FALSE(plan[0].exact);
    EXPECT_EQ(plan[0].name, u"مسمار");
    void_invoice(wrong.id, u"x"_qs);
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {screw}), 10);
    EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {screw}), 20);
}

// A purchase return took goods out at their cost and left the average; voiding it brings them
// back as if it had never been posted.
TEST_F(Voids, PurchaseReturnVoidBringsTheGoodsBack) {
    const auto alone = post(state(u"bret"_qs, {line(apple, 4, 5)}, u"0"_qs, supp));
    EXPECT_TRUE(void_cost_plan(alone.id)[0].exact);
    void_invoice(alone.id, u"x"_qs);
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {apple}), 5);
    EXPECT_EQ(qty(apple), 10);

    const auto returned = post(state(u"bret"_qs, {line(apple, 4, 5)}, u"0"_qs, supp)); // 6 at 5
    post(state(u"buy"_qs, {line(apple, 6, 8)}, {}, supp));                             // 12 at 6.5
    EXPECT_TRUE(void_cost_plan(returned.id)[0].exact);
    void_invoice(returned.id, u"x"_qs);
    // 10 at 5 and 6 at 8: 16 at 6.125
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {apple}), 6.125);
    EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {apple}), 8);

    // sold past the stock after the return, then bought: without the return the shelf was
    // empty when 6 came at 8
    const qint64 p = product(u"R"_qs, u"صنف"_qs, 10, 5, 9);
    const auto back = post(state(u"bret"_qs, {line(p, 4, 5)}, u"0"_qs, supp));
    post(state(u"sale"_qs, {line(p, 10, 9)}));
    post(state(u"buy"_qs, {line(p, 6, 8)}, {}, supp));
    void_invoice(back.id, u"x"_qs);
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {p}), 8);
    EXPECT_EQ(qty(p), 6);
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
