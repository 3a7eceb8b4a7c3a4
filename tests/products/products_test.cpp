// Deleting products and counting stock: a product's history stays its own.
#include "ledger/journal.h"
#include "ledger/voids.h"
#include "products/product_import.h"
#include "products/products.h"
#include "support/shop.h"

using namespace rf;

namespace {

using ProductsScreen = rf::test::Shop;

// The cases share one shop and run in table order, so each sees the rows earlier ones left. Milk
// must still have stock for "with stock" before "counted to zero" counts it away, and the one
// deletable product comes last, when it holds the newest id.
TEST_F(ProductsScreen, OnlyAProductWithoutHistoryIsDeleted) {
    const struct {
        const char* name;
        // Called inside the loop, not while the table is built; otherwise milk would already be
        // counted to zero when its stock is tested.
        std::function<qint64()> make; // the product, in the state under test
        const char16_t* refused;      // the start of the refusal, nullptr: deleted
    } cases[] = {
        {"sold",
         [this] {
             post(state(u"sale"_qs, {line(apple, 1, 8)}));
             return apple;
         },
         u"الصنف \"تفاح\" عليه حركة فواتير"},
        {"only voided lines",
         [this] {
             // All 5 in stock are sold and the sale is then voided, so the refusal has to name
             // voided invoices, unlike the live sale of the first case.
             const qint64 p = product(u"V1"_qs, u"فانيليا"_qs, 5, 1, 2);
             const auto r = post(state(u"sale"_qs, {line(p, 5, 2)}));
             void_invoice(r.id, u"خطأ"_qs);
             return p;
         },
         u"الصنف \"فانيليا\" عليه فواتير ملغاة"},
        {"with stock", [this] { return milk; }, u"رصيد الصنف \"لبن\" ليس صفراً"},
        {"counted to zero",
         [this] {
             // With the stock at zero the quantity no longer stands in the way; the movement that
             // the count wrote does.
             count_stock(milk, 0, u"تالف"_qs);
             return milk;
         },
         u"الصنف \"لبن\" له حركات مخزون"},
        {"only its cost edited",
         [this] {
             // Starts with no stock and is never sold, which leaves the cost edit as the one thing
             // that can block deletion.
             const qint64 p = product(u"E1"_qs, u"عدس"_qs, 0, 1, 2);
             ProductFields typed = product_fields(p);
             // Copied before the cost is changed, since update_product is given the form as loaded
             // and as typed.
             const ProductFields loaded = typed;
             typed.buy = u"1.5"_qs;
             update_product(p, loaded, typed, ask);
             return p;
         },
         u"الصنف \"عدس\" له حركات مخزون"},
        {"in a held invoice",
         [this] {
             const qint64 p = product(u"H1"_qs, u"حلاوة"_qs, 0, 1, 2);
             // The product is named only inside the JSON text of the held cart, as the first
             // element of its line, so a search of invoice lines or movements would not find it.
             q(u"insert into held(ts, kind, label, data) values('2026-01-01 10:00', 'sale', '', ?)"_qs,
               {QStringLiteral(R"({"cart":[[%1,"H1","حلاوة",1,2,1]],"disc":""})").arg(p)});
             return p;
         },
         u"الصنف \"حلاوة\" موجود في فاتورة معلّقة"},
        {"no history, an extra barcode",
         [this] {
             const qint64 p = product(u"N1"_qs, u"نعناع"_qs, 0, 1, 2);
             q(u"insert into barcodes(code, prod) values('777', ?)"_qs, {p});
             return p;
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = c.make();
        const auto refusal = delete_refusal(id);
        if (c.refused) {
            // An assertion that stops the test, because the next line dereferences the refusal.
            ASSERT_TRUE(refusal);
            EXPECT_TRUE(refusal->startsWith(QString::fromUtf16(c.refused)))
                << refusal->toStdString();
            // delete_product has to refuse by itself, even for a caller that never asked
            // delete_refusal.
            EXPECT_THROW(delete_product(id), Refusal);
            EXPECT_EQ(col(u"select count(*) from products where id=?"_qs, {id}), 1);
            continue;
        }
        EXPECT_FALSE(refusal);
        delete_product(id);
        EXPECT_EQ(col(u"select count(*) from products where id=?"_qs, {id}), 0);
        EXPECT_EQ(col(u"select count(*) from barcodes where prod=?"_qs, {id}), 0);
        // Counts deletions in the whole audit table: 1 holds because a single case deletes, and it
        // also shows that the refused attempts logged none.
        EXPECT_EQ(col(u"select count(*) from audit where action='حذف صنف'"_qs), 1);
        // the newest id goes to the next product, which finds no history of the deleted one
        const qint64 next = product(u"N2"_qs, u"جديد"_qs, 0, 1, 2);
        // The two checks below mean something only if the id really is reused; a fresh id would
        // have no rows anyway.
        EXPECT_EQ(next, id);
        EXPECT_EQ(col(u"select count(*) from stock_moves where prod=?"_qs, {next}), 0);
        EXPECT_EQ(col(u"select count(*) from barcodes where prod=?"_qs, {next}), 0);
    }
}

TEST_F(ProductsScreen, AnEditWritesOnlyWhatWasChanged) {
    // Taken before the purchase, so from here on the form holds a stale cost.
    const ProductFields loaded = product_fields(apple);
    EXPECT_EQ(loaded.name, u"تفاح");
    // a purchase posted while the form was open: new average cost with four decimals
    post(state(u"buy"_qs, {line(apple, 3, 5.3333)}));
    // Ten apples at 5 and three at 5.3333 average 65.9999 / 13, about 5.0769. Saving the form's
    // old 5 would lose that.
    const double cost = col(u"select buy from products where id=?"_qs, {apple});
    const double stock = qty(apple);
    // Both copies carry the same stale cost, so it counts as untouched although the database has
    // moved on; only the name differs.
    ProductFields typed = loaded;
    typed.name = u" تفاح أحمر "_qs;
    EXPECT_TRUE(update_product(apple, loaded, typed, ask));
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {apple}), cost);
    EXPECT_EQ(qty(apple), stock);
    EXPECT_EQ(one(q(u"select name from products where id=?"_qs, {apple})).to_text(), u"تفاح أحمر");
    EXPECT_EQ(col(u"select count(*) from stock_moves where kind='cost'"_qs), 0);

    // the cost typed by hand is kept in the product's history, which a void replays; the same
    // figure typed otherwise changes nothing
    const struct {
        const char16_t* typed;
        // A running total: 6.5 replaces the average and writes the first movement, 6.50 is the
        // same number and adds none, 6 writes the second.
        double moves; // cost movements so far
    } costs[] = {{u"6.5", 1}, {u"6.50", 1}, {u"6", 2}};
    for (const auto& c : costs) {
        // Reloaded each round, so that the typed cost is compared with what the previous round
        // stored.
        typed = product_fields(apple);
        const ProductFields shown = typed;
        typed.buy = QString::fromUtf16(c.typed);
        EXPECT_TRUE(update_product(apple, shown, typed, ask));
        EXPECT_EQ(col(u"select count(*) from stock_moves where kind='cost'"_qs), c.moves);
    }
    // The newest cost movement is the change from 6.5 to 6. It moves no stock, so its quantity
    // change is 0 and the quantity after it is the stock since the purchase.
    const Row m = q(u"select prod, qty_change, qty_after, cost_after, note from stock_moves "
                    u"where kind='cost' order by id desc limit 1"_qs)[0];
    EXPECT_EQ(m[0].to_int(), apple);
    EXPECT_EQ(m[1].to_real(), 0);
    EXPECT_EQ(m[2].to_real(), stock);
    EXPECT_EQ(m[3].to_real(), 6);
    EXPECT_EQ(m[4].to_text(), u"تعديل سعر الشراء من 6.5 إلى 6");
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {apple}), 6);

    const struct {
        const char* what;
        ProductFields typed;
        const char16_t* told; // start of what the owner is told
    } refused[] = {
        {"a code that is another product's extra barcode",
         {u"7001"_qs, u"تفاح"_qs, {}, {}, u"5"_qs, u"8"_qs, u"5"_qs},
         u"هذا الكود مستخدم لصنف"},
        {"a price read two ways",
         {u"A1"_qs, u"تفاح"_qs, {}, {}, u"5"_qs, u"1,250"_qs, u"5"_qs},
         u"سعر البيع غير صحيح"},
        {"no name", {u"A1"_qs, u" "_qs, {}, {}, u"5"_qs, u"8"_qs, u"5"_qs}, u"اكتب اسم الصنف"},
    };
    // Must come before the dump below, or the barcode itself would show up as a difference.
    q(u"insert into barcodes(code, prod) values('7001', ?)"_qs, {milk});
    // Comparing the whole database catches a partial write in any table, not just in products.
    const QString before = rf::test::dump(db());
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(update_product(apple, product_fields(apple), c.typed, ask));
        EXPECT_TRUE(ask.last().text.startsWith(QString::fromUtf16(c.told)))
            << ask.last().text.toStdString();
    }
    EXPECT_EQ(rf::test::dump(db()), before);
}

