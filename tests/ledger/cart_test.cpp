/*
 * Works out what a cart costs and how a payment settles it: typed discount to amount, tax on what
 * remains, then the received sum split into paid, change, credit and shortfall. The tests call
 * free functions on a one-line cart or a bare total. Tax settings come from the shared session,
 * which the fixture resets before each test so that tax switched on in one does not reach the
 * next.
 */
#include "data/session.h"
#include "data/settings.h"
#include "ledger/cart.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using namespace rf;

namespace {

struct Totals_ : ::testing::Test {
    void SetUp() override {
        session() = Session{};
    }
    // A quantity of 1 makes the subtotal equal to the argument.
    Cart cart(double sub) { return {CartLine{1, u"c"_qs, u"n"_qs, 1, sub, 0}}; }
};

TEST_F(Totals_, DiscountAsAmountOrPercent) {
    const Cart c = cart(250);
    EXPECT_EQ(discount_amount(c, u"10%"_qs), 25.0);
    EXPECT_EQ(discount_amount(c, u" 10٪ "_qs), 25.0);
    EXPECT_EQ(discount_amount(c, u"abc"_qs), 0.0);
    EXPECT_EQ(discount_amount(c, u""_qs), 0.0);
    EXPECT_EQ(discount_amount(c, u"12,5"_qs), 12.5);
    EXPECT_EQ(discount_amount(cart(10), u"33.333%"_qs), 3.33); // a percentage is rounded as money
    EXPECT_EQ(discount_amount(cart(10), u"3.333"_qs), 3.333);  // an amount is not
    EXPECT_EQ(total(c, u"10%"_qs, u"sale"_qs), 225.0);
}

TEST_F(Totals_, TaxComesAfterTheDiscount) {
    session().tax.on = true;
    session().tax.rate = 14;
    const Cart c = cart(200);
    // 200 less 100 leaves 100, 14% of that is 14, and the total is 114. A purchase gets no tax and
    // stays at 100.
    const auto t = totals(c, u"100"_qs, u"sale"_qs);
    EXPECT_EQ(t.total, 114.0);
    EXPECT_EQ(t.tax, 14.0);
    EXPECT_EQ(tax_amount(c, u"100"_qs, u"buy"_qs), 0.0);
    EXPECT_EQ(total(c, u"100"_qs, u"buy"_qs), 100.0);
}

TEST_F(Totals_, SettlementCases) {
    struct Case {
        const char* kind;
        bool party;
        const char16_t* received_text;
        double total, paid, change, credit, short_;
        bool typed;
        // Both stay unset unless a purchase is overpaid. Without a party, 90.01 on 90 is bad and
        // only 90 counts as paid; with one, 100 on 90 is accepted with 10 over. 90.003 rounds to
        // 90 and is no excess.
        std::optional<double> over;
        std::optional<bool> bad;
    };
    const Case cases[] = {
        {"sale", false, u"", 100, 100, 0, 0, 0, false, {}, {}},
        {"sale", true, u"", 100, 100, 0, 0, 0, false, {}, {}},
        {"sale", true, u"0", 100, 0, 0, 100, 0, true, {}, {}},
        {"sale", false, u"0", 100, 0, 0, 0, 100, true, {}, {}},
        {"sale", false, u"200", 153.5, 153.5, 46.5, 0, 0, true, {}, {}},
        {"sale", false, u"100000", 1, 1, 99999, 0, 0, true, {}, {}}, // never an excess on a sale
        {"buy", false, u"90.003", 90, 90, 0, 0, 0, true, {}, {}},
        {"buy", false, u"90.01", 90, 90, 0, 0, 0, true, 0.01, true},
        {"buy", true, u"100", 90, 100, 0, 0, 0, true, 10.0, false},
        {"sret", true, u"60", 100, 60, 0, 40, 0, true, {}, {}},
        {"bret", false, u"50", 50, 50, 0, 0, 0, true, {}, {}},
    };
    for (const Case& c : cases) {
        const auto s =
            settle(c.total, QString::fromLatin1(c.kind), c.party, QString::fromUtf16(c.received_text));
        const std::string at = std::string(c.kind) + " " + QString::fromUtf16(c.received_text).toStdString();
        EXPECT_DOUBLE_EQ(s.paid, c.paid) << at;
        EXPECT_DOUBLE_EQ(s.change, c.change) << at;
        EXPECT_DOUBLE_EQ(s.credit, c.credit) << at;
        EXPECT_DOUBLE_EQ(s.short_, c.short_) << at;
        EXPECT_EQ(s.typed, c.typed) << at;
        EXPECT_EQ(s.over, c.over) << at;
        EXPECT_EQ(s.bad, c.bad) << at;
    }
}

} // namespace
