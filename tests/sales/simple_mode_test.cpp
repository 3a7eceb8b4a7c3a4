// The cashier's simple mode: three steps at a busy counter, big buttons, and the same care with
// stray scans, cards, credit and weighed goods as the full screen.
#include "data/session.h"
#include "ledger/money.h"
#include "sales/qty_pad_dialog.h"
#include "screen_fixture.h"
#include "support/modal.h"
#include "ui/tree.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace rf;
using rf::test::entry_with;
using rf::test::Modals;
using rf::test::TestInvoice;

namespace {

// Drives the invoice screen the way a cashier does, with scans, taps and payment buttons, and
// checks both what the window shows and what reaches the database. The SimpleMode tests, apart
// from the first, take a shown and active window from simple() and script the replies: `ask`
// answers questions and `pad_answers` answers the number pad. A script has to be filled before the
// action that uses it. The session is shared state that outlives a test, so whatever a test
// changes in it is set again in SetUp or put back in TearDown. The NumberPad tests need no shop
// and press the keys of a QtyPad directly.
const QString TEA_CODE = QStringLiteral("6221234567890");

// The screen with its number pad answered by the test.
class PadInvoice : public rf::test::TestInvoice {
  public:
    using TestInvoice::TestInvoice;
    // Used up from the front, one entry for each opening of the pad. An entry of nullopt stands
    // for a pad closed without a quantity.
    std::deque<std::optional<double>> pad_answers;
    QStringList pad_asked; // the names the pad was opened for
    // The name is recorded before the answers are looked at, so an opening shows in `pad_asked`
    // even when nothing was scripted. An empty queue counts as a closed pad, and the quantity the
    // screen passes in is ignored.
    std::optional<double> qty_pad(const QString& name, double) override {
        pad_asked << name;
        if (pad_answers.empty()) return std::nullopt;
        const auto v = pad_answers.front();
        pad_answers.pop_front();
        return v;
    }
};

class SimpleMode : public rf::test::Screen {
  protected:
    // The shop has to exist before products are added to it. The role and the setting are both
    // needed for the simple mode and are in place before a test builds its window.
    void SetUp() override {
        Screen::SetUp();
        session().role = QStringLiteral("cashier");
        put(u"simple_cashier"_qs, u"1"_qs);
        tea = product(TEA_CODE, u"شاي"_qs, 50, 3, 5);
        cheese = product(u"K1"_qs, u"جبنة رومي"_qs, 20, 60, 90);
        // The unit is what makes a pick of the cheese open the number pad, while the apples of A1
        // go straight into the cart.
        q(u"update products set unit='كيلو' where id=?"_qs, {cheese});
    }
    // The layout test replaces the payment methods and the currency. Without this reset, later
    // tests would run with four methods and another currency's notes.
    void TearDown() override {
        session().methods = DEFAULT_METHODS;
        session().currency = {};
        Screen::TearDown();
    }
    // The window must be shown and active, because QApplication::focusWidget() gives null while no
    // window of the application has the focus and many tests check where the keyboard is. EXPECT
    // is used since a fatal ASSERT can't stand in a function that returns a value.
    std::unique_ptr<PadInvoice> simple(QSize size = {1366, 700}) {
        auto s = std::make_unique<PadInvoice>(u"sale"_qs, &ask);
        s->resize(size);
        s->show();
        QApplication::setActiveWindow(s.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(s.get()));
        return s;
    }
    // Chooses the product whose list entry holds `part`, as a pick from the name list does.
    static void pick_by_name(PadInvoice& s, const QString& part) {
        s.search->setEditText(entry_with(part));
        // Setting the edit text doesn't emit activated(), so the signal is sent by hand. The index
        // is 0 whichever product is meant; the text set just before carries the choice.
        s.search->activated(0);
    }
    // The texts of the buttons with this object name. A null name matches every button below `s`,
    // as QObject::findChildren defines it, and the layout test uses that to look for the hold
    // button.
    static QStringList captions(QWidget& s, const QString& object) {
        QStringList out;
        for (auto* b : s.findChildren<QPushButton*>(object))
            out << b->text();
        return out;
    }
    // The table name is joined into the SQL as it stands, so pass only fixed names from the tests.
    double count(const QString& table) { return col(u"select count(*) from "_qs + table); }
    qint64 tea = 0, cheese = 0;
};

// The simple mode needs all three at once: the cashier role, the setting at "1" and a sale screen.
// Each case after the first breaks exactly one of them.
TEST_F(SimpleMode, OnlyACashiersSaleScreenWithTheSettingOn) {
    const struct {
        const char* name;
        QString role, setting, kind;
        bool simple;
    } cases[] = {
        {"cashier, setting on", u"cashier"_qs, u"1"_qs, u"sale"_qs, true},
        {"owner, setting on", u"owner"_qs, u"1"_qs, u"sale"_qs, false},
        {"storekeeper, setting on", u"store"_qs, u"1"_qs, u"sale"_qs, false},
        {"cashier, setting off", u"cashier"_qs, u"0"_qs, u"sale"_qs, false},
        {"cashier, setting missing", u"cashier"_qs, {}, u"sale"_qs, false},
        {"cashier, a return screen", u"cashier"_qs, u"1"_qs, u"sret"_qs, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session().role = c.role;
        // A null string means that the settings row is absent, which is a different case from a
        // stored "0".
        if (c.setting.isNull())
            q(u"delete from settings where k='simple_cashier'"_qs);
        else
            put(u"simple_cashier"_qs, c.setting);
        // Built only after the role and the setting of this case are in place, and never shown.
        TestInvoice s(c.kind, &ask);
        EXPECT_EQ(s.simple, c.simple);
        // isVisibleTo() asks whether the field would appear if the window were shown. isVisible()
        // would be false in every case here, since this window stays hidden.
        EXPECT_EQ(s.date->isVisibleTo(&s), !c.simple);
        EXPECT_EQ(s.findChild<QLabel*>(u"customer_label"_qs) != nullptr, c.simple);
        // a cashier's full screen keeps its restrictions
        if (!c.simple && c.role == u"cashier") {
            EXPECT_TRUE(s.date->isReadOnly());
        }
    }
}

TEST_F(SimpleMode, TheLayoutOfTheCounter) {
    // Set before simple() so that the window is built with them. Four methods are the smallest
    // number that needs a second row of three.
    session().methods = {CASH, u"بطاقة"_qs, u"محفظة"_qs, u"تحويل"_qs};
    session().currency.sym = u"د.ك"_qs;
    auto s = simple();
    EXPECT_EQ(s->customer_label->text(), u"العميل: نقدي");
    EXPECT_FALSE(s->to_cash_btn->isVisible());
    EXPECT_TRUE(s->status->text().startsWith(u"①  امسح الأصناف"));
    EXPECT_TRUE(s->table->isColumnHidden(0)); // no code column
    // The window is on screen here, so isVisible() tells whether each field itself is hidden.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{s->qty, s->price, s->discount_field, s->method, s->receipt, s->note})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_EQ(s->save_btn->text(), u"✔ تم - حفظ البيع   (F12)");
    // the quick amounts are the currency's notes; no credit button here
    EXPECT_EQ(captions(*s, u"quick_amount"_qs),
              (QStringList{u"بالضبط"_qs, u"1"_qs, u"5"_qs, u"10"_qs}));
    // four methods stand in two rows: three and one
    const auto buttons = s->findChildren<QPushButton*>(u"method_button"_qs);
    // Fatal on a wrong count, because the lines below index up to the fourth button.
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0]->y(), buttons[2]->y());
    EXPECT_GT(buttons[3]->y(), buttons[0]->y());
    // The white text in the style sheet is how the test recognises the chosen method; exactly one
    // of the first two buttons may carry it.
    EXPECT_TRUE(buttons[0]->styleSheet().contains(u"color:white")); // the first one chosen
    EXPECT_FALSE(buttons[1]->styleSheet().contains(u"color:white"));
    // hold and resume are there in the simple mode too
    EXPECT_TRUE(captions(*s, {}).contains(u"⏸ تعليق"));
    EXPECT_TRUE(s->resume_btn->isVisible());
}

