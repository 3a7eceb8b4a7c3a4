// The counter's small dialogs, driven as a user drives them.
#include "codes/catalogue.h"
#include "codes/codes.h"
#include "codes/lookup.h"
#include "ledger/journal.h"
#include "support/shop.h"
#include "sales/party_dialogs.h"
#include "sales/product_dialogs.h"
#include "support/http_server.h"
#include "support/modal.h"

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace rf;
using rf::test::Modals;

namespace {

using Dialogs = rf::test::Shop;

// The body the lookup server answers with. Name and quantity end up joined, so the saved product
// is expected to be called Coca-Cola 330 ml.
const QByteArray GOOD =
    R"({"status":1,"product":{"product_name":"Coca-Cola","quantity":"330 ml"}})";

// Waits, serving events, until `ready` holds.
bool wait_for(const std::function<bool()>& ready) {
    // The loop serves events itself because a lookup's reply reaches the dialog through the event
    // loop; a plain sleep would hold it back. After 20 seconds it gives up, so a reply that never
    // comes fails the test instead of hanging it.
    QElapsedTimer t;
    t.start();
    while (!ready() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met in the last round of events still counts even when the
    // time has run out.
    return ready();
}

TEST_F(Dialogs, NewProductNameComesFromTheLookup) {
    rf::test::Server srv(rf::test::Server::answer(200, GOOD));
    put(u"off_host"_qs, srv.base());
    Modals m;
    QString lookup_line;
    // Queued before quick_add, which returns only once its dialog is done; the handler fills and
    // saves that dialog from inside the call, and lookup_line carries the label's text out.
    m.then([&](QWidget* d) {
        auto* name = d->findChild<QLineEdit*>(u"name"_qs);
        ASSERT_TRUE(wait_for([&] { return !name->text().isEmpty(); }));
        lookup_line = d->findChild<QLabel*>(u"lookup"_qs)->text();
        d->findChild<QLineEdit*>(u"sell"_qs)->setText(u"12"_qs);
        d->findChild<QLineEdit*>(u"qty"_qs)->setText(u"6"_qs);
        d->findChild<QPushButton*>(u"save"_qs)->click();
    });
    const auto id = quick_add(nullptr, u"5449000000996"_qs);
    ASSERT_TRUE(id);
    EXPECT_EQ(lookup_line, u"جاء الاسم من الإنترنت - راجعه واكتب السعر");
    const Row p = q(u"select name, code, sell, qty from products where id=?"_qs, {*id})[0];
    EXPECT_EQ(p[0].to_text(), u"Coca-Cola 330 ml");
    EXPECT_EQ(p[1].to_text(), u"5449000000996");
    EXPECT_EQ(p[2].to_real(), 12);
    EXPECT_EQ(col(u"select qty_change from stock_moves where prod=?"_qs, {*id}), 6);
}

TEST_F(Dialogs, ScaleCodeLooksUpNothingAndClosingSavesNothing) {
    Modals m;
    // Starts non-empty, so the empty line expected at the end proves that the handler got past its
    // wait.
    QString line = u"unset"_qs;
    m.then([&](QWidget* d) {
        auto* look = d->findChild<QLabel*>(u"lookup"_qs);
        EXPECT_EQ(look->text(), u"بدوّر على اسم الصنف أونلاين...");
        ASSERT_TRUE(wait_for([&] { return look->text().isEmpty(); }));
        line = look->text();
        d->close();
    });
    const QString before = rf::test::dump(db());
    EXPECT_FALSE(quick_add(nullptr, u"00042"_qs));
    EXPECT_EQ(line, u"");
    EXPECT_EQ(rf::test::dump(db()), before);
}

TEST_F(Dialogs, LinkACodeToAProduct) {
    Modals m;
    m.then([this](QWidget* d) {
        auto* box = d->findChild<QComboBox*>(u"product"_qs);
        box->setEditText(catalogue().entry(catalogue().slot_of_id(milk).value()));
        d->findChild<QPushButton*>(u"link"_qs)->click();
    });
    // Linking asks for confirmation in a second window, so a second handler is queued to press
    // yes.
    m.then(Modals::click(u"نعم"_qs));
    EXPECT_EQ(link_barcode(nullptr, u"7001"_qs), milk);
    EXPECT_TRUE(m.seen.value(0).contains(u"سيُضاف الباركود 7001 كباركود إضافي للصنف \"لبن\""));
    EXPECT_EQ(find_code(u"7001"_qs).prod.id, milk);
}

TEST_F(Dialogs, PaymentAmountMustBeAboveZero) {
    Modals m;
    // Each bad amount uses two handlers: one presses save, the next closes the warning. The window
    // stays open after a refusal, so the single pay_dialog call below goes through all five rounds
    // and then takes 50.
    for (const char* bad : {"0", "-5", "abc", "1e999", "1,500"}) {
        m.then([bad](QWidget* d) {
            d->findChild<QLineEdit*>(u"amount"_qs)->setText(QString::fromLatin1(bad));
            d->findChild<QPushButton*>(u"save"_qs)->click();
        });
        m.then(Modals::click(u"موافق"_qs));
    }
    m.then([](QWidget* d) {
        d->findChild<QLineEdit*>(u"amount"_qs)->setText(u"50"_qs);
        d->findChild<QPushButton*>(u"save"_qs)->click();
    });
    // an old method no longer offered is still the starting choice
    const auto r = pay_dialog(nullptr, u"تعديل دفعة"_qs, u"10"_qs, u"شيك"_qs);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->amount, 50);
    EXPECT_EQ(r->method, u"شيك");
    EXPECT_EQ(m.seen.size(), 5);
    EXPECT_EQ(m.seen.value(0), u"اكتب مبلغ أكبر من صفر");
    EXPECT_EQ(m.seen.value(3), u"اكتب مبلغ أكبر من صفر");
    // 1,500 is refused with a hint to leave out the thousands separator, not with the above-zero
    // text that 0 and 1e999 get.
    EXPECT_TRUE(m.seen.value(4).contains(u"بدون فاصل الآلاف"));
}

TEST_F(Dialogs, PaymentNoteAndDateAreReadWithAnyDigits) {
    Modals m;
    m.then([](QWidget* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>(u"date"_qs)->text(), today());
        d->findChild<QLineEdit*>(u"amount"_qs)->setText(u"٢٥٠"_qs);
        d->findChild<QLineEdit*>(u"note"_qs)->setText(u" شيك 4471 "_qs);
        // February has no 30th, so this save is refused; amount and note stay in the open window,
        // and the next handler corrects only the date.
        d->findChild<QLineEdit*>(u"date"_qs)->setText(u"2026-02-30"_qs);
        d->findChild<QPushButton*>(u"save"_qs)->click();
    });
    m.then(Modals::click(u"موافق"_qs));
    m.then([](QWidget* d) {
        d->findChild<QLineEdit*>(u"date"_qs)->setText(u"٢٠٢٦/٠٣/٠١"_qs);
        d->findChild<QPushButton*>(u"save"_qs)->click();
    });
    const auto r = pay_dialog(nullptr, u"تسجيل دفعة"_qs, {}, {}, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->amount, 250);
    EXPECT_EQ(r->note, u"شيك 4471");
    EXPECT_EQ(r->date, u"2026-03-01");
    EXPECT_TRUE(m.seen.value(0).contains(u"التاريخ غير صحيح"));
}

TEST_F(Dialogs, CustomerSearchByPhoneDigitsAndReturn) {
    q(u"update parties set phone='0100-555 1234' where id=?"_qs, {cust});
    party(u"c"_qs, u"منى"_qs);
    Modals m;
    m.then([](QWidget* d) {
        d->findChild<QLineEdit*>(u"find"_qs)->setText(u"٥٥٥"_qs);
        // The Arabic-Indic ٥٥٥ has to match the 555 inside 0100-555 1234; Return then takes the
        // customer found.
        QTest::keyClick(d->findChild<QLineEdit*>(u"find"_qs), Qt::Key_Return);
    });
    bool wants_new = false;
    EXPECT_EQ(customer_search_dialog(nullptr, &wants_new), cust);
    EXPECT_FALSE(wants_new);
}

} // namespace
