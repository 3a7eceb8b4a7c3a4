/*
 * Posts whole invoices and checks the rows, stock, balances and messages that result. A test
 * builds an invoice state with a cart, a received amount and perhaps a party, posts it, then reads
 * the tables back. The ask object stands in for the dialogs: answers are queued before the post,
 * and what was asked or reported is read from it afterwards. Refused or failed posts are held to
 * the same rule throughout: where a dump is compared, the database must be exactly as it was
 * before.
 */
#include "data/session.h"
#include "ledger/voids.h"
#include "security/passwords.h"
#include "support/shop.h"

#include <functional>

using namespace rf;

namespace {

using Posting = rf::test::Shop;

// The total is 3×50 + 3.5 = 153.5. What was handed over stays in recv as 200, while paid stops at
// the total, so the change of 46.50 is not counted as income.
TEST_F(Posting, CashSaleWithChange) {
    auto s = state(u"sale"_qs, {line(apple, 3, 50), line(milk, 1, 3.5)}, u"200"_qs);
    const PostResult r = post_invoice(s, ask);
    ASSERT_TRUE(r.saved);
    const Row h = q(u"select kind, party, total, disc, paid, recv, method, usr, ts, ref_inv, tax,"
                    u" trate from inv where id=?"_qs,
                    {r.id})[0];
    EXPECT_EQ(h[0].to_text(), u"sale");
    // The cash party is stored as null, not as a party of its own.
    EXPECT_TRUE(h[1].is_null());
    EXPECT_EQ(h[2].to_real(), 153.5);
    EXPECT_EQ(h[4].to_real(), 153.5);
    EXPECT_EQ(h[5].to_real(), 200);
    EXPECT_EQ(h[6].to_text(), u"نقدي");
    EXPECT_EQ(h[7].to_text(), u"صاحب المحل");
    EXPECT_EQ(h[8].to_text().size(), 16); // minutes, no seconds
    EXPECT_TRUE(h[9].is_null());
    EXPECT_EQ(qty(apple), 7);
    EXPECT_EQ(qty(milk), 1);
    // One movement is written for each cart line. The reference is compared as text, hence the
    // conversion of the id.
    EXPECT_EQ(col(u"select count(*) from stock_moves where kind='sale' and ref=?"_qs,
                  {QString::number(r.id)}),
              2);
    EXPECT_EQ(
        r.saved_msg,
        QStringLiteral("✔ تم حفظ بيع رقم %1   (إجمالي 153.50)\nالباقي للعميل: 46.50").arg(r.id));
    EXPECT_EQ(r.status, QStringLiteral("تم حفظ بيع رقم %1").arg(r.id));
    EXPECT_TRUE(r.print);
    EXPECT_FALSE(r.direct);
    // An ordinary sale leaves no audit row.
    EXPECT_EQ(col(u"select count(*) from audit"_qs), 0);
}

TEST_F(Posting, KeptChangeBecomesTheCustomersCredit) {
    auto s = state(u"sale"_qs, {line(apple, 3, 50), line(milk, 1, 3.5)}, u"200"_qs, cust);
    // Instead of handing back 46.50, the invoice keeps only its own 153.5 as received and the rest
    // becomes a separate payment. The state is updated too, which is why the received text is read
    // from s after the post.
    s.keep_change = true;
    s.method = u"بطاقة"_qs;
    const PostResult r = post_invoice(s, ask);
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(s.received_text, u"153.5");
    EXPECT_EQ(col(u"select recv from inv where id=?"_qs, {r.id}), 153.5);
    EXPECT_EQ(col(u"select paid from inv where id=?"_qs, {r.id}), 153.5);
    const Row p = q(u"select amount, note, method, party from pay"_qs)[0];
    EXPECT_EQ(p[0].to_real(), 46.5);
    EXPECT_EQ(p[1].to_text(), QStringLiteral("زيادة من فاتورة بيع #%1 (رصيد للعميل)").arg(r.id));
    EXPECT_EQ(p[2].to_text(), u"بطاقة");
    // A negative balance is what the shop owes the customer.
    EXPECT_EQ(bal(cust), -46.5);
    const Row a = q(u"select action, ref, old, new from audit"_qs)[0];
    EXPECT_EQ(a[0].to_text(), u"زيادة عميل تُركت رصيداً");
    EXPECT_EQ(a[1].to_text(), QStringLiteral("فاتورة #%1").arg(r.id));
    EXPECT_EQ(a[3].to_text(), u"46.5");
    EXPECT_TRUE(r.saved_msg.endsWith(u"\nاتسجّل للعميل رصيد: 46.50"));
}

TEST_F(Posting, ReceivedFieldAgainstParties) {
    // nothing typed: paid in full
    auto r = post(state(u"sale"_qs, {line(apple, 1, 100)}, {}, cust));
    ASSERT_TRUE(r.saved);
    // An empty field is stored as 0 received although the invoice counts as fully paid; the zero
    // balance below shows it. A typed "0" means the opposite, that nothing was paid.
    EXPECT_EQ(col(u"select recv from inv where id=?"_qs, {r.id}), 0);
    EXPECT_EQ(bal(cust), 0);
    // "0" with a customer: all on credit
    r = post(state(u"sale"_qs, {line(apple, 1, 100)}, u"0"_qs, cust));
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(bal(cust), 100);
    // "0" for the cash party: refused, nothing written
    const QString before = rf::test::dump(db());
    r = post(state(u"sale"_qs, {line(apple, 1, 100)}, u"0"_qs));
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(ask.last().title, u"المبلغ ناقص");
    EXPECT_EQ(ask.last().text, u"المبلغ أقل من الإجمالي بـ 100.00.\nصحّح المبلغ، أو اختر "
                               u"عميلاً/مورداً مسجّلاً إن كان الباقي آجلاً.");
    // The refusal must come before the first write.
    EXPECT_EQ(rf::test::dump(db()), before);
    // a sales return of 100 with 60 refunded lowers the customer's balance by 40
    r = post(state(u"sret"_qs, {line(apple, 1, 100)}, u"60"_qs, cust));
    ASSERT_TRUE(r.saved);
    // Continues from the balance of 100 left by the credit sale above: the return is worth 100, 60
    // went out in cash, so 40 comes off and 60 remains.
    EXPECT_EQ(bal(cust), 60);
}

TEST_F(Posting, PurchaseExcessAndCost) {
    // A product with no stock and no cost, so the first purchase sets its cost alone.
    const qint64 fresh = product(u"F1"_qs, u"جديد"_qs, 0, 0, 0);
    // 0.003 over is exact for the cash party; 0.01 over is refused
    auto r = post(state(u"buy"_qs, {line(fresh, 5, 10)}, u"50.003"_qs));
    ASSERT_TRUE(r.saved);
    // The excess of 0.003 lies within the tolerance of 0.004 and is dropped: the invoice stores
    // exactly 50.
    EXPECT_EQ(col(u"select paid from inv where id=?"_qs, {r.id}), 50);
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {fresh}), 10);
    EXPECT_FALSE(post(state(u"buy"_qs, {line(fresh, 5, 10)}, u"50.01"_qs)).saved);
    EXPECT_EQ(ask.last().text, u"المبلغ أكبر من الإجمالي (50.00) بـ 0.01.\nصحّح المبلغ، أو اختر "
                               u"المورد من القائمة لتُسجَّل الزيادة في حسابه.");
    // a discount of 10% spreads over the lines: cost 9, last price 10
    auto s = state(u"buy"_qs, {line(apple, 5, 10)}, {}, supp);
    // 10% of 50 is 5, or 1 for each piece, so the pieces come in at 9. The average with the
    // opening stock is (10×5 + 5×9) / 15 = 6.3333, while lastbuy keeps the price before the
    // discount.
    s.discount_text = u"10%"_qs;
    ASSERT_TRUE(post(s).saved);
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {apple}), avg_cost(10, 5, 5, 9));
    EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {apple}), 10);
    // an excess on a registered supplier's account is confirmed first
    ask.answers = {false};
    EXPECT_FALSE(post(state(u"buy"_qs, {line(apple, 9, 10)}, u"100"_qs, supp)).saved);
    EXPECT_EQ(ask.last().text, u"الإجمالي 90.00 والمدفوع 100.00.\nالزيادة (10.00) ستُسجَّل في حساب "
                               u"المورد \"المورد\".\nهل تريد المتابعة؟");
    ask.answers = {true};
    r = post(state(u"buy"_qs, {line(apple, 9, 10)}, u"100"_qs, supp));
    ASSERT_TRUE(r.saved);
    // Once confirmed, the full 100 is stored as paid against a total of 90, and the supplier's
    // balance goes to -10.
    EXPECT_EQ(col(u"select paid from inv where id=?"_qs, {r.id}), 100);
    EXPECT_EQ(bal(supp), -10);
}

