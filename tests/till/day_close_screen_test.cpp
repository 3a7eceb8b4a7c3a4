// The day close page: what is saved is what the fields name, and the blind count.
#include "data/session.h"
#include "data/settings.h"
#include "parties/payments.h"
#include "support/page_fit.h"
#include "support/shop.h"
#include "till/day_close_screen.h"
#include "ui/tree.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace rf;

namespace {

class ClosePage : public rf::test::Shop {
  protected:
    void TearDown() override {
        session().role = u"owner"_qs;
        session().user_name.clear();
        rf::test::Shop::TearDown();
    }
    // Shown without a parent so that isVisible() on its fields means something; in a page never
    // shown it would be false for all of them. The page shares the fixture's ask, which is how its
    // messages reach ask.last().
    std::unique_ptr<rf::DayCloseScreen> page() {
        auto p = std::make_unique<rf::DayCloseScreen>(nullptr, &ask);
        p->show();
        p->refresh();
        return p;
    }
    // No party and no received text, so the whole price enters the drawer.
    void cash_sale(double price) { post(state(u"sale"_qs, {line(apple, 1, price)}, {})); }
};

// The float of 200 and the sale of 100 make 300 expected, and a count of 295 is 5 short.
TEST_F(ClosePage, TheDateTypedBeforeSavingIsTheDayComputed) {
    cash_sale(100);
    auto p = page();
    p->float_cash->setText(u"200"_qs);
    p->diff();
    EXPECT_EQ(p->expected->text(), u"300.00");
    p->counted->setText(u"295"_qs);
    p->diff();
    EXPECT_EQ(p->difference->text(), u"عجز 5.00");

    // the owner types another day and saves at once: recomputed and shown, not saved
    p->date->setText(u"2026-01-05"_qs);
    // The sale belongs to today, so on the typed day only the float of 200 is expected. The first
    // save shows that figure and stores nothing; the second one stores it, with a difference of
    // 295 - 200 = 95.
    p->save();
    EXPECT_EQ(col(u"select count(*) from closings"_qs), 0);
    EXPECT_TRUE(ask.last().text.startsWith(u"تغيّر التاريخ أو المستخدم"));
    EXPECT_EQ(p->expected->text(), u"200.00");
    p->save();
    const Row r = q(u"select date, expected, counted, diff from closings"_qs)[0];
    EXPECT_EQ(r[0].to_text(), u"2026-01-05");
    EXPECT_DOUBLE_EQ(r[1].to_real(), 200);
    EXPECT_DOUBLE_EQ(r[3].to_real(), 95);
    EXPECT_EQ(ask.last().text, u"اتسجّل قفل 2026-01-05.\nالفرق: +95.00");
    EXPECT_EQ(get(u"float"_qs), u"200"_qs);
    EXPECT_EQ(p->history->rows(), 1);

    // A comma before three digits is not read as a number, so the save is refused and the count of
    // closings stays at 1.
    p->counted->setText(u"1,234"_qs);
    p->diff();
    EXPECT_EQ(p->difference->text(), u"اكتب العدّ رقماً");
    p->save();
    EXPECT_EQ(col(u"select count(*) from closings"_qs), 1);
}

// Role and name are set before the sale, so that it is recorded in her name and falls in her
// shift.
TEST_F(ClosePage, BlindCountHidesTheExpectedCashFromTheCashier) {
    put(u"blind_close"_qs, u"1"_qs);
    session().role = u"cashier"_qs;
    session().user_name = u"منى"_qs;
    cash_sale(40);
    auto p = page();
    // her shift, from her first sale
    const QString span = shift_scope(u"منى"_qs).span_text();
    EXPECT_EQ(p->span->text(), u"الوردية: "_qs + span);
    EXPECT_TRUE(p->date->isReadOnly());
    EXPECT_FALSE(p->user->isEnabled());
    EXPECT_EQ(p->expected->text(), u"يظهر بعد الحفظ");
    EXPECT_FALSE(p->summary->isVisible());
    p->counted->setText(u"35"_qs);
    p->diff();
    // The difference stays blank too: with 35 counted, a shown -5 would give away the 40. Both
    // figures appear only in the message after saving.
    EXPECT_TRUE(p->difference->text().isEmpty());
    p->save();
    EXPECT_EQ(ask.last().text,
              u"اتسجّل قفل %1.\nالوردية: %2\nالمفروض: 40.00\nالعدّ: 35.00\nالفرق: -5.00"_qs.arg(
                  today(), span));
}

// The helper sets the role but not the user name, which is why the name is set here before the
// cashier's pass.
TEST_F(ClosePage, ThePageFitsTheShopsScreen) {
    rf::test::expect_page_fits(u"close"_qs, u"owner"_qs);
    session().user_name = u"منى"_qs;
    // her shift's span in the top row
    session().role = u"cashier"_qs;
    // Without a sale her shift has not begun, and the page would be measured without the two times
    // of a real span.
    cash_sale(40);
    rf::test::expect_page_fits(u"close"_qs, u"cashier"_qs);
}

} // namespace
