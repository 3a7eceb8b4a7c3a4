// On a generated shop (sales, returns, purchases, voids, payments and their corrections), the
// reports made from the figures kept per invoice, day and month show exactly what the same
// reports showed when they read every invoice and line.
#include "tools.h"

#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/summaries.h"
#include "ledger/figures.h"
#include "ledger/money.h"
#include "reports/reports.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace rf;

namespace {

using Cells = std::vector<QStringList>;

// Both sides of each comparison pass through format_cell, so they are compared as text and a
// difference too small to be shown does not count. Lists of strings also print readably when a
// test fails.
Cells cells(const std::vector<Row>& rows) {
    Cells out;
    for (const Row& row : rows) {
        QStringList line;
        for (const Value& v : row)
            line << format_cell(v);
        out.push_back(line);
    }
    return out;
}

// ---- the reports as they were read from the invoices and lines

Cells profit_before(const Period& p) {
    // One row per invoice, then a row of totals. The sums are built from unrounded amounts and
    // rounded once at the end, so rounding errors of single invoices do not add up.
    std::vector<Row> rows;
    double sales = 0, cost = 0, profit = 0;
    // The first placeholder is the name shown for an invoice without a party, so CASH is bound
    // before the dates. An invoice without lines has a cost of 0, not null, through the coalesce.
    for (const Row& row : q(QStringLiteral(
             "select v.id, v.date, v.kind, case when v.party is null then ? when p.id is null "
             "then '(طرف محذوف)' else p.name end, v.total - coalesce(v.tax, 0), "
             "(select coalesce(sum(i.qty * i.cost), 0) from items i where i.inv = v.id) "
             "from inv v left join parties p on p.id = v.party "
             "where v.kind in ('sale', 'sret') and v.date between ? and ? order by v.date, v.id"),
                            {CASH, p.from, p.to})) {
        const bool sale = row[2].to_text() == SALE;
        const double sign = sale ? 1 : -1;
        // A return is counted negative in both sales and cost. One of 100 net whose goods cost 60
        // gives -100, -60 and a profit of -40.
        const double s = sign * row[4].to_real(), c = sign * row[5].to_real();
        rows.push_back({row[0], row[1],
                        Value((sale ? QStringLiteral("بيع - ") : QStringLiteral("مرتجع - ")) +
                              row[3].to_text()),
                        Value(s), Value(c), Value(s - c)});
        sales += s;
        cost += c;
        profit += s - c;
    }
    // The first three cells are empty here, and profit_now blanks the same three so that the rows
    // can match.
    rows.push_back({Value(), Value(), Value(), Value(round_money(sales)), Value(round_money(cost)),
                    Value(round_money(profit))});
    return cells(rows);
}

Cells daily_before(const Period& p) {
    // The map's order gives the order of the rows: dates written year first sort as text in order
    // of time.
    std::map<QString, std::vector<double>> days; // sales, returns, profit, tax, count
    for (const Row& row : q(QStringLiteral(
             "select v.date, v.kind, v.total - coalesce(v.tax, 0), coalesce(v.tax, 0), "
             "(select coalesce(sum(i.qty * i.cost), 0) from items i where i.inv = v.id) "
             "from inv v where v.kind in ('sale', 'sret') and v.date between ? and ?"),
                            {p.from, p.to})) {
        auto& d = days[row[0].to_text()];
        // The first invoice of a day finds an empty vector and gets five zeros; for later ones
        // this changes nothing.
        d.resize(5, 0);
        const bool sale = row[1].to_text() == SALE;
        (sale ? d[0] : d[1]) += row[2].to_real();
        // Sales and returns are both kept positive, while profit and tax take the sign. A sale of
        // 100 costing 60 and a return of 20 costing 12 give sales 100, returns 20 and profit 40 -
        // 8 = 32.
        d[2] += (sale ? 1 : -1) * (row[2].to_real() - row[4].to_real());
        d[3] += (sale ? 1 : -1) * row[3].to_real();
        // A day with returns alone still gets a row, with a count of 0; daily_now has to keep such
        // days too.
        if (sale) d[4] += 1;
    }
    std::vector<Row> rows;
    for (const auto& [day, d] : days)
        rows.push_back({Value(day), Value(round_money(d[0])), Value(round_money(d[1])),
                        Value(round_money(d[2])), Value(round_money(d[3])), Value(qint64(d[4]))});
    return cells(rows);
}

Cells cashier_before(const Period& p) {
    std::vector<Row> rows;
    // Grouping by 1 and 2 uses the values after coalesce, so invoices without a method fall in
    // with those whose method is CASH. The paid column takes sales alone, while the tax of returns
    // is subtracted.
    for (const Row& row : q(QStringLiteral(
             "select coalesce(usr, 'غير محدد'), coalesce(method, ?), "
             "count(case when kind = 'sale' then 1 end), "
             "coalesce(sum(case when kind = 'sale' then total - coalesce(tax, 0) end), 0), "
             "coalesce(sum(case when kind = 'sret' then total - coalesce(tax, 0) end), 0), "
             "coalesce(sum(case kind when 'sale' then 1 else -1 end * coalesce(tax, 0)), 0), "
             "coalesce(sum(case when kind = 'sale' then paid end), 0) from inv "
             "where kind in ('sale', 'sret') and date between ? and ? group by 1, 2 "
             "order by 1, 2"),
                            {CASH, p.from, p.to}))
        rows.push_back({row[0], row[1], row[2], Value(round_money(row[3].to_real())),
                        Value(round_money(row[4].to_real())), Value(round_money(row[5].to_real())),
                        Value(round_money(row[6].to_real()))});
    return cells(rows);
}

Cells tax_before(const Period& p) {
    std::vector<Row> rows;
    // An invoice without a rate is grouped with those of rate 0. Returns have their own columns
    // here and are not subtracted from the sales.
    for (const Row& row : q(QStringLiteral(
             "select coalesce(trate, 0), "
             "coalesce(sum(case when kind = 'sale' then total - coalesce(tax, 0) end), 0), "
             "coalesce(sum(case when kind = 'sale' then tax end), 0), "
             "coalesce(sum(case when kind = 'sret' then total - coalesce(tax, 0) end), 0), "
             "coalesce(sum(case when kind = 'sret' then tax end), 0) from inv "
             "where kind in ('sale', 'sret') and date between ? and ? group by 1 order by 1"),
                            {p.from, p.to})) {
        Row r{row[0]};
        // The rate in column 0 is copied as it is; the four amounts after it are rounded.
        for (int i = 1; i < 5; ++i)
            r.push_back(Value(round_money(row[size_t(i)].to_real())));
        rows.push_back(r);
    }
    return cells(rows);
}

// Quantities are net of returns: 5 sold and 2 returned count as 3, and a product returned in full
// drops out through having n > 0. The order among equals also decides which products make the cut
// at 30.
Cells top_before(const Period& p) {
    // equal quantities in the order the products were entered
    return cells(q(QStringLiteral(
                       "select coalesce(pr.name, '(صنف محذوف)'), "
                       "sum(case v.kind when 'sale' then i.qty else -i.qty end) n, "
                       "sum(case v.kind when 'sale' then 1 else -1 end * i.qty * i.price) "
                       "from items i join inv v on v.id = i.inv "
                       "left join products pr on pr.id = i.prod "
                       "where v.kind in ('sale', 'sret') and v.date between ? and ? "
                       "group by i.prod having n > 0 order by n desc, i.prod limit 30"),
                   {p.from, p.to}));
}

// ---- the reports as they are now, in the same cells

std::vector<Row> columns(const std::vector<Row>& rows, const std::vector<int>& keep) {
    // The cells come out in the order given by keep, so the caller can line a report up with a
    // query that has fewer columns.
    std::vector<Row> out;
    for (const Row& row : rows) {
        Row r;
        for (int c : keep)
            r.push_back(row[size_t(c)]);
        out.push_back(r);
    }
    return out;
}

Cells profit_now(const Period& p) {
    const Report r = profit_report(p);
    // The last r.pinned rows of a report are its totals. With 10 rows of which 3 are pinned, 10 -
    // 3 + 1 = 8 are kept: seven invoices and the first total. At least one pinned row is needed.
    std::vector<Row> rows(r.rows.begin(), r.rows.end() - r.pinned + 1); // with the first total
    // The new row is built from copies of the old cells before it is assigned, so reading
    // rows.back() on both sides is sound.
    rows.back() = {Value(), Value(), Value(), rows.back()[3], rows.back()[4], rows.back()[5]};
    return cells(rows);
}

Cells daily_now(const Period& p) {
    const Report r = daily_report(p);
    std::vector<Row> rows(r.rows.begin(), r.rows.end() - r.pinned);
    std::vector<Row> invoiced;
    for (const Row& row : rows)
        if (row[8].to_int() > 0 || row[2].to_real() != 0) invoiced.push_back(row); // not only expenses
    // Columns 3, 5 and 6 have no counterpart in daily_before and are not compared.
    return cells(columns(invoiced, {0, 1, 2, 4, 7, 8}));
}

// Used for the reports whose old query gives no total row.
Cells without_total(const Report& r, const std::vector<int>& keep) {
    return cells(columns(std::vector<Row>(r.rows.begin(), r.rows.end() - r.pinned), keep));
}

// The shop is generated once for the whole suite, as that is the slow part. Around each test the
// session is reset and the shared database opened and closed again, so a test's own changes to the
// shop's file stay for the tests after it.
class ReportsAgree : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        // Twenty days ending on 2026-03-08 begin on 2026-02-17, the start of the first period
        // tested below. Moving the end or the number of days means moving the periods too.
        const auto made = rf::test::run_tool(
            QStringLiteral(RAFOUN_GEN),
            {QStringLiteral("--products"), QStringLiteral("300"), QStringLiteral("--days"),
             QStringLiteral("20"), QStringLiteral("--lines"), QStringLiteral("4000"),
             QStringLiteral("--end"), QStringLiteral("2026-03-08"), QStringLiteral("--out"),
             folder->path(), QStringLiteral("--seed"), QStringLiteral("5")});
        ASSERT_EQ(made.code, 0) << made.out.toStdString();
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        // A fresh session first, so that nothing set by an earlier test remains; then its folder,
        // the database with its schema, and the settings last.
        session() = Session();
        session().data_folder = folder->path();
        init_schema(open_db(QDir(folder->path()).filePath(QStringLiteral("store.db"))));
        load_settings();
    }
    // The database is closed before TearDownTestSuite deletes the folder its file lies in.
    void TearDown() override { close_db(); }

    // A pointer, so that the folder can be removed at the end of the suite and not at the end of
    // the program.
    static QTemporaryDir* folder;
};