TEST_F(Posting, DiscountRangeAndDate) {
    auto s = state(u"sale"_qs, {line(apple, 1, 40)});
    // A discount equal to the whole cart is still allowed and gives a total of 0; 40.01 on 40 is
    // not.
    s.discount_text = u"40"_qs;
    auto r = post(s);
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(col(u"select total from inv where id=?"_qs, {r.id}), 0);
    for (const char16_t* d : {u"-1", u"40.01", u"nan"}) {
        s.discount_text = QString::fromUtf16(d);
        EXPECT_FALSE(post(s).saved);
        EXPECT_EQ(ask.last().title, u"الخصم");
    }
    // The bad discount has to go first, or the date cases below could be refused for the wrong
    // reason.
    s.discount_text.clear();
    // Stricter than read_day: the date must already have Latin digits, dashes and a four-digit
    // year, so forms that read_day would convert are refused here.
    for (const char16_t* d : {u"2026-02-30", u"26-01-01", u"٢٠٢٦-٠١-٠١", u"2026/01/01"}) {
        s.date = QString::fromUtf16(d);
        EXPECT_FALSE(post(s).saved);
        EXPECT_EQ(ask.last().text, u"اكتب التاريخ بالشكل 2026-11-07 (أرقام إنجليزي)");
    }
    // real days, but outside the years any report looks at
    for (const char16_t* d : {u"2206-01-01", u"1999-12-31", u"2100-01-01"}) {
        s.date = QString::fromUtf16(d);
        EXPECT_FALSE(post(s).saved);
        EXPECT_TRUE(ask.last().text.startsWith(u"السنة لازم تكون بين 2000 و2099"));
    }
    // a cashier always posts today, whatever the field held
    session().role = u"cashier"_qs;
    s.date = u"garbage"_qs;
    // post_invoice is called directly because the date it writes into the state is checked
    // afterwards.
    r = post_invoice(s, ask);
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(s.date, QDate::currentDate().toString(u"yyyy-MM-dd"_qs));
}

