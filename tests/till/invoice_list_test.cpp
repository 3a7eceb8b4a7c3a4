// The invoice register: filters and pages, a deleted party's voided invoice, the void question
// and its paths through the screen.
#include "till/invoice_list.h"
#include "till/invoice_list_screen.h"
#include "parties/parties.h"
#include "support/shop.h"
#include "ledger/voids.h"
#include "support/page_fit.h"
#include "ui/tree.h"

#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

using namespace rf;

namespace {

// Tests either post invoices and query the list functions directly, or open the screen with page()
// and script its questions through ask. Invoices must be posted before page() if its first refresh
// is to list them.
class Register : public rf::test::Shop {
  protected:
    // Sells n apples at 8 each on the given day. The date is set on the state before post(), and
    // without a party the sale is a cash one.
    qint64 sale_on(const QString& day, std::optional<qint64> party = {}, double n = 1) {
        InvoiceState s = state(u"sale"_qs, {line(apple, n, 8)}, {}, party);
        s.date = day;
        return post(s).id;
    }
    std::unique_ptr<InvoiceListScreen> page() {
        auto p = std::make_unique<InvoiceListScreen>(nullptr, &ask);
        p->show();
        p->refresh();
        return p;
    }
    // Finds the row by the invoice number in column 0, so it does not depend on the sort order. If
    // the number is not listed, the selection stays as it was.
    static void select(InvoiceListScreen& p, qint64 id) {
        for (int row = 0; row < p.table->rows(); ++row)
            if (p.table->row_values(row)[0].to_int() == id)
                p.table->selectionModel()->select(p.table->model()->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    }
};

TEST_F(Register, FiltersPagesAndTotals) {
    // The 305 apple sales below need more stock than one sale does, so the quantity is raised
    // first.
    q(u"update products set qty=1000 where id=?"_qs, {apple});
    const qint64 first = sale_on(u"2026-03-01"_qs, cust);
    for (int i = 0; i < 304; ++i)
        sale_on(u"2026-03-02"_qs);
    // The purchase is posted last on that day, so it must come first in the newest-first page.
    const qint64 bought = post([&] {
                              InvoiceState s = state(u"buy"_qs, {line(milk, 2, 20)}, {}, supp);
                              s.date = u"2026-03-02"_qs;
                              return s;
                          }())
                              .id;

    // The fields are first day, last day, kind, voided and search text; an empty one does not
    // filter. Day two holds 304 sales and one purchase, 305 in all, and the sales come to 304 * 8
    // = 2432.
    InvoiceFilter day2{u"2026-03-02"_qs, u"2026-03-02"_qs, {}, false, {}};
    const InvoiceTotals t = invoice_totals(day2);
    EXPECT_EQ(t.count, 305);
    EXPECT_DOUBLE_EQ(t.by_kind.value(u"sale"_qs).total, 304 * 8);
    EXPECT_EQ(t.by_kind.value(u"buy"_qs).count, 1);
    const auto page1 = invoice_page(day2, 0);
    ASSERT_EQ(page1.size(), size_t(INVOICE_PAGE_ROWS));
    EXPECT_EQ(page1.front().id, bought); // newest first
    // The second argument is a row offset, not a page number. Of 305 rows, 5 remain after the
    // first page, which also pins the page size at 300.
    EXPECT_EQ(invoice_page(day2, INVOICE_PAGE_ROWS).size(), 5u);

    // None of these but the last has a period, so they search all 306 invoices. The number must
    // match whole: "١" finds invoice 1 and not 10 or 11. Part of a user's name is enough, and "%"
    // is taken literally, or it would match every invoice.
    const struct {
        const char* what;
        InvoiceFilter filter;
        qint64 count;
    } cases[] = {
        {"kind", {{}, {}, u"buy"_qs, false, {}}, 1},
        {"number, any digits", {{}, {}, {}, false, u"١"_qs}, 1},
        {"party name", {{}, {}, {}, false, u"المورد"_qs}, 1},
        {"user", {{}, {}, {}, false, u"صاحب"_qs}, 306},
        {"a percent sign is no pattern", {{}, {}, {}, false, u"%"_qs}, 0},
        {"first day", {u"2026-03-01"_qs, u"2026-03-01"_qs, {}, false, {}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(invoice_totals(c.filter).count, c.count);
    }
    EXPECT_EQ(invoice_page({{}, {}, {}, false, u"1"_qs}, 0).back().id, first);
    // checked_filter throws for a period that ends before it starts and for a day that does not
    // exist. What it returns is normalised, here from Arabic digits without padding to 2026-03-01.
    EXPECT_THROW(checked_filter({u"2026-03-05"_qs, u"2026-03-01"_qs, {}, false, {}}), Refusal);
    EXPECT_THROW(checked_filter({u"2026-3-40"_qs, {}, {}, false, {}}), Refusal);
    EXPECT_EQ(checked_filter({u"٢٠٢٦/٣/١"_qs, {}, {}, false, {}}).from, u"2026-03-01");
}

TEST_F(Register, AVoidedInvoiceOfADeletedPartyNamesNoOtherParty) {
    const qint64 gone = party(u"c"_qs, u"راحل"_qs);
    const qint64 id = sale_on(u"2026-03-01"_qs, gone);
    void_invoice(id, u"خطأ"_qs);
    // the program keeps such a party; a file from an older version may have lost it
    EXPECT_THROW(delete_party(gone), Refusal);
    // Deleting by SQL goes round the refusal just checked, which leaves the voided invoice
    // pointing at a party that is gone.
    q(u"delete from parties where id=?"_qs, {gone});
    // The true asks for voided invoices. The row must still appear although its party cannot be
    // found, with a placeholder in place of the name.
    const auto rows = invoice_page({{}, {}, {}, true, {}}, 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].party, u"(طرف محذوف)");
    // The note is put together from the voided mark, who did it and the reason, so the test checks
    // both ends and leaves the middle open.
    EXPECT_TRUE(rows[0].note.startsWith(u"ملغاة "));
    EXPECT_TRUE(rows[0].note.endsWith(u"صاحب المحل: خطأ"));
    ASSERT_EQ(invoice_lines(id, true).size(), 1u);
    EXPECT_EQ(invoice_lines(id, true)[0].name, u"تفاح");
}

TEST_F(Register, TheVoidQuestionNamesTheInvoiceAndWarns) {
    InvoiceState s = state(u"buy"_qs, {line(milk, 5, 20)}, {}, supp);
    s.date = u"2026-03-01"_qs;
    const qint64 id = post(s).id;
    // The fixture starts with 2 milk: buying 5 and selling 6 leaves 1, and taking the purchase
    // back gives 1 - 5 = -4, the figure in the warning. The total named is the purchase's own, 5 *
    // 20 = 100.
    post(state(u"sale"_qs, {line(milk, 6, 25)}, u"150"_qs));
    // The closing is for the invoice's own day, since that is the day the question warns about.
    q(u"insert into closings(ts, date, who, expected, counted, diff) "
      "values('2026-03-01 23:00', '2026-03-01', 'الكل', 0, 0, 0)"_qs);
    const QString text = void_question(id);
    EXPECT_TRUE(text.contains(u"إلغاء الفاتورة رقم %1 (شراء) بتاريخ 2026-03-01"_qs.arg(id)));
    EXPECT_TRUE(text.contains(u"الطرف: المورد - الإجمالي: 100.00 ج.م"));
    EXPECT_TRUE(text.contains(u"سيصبح رصيد هذه الأصناف بالسالب: لبن (-4)"));
    EXPECT_TRUE(text.contains(u"يوم 2026-03-01 تم قفله من قبل"));
    EXPECT_FALSE(text.contains(u"لن ترجع تكلفتها بالضبط"));
    // a purchase of milk since is replayed exactly
    post(state(u"buy"_qs, {line(milk, 10, 30)}, {}, supp));
    EXPECT_FALSE(void_question(id).contains(u"لن ترجع تكلفتها بالضبط"));
    // a file of an older version without the purchase's movement: its cost is not exact
    q(u"delete from stock_moves where kind='buy' and ref=?"_qs, {QString::number(id)});
    EXPECT_TRUE(void_question(id).contains(u"حركة المخزون الخاصة بهذه الفاتورة غير مسجّلة لهذه "
                                           "الأصناف (من إصدار قديم)، فلن ترجع تكلفتها بالضبط لما "
                                           "كانت: لبن"));
    // A sale dated today, on a day with no closing, whose voiding puts stock back gives no reason
    // for a warning.
    EXPECT_FALSE(
        void_question(post(state(u"sale"_qs, {line(apple, 1, 8)}, u"8"_qs)).id).contains(u"تنبيه"));
}

TEST_F(Register, VoidFromTheScreen) {
    const qint64 id = sale_on(today());
    auto p = page();
    ASSERT_EQ(p->table->rows(), 1);
    EXPECT_EQ(p->table->cell(0, 3), u"نقدي");

    // nothing selected: said, nothing asked
    p->void_selected();
    EXPECT_EQ(ask.last().text, u"اختر الفاتورة من الجدول أولاً.");
    select(*p, id);
    ask.answers = {false};
    p->void_selected();
    EXPECT_TRUE(ask.last().text.startsWith(u"إلغاء الفاتورة رقم"));
    // yes, then the reason dialog cancelled: the empty reason is refused
    ask.answers = {true};
    p->void_selected();
    EXPECT_EQ(ask.last().text, u"لازم تكتب سبب الإلغاء.");
    EXPECT_EQ(col(u"select count(*) from inv"_qs), 1);
    // The replies are used in order: yes to the question, then the reason.
    ask.answers = {true, u"مكررة"_qs};
    p->void_selected();
    EXPECT_EQ(col(u"select count(*) from inv"_qs), 0);
    EXPECT_EQ(p->table->rows(), 0);
    // Changing the kind reloads the table by itself; no load() is called. The voided entry has to
    // stay last in the box for this index to reach it.
    p->kind->setCurrentIndex(p->kind->count() - 1); // "ملغاة"
    ASSERT_EQ(p->table->rows(), 1);
    EXPECT_EQ(p->table->cell(0, 0), QString::number(id));

    // the lines of a voided invoice are still there to read; printing is not offered
    select(*p, id);
    int shown = 0;
    // The hook receives the dialog and finds its table by the object name "lines". If the hook
    // never ran, shown would stay 0 and the check would fail.
    p->show_lines_hook = [&](QDialog* d) { shown = d->findChild<Tree*>(u"lines"_qs)->rows(); };
    p->show_lines();
    EXPECT_EQ(shown, 1);
    ask.asked.clear();
    // With a voided invoice selected, printing ends silently: not even a message is shown.
    p->print_selected();
    EXPECT_TRUE(ask.asked.isEmpty());
}

TEST_F(Register, PeriodsFollowTheCalendar) {
    // The week starts on Saturday. 17 December 2026 is a Thursday and goes back to the 12th, and
    // the 12th, itself a Saturday, is its own start.
    EXPECT_EQ(quick_period(QuickPeriod::week, QDate(2026, 12, 17)).first, u"2026-12-12");
    EXPECT_EQ(quick_period(QuickPeriod::week, QDate(2026, 12, 12)).first, u"2026-12-12");
    EXPECT_EQ(quick_period(QuickPeriod::month, QDate(2026, 12, 17)).first, u"2026-12-01");
    auto p = page();
    EXPECT_EQ(p->from->text(), today());
    p->from->setText(u"2026-99-01"_qs);
    EXPECT_FALSE(p->load());
    EXPECT_TRUE(ask.last().text.contains(u"التاريخ غير صحيح"));
}

TEST_F(Register, ThePageFitsTheShopsScreen) {
    rf::test::expect_page_fits(u"invs"_qs, u"owner"_qs, [](QWidget* page) {
        // Fitting the screen must not be bought by squeezing the table: at least five rows of 24
        // pixels, 120 in all, stay visible.
        EXPECT_GE(qobject_cast<InvoiceListScreen*>(page)->table->viewport()->height(), 5 * 24);
    });
}

// Windows draws the headings in Segoe UI or Tahoma, wider than this machine's Noto: in the
// theme's font and in a wider one the table does not scroll sideways and every heading is whole.
TEST_F(Register, EveryHeadingIsWholeWithoutScrollingSidewaysInAWiderFont) {
#ifdef Q_OS_WIN
    if (!QFontDatabase::hasFamily(u"DejaVu Sans"_qs))
        GTEST_SKIP() << "this Windows has no DejaVu Sans to stand in for a wider font";
#endif
    // Outside Windows a missing font fails the test instead of skipping it, since without it the
    // wider case would not really be measured.
    ASSERT_TRUE(QFontDatabase::hasFamily(u"DejaVu Sans"_qs));
    const QFont before = QApplication::font();
    for (const QString& family : {font_family(), u"DejaVu Sans"_qs}) {
        SCOPED_TRACE(family.toStdString());
        const auto headings_whole = [](QWidget* page) {
            const Tree* table = qobject_cast<InvoiceListScreen*>(page)->table;
            EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
            // Two things must hold together: each column is at least as wide as its bold caption
            // plus 18 pixels, and the columns add up to no more than the viewport. A caption 60
            // pixels wide, for example, needs a column of 78.
            int used = 0;
            // the theme draws a heading bold with 9 pixels either side
            QFont bold = table->header()->font();
            bold.setBold(true);
            const QFontMetrics heading(bold);
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                const QString caption = table->model()->headerData(c, Qt::Horizontal).toString();
                EXPECT_GE(table->columnWidth(c), heading.horizontalAdvance(caption) + 2 * 9)
                    << caption.toStdString();
                used += table->columnWidth(c);
            }
            EXPECT_LE(used, table->viewport()->width());
        };
        rf::test::expect_page_fits(u"invs"_qs, u"owner"_qs, headings_whole, family);
    }
    EXPECT_EQ(QApplication::font(), before); // the tests after draw in their own font
}

} // namespace
