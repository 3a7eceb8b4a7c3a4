// Reports an owner can trust: the worked figures, totals that stay totals, periods checked,
// files a spreadsheet opens without running anything, and a backup that never spoils an older
// one. The dashboard's figures with them.
#include "data/work_progress.h"
#include "data/files.h"
#include "data/session.h"
#include "data/store.h"
#include "products/import_read.h"
#include "reports/dashboard.h"
#include "reports/dashboard_screen.h"
#include "reports/reports.h"
#include "reports/reports_screen.h"
#include "support/page_fit.h"
#include "support/shop.h"
#include "ui/tree.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

using namespace rf;

namespace {

class ReportsTest : public rf::test::Shop {
  protected:
    void TearDown() override {
        session().tax = Tax{};
        session().currency = Currency{};
        rf::test::Shop::TearDown();
    }
    Period month() { return checked_period(u"2026-03-01"_qs, u"2026-03-31"_qs); }
    qint64 dated(InvoiceState s, const QString& day = u"2026-03-10"_qs) {
        s.date = day;
        return post(s).id;
    }
    static const Row& row_labelled(const Report& r, const QString& label) {
        for (const Row& row : r.rows)
            for (const Value& v : row)
                if (v.is_text() && v.to_text() == label) return row;
        static const Row none;
        ADD_FAILURE() << "no row " << label.toStdString();
        return none;
    }
};

TEST_F(ReportsTest, ProfitWorkedExamples) {
    // tax of 14 % added: a sale of 100 before tax with a cost of 60
    session().tax.on = true;
    session().tax.rate = 14;
    q(u"update products set buy=60 where id=?"_qs, {apple});
    dated(state(u"sale"_qs, {line(apple, 1, 100)}, u"114"_qs));
    Report r = profit_report(month());
    ASSERT_EQ(r.rows.size(), 5u);
    EXPECT_DOUBLE_EQ(r.rows[0][3].to_real(), 100);
    EXPECT_DOUBLE_EQ(r.rows[0][4].to_real(), 60);
    EXPECT_DOUBLE_EQ(r.rows[0][5].to_real(), 40);
    const QString tax_row = session().tax.name + u" المحصّلة (غير داخلة في الربح)"_qs;
    EXPECT_DOUBLE_EQ(row_labelled(r, tax_row)[5].to_real(), 14);
    // the tax of the period still shows after tax was switched off
    session().tax.on = false;
    r = profit_report(month());
    EXPECT_DOUBLE_EQ(row_labelled(r, tax_row)[5].to_real(), 14);
    EXPECT_EQ(r.pinned, 4);

    // no invoices, expenses of 70
    q(u"insert into expenses(date, cat, amount) values('2026-04-02', 'x', 70)"_qs);
    r = profit_report(checked_period(u"2026-04-01"_qs, u"2026-04-30"_qs));
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_DOUBLE_EQ(row_labelled(r, u"المصروفات"_qs)[5].to_real(), -70);
    EXPECT_DOUBLE_EQ(row_labelled(r, u"صافي الربح"_qs)[5].to_real(), -70);

    // a line sold with no buying price counts as pure profit: said so
    const qint64 free = product(u"F1"_qs, u"هدية"_qs, 5, 0, 10);
    dated(state(u"sale"_qs, {line(free, 2, 10)}, u"20"_qs));
    r = profit_report(month());
    EXPECT_DOUBLE_EQ(
        row_labelled(r, u"منها مبيعات أصناف بلا تكلفة مسجّلة (حُسبت ربحاً كاملاً)"_qs)[3].to_real(),
        20);
    EXPECT_FALSE(r.warning.isEmpty());
}

TEST_F(ReportsTest, TotalsStayTotals) {
    q(u"update products set qty=-3 where id=?"_qs, {milk});
    Report stock = stock_report();
    // apple: 10 at 5; milk: 3 sold that the book does not hold, at 20
    EXPECT_DOUBLE_EQ(stock.rows.back()[6].to_real(), 50 - 60);
    EXPECT_TRUE(stock.warning.contains(u"1 صنف رصيده بالسالب"));
    const DashboardFigures f = dashboard_figures(QDate::currentDate());
    EXPECT_DOUBLE_EQ(f.stock_value, -10);
    EXPECT_EQ(f.negative_count, 1);
    DashboardScreen page;
    EXPECT_EQ(page.cards[u"stock"_qs]->text(), u"-10.00");
    EXPECT_TRUE(page.stock_warning->text().contains(u"1 صنف رصيده بالسالب"));
    EXPECT_EQ(page.stock_warning->toolTip(), stock.warning);

    q(u"update parties set bal=0.001 where id=?"_qs, {cust});
    party(u"c"_qs, u"مدين"_qs, 120);
    party(u"c"_qs, u"دائن"_qs, -30);
    const Report balances = balances_report(u"c"_qs);
    ASSERT_EQ(balances.rows.size(), 3u); // two parties and the total, never the 0.00 one
    EXPECT_EQ(balances.rows[0][0].to_text(), u"مدين");
    EXPECT_DOUBLE_EQ(balances.rows.back()[2].to_real(), 90);

    ReportModel model;
    model.show(stock);
    model.sort(3, Qt::DescendingOrder);
    EXPECT_EQ(model.data(model.index(model.rowCount() - 1, 1), Qt::DisplayRole).toString(),
              u"الإجمالي");
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), u"تفاح");
}

