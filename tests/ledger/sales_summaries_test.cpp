// The sales figures kept per invoice, day and month follow every write of the invoices in the
// same transaction, and are built again at start when a file lacks them or they disagree.
#include "data/schema.h"
#include "data/summaries.h"
#include "ledger/voids.h"
#include "support/shop.h"

#include <cmath>
#include <stdexcept>

using namespace rf;

namespace {

class SalesSummaries : public rf::test::Shop {
  protected:
    // The kept tables as text, figures to a millionth: what a rebuild must give again.
    QString kept() {
        QString out;
        for (const char* table : {"inv_sums", "day_sums", "month_sold"}) {
            out += QLatin1String(table) + u'\n';
            for (const Row& r :
                 q(QStringLiteral("select * from %1 order by 1, 2, 3, 4, 5").arg(QLatin1String(table)))) {
                for (const Value& v : r)
                    out += (v.is_real() ? QString::number(std::round(v.to_real() * 1e6) / 1e6)
                                        : v.to_text()) +
                           u'|';
                out += u'\n';
            }
        }
        return out;
    }
    // What the figures kept so far must equal: the same built from the invoices alone.
    void expect_kept_as_built(const char* after) {
        SCOPED_TRACE(after);
        QString why;
        EXPECT_TRUE(summaries_agree(db(), &why)) << why.toStdString();
        const QString before = kept();
        rebuild_summaries(db());
        EXPECT_EQ(kept(), before);
    }
    double kept_sales(const QString& kind) {
        return col(QStringLiteral("select coalesce(sum(sales), 0) from day_sums where kind = ?"),
                   {kind});
    }
};

TEST_F(SalesSummaries, FollowEveryPostingVoidAndReturn) {
    expect_kept_as_built("an empty shop");
    const auto cash = post(state(SALE, {line(apple, 2, 8), line(milk, 1, 25), line(apple, 1, 8)}));
    ASSERT_TRUE(cash.saved);
    auto credit = state(SALE, {line(milk, 1, 30)}, QStringLiteral("0"), cust);
    credit.method = QStringLiteral("بطاقة");
    ASSERT_TRUE(post(credit).saved);
    expect_kept_as_built("two sales");
    EXPECT_EQ(kept_sales(SALE), 79);
    EXPECT_EQ(col(QStringLiteral("select cost from inv_sums where id = ?"), {cash.id}), 35);
    EXPECT_EQ(col(QStringLiteral("select qty from month_sold where prod = ?"), {apple}), 3);

    auto back = state(SALES_RETURN, {line(apple, 1, 8)}, {}, std::nullopt);
    back.original_number = QString::number(cash.id);
    const auto returned = post(back);
    ASSERT_TRUE(returned.saved);
    const auto bought = post(state(BUY, {line(apple, 10, 4)}, {}, supp));
    ASSERT_TRUE(bought.saved);
    expect_kept_as_built("a return and a purchase");
    EXPECT_EQ(col(QStringLiteral("select qty from month_sold where prod = ?"), {apple}), 2);

    void_invoice(returned.id, QStringLiteral("خطأ"));
    void_invoice(bought.id, QStringLiteral("خطأ"));
    void_invoice(cash.id, QStringLiteral("خطأ"));
    expect_kept_as_built("three voids");
    EXPECT_EQ(col(QStringLiteral("select count(*) from inv_sums where id in (?, ?)"),
                  {cash.id, returned.id}),
              0);
    EXPECT_EQ(kept_sales(SALE), 30);
    EXPECT_EQ(col(QStringLiteral("select count(*) from month_sold where prod = ?"), {apple}), 0);

    // A tool that writes the lines before their invoice, or takes the invoice away first
    q(QStringLiteral("insert into items(inv, prod, qty, price, cost) values(900, ?, 3, 8, 5)"),
      {apple});
    q(QStringLiteral("insert into inv(id, kind, date, total, paid) values(900, 'sale', "
                     "'2026-02-10', 24, 24)"));
    expect_kept_as_built("lines before their invoice");
    q(QStringLiteral("update inv set date = '2026-03-10', usr = 'سعيد' where id = 900"));
    q(QStringLiteral("update items set qty = 2 where inv = 900"));
    expect_kept_as_built("an invoice and its line changed");
    q(QStringLiteral("delete from inv where id = 900"));
    q(QStringLiteral("delete from items where inv = 900"));
    expect_kept_as_built("the invoice taken away before its lines");

    // a posting that fails half way leaves the kept figures as they were
    const QString before = kept();
    EXPECT_THROW(
        {
            Tx tx;
            qr(QStringLiteral("insert into inv(kind, date, total) values('sale', '2026-03-01', 9)"));
            qr(QStringLiteral("insert into items(inv, prod, qty, price, cost) values(?, ?, 1, 9, 4)"),
               {db().last_id(), milk});
            throw std::runtime_error("power cut");
        },
        std::runtime_error);
    EXPECT_EQ(kept(), before);
}

TEST_F(SalesSummaries, BuiltAgainWhenMissingOrDisagreeing) {
    struct Case {
        const char* what;
        const char* sql;
    };
    const Case cases[] = {
        {"a file of an older version", "drop table inv_sums; drop table day_sums; "
                                       "drop table month_sold"},
        {"a tool wrote without the triggers",
         "drop trigger sums_inv_insert; drop trigger sums_items_insert; "
         "insert into inv(id, kind, date, total) values(700, 'sale', '2026-01-05', 8); "
         "insert into items(inv, prod, qty, price, cost) values(700, 1, 1, 8, 5)"},
        {"a day's figure changed", "update day_sums set sales = sales + 1"},
        {"a line lost from the kept count", "update inv_sums set lines = lines - 1"},
        {"kept by another version", "update settings set v = '0 0' where k = 'sales_sums'"},
    };
    ASSERT_TRUE(post(state(SALE, {line(apple, 2, 8)})).saved);
    ASSERT_TRUE(post(state(SALE, {line(milk, 1, 25)}, QStringLiteral("0"), cust)).saved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().script(QString::fromUtf8(c.sql));
        EXPECT_FALSE(summaries_agree(db()));
        init_schema(); // as at start and after a restore
        expect_kept_as_built(c.what);
        EXPECT_FALSE(keep_summaries(db())) << "built once, then left alone";
    }
    EXPECT_EQ(kept_sales(SALE), 49); // with the tool's invoice
}

// What a copy of the program from before these tables does with a file that has them: its
// schema statements, its writes and its reports' reads all still work, and the figures follow.
TEST_F(SalesSummaries, PreviousVersionReadsAndWritesANewFile) {
    ASSERT_TRUE(post(state(SALE, {line(apple, 2, 8)})).saved);
    db().script(SCHEMA);
    // its posting and its void, statement for statement
    {
        Tx tx;
        qr(QStringLiteral("insert into inv(kind, date, party, total, disc, paid, note, method, "
                          "usr, ts, recv, ref_inv, tax, trate) values('sale', '2026-02-01', ?, 50, "
                          "0, 0, '', 'نقدي', 'owner', '2026-02-01 10:00', 0, null, 0, 0)"),
           {cust});
        const qint64 id = db().last_id();
        qr(QStringLiteral("insert into items(id, inv, prod, qty, price, cost) values(?,?,?,?,?,?)"),
           {qint64(9000), id, milk, 2.0, 25.0, 20.0});
    }
    expect_kept_as_built("its posting");
    const qint64 first = one(q(QStringLiteral("select min(id) from inv"))).to_int();
    {
        Tx tx;
        qr(QStringLiteral("insert into inv_void(id, kind, date, total) select id, kind, date, "
                          "total from inv where id = ?"),
           {first});
        qr(QStringLiteral("delete from items where inv = ?"), {first});
        qr(QStringLiteral("delete from inv where id = ?"), {first});
    }
    expect_kept_as_built("its void");
    // its reports' reads
    const Args period = {QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31")};
    EXPECT_EQ(q(QStringLiteral(
                    "select v.id, (select coalesce(sum(i.qty * i.cost), 0) from items i where "
                    "i.inv = v.id) from inv v where v.kind in ('sale', 'sret') and v.date "
                    "between ? and ? order by v.date, v.id"),
                period)
                  .size(),
              1u);
    EXPECT_EQ(one(q(QStringLiteral("select sum(case v.kind when 'sale' then i.qty else -i.qty "
                                   "end) from items i join inv v on v.id = i.inv where v.kind in "
                                   "('sale', 'sret') and v.date between ? and ?"),
                    period))
                  .to_real(),
              2);
    EXPECT_EQ(one(q(QStringLiteral("select count(*) from inv where kind in ('sale', 'sret') and "
                                   "date between ? and ? group by coalesce(usr, 'غير محدد')"),
                    period))
                  .to_int(),
              1);
}

} // namespace