// An import that changes a product's cost leaves it in the history as a hand edit does; a new
// product and a cost that stays write none.
TEST_F(ProductsScreen, AnImportedCostIsKeptInTheHistory) {
    // Apple goes from 5 to 5.25 and milk keeps its cost. The two rows without a code share a name
    // and become one new product, whose two differing costs must still write no movement.
    Sheet sheet;
    sheet.rows = {{1, {u"الكود"_qs, u"الاسم"_qs, u"سعر الشراء"_qs}},
                  {2, {u"A1"_qs, u"تفاح"_qs, u"5.25"_qs}},
                  {3, {u"M1"_qs, u"لبن"_qs, u"20"_qs}},
                  {4, {QString(), u"بسكويت"_qs, u"3"_qs}},
                  {5, {QString(), u"بسكويت"_qs, u"4"_qs}}};
    const ImportPlan plan = plan_import(sheet);
    ASSERT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
    ASSERT_EQ(plan.added, 1);
    apply_import(plan, u"أصناف.csv"_qs);
    const Rows m = q(u"select prod, qty_change, qty_after, cost_after, note from stock_moves "
                     u"where kind='cost'"_qs);
    // Covers every product at once, and stops the test before m[0] is read if there is no row.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0].to_int(), apple);
    EXPECT_EQ(m[0][1].to_real(), 0);
    EXPECT_EQ(m[0][2].to_real(), 10);
    EXPECT_EQ(m[0][3].to_real(), 5.25);
    EXPECT_EQ(m[0][4].to_text(), u"تعديل سعر الشراء من 5 إلى 5.25 (استيراد)");
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {apple}), 5.25);
}