TEST_F(Posting, CashierDiscountAboveTheLimitNeedsTheOwner) {
    // The owner's password must exist before an approval can be tested against it.
    set_password(u"1234"_qs);
    session().role = u"cashier"_qs;
    session().user_name = u"سارة"_qs;
    auto s = state(u"sale"_qs, {line(apple, 1, 100)});
    // 10 on 100 is exactly the limit, which still passes without a question; 10.01 is the first
    // step above it.
    s.discount_text = u"10"_qs;
    EXPECT_TRUE(post(s).saved);
    EXPECT_TRUE(ask.asked.isEmpty());
    s.discount_text = u"10.01"_qs;
    ask.answers = {u"wrong"_qs};
    EXPECT_FALSE(post(s).saved);
    // The prompt and the refusal are separate entries, so the prompt is fetched by its kind while
    // last() alone gives the refusal that followed.
    EXPECT_EQ(ask.last(u"password"_qs).title, u"موافقة المالك");
    EXPECT_TRUE(ask.last(u"password"_qs).text.startsWith(u"الخصم أكبر من 10% من الفاتورة.\n"));
    EXPECT_EQ(ask.last().title, u"مرفوض");
    EXPECT_EQ(ask.last().text, u"كلمة السر خاطئة. الخصم غير مسموح.");
    ask.answers = {u"1234"_qs};
    const auto r = post(s);
    ASSERT_TRUE(r.saved);
    // The owner's approval doesn't change who made the sale: the invoice stays under the cashier's
    // name.
    EXPECT_EQ(one(q(u"select usr from inv where id=?"_qs, {r.id})).to_text(), u"سارة");
}