TEST_F(SimpleMode, QuickAmountShowsTheChangeLargeAndTheScannerKeepsTheKeyboard) {
    product(u"B1"_qs, u"بسكويت"_qs, 10, 20, 37.25);
    auto s = simple({1920, 1000});
    scan_into(s->barcode, u"B1"_qs);
    // Clicks by caption. If no button reads 50, nothing is clicked and the check of the received
    // field fails.
    for (auto* b : s->findChildren<QPushButton*>(u"quick_amount"_qs))
        if (b->text() == u"50") b->click();
    EXPECT_EQ(s->received_field->text(), u"50");
    // 50 received for one packet at 37.25 leaves 12.75.
    EXPECT_TRUE(s->change->text().contains(u"12.75")) << s->change->text().toStdString();
    EXPECT_TRUE(s->change->styleSheet().contains(u"font-size:30pt"));
    // The click must hand the keyboard back to the barcode field, or the next scan would be typed
    // somewhere else.
    EXPECT_EQ(QApplication::focusWidget(), s->barcode);
    // the next scan is a scan, and F12 saves the sale with the amount chosen
    scan_into(s->barcode, u"B1"_qs);
    // A second scan of the same code raises the quantity of its line and adds no new line.
    EXPECT_EQ(s->cart[0].qty, 2);
    EXPECT_EQ(count(u"inv"_qs), 0);
}

