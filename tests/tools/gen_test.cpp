// The generator makes a shop whose books agree, with every kind of record, on its own days,
// and the same shop again for the same seed.
#include "tools.h"

#include "data/db.h"
#include "support/temp_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rf;
using rf::test::books;
using rf::test::run_tool;

namespace {

// The figures and dates tested below follow from these arguments: twelve days ending on 2026-03-02
// begin on 2026-02-19 (ten days of February, two of March). Change one here and the expected
// values must change with it.
const QStringList TINY = {
    QStringLiteral("--products"),  QStringLiteral("400"),     QStringLiteral("--days"),
    QStringLiteral("12"),          QStringLiteral("--lines"), QStringLiteral("3000"),
    QStringLiteral("--customers"), QStringLiteral("30"),      QStringLiteral("--suppliers"),
    QStringLiteral("6"),           QStringLiteral("--end"),   QStringLiteral("2026-03-02")};

// A generator that times out or crashes leaves the code at -1, so comparing with 0 or 1 also
// catches those.
rf::test::Run gen(const QString& out, const QString& seed) {
    return run_tool(QStringLiteral(RAFOUN_GEN), TINY + QStringList{QStringLiteral("--out"), out,
                                                                   QStringLiteral("--seed"), seed});
}

// The text is read as UTF-8 because some of the queries hold Arabic literals.
qint64 count(Db& d, const char* sql) {
    return one(d.qr(QString::fromUtf8(sql))).to_int();
}

TEST(Generator, MakesAConsistentShopOfItsDays) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("a"));
    const auto r = gen(out, QStringLiteral("7"));
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    // The books are checked by a second program, the simulator run with --check, before this test
    // opens the file itself.
    const auto b = books(out);
    ASSERT_EQ(b.code, 0) << b.out.toStdString();

    Db d(QDir(out).filePath(QStringLiteral("store.db")));
    EXPECT_EQ(one(d.qr(QStringLiteral("pragma journal_mode"))).to_text(), u"wal"_qs);
    EXPECT_EQ(count(d, "select count(*) from products"), 400);
    EXPECT_GT(count(d, "select count(*) from barcodes"), 0);
    EXPECT_GT(count(d, "select count(*) from products where unit in ('كيلو', 'جرام')"), 0);
    for (const char* kind : {"sale", "buy", "sret", "bret"})
        EXPECT_GT(one(d.qr(QStringLiteral("select count(*) from inv where kind=?"),
                           {QString::fromLatin1(kind)}))
                      .to_int(),
                  0)
            << kind;
    // returns refer to sales, and none brings back more than its sale sold
    EXPECT_GT(count(d, "select count(*) from inv where kind='sret' and ref_inv is not null"), 0);
    // The left join keeps a return whose sale is gone, with s.kind null. The null test is needed
    // because null<>'sale' is not true in SQL, and such a row would slip by uncounted.
    EXPECT_EQ(count(d, "select count(*) from inv r left join inv s on s.id=r.ref_inv "
                       "where r.ref_inv is not null and (s.kind is null or s.kind<>'sale')"),
              0);
    // Returns are summed per sale and product, so several small returns count together: two
    // returns of 2 against a sale of 3 give 4 > 3 and are reported. The 1e-9 allows for rounding
    // in sums of fractional quantities.
    EXPECT_EQ(count(d, "select count(*) from (select r.ref_inv, i.prod, sum(i.qty) back from inv r "
                       "join items i on i.inv=r.id where r.ref_inv is not null group by 1, 2) x "
                       "where back > (select sum(qty) from items where inv=x.ref_inv and "
                       "prod=x.prod) + 1e-9"),
              0);
    EXPECT_GT(count(d, "select count(*) from inv_void"), 0);
    EXPECT_GT(count(d, "select count(*) from pay"), 0);
    EXPECT_GT(count(d, "select count(*) from audit where action in ('تعديل دفعة', 'إلغاء دفعة')"),
              0);
    EXPECT_GT(count(d, "select count(*) from expenses"), 0);
    EXPECT_GT(count(d, "select count(*) from stock_moves where kind='open'"), 0);
    // a close of the whole day and of each cashier's shift, every day
    EXPECT_EQ(count(d, "select count(distinct date) from closings where who='الكل'"), 12);
    EXPECT_GT(count(d, "select count(*) from closings where who<>'الكل'"), 0);
    // everything happened on the generated days (the products were entered the evening
    // before), and the times agree with the dates
    EXPECT_EQ(count(d, "select count(*) from inv where date not between '2026-02-19' and "
                       "'2026-03-02' or substr(ts, 1, 10)<>date"),
              0);
    // Times are compared as text. The bare '2026-03-03' sorts before any time on that day, so even
    // a movement at its midnight is out of range.
    EXPECT_EQ(count(d, "select count(*) from stock_moves where ts < '2026-02-18 18:00' or "
                       "ts > '2026-03-03'"),
              0);
    EXPECT_EQ(count(d, "select count(*) from pay where date not between '2026-02-19' and "
                       "'2026-03-02'"),
              0);
    // Lines of voided invoices lie in items_void, so both tables are added. The total is held to a
    // range around the 3000 asked for, not to the exact number.
    const qint64 lines = count(d, "select count(*) + (select count(*) from items_void) from items");
    EXPECT_GT(lines, 2700);
    EXPECT_LT(lines, 3500);
}

// The third shop, with seed 4, shows that the seed matters: a generator that ignored it would
// still pass the comparison of the first two.
TEST(Generator, SameSeedSameShop) {
    QTemporaryDir dir;
    ASSERT_EQ(gen(dir.filePath(QStringLiteral("a")), QStringLiteral("3")).code, 0);
    ASSERT_EQ(gen(dir.filePath(QStringLiteral("b")), QStringLiteral("3")).code, 0);
    ASSERT_EQ(gen(dir.filePath(QStringLiteral("c")), QStringLiteral("4")).code, 0);
    // Inside the lambda the helper needs its full name, since the lambda's own name hides it.
    auto dump = [&](const char* name) {
        Db d(QDir(dir.filePath(QString::fromLatin1(name))).filePath(QStringLiteral("store.db")));
        return rf::test::dump(d);
    };
    const QString a = dump("a");
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole shops.
    EXPECT_TRUE(a == dump("b"));
    EXPECT_FALSE(a == dump("c"));
}

TEST(Generator, RefusesToOverwriteAShop) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("a"));
    QDir().mkpath(out);
    {
        // The inner block ends this connection before the generator is started on the same folder.
        Db d(QDir(out).filePath(QStringLiteral("store.db")));
        d.q(QStringLiteral("create table keep(x)"));
    }
    // Two things are asked: exit code 1, which a crash or timeout would not give, and that the
    // table made above is still in the file.
    const auto r = gen(out, QStringLiteral("1"));
    EXPECT_EQ(r.code, 1);
    Db d(QDir(out).filePath(QStringLiteral("store.db")));
    EXPECT_EQ(
        one(d.qr(QStringLiteral("select count(*) from sqlite_master where name='keep'"))).to_int(),
        1);
}

} // namespace