TEST_F(Posting, CashierChoosesCashOrCreditForACustomer) {
    session().role = u"cashier"_qs;
    // An invalid QVariant means no choice was made, which must cancel the post and not fall back
    // to cash or credit.
    ask.answers = {QVariant()}; // the dialog was closed
    EXPECT_FALSE(post(state(u"sale"_qs, {line(apple, 1, 30)}, {}, cust)).saved);
    EXPECT_EQ(ask.last().text, u"العميل: أحمد\nالإجمالي: 30.00 ج.م");
    // Choice 0 is cash and leaves no debt; choice 1 is credit and puts the whole 30 on the
    // customer.
    ask.answers = {0};
    ASSERT_TRUE(post(state(u"sale"_qs, {line(apple, 1, 30)}, {}, cust)).saved);
    EXPECT_EQ(bal(cust), 0);
    ask.answers = {1};
    auto s = state(u"sale"_qs, {line(apple, 1, 30)}, {}, cust);
    ASSERT_TRUE(post_invoice(s, ask).saved);
    // The credit choice is carried out by writing "0" into the received field, the same as typing
    // it.
    EXPECT_EQ(s.received_text, u"0");
    EXPECT_EQ(bal(cust), 30);
}

TEST_F(Posting, ReturnsAreLimitedToWhatTheSaleSold) {
    const auto sale = post(state(u"sale"_qs, {line(apple, 5, 8)}, {}, cust));
    ASSERT_TRUE(sale.saved);
    // Moves the product's current cost away from the 5 it had when sold. The return must bring the
    // goods back at 5, not 99, or the profit of the sale would not cancel out.
    q(u"update products set buy=99 where id=?"_qs, {apple}); // the average moved on since
    auto ret = state(u"sret"_qs, {line(apple, 2, 8)}, {}, cust);
    ret.original_number = QString::number(sale.id);
    ASSERT_TRUE(post(ret).saved);
    EXPECT_EQ(col(u"select cost from items where inv=(select max(id) from inv)"_qs), 5);
    // Lines of the same product are added up before the check, even at different prices: 2 + 1.5 =
    // 3.5 exceeds the 5 - 2 = 3 still open. Checked one by one, both lines would pass.
    ret.cart = {line(apple, 2, 8), line(apple, 1.5, 7)};
    EXPECT_FALSE(post(ret).saved);
    EXPECT_EQ(ask.last().title, u"مرتجع زيادة");
    EXPECT_EQ(ask.last().text,
              u"الصنف \"تفاح\": بيع في هذه الفاتورة 5 وأُرجع منه من قبل 2، فالمتاح للإرجاع 3 فقط.");
    ret.cart = {line(apple, 2, 8), line(apple, 1, 7)};
    // 2 + 1 uses up exactly the 3 that remain.
    EXPECT_TRUE(post(ret).saved);
    // A product the sale didn't contain counts as sold 0, so none of it can be returned.
    ret.cart = {line(milk, 1, 25)};
    EXPECT_FALSE(post(ret).saved);
    EXPECT_TRUE(ask.last().text.contains(u"بيع في هذه الفاتورة 0 وأُرجع منه من قبل 0"));
    // Not a number, a number no invoice has, and the id of the first return above, which exists
    // but is not a sale.
    for (const QString& bad : {u"x1"_qs, u"99999"_qs, QString::number(sale.id + 1)}) {
        ret.original_number = bad;
        EXPECT_FALSE(post(ret).saved) << bad.toStdString();
        EXPECT_EQ(ask.last().title, u"الفاتورة الأصلية");
    }
    // Arabic-Indic digits name the same invoice
    ret.original_number = QString::number(sale.id).replace(u'1', QChar(0x0661)).replace(u'2', QChar(0x0662));
    ret.cart = {line(apple, 5, 8)};
    EXPECT_FALSE(post(ret).saved);
    // This title shows that the number was understood and the sale found; an unread number would
    // have failed with the title of the original invoice instead.
    EXPECT_EQ(ask.last().title, u"مرتجع زيادة");
}