TEST_F(SimpleMode, AScannerBurstIntoTheReceivedFieldSavesNothing) {
    auto s = simple();
    scan_into(s->barcode, u"A1"_qs);
    s->received_field->setFocus();
    // insert() changes the text without key events, so the only keystrokes the field receives are
    // the scanner's.
    s->received_field->insert(u"50"_qs); // typed by the cashier, then the scanner fires three codes
    scan_into(s->received_field, TEA_CODE);
    // The focus is looked up again for each code, because handling the Return of the code before
    // may have moved it. This follows a real scanner, which types wherever the keyboard is.
    scan_into(QApplication::focusWidget(), TEA_CODE);
    scan_into(QApplication::focusWidget(), u"A1"_qs);
    EXPECT_EQ(count(u"inv"_qs), 0);
    EXPECT_EQ(count(u"pay"_qs), 0);
    ASSERT_EQ(s->cart.size(), 2u);
    // Lines stand in the order of their first scan: A1 from the start of the test, then the tea.
    // The burst adds tea, tea and A1, so both end at 2.
    EXPECT_EQ(s->cart[0].qty, 2);
    EXPECT_EQ(s->cart[1].prod, tea);
    EXPECT_EQ(s->cart[1].qty, 2);
    // The digits of the code typed behind the 50 have been taken out again, and the cashier's
    // amount is still there.
    EXPECT_EQ(s->received_field->text(), u"50");
}

TEST_F(SimpleMode, ACardPaysTheWholeTotalAndTheNextSaleIsCashAgain) {
    auto s = simple();
    scan_into(s->barcode, u"A1"_qs);
    s->choose_method(u"بطاقة"_qs);
    // One A1 costs 8, and choosing the card fills in that total without any typing.
    EXPECT_EQ(s->received_field->text(), u"8");
    EXPECT_FALSE(s->change->text().contains(u"الباقي")); // no cash change for a card
    scan_into(s->barcode, u"A1"_qs);                     // the amount follows the total
    EXPECT_EQ(s->received_field->text(), u"16");
    EXPECT_EQ(QApplication::focusWidget(), s->barcode);
    s->save();
    const Row inv = q(u"select total, paid, method from inv"_qs)[0];
    EXPECT_EQ(inv[0].to_real(), 16);
    EXPECT_EQ(inv[1].to_real(), 16);
    EXPECT_EQ(inv[2].to_text(), u"بطاقة");
    // Saving resets the payment as well: the method goes back to cash and the amount is emptied,
    // so the next customer doesn't inherit the card.
    EXPECT_EQ(s->method->currentText(), CASH);
    EXPECT_TRUE(s->received_field->text().isEmpty());
    // back to cash: what the card filled in is taken out again
    scan_into(s->barcode, u"A1"_qs);
    s->choose_method(u"بطاقة"_qs);
    s->choose_method(CASH);
    EXPECT_TRUE(s->received_field->text().isEmpty());
    // an amount the cashier types stops following the total
    s->choose_method(u"بطاقة"_qs);
    s->received_field->setFocus();
    // With the text selected, the typed 5 replaces the 8 the card filled in; otherwise it would be
    // added to it.
    s->received_field->selectAll();
    QTest::keyClicks(s->received_field, u"5"_qs);
    scan_into(s->barcode, u"A1"_qs);
    // The total is now 16 with two of A1, yet the typed 5 stays.
    EXPECT_EQ(s->received_field->text(), u"5");
}

