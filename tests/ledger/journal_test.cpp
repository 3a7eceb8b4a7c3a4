/*
 * Runs the journal functions against the shop database of the Shop fixture and reads the tables
 * back with plain SQL. The current role and user name sit in the shared session(), so a test sets
 * them before it calls code that records who acted. Refusals and failing writes are checked by
 * what they leave behind: an unchanged database dump, or no open transaction. Reading a typed date
 * needs no shop, so that test stands outside the fixture.
 */
#include "data/session.h"
#include "ledger/journal.h"
#include "support/shop.h"

using namespace rf;

namespace {

using Journal = rf::test::Shop;

// An empty user name falls back to the Arabic title of the role; a typed one wins, as the second
// cashier case shows. The "guest" role has no title and gives an empty name.
TEST_F(Journal, WhoNameFollowsTheLogin) {
    const struct {
        const char* role;
        const char16_t* user;
        const char16_t* want;
    } cases[] = {{"owner", u"", u"صاحب المحل"},
                 {"keeper", u"", u"الرفون"},
                 {"cashier", u"", u"الكاشير"},
                 {"cashier", u"سارة", u"سارة"},
                 {"guest", u"", u""}};
    for (const auto& c : cases) {
        session().role = QString::fromLatin1(c.role);
        session().user_name = QString::fromUtf16(c.user);
        EXPECT_EQ(who_name(), QString::fromUtf16(c.want)) << c.role;
    }
}

TEST_F(Journal, AverageCost) {
    // Weighted by quantity: (10×5 + 10×7) / 20 = 6. With negative stock or an old cost of 0 there
    // is nothing sound to average, so the incoming cost 7 stands alone.
    EXPECT_EQ(avg_cost(10, 5, 10, 7), 6.0);
    EXPECT_EQ(avg_cost(-3, 5, 10, 7), 7.0);
    EXPECT_EQ(avg_cost(10, 0, 10, 7), 7.0);
    EXPECT_EQ(avg_cost(0, 5, 3, 1.0 / 3), 0.3333);
    EXPECT_EQ(avg_cost(3, 1, 3, 2.00005), 1.5); // four decimals, half to even
}

TEST_F(Journal, StockCountWritesMovementAndAudit) {
    session().role = QStringLiteral("owner");
    // The argument is the counted quantity, not a difference: 10 in stock and 4.5 counted gives a
    // movement of -5.5.
    adjust_stock(apple, 4.5, QStringLiteral("تالف"));
    EXPECT_EQ(qty(apple), 4.5);
    const Row m =
        q(QStringLiteral("select kind, ref, qty_change, qty_after, note, usr from stock_moves"))[0];
    EXPECT_EQ(m[0].to_text(), u"adjust");
    EXPECT_EQ(m[1].to_text(), u"");
    EXPECT_EQ(m[2].to_real(), -5.5);
    EXPECT_EQ(m[3].to_real(), 4.5);
    EXPECT_EQ(m[4].to_text(), u"تالف");
    EXPECT_EQ(m[5].to_text(), u"صاحب المحل");
    const Row a = q(QStringLiteral("select action, ref, old, new, note from audit"))[0];
    EXPECT_EQ(a[0].to_text(), u"جرد / تسوية رصيد");
    EXPECT_EQ(a[1].to_text(), QStringLiteral("صنف #%1 - تفاح").arg(apple));
    EXPECT_EQ(a[2].to_text(), u"10");
    EXPECT_EQ(a[3].to_text(), u"4.5");
    const QString before = rf::test::dump(db());
    // An unknown product must be refused before a movement or an audit row remains.
    EXPECT_THROW(adjust_stock(9999, 1), Refusal);
    EXPECT_EQ(rf::test::dump(db()), before);
}

TEST_F(Journal, CartText) {
    Cart c{line(apple, 2, 7.5)};
    EXPECT_EQ(cart_text(c), u"تفاح × 2 @ 7.5");
    // A hundred more lines run far past the limit, so the text is cut at 600 characters.
    for (int i = 0; i < 100; ++i)
        c.push_back(line(milk, 1234.5, 1));
    EXPECT_EQ(cart_text(c).size(), 600);
    EXPECT_TRUE(cart_text(c).startsWith(u"تفاح × 2 @ 7.5 | لبن × 1,234.5 @ 1"));
}

TEST_F(Journal, ReturnCostIsTheCostItLeftAt) {
    auto sale = [&](std::optional<qint64> party, double cost) {
        q(QStringLiteral("insert into inv(kind, party) values('sale', ?)"), {party});
        // Read before the items insert, which would replace the last id with its own.
        const qint64 id = db().last_id();
        q(QStringLiteral("insert into items(inv, prod, qty, price, cost) values(?,?,1,1,?)"),
          {id, apple, cost});
        return id;
    };
    EXPECT_EQ(sale_cost(apple, cust, 9), 9.0); // never sold: the fallback
    const qint64 first = sale(cust, 3);
    sale(std::nullopt, 4);
    EXPECT_EQ(sale_cost(apple, cust, 9, first), 3.0);
    // The customer's own sale at 3 wins over the newer anonymous sale at 4.
    EXPECT_EQ(sale_cost(apple, cust, 9), 3.0);
    EXPECT_EQ(sale_cost(apple, std::nullopt, 9), 4.0);
    EXPECT_EQ(sale_cost(apple, supp, 9), 4.0); // nothing sold to this party: anyone's latest
    EXPECT_EQ(sale_cost(milk, cust, 9, first), 9.0);
}

TEST_F(Journal, FailingAuditNowIsSwallowed) {
    q(QStringLiteral("create trigger no_audit before insert on audit begin "
                     "select raise(abort, 'disk full'); end"));
    audit_now(QStringLiteral("حذف سطر من فاتورة قبل الحفظ"));
    EXPECT_FALSE(db().in_tx());
    EXPECT_EQ(col(QStringLiteral("select count(*) from audit")), 0);
}

TEST(TypedDay, IsARealDayOfThisCentury) {
    const struct {
        const char16_t* typed;
        const char16_t* stored; // nullptr: refused
    } cases[] = {
        {u"2026-03-01", u"2026-03-01"},
        {u" 2026/3/1 ", u"2026-03-01"},
        {u"٢٠٢٦/٠٣/٠١", u"2026-03-01"},
        {u"۲۰۲۶.۱۲.۳۱", u"2026-12-31"},
        {u"2024-02-29", u"2024-02-29"},
        {u"2026-02-29", nullptr},
        {u"2026-13-01", nullptr},
        {u"0226-03-01", nullptr},
        {u"26-03-01", nullptr},
        {u"2026-03", nullptr},
        {u"2026--03-01", nullptr},
        {u"2026-03-01 10:00", nullptr},
        {u"", nullptr},
        {u"01/03/2026", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        // Dashes, slashes and dots all separate, and both Arabic digit sets are read; the result
        // has Latin digits and padded month and day.
        const auto day = read_day(QString::fromUtf16(c.typed));
        if (c.stored)
            EXPECT_EQ(day, QString::fromUtf16(c.stored));
        else
            EXPECT_FALSE(day);
    }
}

} // namespace