TEST_F(ProductsScreen, ACountKeepsGramsAndWritesNothingWhenItAgrees) {
    const struct {
        const char16_t* typed;
        // Empty means the text is not a usable count, which keeps an empty field apart from a
        // typed 0. A negative count is accepted, while infinity and 1e999, too large for a double,
        // are not.
        std::optional<double> want;
    } typed[] = {{u"2.375", 2.375},   {u"٢٫٣٧٥", 2.375},       {u"-3", -3},
                 {u"0", 0},           {u"inf", std::nullopt},  {u"abc", std::nullopt},
                 {u"", std::nullopt}, {u"1e999", std::nullopt}};
    for (const auto& c : typed)
        EXPECT_EQ(read_count(QString::fromUtf16(c.typed)), c.want)
            << QString::fromUtf16(c.typed).toStdString();

    EXPECT_TRUE(count_stock(apple, 2.375, u"جرد"_qs));
    // 2.375 is exact in binary, so plain equality is enough here.
    EXPECT_EQ(qty(apple), 2.375);
    // Taken after the first count, so these totals include what it wrote and the repeated count
    // must leave them unchanged.
    const double moves = col(u"select count(*) from stock_moves"_qs);
    const double audits = col(u"select count(*) from audit"_qs);
    EXPECT_FALSE(count_stock(apple, 2.375, u"جرد"_qs));
    EXPECT_EQ(col(u"select count(*) from stock_moves"_qs), moves);
    EXPECT_EQ(col(u"select count(*) from audit"_qs), audits);
}

} // namespace