// Each case holds a card sale of 13 (A1 at 8 and tea at 5), changes it, and expects the amount to
// follow: 8 without the tea, 8 + 3.5 = 11.5 at the lower price, and 13 + 5 = 18 with a second tea.
TEST_F(SimpleMode, AResumedCardSaleStillPaysTheWholeTotal) {
    const struct {
        const char* name;
        std::function<void(PadInvoice&)> meanwhile; // between holding and resuming
        std::function<void(PadInvoice&)> after;     // on the resumed sale
        double total;
    } cases[] = {
        {"a line removed after resuming",
         {},
         [](PadInvoice& s) {
             // Row 1 is the tea, since it is scanned after A1.
             s.table->setCurrentIndex(s.table->model()->index(1, 0)); // the tea
             s.remove();
         },
         8},
        {"today's lower price taken on resuming",
         [this](PadInvoice&) { q(u"update products set sell=3.5 where id=?"_qs, {tea}); },
         {},
         11.5},
        {"a quantity raised after resuming", {}, [](PadInvoice& s) { s.step_quantity(1); }, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the sale of the case before, so that the single invoice found at the end belongs
        // to this case.
        q(u"delete from inv"_qs);
        // One case lowers the tea to 3.5 in the database; the next has to start from 5 again to
        // reach 13.
        q(u"update products set sell=5 where id=?"_qs, {tea});
        auto s = simple();
        scan_into(s->barcode, u"A1"_qs);
        scan_into(s->barcode, TEA_CODE);
        s->choose_method(u"بطاقة"_qs);
        ASSERT_EQ(s->received_field->text(), u"13");
        s->hold();
        if (c.meanwhile) c.meanwhile(*s);
        ask.answers = {QString()}; // no owner at hand: today's prices
        s->resume();
        // Drops the answer if resuming had no question to ask, so that it can't be taken by a
        // later one.
        ask.answers.clear();
        ASSERT_EQ(s->cart.size(), 2u);
        if (c.after) c.after(*s);
        EXPECT_EQ(s->method->currentText(), u"بطاقة");
        EXPECT_EQ(s->received_field->text(), format_number(c.total, false));
        // Neither change due nor a shortage may be shown: either would mean that the amount had
        // stayed at the 13 of the held sale.
        EXPECT_FALSE(s->change->text().contains(u"الباقي")) << s->change->text().toStdString();
        EXPECT_FALSE(s->change->text().contains(u"ناقص")) << s->change->text().toStdString();
        s->save();
        const Rows inv = q(u"select total, paid, recv, method from inv"_qs);
        ASSERT_EQ(inv.size(), 1u);
        EXPECT_DOUBLE_EQ(inv[0][0].to_real(), c.total);
        EXPECT_DOUBLE_EQ(inv[0][1].to_real(), c.total);
        EXPECT_DOUBLE_EQ(inv[0][2].to_real(), c.total); // the receipt prints no change
        EXPECT_EQ(inv[0][3].to_text(), u"بطاقة");
        EXPECT_FALSE(s->last_save->text().contains(u"الباقي"))
            << s->last_save->text().toStdString();
    }
}

TEST_F(SimpleMode, AResumedCashSaleKeepsItsAmount) {
    auto s = simple();
    scan_into(s->barcode, u"A1"_qs);
    // 10 for a total of 8, so there is change to show after resuming. That tells this cash sale
    // from a card sale, whose amount equals the total.
    s->quick_amount(u"10"_qs);
    s->hold();
    s->choose_method(u"بطاقة"_qs); // pressed on the empty screen, then the cash sale resumed
    s->resume();
    // The method kept with the held sale wins over the one pressed on the empty screen.
    EXPECT_EQ(s->method->currentText(), CASH);
    EXPECT_EQ(s->received_field->text(), u"10");
    EXPECT_TRUE(s->change->text().contains(u"الباقي")) << s->change->text().toStdString();
    scan_into(s->barcode, u"A1"_qs); // the typed amount stays as the cart grows
    // The total has grown to 16, above the 10, and the amount is still not refilled.
    EXPECT_EQ(s->received_field->text(), u"10");
}

TEST_F(SimpleMode, ACreditSaleThroughTheStripAndBackToCash) {
    q(u"update parties set bal=40 where id=?"_qs, {cust});
    auto s = simple();
    s->party->setCurrentIndex(s->party->findData(cust)); // as the customer search chooses
    EXPECT_TRUE(s->customer_label->text().startsWith(u"العميل: أحمد   ("));
    EXPECT_TRUE(s->customer_label->styleSheet().contains(u"#b45309"));
    EXPECT_TRUE(s->to_cash_btn->isVisible());
    scan_into(s->barcode, u"A1"_qs);
    ask.answers = {1}; // nothing typed: "آجل بالكامل على العميل"
    s->save();
    EXPECT_EQ(ask.last().kind, u"choose");
    EXPECT_EQ(col(u"select paid from inv"_qs), 0);
    // The 40 owed before plus the whole 8 of this sale, since nothing was paid.
    EXPECT_EQ(bal(cust), 48);
    // Saving also drops the customer, so the next sale can't land on this account by mistake.
    EXPECT_EQ(s->customer_label->text(), u"العميل: نقدي");
    EXPECT_FALSE(s->to_cash_btn->isVisible());
    EXPECT_FALSE(s->party_id());
    // "رجوع لنقدي" before saving
    s->party->setCurrentIndex(s->party->findData(cust));
    s->to_cash_btn->click();
    EXPECT_FALSE(s->party_id());
    EXPECT_EQ(QApplication::focusWidget(), s->barcode);
}

TEST_F(SimpleMode, APickByNameAddsAtOnceAndAWeighedProductAsksItsWeight) {
    auto s = simple();
    pick_by_name(*s, u"تفاح"_qs);
    ASSERT_EQ(s->cart.size(), 1u);
    EXPECT_EQ(s->cart[0].qty, 1);
    EXPECT_EQ(s->cart[0].price, 8);
    // Apples are not weighed, so the pick must not have opened the pad.
    EXPECT_TRUE(s->pad_asked.isEmpty());
    // sold by the kilo: the pad opens for the weight
    s->pad_answers = {0.75};
    pick_by_name(*s, u"جبنة"_qs);
    EXPECT_EQ(s->pad_asked, QStringList{u"جبنة رومي"_qs});
    ASSERT_EQ(s->cart.size(), 2u);
    EXPECT_EQ(s->cart[1].qty, 0.75);
    // the pad closed: nothing added
    s->pad_answers = {std::nullopt};
    pick_by_name(*s, u"جبنة"_qs);
    // The earlier 0.75 stays as it was: a closed pad neither adds to the line nor removes it.
    EXPECT_EQ(s->cart[1].qty, 0.75);
    EXPECT_EQ(QApplication::focusWidget(), s->barcode);
    // more than the stock: the bell and the warning, never a question
    const qsizetype asked = ask.asked.size();
    s->pad_answers = {30};
    pick_by_name(*s, u"جبنة"_qs);
    // The weight from the pad is added to the line already there: 0.75 + 30 = 30.75.
    EXPECT_EQ(s->cart[1].qty, 30.75);
    EXPECT_EQ(ask.asked.size(), asked);
    EXPECT_TRUE(s->status->text().startsWith(u"تنبيه: جبنة رومي الرصيد المسجّل"));
}

TEST_F(SimpleMode, ATapOnAQuantityOpensThePad) {
    auto s = simple();
    scan_into(s->barcode, u"A1"_qs);
    scan_into(s->barcode, TEA_CODE);
    s->pad_answers = {4};
    // The pad's answer is already waiting, so a pad opened by this click would show in
    // `pad_asked`.
    s->row_click(s->table->model()->index(0, 1)); // the name: only selects
    EXPECT_TRUE(s->pad_asked.isEmpty());
    s->row_click(s->table->model()->index(0, 2));
    EXPECT_EQ(s->pad_asked, QStringList{u"تفاح"_qs});
    // From the tap the pad's number replaces the quantity, 1 becoming 4 and not 5, whereas a pick
    // by name adds to it. The tea line is left alone.
    EXPECT_EQ(s->cart[0].qty, 4);
    EXPECT_EQ(s->cart[1].qty, 1);
    EXPECT_EQ(QApplication::focusWidget(), s->barcode);
}

TEST_F(SimpleMode, AnEmptySaveSaysSoAndHoldAndResumeWork) {
    auto s = simple();
    s->save();
    EXPECT_EQ(s->status->text(), u"الفاتورة فارغة - امسح صنفاً أولاً");
    scan_into(s->barcode, u"A1"_qs);
    s->hold();
    EXPECT_TRUE(s->cart.empty());
    // Holding moves the sale into a row of `held`, and resuming takes that row away again, so the
    // same sale can't be resumed twice.
    EXPECT_EQ(count(u"held"_qs), 1);
    s->resume();
    ASSERT_EQ(s->cart.size(), 1u);
    EXPECT_EQ(count(u"held"_qs), 0);
}

// A new pad is in a fresh state: it shows the current quantity, and the first key replaces it.
// With 3 shown, 7 gives 7 and not 37. Later keys are appended, up to eight characters.
TEST(NumberPad, KeysPresetsAndTheFreshState) {
    const struct {
        const char* name;
        double current;
        QStringList keys;
        QString shown;
    } cases[] = {
        {"the first key replaces the quantity", 3, {u"7"_qs}, u"7"_qs},
        {"a point first shows a zero", 3, {u"."_qs, u"5"_qs}, u"0.5"_qs},
        {"one point only", 1, {u"1"_qs, u"."_qs, u"."_qs, u"5"_qs}, u"1.5"_qs},
        {"a ninth character is cut off",
         1,
         {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs, u"7"_qs, u"8"_qs, u"9"_qs},
         u"12345678"_qs},
        {"backspace", 2, {u"4"_qs, u"2"_qs, u"⌫"_qs}, u"4"_qs},
        {"backspace on the fresh value empties it", 2, {u"⌫"_qs}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pad for each case, because any key ends the fresh state.
        QtyPad pad(nullptr, u"شاي"_qs, c.current);
        for (const QString& k : c.keys)
            pad.press(k);
        // A null QString compares equal to an empty one, so the `{}` of the last case matches an
        // emptied field.
        EXPECT_EQ(pad.field->text(), c.shown);
    }
    QtyPad pad(nullptr, u"شاي"_qs, 1.5);
    EXPECT_EQ(pad.field->text(), u"1.5");
    pad.preset(12);
    pad.press(u"0"_qs); // a preset ends the fresh state too
    // The 0 is appended to the 12. Had the pad still been fresh, it would have replaced the 12 and
    // left 0.
    EXPECT_EQ(pad.field->text(), u"120");
    pad.done_pressed();
    EXPECT_EQ(pad.chosen, 120);
}

TEST(NumberPad, ZeroIsRefusedAndThePadStays) {
    Modals modals;
    // The click is queued first, because the message opens inside done_pressed() and has to be
    // answered there.
    modals.then(Modals::click(u"موافق"_qs));
    QtyPad pad(nullptr, u"شاي"_qs, 1);
    pad.press(u"0"_qs);
    pad.done_pressed();
    // `chosen` stays empty after the refusal, so a caller can't mistake the zero for a quantity.
    EXPECT_FALSE(pad.chosen);
    EXPECT_EQ(modals.seen, QStringList{u"اكتب كمية أكبر من صفر."_qs});
}

} // namespace
