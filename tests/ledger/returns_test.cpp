// Sales returns that name their sale: the price they default to and the most they refund.
#include "data/session.h"
#include "ledger/figures.h"
#include "ledger/returns.h"
#include "ledger/voids.h"
#include "support/shop.h"

#include <vector>

using namespace rf;

namespace {

class Returns : public rf::test::Shop {
  protected:
    // 2 apples at 10 with 10% off the invoice, so 18 taken for them (before tax); the shelf
    // price rose to 12 since.
    qint64 discounted_sale() {
        const auto r = sale({line(apple, 2, 10)}, u"10%"_qs);
        q(u"update products set sell=12 where id=?"_qs, {apple});
        return r;
    }
    qint64 sale(Cart cart, const QString& discount) {
        auto s = state(SALE, std::move(cart));
        s.discount_text = discount;
        const auto r = post(s);
        EXPECT_TRUE(r.saved);
        return r.id;
    }
    PostResult give_back(qint64 sale_id, double n, double price, const QString& discount = {}) {
        auto s = state(SALES_RETURN, {line(apple, n, price)});
        s.original_number = QString::number(sale_id);
        s.discount_text = discount;
        return post(s);
    }
    // A return as a version without the refund bound stored it.
    void stored_return(qint64 sale_id, double n, double price) {
        q(u"insert into inv(kind, date, total, disc, paid, method, ref_inv, tax, trate) "
          "values('sret', ?, ?, 0, ?, ?, ?, 0, 0)"_qs,
          {today(), n * price, n * price, CASH, sale_id});
        q(u"insert into items(inv, prod, qty, price, cost) values(?, ?, ?, ?, 5)"_qs,
          {db().last_id(), apple, n, price});
    }
    double total_of(qint64 id) { return col(u"select total from inv where id=?"_qs, {id}); }
};

QString too_much(const char* charged, const char* refunded, const char* most) {
    return QStringLiteral("الصنف \"تفاح\": الفاتورة الأصلية حصّلت فيه %1، ورُدّ منه من قبل %2، "
                          "فأقصى ما يُرد الآن %3.")
        .arg(QLatin1String(charged), QLatin1String(refunded), QLatin1String(most));
}

TEST_F(Returns, AReturnAfterAPriceRiseGivesBackWhatTheSaleTook) {
    const qint64 sold = discounted_sale();
    ASSERT_EQ(return_price(sold, apple), 9.0);
    EXPECT_EQ(return_price(sold, milk), std::nullopt);
    const auto back = give_back(sold, 2, 9);
    ASSERT_TRUE(back.saved);
    EXPECT_EQ(total_of(back.id), 18);
    // the day sold and took back the same goods: nothing sold, nothing earned
    EXPECT_EQ(net_sales(today(), today()), 0);
    EXPECT_EQ(gross_profit(today(), today()), 0);

    // a return that names no sale has no bound: the shelf price, as before
    const auto walk_in = post(state(SALES_RETURN, {line(apple, 2, 12)}));
    ASSERT_TRUE(walk_in.saved);
    EXPECT_EQ(total_of(walk_in.id), 24);
}

TEST_F(Returns, TheRefundNeverExceedsWhatTheSaleCharged) {
    struct Case {
        const char* what;
        bool tax;
        std::vector<std::pair<double, double>> earlier; // returns before, as (pieces, price)
        bool void_earlier;
        double n, price;
        QString discount;
        double refund; // the saved return's total
        QString refused;
    };
    const QString whole = too_much("18.00", "0.00", "18.00");
    const QString rest = too_much("18.00", "9.00", "9.00");
    const QString taxed = too_much("20.52", "0.00", "20.52");
    const std::vector<Case> cases{
        {"the whole sale at its net price", false, {}, false, 2, 9, {}, 18, {}},
        {"19 for what it took 18 for", false, {}, false, 2, 9.5, {}, 0, whole},
        {"the return's own discount brings it within", false, {}, false, 2, 10, u"2"_qs, 18, {}},
        {"the rest after a partial return", false, {{1, 9}}, false, 1, 9, {}, 9, {}},
        {"above the rest after a partial return", false, {{1, 9}}, false, 1, 9.5, {}, 0, rest},
        {"a voided return refunded nothing", false, {{2, 9}}, true, 2, 9, {}, 18, {}},
        {"with the tax the sale charged", true, {}, false, 2, 9, {}, 20.52, {}},
        {"a cent's worth above it with tax", true, {}, false, 2, 9.01, {}, 0, taxed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(u"tax_on"_qs, c.tax ? u"1"_qs : u"0"_qs);
        put(u"tax_rate"_qs, u"14"_qs);
        load_tax();
        const qint64 sold = discounted_sale();
        for (const auto& [n, price] : c.earlier) {
            const auto r = give_back(sold, n, price);
            ASSERT_TRUE(r.saved);
            if (c.void_earlier) void_invoice(r.id, u"غلط"_qs);
        }
        const QString before = rf::test::dump(db());
        const auto r = give_back(sold, c.n, c.price, c.discount);
        if (c.refused.isEmpty()) {
            ASSERT_TRUE(r.saved);
            EXPECT_DOUBLE_EQ(total_of(r.id), c.refund);
        } else {
            EXPECT_FALSE(r.saved);
            EXPECT_EQ(ask.last().title, u"مرتجع زيادة");
            EXPECT_EQ(ask.last().text, c.refused);
            EXPECT_EQ(rf::test::dump(db()), before);
        }
    }
}

TEST_F(Returns, TheDefaultPriceFitsWhatIsLeftToReturn) {
    // several lines at different prices: their quantity-weighted price after the discount
    const qint64 mixed = sale({line(apple, 1, 10), line(apple, 3, 6)}, u"10%"_qs);
    EXPECT_DOUBLE_EQ(*return_price(mixed, apple), 6.3);

    // 29 for three pieces: one at a time, each refund rounds to the cent, and the last piece
    // takes what is left, so the three give back the 29 exactly
    const qint64 thirds = sale({line(apple, 3, 10)}, u"1"_qs);
    double refunded = 0;
    for (int piece = 0; piece < 3; ++piece) {
        const auto r = give_back(thirds, 1, *return_price(thirds, apple));
        ASSERT_TRUE(r.saved) << piece;
        refunded += total_of(r.id);
    }
    EXPECT_DOUBLE_EQ(refunded, 29);
    EXPECT_DOUBLE_EQ(*return_price(thirds, apple), 29.0 / 3); // nothing left: the sale's price

    // a return stored by an older version at the shelf price counts as it was
    const qint64 sold = discounted_sale();
    stored_return(sold, 1, 12);
    EXPECT_EQ(return_price(sold, apple), 6.0);
    EXPECT_FALSE(give_back(sold, 1, 9).saved);
    EXPECT_EQ(ask.last().text, too_much("18.00", "12.00", "6.00"));
    EXPECT_TRUE(give_back(sold, 1, 6).saved);
}

} // namespace
