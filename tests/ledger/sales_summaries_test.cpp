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

// Checks that the kept tables inv_sums, day_sums and month_sold match what the invoices and their
// lines add up to, whichever way those were written. A test posts, voids or runs raw SQL, then
// calls expect_kept_as_built, which asks for agreement first and only then rebuilds and compares
// the text from kept(). Tests of damage write through scripts, expect summaries_agree to fail, and
// let init_schema or keep_summaries repair the tables. Because each check ends with a rebuild,
// later steps in a test start from freshly built figures.
class SalesSummaries : public rf::test::Shop {
  protected:
    // The kept tables as text, figures to a millionth: what a rebuild must give again.
    QString kept() {
        QString out;
        for (const char* table : {"inv_sums", "day_sums", "month_sold"}) {
            out += QLatin1String(table) + u'\n';
            // Ordering by the first five columns makes the text independent of the order the rows
            // were written in, which a rebuild may change. Each table listed above must keep at
            // least five columns, or SQLite refuses the statement.
            for (const Row& r :
                 q(QStringLiteral("select * from %1 order by 1, 2, 3, 4, 5").arg(QLatin1String(table)))) {
                // Without the rounding, a sum of 0.6000000000000001 added line by line and a
                // rebuilt 0.6 could count as different; both come out here as 0.6.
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
        // This must come before the rebuild below: afterwards the tables would agree whatever the
        // triggers had done, and a wrong figure would go unseen.
        EXPECT_TRUE(summaries_agree(db(), &why)) << why.toStdString();
        const QString before = kept();
        rebuild_summaries(db());
        EXPECT_EQ(kept(), before);
    }
    double kept_sales(const QString& kind) {
        // Adds up the rows of all days and payment methods for the kind; coalesce turns the null
        // sum of no rows into 0.
        return col(QStringLiteral("select coalesce(sum(sales), 0) from day_sums where kind = ?"),
                   {kind});
    }
    // What another tool does: writes with the triggers switched off, then puts them back as
    // they were, so only the figures themselves can tell.
    void behind_the_triggers(const QString& sql) {
        // The text of the triggers has to be read before they are dropped, since sqlite_master
        // forgets it with them. GLOB takes the underscore literally, where LIKE would match any
        // character there.
        QStringList triggers;
        for (const Row& r : q(QStringLiteral("select sql from sqlite_master where type = "
                                             "'trigger' and name glob 'sums_*'")))
            triggers << r[0].to_text();
        // A failed ASSERT leaves only this helper, not the test that called it: the SQL is then
        // not run, and the caller goes on with unchanged data.
        ASSERT_FALSE(triggers.isEmpty());
        db().script(drop_summary_triggers_sql());
        db().script(sql);
        for (const QString& trigger : triggers)
            db().script(trigger);
    }
};

TEST_F(SalesSummaries, FollowEveryPostingVoidAndReturn) {
    expect_kept_as_built("an empty shop");
    // Apple stands on two lines of one invoice, so the month's quantity has to add both: 2 + 1 =
    // 3.
    const auto cash = post(state(SALE, {line(apple, 2, 8), line(milk, 1, 25), line(apple, 1, 8)}));
    ASSERT_TRUE(cash.saved);
    auto credit = state(SALE, {line(milk, 1, 30)}, QStringLiteral("0"), cust);
    credit.method = QStringLiteral("بطاقة");
    ASSERT_TRUE(post(credit).saved);
    expect_kept_as_built("two sales");
    // 2 × 8 + 25 + 8 = 49 from the first sale and 30 from the second, though they were paid by
    // different methods.
    EXPECT_EQ(kept_sales(SALE), 79);
    // Three apples at a cost of 5 and one milk at 20: 15 + 20.
    EXPECT_EQ(col(QStringLiteral("select cost from inv_sums where id = ?"), {cash.id}), 35);
    EXPECT_EQ(col(QStringLiteral("select qty from month_sold where prod = ?"), {apple}), 3);

    auto back = state(SALES_RETURN, {line(apple, 1, 8)}, {}, std::nullopt);
    back.original_number = QString::number(cash.id);
    const auto returned = post(back);
    ASSERT_TRUE(returned.saved);
    const auto bought = post(state(BUY, {line(apple, 10, 4)}, {}, supp));
    ASSERT_TRUE(bought.saved);
    expect_kept_as_built("a return and a purchase");
    // The return takes one off the 3 sold. The 10 apples bought leave the figure alone, as it
    // counts sales and returns only.
    EXPECT_EQ(col(QStringLiteral("select qty from month_sold where prod = ?"), {apple}), 2);

    // The return is voided before its sale, because a sale that still has returns linked to it is
    // refused.
    void_invoice(returned.id, QStringLiteral("خطأ"));
    void_invoice(bought.id, QStringLiteral("خطأ"));
    void_invoice(cash.id, QStringLiteral("خطأ"));
    expect_kept_as_built("three voids");
    EXPECT_EQ(col(QStringLiteral("select count(*) from inv_sums where id in (?, ?)"),
                  {cash.id, returned.id}),
              0);
    // 79 less the voided 49 leaves the card sale.
    EXPECT_EQ(kept_sales(SALE), 30);
    // A product with nothing left sold in the month loses its row; a row left at zero would differ
    // from a rebuild, which makes none.
    EXPECT_EQ(col(QStringLiteral("select count(*) from month_sold where prod = ?"), {apple}), 0);

    // A tool that writes the lines before their invoice, or takes the invoice away first
    q(QStringLiteral("insert into items(inv, prod, qty, price, cost) values(900, ?, 3, 8, 5)"),
      {apple});
    // The line written above had no invoice, and so no kind or date to be counted under. Its
    // figures can only be added when this row arrives.
    q(QStringLiteral("insert into inv(id, kind, date, total, paid) values(900, 'sale', "
                     "'2026-02-10', 24, 24)"));
    expect_kept_as_built("lines before their invoice");
    // The new date moves the sale from February to March, so its figures must leave the old day
    // and month as well as enter the new ones.
    q(QStringLiteral("update inv set date = '2026-03-10', usr = 'سعيد' where id = 900"));
    q(QStringLiteral("update items set qty = 2 where inv = 900"));
    expect_kept_as_built("an invoice and its line changed");
    // With the invoice gone first, its lines are still there but belong to no kind or date.
    // Deleting them next must not take their figures off a second time.
    q(QStringLiteral("delete from inv where id = 900"));
    q(QStringLiteral("delete from items where inv = 900"));
    expect_kept_as_built("the invoice taken away before its lines");

    // a posting that fails half way leaves the kept figures as they were
    const QString before = kept();
    // The throw comes after both inserts, when the triggers have already changed the kept tables.
    // Unwinding past Tx has to undo those changes together with the invoice.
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
    // The cases run one after another on the same file with nothing put back between them, so
    // invoice 700 from the second case stays to the end and counts in the last check.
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
        // The last case leaves every figure right and alters only the settings row, so agreement
        // depends on that mark as well as on the sums.
        EXPECT_FALSE(summaries_agree(db()));
        // The next call tests for agreement before it rebuilds anything, so the repair it finds
        // has to be the one made here. For the second case that includes putting back the two
        // dropped triggers, or later writes would go uncounted.
        init_schema(); // as at start and after a restore
        expect_kept_as_built(c.what);
        EXPECT_FALSE(keep_summaries(db())) << "built once, then left alone";
    }
    // 16 + 25 from the two posted sales and 8 from invoice 700.
    EXPECT_EQ(kept_sales(SALE), 49); // with the tool's invoice
}

// Every kept column is compared: one wrong figure of each kind, left by a tool that wrote
// behind the triggers or edited the kept rows, is found (and named) and built again.
TEST_F(SalesSummaries, EveryKeptFigureComparedWithTheInvoices) {
    const QString card = QStringLiteral("بطاقة");
    const qint64 mona = party(QStringLiteral("c"), QStringLiteral("منى"));
    const auto first = post(state(SALE, {line(apple, 2, 8), line(milk, 1, 25)}));
    auto on_card = state(SALE, {line(milk, 1, 30)}, QStringLiteral("0"), cust);
    on_card.method = card;
    const auto second = post(on_card);
    // A second cash sale on the same day lets cases below move a line or an amount between two
    // invoices while the day's cash row keeps its totals.
    const auto third = post(state(SALE, {line(apple, 1, 9)}));
    auto back = state(SALES_RETURN, {line(apple, 1, 8)}, {}, std::nullopt);
    back.original_number = QString::number(first.id);
    const auto returned = post(back);
    const auto bought = post(state(BUY, {line(apple, 10, 4)}, {}, supp));
    for (const auto& posted : {first, second, third, returned, bought})
        ASSERT_TRUE(posted.saved);
    expect_kept_as_built("the day's invoices");
    // each case starts from this day: one row of its sales for each method
    db().backup_to(path(QStringLiteral("day.db")));

    // Filled in with an invoice and a product, this picks a single line, the one with the lowest
    // number.
    const QString apple_line_of = QStringLiteral("(select min(id) from items where inv = %1 and "
                                                 "prod = %2)");
    struct Case {
        const char* what;
        QString sql;
        // The table that the explanation from summaries_agree must begin with. A tripled cost also
        // upsets the day's figures, yet inv_sums is expected, so the order in which the tables are
        // compared matters here.
        const char* found_in;
    };
    // Cases that write to inv or items leave the kept rows stale, and those that write to a kept
    // table leave the invoices right. Several keep a total unchanged on purpose: in the last one
    // cash goes from 50 to 55 and card from 30 to 25, still 80 together, so only a comparison
    // method by method finds it.
    const Case cases[] = {
        {"a line's cost tripled",
         QStringLiteral("update items set cost = cost * 3 where inv = %1").arg(third.id),
         "inv_sums"},
        {"a method changed",
         QStringLiteral("update inv set method = '%1' where id = %2").arg(card).arg(third.id),
         "inv_sums"},
        {"a user changed",
         QStringLiteral("update inv set usr = 'سعيد' where id = %1").arg(first.id), "inv_sums"},
        {"a paid amount changed",
         QStringLiteral("update inv set paid = 10 where id = %1").arg(second.id), "inv_sums"},
        {"a party changed",
         QStringLiteral("update inv set party = %1 where id = %2").arg(mona).arg(second.id),
         "inv_sums"},
        {"a line moved to another product",
         QStringLiteral("update items set prod = %1 where id = %2")
             .arg(milk)
             .arg(apple_line_of.arg(third.id).arg(apple)),
         "month_sold"},
        {"the methods of two invoices of the day swapped, the day's totals unchanged",
         QStringLiteral("update inv set method = case id when %1 then '%3' else '%4' end "
                        "where id in (%1, %2)")
             .arg(first.id)
             .arg(second.id)
             .arg(card, CASH),
         "inv_sums"},
        {"a line moved to another invoice of the day",
         QStringLiteral("update items set inv = %1 where id = %2")
             .arg(third.id)
             .arg(apple_line_of.arg(first.id).arg(apple)),
         "inv_sums"},
        {"a kept amount paid moved between two invoices of the day",
         QStringLiteral("update inv_sums set paid = paid + case id when %1 then 5 else -5 end "
                        "where id in (%1, %2)")
             .arg(first.id)
             .arg(third.id),
         "inv_sums"},
        {"a month's quantity changed",
         QStringLiteral("update month_sold set qty = qty + 1 where prod = %1").arg(apple),
         "month_sold"},
        {"a day's row changed alone",
         QStringLiteral("update day_sums set sales = sales + 1 where kind = 'sale' and "
                        "method = '%1'")
             .arg(CASH),
         "day_sums"},
        {"a day's sales moved from one method to another",
         QStringLiteral("update day_sums set sales = sales + case method when '%1' then 5 "
                        "else -5 end where kind = 'sale'")
             .arg(CASH),
         "day_sums"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies the saved day over the open database, which removes the damage and the repair of
        // the case before.
        Db(path(QStringLiteral("day.db"))).backup_to(db());
        behind_the_triggers(c.sql);
        QString why;
        EXPECT_FALSE(summaries_agree(db(), &why));
        EXPECT_TRUE(why.startsWith(QLatin1String(c.found_in))) << why.toStdString();
        // True means the tables were built again; the second call below returns false because
        // nothing is left to repair.
        EXPECT_TRUE(keep_summaries(db()));
        expect_kept_as_built(c.what);
        EXPECT_FALSE(keep_summaries(db())) << "built once, then left alone";
    }
}

// The kept figures add each line as it comes and take a void's back, the comparison adds them
// in another order: the last bits differ and that is no disagreement.
TEST_F(SalesSummaries, AgreeWhenOnlyTheOrderOfSummingDiffers) {
    const qint64 tenth = product(QStringLiteral("T1"), QStringLiteral("عشر"), 50, 0.1, 0.7);
    const qint64 fifth = product(QStringLiteral("T2"), QStringLiteral("خمس"), 50, 0.2, 0.3);
    const qint64 three = product(QStringLiteral("T3"), QStringLiteral("ثلاثة"), 50, 0.3, 0.1);
    ASSERT_TRUE(post(state(SALE, {line(tenth, 1, 0.7)})).saved);
    const auto two_lines = post(state(SALE, {line(fifth, 1, 0.3), line(three, 1, 0.1)}));
    ASSERT_TRUE(two_lines.saved);
    // Reads the day's cost as the triggers added it, line by line, beside the sum of the costs
    // kept per invoice. The first subquery gives one value, so the sales must share one day and
    // one method.
    const auto kept_and_summed = [this] {
        return q(QStringLiteral("select (select cost from day_sums where kind = 'sale'), "
                                "(select total(cost) from inv_sums where kind = 'sale')"))[0];
    };
    Row costs = kept_and_summed();
    // Guards the test itself: if both orders gave the same bits, the agreement checked next would
    // prove nothing about tolerance.
    EXPECT_NE(costs[0].to_real(), costs[1].to_real()) << "0.1 + 0.2 + 0.3 against 0.1 + 0.5";
    expect_kept_as_built("three lines of tenths");

    // Taking 0.2 and 0.3 off the day's sum leaves a value close to 0.1 but not equal to it, while
    // the remaining invoice still has exactly 0.1.
    void_invoice(two_lines.id, QStringLiteral("خطأ"));
    costs = kept_and_summed();
    EXPECT_NE(costs[0].to_real(), costs[1].to_real()) << "its lines taken off the day one by one";
    expect_kept_as_built("the second voided");
}

// What a copy of the program from before these tables does with a file that has them: its
// schema statements, its writes and its reports' reads all still work, and the figures follow.
TEST_F(SalesSummaries, PreviousVersionReadsAndWritesANewFile) {
    ASSERT_TRUE(post(state(SALE, {line(apple, 2, 8)})).saved);
    // Runs the schema on a file that already has its tables, so its statements must be repeatable
    // and leave the data as it is.
    db().script(SCHEMA);
    // its posting and its void, statement for statement
    {
        // No commit is called: leaving the block normally keeps the writes, while an exception, as
        // in the failed posting above, undoes them.
        Tx tx;
        qr(QStringLiteral("insert into inv(kind, date, party, total, disc, paid, note, method, "
                          "usr, ts, recv, ref_inv, tax, trate) values('sale', '2026-02-01', ?, 50, "
                          "0, 0, '', 'نقدي', 'owner', '2026-02-01 10:00', 0, null, 0, 0)"),
           {cust});
        // Read before the line is inserted, since that insert changes the last number.
        const qint64 id = db().last_id();
        qr(QStringLiteral("insert into items(id, inv, prod, qty, price, cost) values(?,?,?,?,?,?)"),
           {qint64(9000), id, milk, 2.0, 25.0, 20.0});
    }
    expect_kept_as_built("its posting");
    const qint64 first = one(q(QStringLiteral("select min(id) from inv"))).to_int();
    {
        Tx tx;
        // The copy has to be made before the deletes, as it selects from the row they remove.
        qr(QStringLiteral("insert into inv_void(id, kind, date, total) select id, kind, date, "
                          "total from inv where id = ?"),
           {first});
        // Here the lines go before their invoice, the reverse of the order tried in the first
        // test; the triggers must come to the same figures both ways.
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
    // Only the sale of 2 milk is left; had the voided sale of 2 apples still counted, this would
    // be 4.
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