TEST_F(Posting, TaxIsStoredWithItsRate) {
    put(u"tax_on"_qs, u"1"_qs);
    put(u"tax_rate"_qs, u"14"_qs);
    // The settings take effect only once they are loaded into the session, so load_tax follows
    // each change.
    load_tax();
    const auto r = post(state(u"sale"_qs, {line(apple, 1, 100)}));
    ASSERT_TRUE(r.saved);
    const Row h = q(u"select total, tax, trate from inv where id=?"_qs, {r.id})[0];
    EXPECT_EQ(h[0].to_real(), 114);
    EXPECT_EQ(h[1].to_real(), 14);
    EXPECT_EQ(h[2].to_real(), 14);
    const auto b = post(state(u"buy"_qs, {line(apple, 1, 100)}));
    // Purchases are untaxed, and the stored rate says so with 0.
    EXPECT_EQ(col(u"select trate from inv where id=?"_qs, {b.id}), 0);

    // the rate changes; a return that names the sale is taxed as the sale was, one that does
    // not at today's rate, and after tax was switched off the named sale still carries its tax
    put(u"tax_rate"_qs, u"15"_qs);
    load_tax();
    // The rate is 15 by now, yet the return has to come to 114 in both passes because it follows
    // the rate of 14 stored with the sale.
    for (const bool tax_on : {true, false}) {
        put(u"tax_on"_qs, tax_on ? u"1"_qs : u"0"_qs);
        load_tax();
        InvoiceState back = state(u"sret"_qs, {line(apple, 1, 100)});
        back.original_number = QString::number(r.id);
        const auto named = post(back);
        ASSERT_TRUE(named.saved);
        const Row n = q(u"select total, tax, trate from inv where id=?"_qs, {named.id})[0];
        EXPECT_EQ(n[0].to_real(), 114);
        EXPECT_EQ(n[1].to_real(), 14);
        EXPECT_EQ(n[2].to_real(), 14);
        // Removes the return before the next pass; the sale sold a single apple, so a second
        // return of it would be refused.
        q(u"delete from items where inv=?"_qs, {named.id});
        q(u"delete from inv where id=?"_qs, {named.id});
    }
    put(u"tax_on"_qs, u"1"_qs);
    load_tax();
    // Without a named sale there is no stored rate to follow, so today's 15 applies and the total
    // is 115.
    const auto plain = post(state(u"sret"_qs, {line(apple, 1, 100)}));
    EXPECT_EQ(col(u"select trate from inv where id=?"_qs, {plain.id}), 15);
    EXPECT_EQ(col(u"select total from inv where id=?"_qs, {plain.id}), 115);
}

TEST_F(Posting, FailureInsideTheTransactionLeavesNoTrace) {
    // A counter for the trigger below, which aborts on the third items row. By then the invoice
    // and its first lines have been written, so a failure halfway through is tested and not a
    // refusal up front. The abort undoes only its own statement; the earlier rows disappear only
    // if the whole transaction is rolled back.
    q(u"create table n(c integer)"_qs);
    q(u"insert into n values(0)"_qs);
    q(u"create trigger third_line after insert on items begin update n set c = c + 1; "
      u"select raise(abort, 'injected failure') where (select c from n) = 3; end"_qs);
    const QString before = rf::test::dump(db());
    auto s =
        state(u"buy"_qs, {line(apple, 1, 9), line(milk, 1, 9), line(apple, 2, 9)}, u"0"_qs, supp);
    s.discount_text = u"1"_qs;
    EXPECT_FALSE(post_invoice(s, ask).saved);
    EXPECT_EQ(ask.last().title, u"خطأ");
    EXPECT_TRUE(
        ask.last().text.startsWith(u"الفاتورة متحفظتش، ومحصلش أي تغيير في المخزون أو الحسابات.\n"));
    EXPECT_TRUE(ask.last().text.endsWith(u"\n(للدعم الفني: injected failure)"));
    // A transaction left open would swallow the next invoice's writes.
    EXPECT_FALSE(db().in_tx());
    q(u"update n set c = 0"_qs);
    EXPECT_EQ(rf::test::dump(db()), before);
}

