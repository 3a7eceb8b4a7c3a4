// The expenses page for the owner and for a cashier.
#include "data/session.h"
#include "support/page_fit.h"
#include "support/shop.h"
#include "till/expenses_screen.h"
#include "ui/tree.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace rf;

namespace {

// Both roles run on one session(), which outlives a test, so TearDown undoes whatever a test put
// there. The role has to be set before page() is called, because the cashier's page is built
// without a date field.
class ExpensesPage : public rf::test::Shop {
  protected:
    void TearDown() override {
        session().role = u"owner"_qs;
        session().user_name.clear();
        rf::test::Shop::TearDown();
    }
    std::unique_ptr<ExpensesScreen> page() {
        // The page gets no parent, so the unique_ptr alone destroys it. It is handed a pointer to
        // the fixture's ask, which must outlive it.
        auto p = std::make_unique<ExpensesScreen>(nullptr, &ask);
        p->show();
        p->refresh();
        return p;
    }
};

TEST_F(ExpensesPage, OwnerAddsListsAPeriodAndDeletesWithAQuestion) {
    auto p = page();
    p->date->setText(u"2026-02-10"_qs);
    p->cat->setEditText(u"إيجار"_qs);
    p->amount->setText(u"1500"_qs);
    p->add();
    // The category is not typed again: it survives the first add(), as the deletion question below
    // shows, while the amount is emptied.
    p->date->setText(u"2026-03-01"_qs);
    p->amount->setText(u"20,5"_qs);
    p->add();
    EXPECT_TRUE(p->amount->text().isEmpty());
    p->from->setText(u"2026-02-01"_qs);
    // load() accepts Arabic digits and slashes and writes the date back as 2026-02-28. The total
    // then counts the 1500 of February and leaves out the 20.5 of March.
    p->to->setText(u"٢٠٢٦/٠٢/٢٨"_qs);
    ASSERT_TRUE(p->load());
    EXPECT_EQ(p->to->text(), u"2026-02-28");
    ASSERT_EQ(p->table->rows(), 1);
    EXPECT_EQ(p->total->text(), u"إجمالي المصروفات: 1,500.00");

    p->to->setText(u"2026-03-31"_qs);
    p->load();
    ASSERT_EQ(p->table->rows(), 2);
    EXPECT_EQ(p->table->cell(0, 3), u"20.50"); // newest day first
    p->table->selectionModel()->select(p->table->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
    // Answering no keeps both the row and its selection, so the second remove() asks about the
    // same expense.
    ask.answers = {false};
    p->remove();
    EXPECT_EQ(ask.last().text, u"حذف المصروف؟\nإيجار - 20.50 بتاريخ 2026-03-01");
    EXPECT_EQ(p->table->rows(), 2);
    ask.answers = {true};
    p->remove();
    EXPECT_EQ(p->table->rows(), 1);
    EXPECT_EQ(col(u"select count(*) from audit where action='حذف مصروف'"_qs), 1);

    p->from->setText(u"2026-04-01"_qs);
    EXPECT_FALSE(p->load());
    EXPECT_EQ(ask.last().text, u"تاريخ البداية بعد تاريخ النهاية.");
}

TEST_F(ExpensesPage, CashierSeesHisOwnOfToday) {
    // Each row misses one condition: the first is this cashier's but old, the second is today's
    // but another user's. Neither may be listed.
    q(u"insert into expenses(date, cat, amount, note, usr) values(?, 'أخرى', 7, 'قديم', 'منى')"_qs,
      {u"2020-01-01"_qs});
    q(u"insert into expenses(date, cat, amount, note, usr) values(?, 'أخرى', 9, 'غيره', 'علي')"_qs,
      {today()});
    session().role = u"cashier"_qs;
    session().user_name = u"منى"_qs;
    auto p = page();
    EXPECT_EQ(p->date, nullptr);
    EXPECT_EQ(p->table->rows(), 0);
    p->amount->setText(u"15"_qs);
    p->add();
    EXPECT_EQ(ask.last().text, u"اكتب ملاحظة: ماذا اشتريت؟");
    p->note->setText(u"مناديل"_qs);
    p->add();
    ASSERT_EQ(p->table->rows(), 1);
    // Column 3 is the note here, while on the owner's page it is the amount.
    EXPECT_EQ(p->table->cell(0, 3), u"مناديل");
    EXPECT_EQ(p->total->text(), u"إجمالي مصروفاتك النهارده: 15.00");
}

TEST_F(ExpensesPage, ThePageFitsTheShopsScreen) {
    rf::test::expect_page_fits(u"exp"_qs, u"owner"_qs);
    session().user_name = u"منى"_qs;
    rf::test::expect_page_fits(u"exp"_qs, u"cashier"_qs);
}

} // namespace
