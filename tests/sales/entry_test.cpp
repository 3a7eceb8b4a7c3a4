/*
 * Checks how text typed at the counter becomes quantities, amounts, labels, customers and
 * products. The Entry tests call functions on plain values and carts; those whose wording depends
 * on currency or tax first set them in session(), which is shared state. The Counter tests run on
 * the shop fixture's database: they call add_customer, add_product or link_code, then read the
 * stored rows back with SQL. Questions and warnings go through ask, whose answers must be set
 * before the call that asks.
 */
#include "data/session.h"
#include "ledger/labels.h"
#include "parties/parties.h"
#include "sales/entry.h"
#include "support/shop.h"

using namespace rf;

namespace {

TEST(Entry, QuantityPrefix) {
    // A prefix counts only when it is a sensible number followed by a code. With zero, a missing
    // code, a letter in front or a number as large as 99999999, the whole text stays the code and
    // the quantity is 1, so nothing typed is lost.
    const struct {
        const char16_t* in;
        double n;
        const char16_t* code;
    } cases[] = {{u"5*A1", 5, u"A1"},     {u"5 × A1", 5, u"A1"},
                 {u"2.5*A1", 2.5, u"A1"}, {u"2,5 * A1", 2.5, u"A1"},
                 {u"0*A1", 1, u"0*A1"},   {u"A1", 1, u"A1"},
                 {u"٣*A1", 3, u"A1"},     {u"5*", 1, u"5*"},
                 {u"x5*A1", 1, u"x5*A1"}, {u"99999999*A1", 1, u"99999999*A1"}};
    for (const auto& c : cases) {
        const QtyCode r = split_qty(QString::fromUtf16(c.in));
        EXPECT_EQ(r.n, c.n) << QString::fromUtf16(c.in).toStdString();
        EXPECT_EQ(r.code, QString::fromUtf16(c.code));
    }
}

TEST(Entry, QuickAmountsAsTyped) {
    // An empty list and nullopt differ: empty text is a valid choice of no amounts, while nullopt
    // means the text was refused. One bad amount refuses the whole text, repeats collapse into
    // one, and five amounts are too many.
    const struct {
        const char16_t* typed;
        std::optional<QList<double>> want;
    } cases[] = {
        {u"50,100,200", QList<double>{50, 100, 200}},
        {u"200 100 50", QList<double>{50, 100, 200}}, // in rising order
        {u"١٠٠، ٢٠٠؛ ٥٠٠", QList<double>{100, 200, 500}},
        {u"0.5, 1", QList<double>{0.5, 1}},
        {u"", QList<double>{}},
        {u"10,10", QList<double>{10}},
        {u"0,5", std::nullopt}, // a decimal comma reads as two amounts, one of them zero
        {u"50,-100", std::nullopt},
        {u"50,abc", std::nullopt},
        {u"1e999", std::nullopt},
        {u"1,2,3,4,5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_quick_amounts(QString::fromUtf16(c.typed)), c.want)
            << QString::fromUtf16(c.typed).toStdString();
    EXPECT_EQ(currency_quick_amounts(u"ج.م"_qs), (QList<double>{50, 100, 200}));
    EXPECT_EQ(currency_quick_amounts(u"د.ع"_qs), (QList<double>{5000, 10000, 25000}));
    // A currency without amounts of its own falls back to 50, 100 and 200.
    EXPECT_EQ(currency_quick_amounts(u"?"_qs), (QList<double>{50, 100, 200}));
    EXPECT_TRUE(sold_by_weight(u"كيلو"_qs));
    EXPECT_TRUE(sold_by_weight(u"غرام"_qs));
    EXPECT_FALSE(sold_by_weight(u"قطعة"_qs));
}

TEST(Entry, MergeOnlyAtTheSamePrice) {
    Cart cart;
    const ProductRow p{7, u"A1"_qs, u"تفاح"_qs, 8, 5, 10, 0, {}};
    EXPECT_EQ(merge_line(cart, p, 1, 8), 0);
    EXPECT_EQ(merge_line(cart, p, 2, 8), 0);
    EXPECT_EQ(merge_line(cart, p, 1, 9), 1);
    EXPECT_EQ(cart[0].qty, 3);
    // The line's cost is the product's buying price of 5, whatever price it is sold at.
    EXPECT_EQ(cart[0].cost, 5);
}

TEST(Entry, BalanceText) {
    session().currency = Currency{};
    // The sign reads differently by party: a positive balance is what a customer owes the shop,
    // but what the shop owes a supplier. Both are toned bad, and their negatives good. 0.003 would
    // print as 0.00, so it counts as settled.
    const struct {
        double b;
        bool cust;
        const char16_t* text;
        Tone tone;
    } cases[] = {{150.5, true, u"عليه 150.50 ج.م", Tone::bad},
                 {-20, true, u"له لدينا 20.00 ج.م", Tone::good},
                 {0.003, true, u"الحساب مصفّر", Tone::plain},
                 {0, false, u"الحساب مصفّر", Tone::plain},
                 {30, false, u"علينا للمورد 30.00 ج.م", Tone::bad},
                 {-30, false, u"المورد عليه لنا 30.00 ج.م", Tone::good}};
    for (const auto& c : cases) {
        const BalanceText s = balance_text(c.cust ? CUSTOMERS : SUPPLIERS, c.b);
        EXPECT_EQ(s.text, QString::fromUtf16(c.text));
        EXPECT_EQ(s.tone, c.tone);
    }
}

TEST(Entry, ChangeLabel) {
    session().currency = Currency{};
    session().tax = Tax{};
    // One piece at 100, so the expected differences can be read straight off the received amount:
    // 80 is 20 short and 150 leaves 50 change.
    const Cart c100{{1, u"A"_qs, u"أ"_qs, 1, 100, 0}};
    const Cart c60{{1, u"A"_qs, u"أ"_qs, 1, 60, 0}};
    struct Case {
        const char* kind;
        const Cart* cart;
        const char16_t* received_text;
        // An empty party means nobody was picked from the list. That decides where an excess may
        // go: without a supplier, a purchase paid 120 against 100 asks for a correction; with one,
        // the extra 20 goes to the supplier's account.
        std::optional<qint64> party;
        std::optional<double> bal;
        bool keep_change;
        const char16_t* text;
        // Keeping the change as credit is offered on a sale with change due and a customer to
        // credit it to. It stays offered once ticked, so the choice can be undone.
        bool show_keep;
    };
    const Case cases[] = {
        {"sale", &c100, u"", {}, {}, false, u"اكتب المبلغ المستلم ليظهر الباقي", false},
        {"buy", &c100, u"", {}, {}, false, u"", false},
        {"sale", &c100, u"80", {}, {}, false, u"ناقص 20.00", false},
        {"sale", &c100, u"150", {}, {}, false, u"الباقي للعميل: 50.00", false},
        {"sale", &c100, u"150", 4, 0.0, false, u"الباقي للعميل: 50.00", true},
        {"sale", &c100, u"150", 4, 0.0, true, u"رصيد للعميل: 50.00\n(يتخصم من فاتورته الجاية)",
         true},
        {"sale", &c100, u"100", {}, {}, false, u"المبلغ بالضبط ✔", false},
        {"buy",
         &c100,
         u"120",
         {},
         {},
         false,
         u"المبلغ أكبر من الإجمالي بـ 20.00\nصحّحه أو اختر المورد من القائمة",
         false},
        {"buy", &c100, u"120", 9, 0.0, false,
         u"زيادة عن الإجمالي: 20.00\nستُسجَّل في حساب المورد (شركة)", false},
        {"sret", &c60, u"20", 4, 100.0, false,
         u"آجل على العميل: 40.00\nبعد الفاتورة: عليه 60.00 ج.م", false},
    };
    // In the last case the goods returned are worth 60 and 20 is handed back, so the other 40
    // comes off the customer's debt of 100 and leaves 60.
    for (const Case& c : cases) {
        const ChangeView v =
            change_text(QString::fromLatin1(c.kind), *c.cart, {}, QString::fromUtf16(c.received_text),
                        c.party, u"شركة"_qs, c.bal, c.keep_change, false);
        EXPECT_EQ(v.label.text, QString::fromUtf16(c.text))
            << c.kind << " " << QString::fromUtf16(c.received_text).toStdString();
        EXPECT_EQ(v.show_keep, c.show_keep) << c.kind;
    }
    // With an empty cart the label stays blank even though 5 was typed; there is no total to
    // compare it with.
    EXPECT_EQ(change_text(u"sale"_qs, {}, {}, u"5"_qs, {}, {}, {}, false, false).label.text, u"");
}

TEST(Entry, TotalCaptions) {
    session().currency = Currency{};
    session().tax = Tax{};
    const Cart c{{1, u"A"_qs, u"أ"_qs, 1, 250, 0}};
    // 10% of 250 is 25, which leaves 225 to pay; the caption names the amount taken off, not the
    // percentage.
    Totals t = totals(c, u"10%"_qs, u"sale"_qs);
    EXPECT_EQ(total_caption(t), u"الإجمالي  (بعد خصم 25.00)");
    EXPECT_EQ(t.total, 225);
    // With incl still off, tax is added on top of the price: 100.00 before tax plus 14% makes
    // 14.00 of tax.
    session().tax.on = true;
    session().tax.rate = 14;
    const Cart h{{1, u"A"_qs, u"أ"_qs, 1, 100, 0}};
    EXPECT_EQ(total_caption(totals(h, {}, u"sale"_qs)),
              u"الإجمالي\nقبل الضريبة 100.00 + ضريبة القيمة المضافة 14%: 14.00");
    // Now the 100 already contains the tax, so its share is 100 - 100 / 1.14 = 12.28 and not
    // 14.00.
    session().tax.incl = true;
    EXPECT_EQ(total_caption(totals(h, {}, u"sale"_qs)),
              u"الإجمالي\nشامل ضريبة القيمة المضافة 14%: 12.28");
    // Lines and pieces are counted apart: two lines, and 2 + 0.5 = 2.5 pieces, so weighed goods
    // add their fraction.
    EXPECT_EQ(count_text({{1, {}, {}, 2, 1, 0}, {2, {}, {}, 0.5, 1, 0}}),
              u"عدد الأصناف: 2   |   عدد القطع: 2.5");
    // Puts the tax back to its default, since the session outlives this test and a later one would
    // otherwise start with 14%.
    session().tax = Tax{};
}

TEST(Entry, CustomerSearchByNameOrPhoneDigits) {
    EXPECT_TRUE(customer_matches(u""_qs, u"منى"_qs, {}));
    EXPECT_TRUE(customer_matches(u"Ali"_qs, u"ali hassan"_qs, {}));
    EXPECT_FALSE(customer_matches(u"٩٩٩"_qs, u"x"_qs, u"0100-123 456"_qs));
    EXPECT_TRUE(customer_matches(u"١٢٣"_qs, u"x"_qs, u"0100-123 456"_qs));
    // A search without digits must not turn into an empty phone search, which would match every
    // customer who has a number.
    EXPECT_FALSE(customer_matches(u"abc"_qs, u"x"_qs, u"0100123456"_qs));
}

using Counter = rf::test::Shop;

TEST_F(Counter, NewCustomerRules) {
    NewParty r = add_customer(u"  "_qs, u"01001234567"_qs);
    EXPECT_EQ(r.msg, u"اكتب اسم العميل");
    // Seven digits are too few for a phone; the eight-digit number further down is accepted.
    r = add_customer(u"سعيد"_qs, u"1234567"_qs);
    EXPECT_EQ(r.msg, u"اكتب رقم الهاتف بشكل صحيح (أرقام فقط)");
    // Name and phone are tidied before they are stored: outer spaces go, inner runs shrink to one,
    // and the phone keeps only its digits, written as 0 to 9.
    r = add_customer(u"  سعيد   علي "_qs, u"٠١٠٠-١٢٣ ٤٥٦٧"_qs);
    ASSERT_TRUE(r.id);
    const Row c = q(u"select name, phone, note, kind, bal from parties where id=?"_qs, {*r.id})[0];
    EXPECT_EQ(c[0].to_text(), u"سعيد علي");
    EXPECT_EQ(c[1].to_text(), u"01001234567");
    EXPECT_EQ(c[2].to_text(), u"أُضيف من شاشة البيع");
    EXPECT_EQ(one(q(u"select action from audit"_qs)).to_text(), u"إضافة عميل من شاشة البيع");
    // The duplicate check works on the tidied name, so different spacing and another phone do not
    // get round it. The next call tries the reverse, a new name with a phone already stored, and
    // is refused too.
    r = add_customer(u"سعيد  علي"_qs, u"99999999"_qs);
    EXPECT_EQ(r.msg, u"هذا العميل مسجّل من قبل: سعيد علي - 01001234567.\nاختاره من القائمة.");
    r = add_customer(u"آخر"_qs, u"0100 1234567"_qs);
    EXPECT_FALSE(r.id);
    // A customer added by a cashier carries the cashier's name in the note, unlike the owner's
    // entry above.
    session().role = u"cashier"_qs;
    session().user_name = u"سارة"_qs;
    r = add_customer(u"جديد"_qs, u"12345678"_qs);
    ASSERT_TRUE(r.id);
    EXPECT_EQ(one(q(u"select note from parties where id=?"_qs, {*r.id})).to_text(),
              u"أُضيف من شاشة البيع (كاشير: سارة)");
}

TEST_F(Counter, NewProductWithOpeningStock) {
    // The fields go by position: name, selling price, buying price, unit and opening quantity,
    // with the code last. Those left empty here are filled with defaults, checked below.
    auto id = add_product({u"شاي"_qs, u"10"_qs, u"7"_qs, {}, u"12"_qs, {}, {}}, ask);
    ASSERT_TRUE(id);
    const Row p = q(u"select code, unit, cat, qty, minq from products where id=?"_qs, {*id})[0];
    EXPECT_EQ(p[0].to_text(), u"1001");
    EXPECT_EQ(p[1].to_text(), u"قطعة");
    EXPECT_EQ(p[2].to_text(), u"عام");
    EXPECT_EQ(p[3].to_real(), 12);
    EXPECT_EQ(p[4].to_real(), 5);
    // The opening quantity is written twice, on the product and as an open movement, and the two
    // must agree.
    const Row m = q(u"select kind, qty_change, note from stock_moves where prod=?"_qs, {*id})[0];
    EXPECT_EQ(m[0].to_text(), u"open");
    EXPECT_EQ(m[1].to_real(), 12);
    EXPECT_EQ(m[2].to_text(), u"رصيد افتتاحي");
    // no stock, no movement; a taken code and an empty name keep the dialog open
    id = add_product({u"سكر"_qs, {}, {}, {}, u"0"_qs, {}, u"S1"_qs}, ask);
    ASSERT_TRUE(id);
    EXPECT_EQ(col(u"select count(*) from stock_moves where prod=?"_qs, {*id}), 0);
    EXPECT_FALSE(add_product({u"x"_qs, {}, {}, {}, {}, {}, u"s1"_qs}, ask));
    EXPECT_EQ(ask.last().text, u"هذا الكود مستخدم لصنف: سكر");
    EXPECT_FALSE(add_product({u" "_qs, {}, {}, {}, {}, {}, {}}, ask));
    EXPECT_EQ(ask.last().text, u"اكتب اسم الصنف");
    // A repeated name is only questioned, not refused outright: the answer no cancels the product
    // here, and yes would let it through.
    ask.answers = {false};
    EXPECT_FALSE(add_product({u"سكر"_qs, {}, {}, {}, {}, {}, {}}, ask));
    EXPECT_EQ(ask.last().title, u"اسم متكرر");
}

TEST_F(Counter, NewProductCodesAndFiguresAsTyped) {
    // This extra barcode and the product ABC exist so that two of the cases below run into a code
    // already in use.
    q(u"insert into barcodes(code, prod) values('7001', ?)"_qs, {milk});
    product(u"ABC"_qs, u"أ ب ج"_qs, 0, 1, 2);
    const struct {
        const char* what;
        NewProduct typed;
        const char16_t* code; // the stored code; nullptr: refused
        double sell = 0;
        const char16_t* unit = nullptr;
    } cases[] = {
        {"empty code: the next free one",
         {u"ورق"_qs, u"5"_qs, {}, {}, {}, {}, {}},
         u"1001",
         5,
         u"قطعة"},
        {"an extra barcode is taken", {u"ورق2"_qs, u"5"_qs, {}, {}, {}, {}, u"7001"_qs}, nullptr},
        {"letter case is the same code", {u"ورق3"_qs, u"5"_qs, {}, {}, {}, {}, u"abc"_qs}, nullptr},
        {"2,5 is a decimal",
         {u"ورق4"_qs, u"2,5"_qs, {}, u" غرام "_qs, {}, {}, u"P4"_qs},
         u"P4",
         2.5,
         u"جرام"},
        {"1,250 reads two ways", {u"ورق5"_qs, u"1,250"_qs, {}, {}, {}, {}, u"P5"_qs}, nullptr},
        {"nan", {u"ورق6"_qs, u"nan"_qs, {}, {}, {}, {}, u"P6"_qs}, nullptr},
        {"Arabic-Indic digits and marks",
         {u"ورق7"_qs, u"٣"_qs, {}, u"g"_qs, {}, {}, QStringLiteral("\u200F١٢٣٤\uFEFF")},
         u"1234",
         3,
         u"جرام"},
    };
    // Units are stored under one spelling, so both غرام and g come back as جرام. The invisible
    // marks around the last code are dropped and its digits become 1234. 1,250 could mean 1250 or
    // 1.25, so it is refused rather than guessed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto id = add_product(c.typed, ask);
        if (!c.code) {
            EXPECT_FALSE(id);
            continue;
        }
        ASSERT_TRUE(id);
        const Row p = q(u"select code, sell, unit from products where id=?"_qs, {*id})[0];
        EXPECT_EQ(p[0].to_text(), QString::fromUtf16(c.code));
        EXPECT_EQ(p[1].to_real(), c.sell);
        EXPECT_EQ(p[2].to_text(), QString::fromUtf16(c.unit));
    }
}

TEST_F(Counter, NewProductRefusesFiguresNoPersonMeans) {
    const qint64 before = col(u"select count(*) from products"_qs);
    const struct {
        const char16_t *sell, *buy, *qty;
    } cases[] = {
        {u"inf", u"", u""}, {u"nan", u"", u""},
        {u"-5", u"", u""},  {u"", u"1e999", u""},
        {u"5", u"", u"-3"}, {u"5", u"", u"6221234567890"},
        {u"abc", u"", u""}, {u"5", u"", u"12.6221234567890"},
    };
    // An empty price is allowed, so in the 1e999 row it is the buying price that causes the
    // refusal. Among the quantities, a negative one, one in the trillions and one with thirteen
    // decimals are turned down.
    for (const auto& c : cases) {
        EXPECT_FALSE(add_product({u"ورق"_qs,
                                  QString::fromUtf16(c.sell),
                                  QString::fromUtf16(c.buy),
                                  {},
                                  QString::fromUtf16(c.qty),
                                  {},
                                  {}},
                                 ask))
            << QString::fromUtf16(c.sell).toStdString() << QString::fromUtf16(c.qty).toStdString();
        EXPECT_EQ(ask.last().kind, u"warn");
    }
    // A refusal must leave nothing behind, neither a product nor an opening movement.
    EXPECT_EQ(col(u"select count(*) from products"_qs), before);
    EXPECT_EQ(col(u"select count(*) from stock_moves where kind='open'"_qs), 0);
    // Arabic separators read as figures
    const auto id = add_product({u"ورق"_qs, u"١٠٫٥"_qs, {}, {}, u"١٬٢٠٠"_qs, {}, {}}, ask);
    ASSERT_TRUE(id);
    // One figure checks both columns: a price of 10.5 times 10 gives 105, and the quantity of 1200
    // is added to it.
    EXPECT_EQ(col(u"select sell * 10 + qty from products where id=?"_qs, {*id}), 105 + 1200);
}

TEST_F(Counter, LinkingACode) {
    ask.answers = {true};
    EXPECT_TRUE(link_code(u"622000"_qs, apple, ask));
    EXPECT_EQ(find_code(u"622000"_qs).prod.id, apple);
    ask.answers = {true};
    // The prepared yes does not help: a code in use is refused, and the message names the product
    // that has it.
    EXPECT_FALSE(link_code(u"622000"_qs, milk, ask));
    EXPECT_EQ(ask.last().text, u"هذا الباركود مستخدم لصنف: تفاح");
    ask.answers = {false};
    EXPECT_FALSE(link_code(u"777"_qs, milk, ask));
    // Neither refused link left a row, so only the first one counts.
    EXPECT_EQ(col(u"select count(*) from barcodes"_qs), 1);
}

TEST_F(Counter, AutomaticCodesStepPastTakenNumbers) {
    // Past eight digits the largest code no longer counts, so the next number is taken already.
    for (const char* code : {"99999999", "100000000"})
        ASSERT_TRUE(add_product(
            {QString::fromLatin1(code), {}, {}, {}, {}, {}, QString::fromLatin1(code)}, ask));
    ask.answers = {true};
    ASSERT_TRUE(link_code(u"100000001"_qs, milk, ask)); // an extra barcode takes a number too
    // 100000001 is in use as an extra barcode, so the first free number is 100000002. Storing that
    // product takes it, and the second round has to step on to 100000003.
    for (const char16_t* want : {u"100000002", u"100000003"}) {
        const auto id = add_product({u"صنف بلا كود"_qs, {}, {}, {}, {}, {}, {}}, ask);
        ASSERT_TRUE(id) << ask.last().text.toStdString();
        EXPECT_EQ(one(q(u"select code from products where id=?"_qs, {*id})).to_text(),
                  QString::fromUtf16(want));
        ask.answers = {true}; // the same name again: yes, another product
    }
}

} // namespace