TEST_F(Posting, AFullOrReadOnlyFileSaysWhyInArabicAndWritesNothing) {
    const struct {
        const char* name;
        std::function<void()> make; // puts the file in that state
        QString cause;              // the explanation's own words
        QString sqlite;             // SQLite's text, for support
    } cases[] = {
        {"no room left on the disk",
         [] {
             // the file may not grow by a single page
             const qint64 pages = one(q(u"pragma page_count"_qs)).to_int();
             // Capping the file at its present size makes the next page it needs fail as a full
             // disk would.
             q(QStringLiteral("pragma max_page_count = %1").arg(pages));
         },
         u"ممتلئ. وفّر مساحة"_qs, u"database or disk is full"_qs},
        {"a file that may not be written", [] { q(u"pragma query_only = 1"_qs); },
         u"للقراءة فقط"_qs, u"attempt to write a readonly database"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the limit is set, so it describes the healthy database.
        const QString before = rf::test::dump(db());
        c.make();
        auto s = state(u"sale"_qs, {line(apple, 2, 8), line(milk, 1, 25)}, u"50"_qs);
        s.note = QString(20000, u'ن'); // more than the free room in the tables' pages
        // Cleared so that the count below covers this case alone: one error and no other dialog.
        ask.asked.clear();
        EXPECT_FALSE(post_invoice(s, ask).saved);
        ASSERT_EQ(ask.asked.size(), 1);
        EXPECT_EQ(ask.last().kind, u"error");
        const QStringList lines = ask.last().text.split(u'\n');
        // Must stop the test here if it fails, since the lines are indexed below.
        ASSERT_EQ(lines.size(), 3) << ask.last().text.toStdString();
        EXPECT_EQ(lines[0], u"الفاتورة متحفظتش، ومحصلش أي تغيير في المخزون أو الحسابات.");
        EXPECT_TRUE(lines[1].contains(c.cause)) << lines[1].toStdString();
        EXPECT_EQ(lines[2], QStringLiteral("(للدعم الفني: ") + c.sqlite + u')');
        EXPECT_FALSE(db().in_tx());
        // Both limits belong to the connection and not to the transaction, so they outlast the
        // failed post. They are lifted after either case so that the next one starts from a normal
        // database.
        q(u"pragma query_only = 0"_qs);
        q(u"pragma max_page_count = 1073741823"_qs);
        EXPECT_EQ(rf::test::dump(db()), before);
    }
}

// Voiding an invoice must not free its number: the next sale gets a.id + 1, so a printed number
// can't come to mean two invoices.
TEST_F(Posting, NumbersNeverRepeat) {
    const auto a = post(state(u"sale"_qs, {line(apple, 1, 8)}));
    void_invoice(a.id, u"خطأ"_qs);
    const auto b = post(state(u"sale"_qs, {line(apple, 1, 8)}));
    EXPECT_EQ(b.id, a.id + 1);
}

TEST_F(Posting, EmptyCartAndPrintModes) {
    auto s = state(u"sale"_qs, {});
    // An empty cart is no error. The ordinary screen says nothing, while the simple one tells the
    // user to scan an item first.
    EXPECT_EQ(post(s).status, u"");
    s.simple = true;
    EXPECT_EQ(post(s).status, u"الفاتورة فارغة - امسح صنفاً أولاً");
    const struct {
        const char* mode;
        bool print, direct;
    } modes[] = {{"direct", true, true},
                 {"preview", true, false},
                 {"none", false, false},
                 {"odd", true, false}};
    // An unknown mode behaves like "preview": it prints, but not directly.
    for (const auto& m : modes) {
        auto t = state(u"sale"_qs, {line(apple, 1, 8)});
        t.printmode = QString::fromLatin1(m.mode);
        const auto r = post(t);
        EXPECT_EQ(r.print, m.print) << m.mode;
        EXPECT_EQ(r.direct, m.direct) << m.mode;
    }
}

TEST_F(Posting, FiguresNoPersonMeansAreRefusedBeforeAnythingIsWritten) {
    // One dump covers all the refusals below, since none of them may write.
    const QString before = rf::test::dump(db());
    // received amounts: not a number, negative, a barcode run into the field
    for (const char16_t* t : {u"inf", u"nan", u"-infinity", u"-5", u"1e999", u"1006221234567890",
                              u"06221234567890", u"12345670"}) {
        // A registered supplier is used, for whom an excess could be confirmed and booked. These
        // amounts must be stopped earlier, as no figure at all, and not offered for confirmation.
        EXPECT_FALSE(post(state(u"buy"_qs, {line(apple, 1, 8)}, QString::fromUtf16(t), supp)).saved)
            << QString::fromUtf16(t).toStdString();
        EXPECT_EQ(ask.last().title, u"المبلغ");
    }
    // lines whose quantity or price is no figure
    const double bad_lines[][2] = {{INFINITY, 8}, {NAN, 8}, {6221234567890, 8}, {1, NAN}, {1, -8},
                                   {1, INFINITY}, {-1, 8}};
    // A negative quantity is refused like a negative price; goods go back through a return and not
    // through a minus line.
    for (const auto& b : bad_lines) {
        EXPECT_FALSE(post(state(u"buy"_qs, {line(apple, b[0], b[1])})).saved);
        EXPECT_EQ(ask.last().text,
                  u"الصنف \"تفاح\": الكمية أو السعر غير صحيح. صحّح السطر أو احذفه.");
    }
    // a discount that reads as nothing is not taken for 0: "10%" and then a scan
    auto s = state(u"sale"_qs, {line(apple, 1, 40)});
    for (const char16_t* d : {u"10%6221234567890", u"abc", u"120%", u"inf"}) {
        s.discount_text = QString::fromUtf16(d);
        EXPECT_FALSE(post(s).saved);
        EXPECT_EQ(ask.last().title, u"الخصم");
    }
    EXPECT_EQ(rf::test::dump(db()), before);
    // Arabic separators are read, not taken for 0
    s.discount_text = u"١٠٫٥"_qs;
    s.received_text = u"٣٠"_qs;
    const PostResult r = post(s);
    ASSERT_TRUE(r.saved);
    // The discount reads as 10.5, so the total is 40 - 10.5 = 29.5, and the 30 received covers it.
    EXPECT_EQ(col(u"select total from inv where id=?"_qs, {r.id}), 29.5);
}

TEST_F(Posting, FullDiscountOfAWeighedCartSavesAZeroTotal) {
    // 0.563 kg at 2.00 is 1.126, and 100% of it rounds to 1.13
    auto s = state(u"sale"_qs, {line(apple, 0.563, 2)});
    // The discount rounds up to 1.13, more than the unrounded 1.126 it is taken from. The
    // difference of -0.004 must neither be refused as a discount above the cart nor be saved as a
    // negative zero.
    s.discount_text = u"100%"_qs;
    const PostResult r = post(s);
    ASSERT_TRUE(r.saved);
    const Row h = q(u"select total, disc, paid from inv where id=?"_qs, {r.id})[0];
    EXPECT_EQ(h[0].to_real(), 0);
    // -0.0 compares equal to 0, so the line above can't catch it; the sign has to be tested on its
    // own.
    EXPECT_FALSE(std::signbit(h[0].to_real()));
    EXPECT_EQ(h[1].to_real(), 1.13);
    EXPECT_EQ(h[2].to_real(), 0);
}

} // namespace
