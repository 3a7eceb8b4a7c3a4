/*
 * Checks net sales, gross profit and expenses over a date range, using rows written straight into
 * the tables.
 */
#include "ledger/figures.h"
#include "support/shop.h"

using namespace rf;

namespace {

using Figures = rf::test::Shop;

TEST_F(Figures, SalesAndProfitAreNetOfReturnsAndTax) {
    EXPECT_EQ(net_sales(u"2026-01-01"_qs, u"2026-12-31"_qs), 0);
    // Two units at half the cost each make the line's cost equal to the argument.
    auto invoice = [&](const char* kind, const char* date, double total, double tax, double cost) {
        q(u"insert into inv(kind, date, total, tax) values(?,?,?,?)"_qs, {kind, date, total, tax});
        q(u"insert into items(inv, prod, qty, price, cost) values(?, 1, 2, 1, ?)"_qs,
          {db().last_id(), cost / 2});
    };
    invoice("sale", "2026-03-01", 114, 14, 60);
    invoice("sret", "2026-03-31", 50, 0, 30);
    invoice("buy", "2026-03-10", 500, 0, 500);
    invoice("sale", "2026-04-01", 1000, 0, 0);
    q(u"insert into expenses(date, amount) values('2026-03-05', 70), ('2026-04-05', 1)"_qs);
    // The sale gives 114 - 14 = 100 and the return takes off 50, leaving 50. Profit is (100 - 60)
    // - (50 - 30) = 20, before expenses. Both ends of the range count, while the purchase and the
    // April rows do not.
    EXPECT_EQ(net_sales(u"2026-03-01"_qs, u"2026-03-31"_qs), 50);
    EXPECT_EQ(gross_profit(u"2026-03-01"_qs, u"2026-03-31"_qs), 20);
    EXPECT_EQ(expenses(u"2026-03-01"_qs, u"2026-03-31"_qs), 70);
    EXPECT_EQ(net_sales(u"2026-3-1"_qs, u"2026-3-31"_qs), 0); // another date form matches nothing
    EXPECT_TRUE(month_start().endsWith(u"-01"));
    EXPECT_EQ(month_start().size(), 10);
}

} // namespace
