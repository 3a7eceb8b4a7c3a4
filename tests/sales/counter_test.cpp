// The counter as a busy cashier and a keyboard-style scanner use it: scans that land in the
// wrong field, Return on every question, figures nobody means, and a cart left on the screen.
#include "data/session.h"
#include "data/store.h"
#include "ledger/labels.h"
#include "sales/product_dialogs.h"
#include "screen_fixture.h"
#include "shell/main_window.h"
#include "support/arabic_keyboard.h"
#include "support/fits.h"
#include "support/modal.h"
#include "ui/ask_dialogs.h"
#include "ui/theme.h"
#include "ui/tree.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace rf;
using rf::test::entry_with;
using rf::test::Modals;
using rf::test::TestInvoice;

namespace {

// Drives invoice screens with scans, key presses and direct calls, then judges them by the cart,
// the rows in the database and the widget that ends up with the keyboard. A bare screen comes from
// shown(), which waits for an active window because focus_on_barcode() reads real focus. Questions
// go to the scripted ask object or to real message boxes; for a real box the answer is queued in
// Modals before the act, since a modal box blocks the call that opens it. CounterWindow builds on
// the first fixture and runs the same screen as a page of the main window. The clock, the session
// and the page registry outlive a test, so each TearDown puts back what its fixture's tests
// change.
const QString TEA_CODE = QStringLiteral("6221234567890");

class AtTheCounter : public rf::test::Screen {
  protected:
    void SetUp() override {
        Screen::SetUp();
        // 50 in stock, bought at 3 and sold at 5. Together with the products already in the shop
        // this makes the 3 that later tests count to show that none was added.
        tea = product(TEA_CODE, u"شاي"_qs, 50, 3, 5);
    }
    void TearDown() override {
        // An empty function removes the clock a test installed; left in place, it would date the
        // invoices of later tests to tomorrow.
        LEDGER_NOW = {};
        Screen::TearDown();
    }
    // The screen on show and active, so the keyboard focus is real. Its questions go to the
    // test's script, or to `a`; with `own_dialogs` to the screen's own message boxes.
    std::unique_ptr<TestInvoice> shown(const QString& kind = u"sale"_qs, Ask* a = nullptr,
                                       bool own_dialogs = false) {
        // own_dialogs wins over `a`: the screen then gets a null Ask and puts its questions in its
        // own message boxes.
        auto s = std::make_unique<TestInvoice>(kind, own_dialogs ? nullptr : a ? a : &ask);
        s->resize(1366, 700);
        s->show();
        QApplication::setActiveWindow(s.get());
        // EXPECT and not ASSERT, because ASSERT returns without a value and will not compile in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(s.get()));
        return s;
    }
    // A table name cannot be bound as an SQL parameter, so it is joined into the text; pass fixed
    // names only.
    double count(const QString& table) { return col(u"select count(*) from "_qs + table); }
    // The barcode field is where the keyboard goes in the screen's window (once the window is
    // active again after a question), and no list is open over it.
    static bool focus_on_barcode(TestInvoice& s) {
        QApplication::processEvents(); // what the event loop does next, as in the program
        if (QWidget* popup = QApplication::activePopupWidget()) {
            ADD_FAILURE() << "a list is open: " << popup->metaObject()->className();
            return false;
        }
        // The window's own focusWidget() still names its focused child while the window is
        // inactive, for instance just after a question closed, when the application-wide one may
        // be null.
        QWidget* f = s.focusWidget();
        if (f != s.barcode)
            ADD_FAILURE() << "focus on " << (f ? f->metaObject()->className() : "nothing") << " "
                          << (f ? f->objectName().toStdString() : std::string());
        return f == s.barcode;
    }
    qint64 tea = 0;
};

// Each case puts an apple in the cart, leaves some text in a field and scans the tea on top of it.
// In the first case 100 and the code run together as 1006221234567890; the field must end at 100
// again and the tea must become the second cart line with quantity 1. The apple matters: with an
// empty cart, a Return wrongly taken as a save would have nothing to post.
TEST_F(AtTheCounter, AScanInAnotherFieldIsAScanAndPostsNothing) {
    const struct {
        const char* name;
        std::function<QLineEdit*(TestInvoice&)> setup; // prepares the screen, returns the field
        QString typed;
        // What the field must read once the scan has been taken out of it. The date case leaves it
        // empty and is compared with its own earlier text instead.
        QString kept;
    } cases[] = {
        {"received after a quick amount", [](TestInvoice& s) { return s.received_field; }, u"100"_qs,
         u"100"_qs},
        {"received on credit",
         [this](TestInvoice& s) {
             // With a customer chosen, a received amount of 0 is a sale on credit and not a
             // shortage, so a Return mistaken for a save could really post it here.
             s.party->setCurrentIndex(s.party->findData(cust));
             s.quick_amount(u"0"_qs);
             s.received_field->clear();
             return s.received_field;
         },
         u"0"_qs, u"0"_qs},
        {"received with the keep box ticked",
         [this](TestInvoice& s) {
             s.party->setCurrentIndex(s.party->findData(cust));
             // One apple sells at 8, so 10 leaves 2 of change at the moment the box is ticked. The
             // field is then emptied for the loop to type into.
             s.received_field->setText(u"10"_qs);
             s.keep_change_box->setChecked(true);
             s.received_field->clear();
             return s.received_field;
         },
         u"100"_qs, u"100"_qs},
        {"received, empty", [](TestInvoice& s) { return s.received_field; }, {}, {}},
        {"quantity", [](TestInvoice& s) { return s.qty; }, u"1"_qs, u"1"_qs},
        {"price", [](TestInvoice& s) { return s.price; }, u"8"_qs, u"8"_qs},
        {"discount", [](TestInvoice& s) { return s.discount_field; }, u"10%"_qs, u"10%"_qs},
        {"note", [](TestInvoice& s) { return s.note; }, u"توصيل"_qs, u"توصيل"_qs},
        {"date", [](TestInvoice& s) { return s.date; }, {}, {}},
        {"name search", [](TestInvoice& s) { return s.search->lineEdit(); }, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, so the cart starts empty and no amount, party or tick
        // carries over.
        auto s = shown();
        scan_into(s->barcode, u"A1"_qs);
        QLineEdit* field = c.setup(*s);
        const QString before = field->text();
        field->setFocus();
        // The date keeps the text it opened with: the scan lands in a filled field, and that text
        // must come back unchanged.
        if (field != s->date) field->clear();
        field->insert(c.typed); // as typed (QTest types ASCII only)
        scan_into(field, TEA_CODE);
        EXPECT_EQ(count(u"inv"_qs), 0);
        EXPECT_EQ(count(u"pay"_qs), 0);
        // ASSERT, because the next lines index the second cart line.
        ASSERT_EQ(s->cart.size(), 2u);
        EXPECT_EQ(s->cart[1].prod, tea);
        EXPECT_EQ(s->cart[1].qty, 1);
        EXPECT_EQ(field->text(), field == s->date ? before : c.kept);
        EXPECT_TRUE(focus_on_barcode(*s));
    }
}

// The keys of the label's code are pressed while the layout is Arabic, so the characters that
// arrive are not the ones printed. The screen has to work back to SKU-000005 and add that one
// product, whichever field had the focus.
TEST_F(AtTheCounter, ScansUnderTheArabicLayoutFindTheLabelsProduct) {
    const qint64 labelled = product(u"SKU-000005"_qs, u"كشاف"_qs, 5, 20, 30);
    const struct {
        const char* name;
        std::function<QWidget*(TestInvoice&)> field;
        // 4 ms stands for a scanner and 200 ms for a hand. The slow row shows that the barcode
        // field reads the code without relying on fast keys.
        int gap; // ms between keys
    } cases[] = {
        {"barcode field, scanned", [](TestInvoice& s) { return s.barcode; }, 4},
        {"barcode field, typed off the label", [](TestInvoice& s) { return s.barcode; }, 200},
        {"name search", [](TestInvoice& s) { return s.search; }, 4},
        {"quantity", [](TestInvoice& s) { return s.qty; }, 4},
        {"note", [](TestInvoice& s) { return s.note; }, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = shown();
        // Focus comes first, because the keyboard sends its keys to whichever widget has it.
        c.field(*s)->setFocus();
        rf::test::ArabicKeyboard keyboard; // to the focus widget, as the program's keys go
        keyboard.type(u"SKU-000005"_qs, {300, c.gap});
        keyboard.enter();
        ASSERT_EQ(s->cart.size(), 1u);
        EXPECT_EQ(s->cart[0].prod, labelled);
    }
}

TEST_F(AtTheCounter, AFigureThatIsNoAmountStopsTheSaveWithItsMessage) {
    auto s = shown();
    // A line in the cart gives the save something to post, so the empty inv table below shows that
    // the bad amount stopped it.
    scan_into(s->barcode, u"A1"_qs);
    // "100" and then a code that no product has: not an amount, not a product
    s->received_field->setFocus();
    scan_into(s->received_field, u"1009999999999999"_qs);
    EXPECT_EQ(count(u"inv"_qs), 0);
    EXPECT_EQ(ask.last().title, u"المبلغ");
    EXPECT_TRUE(focus_on_barcode(*s));
    // a barcode in the quantity field adds no line of a barcode-sized quantity
    s->search->setEditText(entry_with(u"تفاح"_qs));
    // Differs from the tea's code in the last digit only, so it matches no product and can only be
    // refused as a quantity.
    s->qty->setText(u"6221234567899"_qs);
    s->add();
    EXPECT_EQ(ask.last().title, u"الكمية");
    EXPECT_EQ(s->cart.size(), 1u);
}

// Each row has just one bad figure, so the title of the message shows which field was refused.
// 1e999 is too large for a double, and inf and nan are words some number parsers accept, so a
// plain check that the text converts is not enough.
TEST_F(AtTheCounter, FiguresNoPersonMeansAreRefusedAtTheCounter) {
    auto s = shown(u"buy"_qs);
    const QString apple_entry = entry_with(u"تفاح"_qs);
    const struct {
        const char16_t *qty, *price, *title;
    } cases[] = {
        {u"inf", u"5", u"الكمية"},   {u"nan", u"5", u"الكمية"}, {u"-3", u"5", u"الكمية"},
        {u"1e999", u"5", u"الكمية"}, {u"2", u"-8", u"السعر"},   {u"2", u"inf", u"السعر"},
        {u"2", u"1e999", u"السعر"},  {u"2", u"nan", u"السعر"},
    };
    for (const auto& c : cases) {
        s->search->setEditText(apple_entry);
        s->qty->setText(QString::fromUtf16(c.qty));
        s->price->setText(QString::fromUtf16(c.price));
        s->add();
        EXPECT_EQ(ask.last().title, QString::fromUtf16(c.title));
        EXPECT_TRUE(s->cart.empty());
    }
    // Arabic separators are read, not taken for 0
    s->search->setEditText(apple_entry);
    // Arabic digits with the Arabic thousands mark, then the Arabic decimal mark: the two fields
    // must read as 1000 and 7.5.
    s->qty->setText(u"١٬٠٠٠"_qs);
    s->price->setText(u"٧٫٥"_qs);
    s->add();
    ASSERT_EQ(s->cart.size(), 1u);
    EXPECT_EQ(s->cart[0].qty, 1000);
    EXPECT_EQ(s->cart[0].price, 7.5);
    // the quantity dialog reads the same way and refuses the same figures
    s->table->setCurrentIndex(s->table->model()->index(0, 0));
    for (const char16_t* typed : {u"inf", u"0", u"-1", u"6221234567890"}) {
        // The script is replaced on each round, so an answer left unused cannot serve the next
        // question. Zero is among the refused figures: the dialog does not take it as a way to
        // delete the line.
        ask.answers = {QString::fromUtf16(typed)};
        s->edit_quantity();
        EXPECT_EQ(s->cart[0].qty, 1000);
    }
    ask.answers = {u"٢٫٥"_qs};
    s->edit_quantity();
    EXPECT_EQ(s->cart[0].qty, 2.5);
}

TEST_F(AtTheCounter, ReturnOnEveryQuestionGivesTheHarmlessAnswer) {
    // the screen's own message boxes, answered by Return as a hurried hand or a scan would
    auto s = shown(u"sale"_qs, nullptr, true);
    TestInvoice& screen = *s;
    // The digits go into the box before the Return, so they must neither press a button nor move
    // the default away from the harmless answer.
    auto press_return = [](QWidget* w) {
        QTest::keyClicks(w, TEA_CODE); // a scan typed into the question
        QTest::keyClick(w, Qt::Key_Return);
    };
    int added = 0;
    // Both hooks run only if a question about an unknown product is answered with yes. They count
    // the call and return no product, so a wrong answer shows in `added` without opening another
    // dialog.
    screen.on_add = [&](const QString&, const QString&) {
        ++added;
        return std::optional<qint64>();
    };
    screen.on_link = [&](const QString&) {
        ++added;
        return std::optional<qint64>();
    };
    scan_into(screen.barcode, u"A1"_qs);
    const struct {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"clear the cart", [&] { screen.clear_cart(); }},
        {"unknown code", [&] { scan_into(screen.barcode, u"NOPE-1"_qs); }},
        {"unknown name",
         [&] {
             screen.search->setEditText(u"لا يوجد"_qs);
             screen.price_entered();
         }},
        {"more than the stock",
         [&] {
             screen.search->setEditText(entry_with(u"تفاح"_qs));
             // 50 at the usual price of 8 is over the stock and nothing else; the next step asks
             // for 1 at a price of 1, which is in stock but below the cost. Each step so raises
             // its own question.
             screen.qty->setText(u"50"_qs);
             screen.price->setText(u"8"_qs);
             screen.add();
         }},
        {"below the cost",
         [&] {
             screen.search->setEditText(entry_with(u"تفاح"_qs));
             screen.qty->setText(u"1"_qs);
             screen.price->setText(u"1"_qs);
             screen.add();
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        Modals m;
        // Queued before the act, which does not return until its box is closed.
        m.then(press_return);
        step.act();
        // Proves that a question really appeared; without it, an unchanged cart would also pass
        // when nothing was asked.
        EXPECT_TRUE(m.done());
        EXPECT_EQ(screen.cart.size(), 1u);
        EXPECT_EQ(screen.cart[0].qty, 1);
        EXPECT_TRUE(focus_on_barcode(screen));
    }
    EXPECT_EQ(added, 0);
    EXPECT_EQ(count(u"audit"_qs), 0);
    EXPECT_EQ(count(u"products"_qs), 3);
}

TEST_F(AtTheCounter, OverPaymentQuestionDefaultsToNo) {
    // A real dialog, since only that has a default button for Return to press. It is declared
    // before the screen that is given its address, so it is destroyed after it.
    DialogAsk real(nullptr);
    auto s = shown(u"buy"_qs, &real);
    s->party->setCurrentIndex(s->party->findData(supp));
    scan_into(s->barcode, u"A1"_qs);
    Modals m;
    m.then([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    // Far more than one apple costs, so the save has to ask before it posts.
    s->received_field->setText(u"50"_qs);
    s->save();
    EXPECT_TRUE(m.done());
    EXPECT_EQ(count(u"inv"_qs), 0);
}

TEST_F(AtTheCounter, ReturnInTheNewProductCodeFieldSavesNothing) {
    Modals m;
    bool still_open = false;
    // Runs while quick_add() is still waiting on its dialog, and must close it or the call would
    // never return.
    m.then([&](QWidget* d) {
        auto* name = d->findChild<QLineEdit*>(u"name"_qs);
        auto* code = d->findChild<QLineEdit*>(u"code"_qs);
        // a scan into the name: Return moves on to the price instead of saving
        QTest::keyClicks(name, u"6229999999999"_qs);
        QTest::keyClick(name, Qt::Key_Return);
        code->setFocus();
        QTest::keyClick(code, Qt::Key_Return);
        // Read before close(), which would hide the dialog in any case, and checked outside once
        // quick_add() has returned.
        still_open = d->isVisible();
        d->close();
    });
    EXPECT_FALSE(quick_add(nullptr, u"6229999999999"_qs));
    EXPECT_TRUE(still_open);
    EXPECT_EQ(count(u"products"_qs), 3);
}

TEST_F(AtTheCounter, TheNewProductsCodeIsScannedAsPrintedUnderTheArabicLayout) {
    Modals m;
    QString scanned;
    m.then([&](QWidget* d) {
        auto* code = d->findChild<QLineEdit*>(u"code"_qs);
        code->clear();
        rf::test::ArabicKeyboard(code).type(u"SKU-000005"_qs, {300, 4});
        // Copied out while the dialog is open; the field may be gone once quick_add() returns.
        scanned = code->text();
        d->close();
    });
    quick_add(nullptr, {}, {});
    EXPECT_EQ(scanned, u"SKU-000005"_qs);
}

// The actions run one after another on the same screen, each starting from what the last one left.
// Those that work on a field or list give it the focus first; otherwise the barcode field would
// have it already and the check would prove nothing.
TEST_F(AtTheCounter, NonTypingActionsGiveTheKeyboardBackToTheScanner) {
    auto s = shown();
    scan_into(s->barcode, u"A1"_qs);
    const struct {
        const char* name;
        std::function<void()> act;
    } actions[] = {
        {"party chosen",
         [&] {
             s->party->setFocus();
             s->party->setCurrentIndex(s->party->findData(cust));
             // Setting the index from code does not emit activated(), which Qt keeps for a choice
             // by the user, so the test emits it.
             emit s->party->activated(s->party->currentIndex());
         }},
        {"method chosen",
         [&] {
             s->method->setFocus();
             emit s->method->activated(0);
         }},
        {"receipt chosen",
         [&] {
             s->receipt->setFocus();
             emit s->receipt->activated(0);
         }},
        {"row clicked",
         [&] {
             const QRect r = s->table->visualRect(s->table->model()->index(0, 1));
             // Item views take mouse events on their viewport, and visualRect() is in the
             // viewport's coordinates.
             QTest::mouseClick(s->table->viewport(), Qt::LeftButton, {}, r.center());
         }},
        {"credit without a customer",
         [&] {
             s->party->setCurrentIndex(0);
             s->quick_amount(u"0"_qs);
         }},
        {"failed save",
         [&] {
             s->received_field->setFocus();
             // 1 received against an apple at 8 leaves 7 owing and nobody to owe it, so the save
             // is refused.
             s->received_field->setText(u"1"_qs); // short, with no customer
             QTest::keyClick(s->received_field, Qt::Key_Return);
             s->received_field->clear();
         }},
    };
    for (const auto& a : actions) {
        SCOPED_TRACE(a.name);
        a.act();
        EXPECT_TRUE(focus_on_barcode(*s));
    }
    // Delete in the empty barcode field removes the row that was clicked
    s->table->setCurrentIndex(s->table->model()->index(0, 0));
    QTest::keyClick(s->barcode, Qt::Key_Delete);
    EXPECT_TRUE(s->cart.empty());
}

TEST_F(AtTheCounter, AfterASaleTheCounterIsCashAgainAndReprintsTheLastReceipt) {
    auto s = shown();
    s->party->setCurrentIndex(s->party->findData(cust));
    // The last method in the list, so that the return to index 0 after the sale is a visible
    // change.
    s->method->setCurrentIndex(s->method->count() - 1);
    scan_into(s->barcode, u"A1"_qs);
    s->save();
    const qint64 id = one(q(u"select max(id) from inv"_qs)).to_int();
    EXPECT_EQ(s->party_id(), std::nullopt);
    EXPECT_EQ(s->method->currentIndex(), 0);
    s->findChild<QPushButton*>(u"reprint"_qs)->click();
    // The save printed once and the reprint once more; the second entry must carry the id of the
    // same invoice.
    ASSERT_EQ(s->printed.size(), 2);
    EXPECT_EQ(s->printed[1].first, id);
    EXPECT_EQ(one(q(u"select ref from audit where action='إعادة طباعة فاتورة'"_qs)).to_text(),
              QStringLiteral("فاتورة #%1").arg(id));
    EXPECT_TRUE(focus_on_barcode(*s));
    // a purchase keeps its supplier for the next delivery note
    auto b = shown(u"buy"_qs);
    b->party->setCurrentIndex(b->party->findData(supp));
    scan_into(b->barcode, u"A1"_qs);
    b->save();
    EXPECT_EQ(b->party_id(), supp);
}

TEST_F(AtTheCounter, AnOpenScreenDatesTheNextDaysSalesToThatDay) {
    auto s = shown();
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
    // Moved after the screen opened, so its date field was filled in today. The sale must still be
    // dated by the clock at the time of the save.
    LEDGER_NOW = [tomorrow] { return tomorrow; };
    scan_into(s->barcode, u"A1"_qs);
    s->save();
    EXPECT_EQ(one(q(u"select date from inv"_qs)).to_text(),
              tomorrow.date().toString(u"yyyy-MM-dd"_qs));
    // a date the owner typed stays
    s->date->setText(u"2026-01-05"_qs);
    scan_into(s->barcode, u"A1"_qs);
    s->save();
    // Two invoices exist by now, so the newest is picked by id; ordering by date would find the
    // other one.
    EXPECT_EQ(one(q(u"select date from inv order by id desc limit 1"_qs)).to_text(), u"2026-01-05");
}

TEST_F(AtTheCounter, AnErrorInsideAnActionEndsOnlyThatAction) {
    auto s = shown();
    scan_into(s->barcode, u"A1"_qs);
    // With the table renamed, the query behind the button fails with a genuine SQLite error. The
    // action must report it and leave the cart and the focus as they were.
    q(u"alter table inv rename to inv_gone"_qs);
    s->findChild<QPushButton*>(u"reprint"_qs)->click();
    EXPECT_EQ(ask.last().kind, u"error");
    EXPECT_TRUE(ask.last().text.contains(u"no such table"));
    ASSERT_EQ(s->cart.size(), 1u); // the cart survives
    EXPECT_TRUE(focus_on_barcode(*s));
    q(u"alter table inv_gone rename to inv"_qs);
}

class CounterWindow : public AtTheCounter {
  protected:
    void SetUp() override {
        AtTheCounter::SetUp();
        session().database_healthy = true;
        register_invoice_pages();
        w = std::make_unique<MainWindow>();
        theme(w.get());
        // Replaced by a function that does nothing, so the window cannot end the test run.
        w->quit = [] {};
    }
    void TearDown() override {
        // The window goes first, while the session, the registered pages and the database its
        // pages use are still there.
        w.reset();
        session().database_healthy = false;
        session().display_scale = 1.0;
        // Empties the entries that register_invoice_pages() filled, so later tests do not find
        // these pages registered.
        for (const char* k : {"sale", "buy", "sret", "bret"})
            register_page(QString::fromLatin1(k), {});
        AtTheCounter::TearDown();
    }
    std::unique_ptr<MainWindow> w;
};

TEST_F(CounterWindow, LockWithACartHoldsItAndAuditsIt) {
    // Answers the login that follows the lock, which would otherwise wait for a person.
    w->login = [](QWidget*) { return std::optional<QString>(u"cashier"_qs); };
    w->build_ui();
    // Qualified because MainWindow has its own show(), which takes a page name and hides the
    // inherited one.
    w->QMainWindow::show();
    w->show(u"sale"_qs);
    auto* page = qobject_cast<InvoiceScreen*>(w->page(u"sale"_qs));
    ASSERT_NE(page, nullptr);
    scan_into(page->barcode, u"2*A1"_qs);
    w->lock();
    const Row h = q(u"select kind, label, data from held"_qs)[0];
    EXPECT_EQ(h[0].to_text(), u"sale");
    // 2*A1 is two apples at 8, hence the total of 16. The label counts cart lines and not pieces,
    // so it says 1.
    EXPECT_EQ(h[1].to_text(), u"1 صنف - إجمالي 16");
    EXPECT_TRUE(h[2].to_text().contains(u"تفاح"));
    EXPECT_EQ(one(q(u"select action from audit"_qs)).to_text(), u"تعليق فاتورة");
}

// Every control of the sale screen is whole on the screen a shop has, 1366 x 768, at 100% and
// at 125%, where the toolkit lays out 1093 x 614 device-independent pixels.
TEST_F(CounterWindow, TheSaleScreenFitsTheShopsScreen) {
    put(u"simple_cashier"_qs, u"1"_qs);
    for (const QString& role : {u"owner"_qs, u"cashier"_qs}) // the full screen, the simple mode
        for (const QSize screen : {QSize(1366, 768), QSize(1093, 614)}) {
            SCOPED_TRACE(role.toStdString() + " " + std::to_string(screen.width()));
            // The role is set before build_ui(), so the pages are built again for it on each
            // round; the cashier gets the simple mode through the setting above.
            session().role = role;
            w->build_ui();
            // a maximised window, under the title bar and above the task bar
            w->setMinimumSize(960, 520); // as the program sets it
            // Taking 70 off the height leaves 698 and 544. Both are above the minimum of 520, and
            // both widths above 960, so the minimum size does not enlarge the window.
            w->setGeometry(0, 0, screen.width(), screen.height() - 70);
            w->QMainWindow::show();
            // Confirms that the window took the size asked for; in a larger one the controls could
            // fit for the wrong reason.
            EXPECT_EQ(w->size(), QSize(screen.width(), screen.height() - 70));
            w->show(u"sale"_qs);
            auto* page = qobject_cast<InvoiceScreen*>(w->page(u"sale"_qs));
            ASSERT_NE(page, nullptr);
            scan_into(page->barcode, TEA_CODE);
            // Lets pending layout and resize events run, so the sizes measured below are final.
            QApplication::processEvents();
            // RAFOUN_SHOTS=<folder> keeps a picture of each size for a person to look at
            if (const QString shots = qEnvironmentVariable("RAFOUN_SHOTS"); !shots.isEmpty())
                w->grab().save(shots +
                               QStringLiteral("/sale_%1_%2.png").arg(role).arg(screen.width()));
            rf::test::expect_every_control_whole(page);
            EXPECT_EQ(page->simple, role == u"cashier");
            if (page->simple) continue; // no code column there
            // the code column shows a 13-digit code whole
            const QFontMetrics fm(page->table->font());
            // Measured in the table's own font, so the limit follows the theme and is not a fixed
            // number of pixels.
            EXPECT_GE(page->table->columnWidth(0), fm.horizontalAdvance(u"6221234567890"_qs));
        }
}

} // namespace