TEST_F(ReportsTest, PeriodsAreChecked) {
    const struct {
        const char16_t* from;
        const char16_t* to;
        bool ok;
    } cases[] = {{u"2026-03-01", u"2026-03-31", true},  {u"٢٠٢٦/٣/١", u"2026-3-31", true},
                 {u"2026-03-31", u"2026-03-01", false}, {u"1/3/2026", u"2026-03-31", false},
                 {u"2026-02-30", u"2026-03-31", false}, {u"", u"2026-03-31", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.from).toStdString());
        if (c.ok)
            EXPECT_EQ(checked_period(QString::fromUtf16(c.from), QString::fromUtf16(c.to)).from,
                      u"2026-03-01");
        else
            EXPECT_THROW(checked_period(QString::fromUtf16(c.from), QString::fromUtf16(c.to)),
                         Refusal);
    }
}

TEST_F(ReportsTest, ExportsOpenAsDataNeverAsFormulas) {
    Report r;
    r.title = u"تجربة"_qs;
    r.period = u"من 2026-03-01 إلى 2026-03-31"_qs;
    r.captions = {u"الكود"_qs, u"الاسم"_qs, u"القيمة"_qs};
    r.text_columns = {0};
    r.rows = {{Value(u"6221234567890"_qs), Value(u"=HYPERLINK(\"x\")"_qs), Value(5.0)},
              {Value(u"0123"_qs), Value(u"-2+3"_qs), Value(qint64(-7))},
              {Value(u"@SUM(A1)"_qs), Value(u"a,\"b\"\nc"_qs), Value(0.1)}};
    const QByteArray bytes = report_csv(r);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString csv = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(csv.startsWith(u"الكود,الاسم,القيمة\r\n"));
    EXPECT_TRUE(csv.contains(u"6221234567890,\"'=HYPERLINK(\"\"x\"\")\",5.0\r\n"));
    EXPECT_TRUE(csv.contains(u"0123,'-2+3,-7\r\n"));
    EXPECT_TRUE(csv.contains(u"'@SUM(A1),\"a,\"\"b\"\"\nc\",0.1\r\n"));
    // an empty report still writes its heading line
    Report none = r;
    none.rows.clear();
    EXPECT_EQ(report_csv(none), QByteArray("\xEF\xBB\xBF") + u"الكود,الاسم,القيمة\r\n"_qs.toUtf8());

    // the workbook keeps codes as text and reads back through the import reader
    const QString book = path(u"r.xlsx"_qs);
    write_file_safely(book, report_xlsx(r));
    const Sheet sheet = read_sheet_file(book);
    ASSERT_GE(sheet.rows.size(), 5u);
    EXPECT_EQ(sheet.rows[0].cells.value(0), session().shop_name + u" - تجربة"_qs);
    const SheetRow& first = sheet.rows[sheet.rows.size() - 3];
    EXPECT_EQ(first.cells.value(0), u"6221234567890");
    EXPECT_EQ(first.cells.value(1), u"=HYPERLINK(\"x\")"); // an inline string, not a formula
    EXPECT_EQ(sheet.rows[sheet.rows.size() - 2].cells.value(0), u"0123");

    // never over the live database or its journal
    EXPECT_THROW(write_file_safely(db().path(), "x"), Refusal);
    EXPECT_THROW(write_file_safely(db().path() + u"-wal"_qs, "x"), Refusal);
    // a file that cannot be written leaves the old one
    write_file_safely(path(u"old.csv"_qs), "old");
    QDir().mkpath(path(u"folder.csv"_qs));
    EXPECT_THROW(write_file_safely(path(u"folder.csv"_qs), "new"), Refusal);
    QFile old(path(u"old.csv"_qs));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    // held open by another program (a spreadsheet showing the last export): Windows will not
    // replace it, so the save is refused with a word about closing it and the file stays whole;
    // elsewhere the new file takes its place
#ifdef Q_OS_WIN
    try {
        write_file_safely(path(u"old.csv"_qs), "new");
        ADD_FAILURE() << "reported as saved over a file held open";
    } catch (const Refusal& refusal) {
        EXPECT_TRUE(refusal.msg.contains(u"مفتوحاً في برنامج آخر")) << refusal.msg.toStdString();
    }
    old.seek(0);
    EXPECT_EQ(old.readAll(), "old");
#else
    write_file_safely(path(u"old.csv"_qs), "new");
#endif
}