QTemporaryDir* ReportsAgree::folder = nullptr;

TEST_F(ReportsAgree, EveryPeriodShowsTheSameFigures) {
    // Without voided invoices and returns in the shop, the agreement below would say little, so
    // the test stops here if either kind is absent.
    ASSERT_GT(one(q(QStringLiteral("select count(*) from inv_void"))).to_int(), 0);
    ASSERT_GT(one(q(QStringLiteral("select count(*) from inv where kind = 'sret'"))).to_int(), 0);
    // The periods cover the ways a range can meet month boundaries, since figures kept per month
    // can serve whole months alone and a part of a month needs finer ones.
    const Period periods[] = {
        {QStringLiteral("2026-02-17"), QStringLiteral("2026-03-08")}, // the whole trade
        {QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28")}, // a whole month
        {QStringLiteral("2026-01-01"), QStringLiteral("2026-03-31")}, // whole months around it
        {QStringLiteral("2026-02-20"), QStringLiteral("2026-03-03")}, // parts of two months
        {QStringLiteral("2026-02-20"), QStringLiteral("2026-03-31")}, // a part, a whole month
        {QStringLiteral("2026-02-01"), QStringLiteral("2026-03-05")}, // a whole month, a part
        {QStringLiteral("2026-03-01"), QStringLiteral("2026-03-01")}, // one day
        {QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31")}, // before the shop opened
    };
    for (const Period& p : periods) {
        SCOPED_TRACE((p.from + u' ' + p.to).toStdString());
        EXPECT_EQ(profit_now(p), profit_before(p));
        EXPECT_EQ(daily_now(p), daily_before(p));
        // Column 5 is passed over because cashier_before has nothing to set against it.
        EXPECT_EQ(without_total(cashier_report(p), {0, 1, 2, 3, 4, 6, 7}), cashier_before(p));
        EXPECT_EQ(without_total(tax_report(p), {0, 1, 2, 3, 4}), tax_before(p));
        // No rows are cut off here: the top list is compared whole.
        EXPECT_EQ(cells(top_report(p).rows), top_before(p));
    }
    // the stock list in SQLite's own order, with the texts where UTF-16 and code points differ
    q(QStringLiteral("insert into products(code, name, cat) values ('x1', 'ﻻ', null), "
                     "('x2', '😀', null), ('x3', 'b', ''), ('x4', 'B', ''), ('x5', 'ﻻ', 'ب')"));
    // In UTF-16 the emoji begins with a surrogate and sorts before the Arabic ligature; by code
    // point it comes after it. The null and empty categories must stay apart as well, null first.
    // A sort done on QString values would differ from the query below.
    const Report stock = stock_report();
    EXPECT_EQ(cells(std::vector<Row>(stock.rows.begin(), stock.rows.end() - stock.pinned)),
              cells(q(QStringLiteral("select code, name, cat, qty, unit, buy, qty * buy, sell, "
                                     "qty * sell from products order by cat, name, id"))));
    // the dashboard's and the close's figures
    const Period all = periods[0];
    // Both sums are compared as formatted money, because adding the same amounts in another order
    // can change the last bits of a double.
    EXPECT_EQ(format_money(net_sales(all.from, all.to)),
              format_money(one(q(QStringLiteral(
                                     "select sum(case kind when 'sale' then 1 else -1 end * "
                                     "(total - coalesce(tax, 0))) from inv where kind in "
                                     "('sale', 'sret') and date between ? and ?"),
                                 {all.from, all.to}))
                               .to_real()));
    EXPECT_TRUE(summaries_agree(db()));
}

} // namespace