TEST_F(ReportsTest, ManualBackupIsCheckedBeforeItReplacesAnything) {
    const QString target = path(u"backup_x.db"_qs);
    EXPECT_THROW(manual_backup(db().path(), db().path()), Refusal);
    EXPECT_THROW(manual_backup(db().path(), db().path() + u"-wal"_qs), Refusal);
    // asked to stop: nothing is left at the target, not even the temporary file
    WorkProgress stopped;
    stopped.ask_to_stop();
    EXPECT_THROW(manual_backup(db().path(), target, &stopped), WorkCancelled);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + u".tmp"_qs));
    // with progress: every page counted, and the copy checked
    WorkProgress progress;
    manual_backup(db().path(), target, &progress);
    EXPECT_GT(progress.total(), 0);
    EXPECT_EQ(progress.done(), progress.total());
    EXPECT_EQ(progress.step(), u"جارٍ فحص النسخة…"_qs);
    {
        Db copy(target, true);
        EXPECT_EQ(one(copy.q(u"select count(*) from products"_qs)).to_int(), 2);
    }
    EXPECT_FALSE(QFile::exists(target + u".tmp"_qs));
    // a target that cannot be written: the older copy stays whole
    QFile::setPermissions(path(QString()), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    q(u"insert into products(code, name) values('N1', 'جديد')"_qs);
    const bool refused = [&] {
        try {
            manual_backup(db().path(), target);
        } catch (const DbError&) {
            return true;
        }
        return false;
    }();
    QFile::setPermissions(path(QString()),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (refused) { // root writes anyway
        Db copy(target, true);
        EXPECT_EQ(one(copy.q(u"select count(*) from products"_qs)).to_int(), 2);
    }
    EXPECT_EQ(manual_backup_name(), u"backup_"_qs + today() + u".db"_qs);
}

TEST_F(ReportsTest, DailyCashierTaxAndStockCard) {
    session().tax.on = true;
    session().tax.rate = 10;
    dated(state(u"sale"_qs, {line(apple, 2, 10)}, u"22"_qs), u"2026-03-01"_qs);
    dated(state(u"sale"_qs, {line(apple, 1, 10)}, u"11"_qs), u"2026-03-02"_qs);
    dated(state(u"sret"_qs, {line(apple, 1, 10)}, u"11"_qs), u"2026-03-02"_qs);
    const Report daily = daily_report(month());
    ASSERT_EQ(daily.rows.size(), 3u);
    EXPECT_DOUBLE_EQ(daily.rows[0][1].to_real(), 20);
    EXPECT_DOUBLE_EQ(daily.rows[1][3].to_real(), 0);
    EXPECT_DOUBLE_EQ(daily.rows[2][7].to_real(), 2); // the tax of 3 sales less 1 return
    EXPECT_EQ(daily.rows[2][8].to_int(), 2);

    const Report tax = tax_report(month());
    ASSERT_EQ(tax.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(tax.rows[0][0].to_real(), 10);
    EXPECT_DOUBLE_EQ(tax.rows[0][2].to_real(), 3);
    EXPECT_DOUBLE_EQ(tax.rows[0][4].to_real(), 1);
    EXPECT_DOUBLE_EQ(tax.rows[0][5].to_real(), 2);

    // by cashier: without tax, so the columns add up to the sales report
    const Report cashier = cashier_report(month());
    EXPECT_EQ(cashier.rows[0][0].to_text(), u"صاحب المحل");
    const Row& all = cashier.rows.back();
    EXPECT_EQ(all[2].to_int(), 2);
    EXPECT_DOUBLE_EQ(all[3].to_real(), 30); // sales
    EXPECT_DOUBLE_EQ(all[4].to_real(), 10); // returns
    const Report sales = profit_report(month());
    EXPECT_DOUBLE_EQ(all[5].to_real(), row_labelled(sales, u"إجمالي ربح المبيعات"_qs)[3].to_real());
    EXPECT_DOUBLE_EQ(all[6].to_real(), 2);  // tax of the sales less that of the return
    EXPECT_DOUBLE_EQ(all[7].to_real(), 33); // collected on the sales

    const Report card = stock_card_report(u"a1"_qs, checked_period(today(), today()));
    EXPECT_EQ(card.rows.front()[1].to_text(), u"رصيد أول المدة");
    EXPECT_DOUBLE_EQ(card.rows.front()[4].to_real(), 10);
    EXPECT_DOUBLE_EQ(card.rows.back()[4].to_real(), qty(apple));
    EXPECT_EQ(card.rows.size(), 5u); // opening, three movements, closing
    EXPECT_THROW(stock_card_report(u"nothing"_qs, month()), Refusal);
}

// An item brought back was not sold: returns of the period come off the best sellers.
TEST_F(ReportsTest, BestSellersLessTheirReturns) {
    dated(state(u"sale"_qs, {line(apple, 5, 8)}, u"40"_qs), u"2026-03-01"_qs);
    dated(state(u"sale"_qs, {line(milk, 3, 25)}, u"75"_qs), u"2026-03-01"_qs);
    dated(state(u"sret"_qs, {line(apple, 4, 8)}, u"32"_qs), u"2026-03-02"_qs);
    dated(state(u"sret"_qs, {line(milk, 3, 25)}, u"75"_qs), u"2026-03-02"_qs);
    const Report top = top_report(month());
    ASSERT_EQ(top.rows.size(), 1u); // all the milk came back
    EXPECT_EQ(top.rows[0][0].to_text(), u"تفاح");
    EXPECT_DOUBLE_EQ(top.rows[0][1].to_real(), 1);
    EXPECT_DOUBLE_EQ(top.rows[0][2].to_real(), 8);
}

TEST_F(ReportsTest, DashboardFiguresAndItsCappedList) {
    q(u"update parties set bal=-50 where id=?"_qs, {cust});
    party(u"c"_qs, u"ب"_qs, 200);
    for (int i = 0; i < REORDER_ROWS + 5; ++i)
        q(u"insert into products(code, name, qty, minq) values(?, ?, 0, ?)"_qs,
          {u"L%1"_qs.arg(i), u"ناقص %1"_qs.arg(i), qint64(i)});
    post(state(u"sale"_qs, {line(apple, 1, 8)}, u"8"_qs));
    const DashboardFigures f = dashboard_figures(QDate::currentDate());
    EXPECT_DOUBLE_EQ(f.receivable, 150);
    EXPECT_DOUBLE_EQ(f.sales_day, 8);
    EXPECT_EQ(f.low_count, REORDER_ROWS + 5);
    ASSERT_EQ(f.reorder.size(), size_t(REORDER_ROWS));
    EXPECT_EQ(f.reorder[0][1].to_text(), u"ناقص 204"); // the largest shortage first
    ASSERT_EQ(f.week.size(), 7u);
    EXPECT_DOUBLE_EQ(f.week[6], 8);

    DashboardScreen page;
    EXPECT_EQ(page.cards[u"low"_qs]->text(), QString::number(REORDER_ROWS + 5));
    EXPECT_EQ(page.cards[u"recv"_qs]->text(), u"150.00");
    EXPECT_EQ(page.reorder->rows(), REORDER_ROWS);
    EXPECT_TRUE(page.reorder_caption->text().contains(u"من 205"));
    EXPECT_DOUBLE_EQ(page.chart->values()[6], 8);
}

TEST_F(ReportsTest, ThePagesFitTheShopsScreen) {
    rf::test::expect_page_fits(u"rep"_qs, u"owner"_qs);
    // with the warning under the stock value
    q(u"update products set qty=-3 where id=?"_qs, {milk});
    rf::test::expect_page_fits(u"dash"_qs, u"owner"_qs);
}

TEST_F(ReportsTest, ThePageRefusesABadPeriodAndKeepsTheReport) {
    ReportsScreen page(nullptr, &ask);
    page.show_report(stock_report());
    page.from->setText(u"2026-13-01"_qs);
    EXPECT_FALSE(page.run(profit_report));
    EXPECT_TRUE(ask.last().text.contains(u"التاريخ غير صحيح"));
    EXPECT_EQ(page.model->report().title, u"جرد المخزن");
    // untouched fields follow the calendar, typed ones stay
    page.refresh();
    EXPECT_EQ(page.from->text(), u"2026-13-01");
    EXPECT_EQ(page.to->text(), today());
}

} // namespace
