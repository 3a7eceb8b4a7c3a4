// The invoice screen driven as the counter drives it: a keyboard-style scanner types codes and
// Return into the barcode field.
#include "data/session.h"
#include "printing/print.h"
#include "screen_fixture.h"
#include "security/passwords.h"
#include "ui/tree.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace rf;
using rf::test::listed;
using rf::test::Screen;
using rf::test::TestInvoice;

namespace {

TEST_F(Screen, ScanningMergesAndReadsPrefixes) {
    auto s = screen();
    type_scan(*s, u"A1"_qs);
    type_scan(*s, u"a1"_qs); // another letter case
    ASSERT_EQ(s->cart.size(), 1u);
    EXPECT_EQ(s->cart[0].qty, 2);
    EXPECT_EQ(status(*s), u"تفاح × 2   ✔");
    type_scan(*s, u"5*A1"_qs);
    type_scan(*s, u"2,5 × A1"_qs);
    EXPECT_EQ(s->cart[0].qty, 9.5);
    EXPECT_TRUE(s->barcode->text().isEmpty());
    type_scan(*s, u"A1"_qs); // now beyond the stock of 10
    EXPECT_EQ(status(*s), u"تفاح × 10.5   (تنبيه: الرصيد 10 فقط)");
    EXPECT_EQ(s->bells, 1);
    EXPECT_EQ(s->count->text(), u"عدد الأصناف: 1   |   عدد القطع: 10.5");
    q(u"insert into barcodes(code, prod) values('EXTRA9', ?)"_qs, {milk});
    type_scan(*s, u"extra9"_qs);
    EXPECT_EQ(s->cart.size(), 2u);
    EXPECT_EQ(s->cart[1].prod, milk);
}

TEST_F(Screen, ScaleBarcodes) {
    put(u"scale_on"_qs, u"1"_qs);
    load_scale();
    q(u"update products set code='00042' where id=?"_qs, {milk});
    auto s = screen();
    // 0.750 kg of a product sold by the gram: 750 of it
    type_scan(*s, u"2000042007505"_qs);
    ASSERT_EQ(s->cart.size(), 1u);
    EXPECT_EQ(s->cart[0].qty, 750);
    // a scale code nobody has: the owner is asked once; a product saved under another code
    // makes the repeat scan only say so
    ask.answers = {true};
    s->on_add = [&](const QString& code, const QString&) {
        EXPECT_EQ(code, u"00077");
        return std::optional<qint64>(product(u"OTHER"_qs, u"جبنة"_qs, 5, 1, 2));
    };
    type_scan(*s, u"2000077001000"_qs);
    EXPECT_EQ(ask.asked.size(), 1);
    EXPECT_EQ(ask.last().title, u"صنف ميزان جديد");
    EXPECT_EQ(status(*s), u"صنف الميزان رقم 00077 غير مسجّل");
    session().role = u"cashier"_qs;
    type_scan(*s, u"2000077001000"_qs);
    EXPECT_EQ(ask.asked.size(), 1);
    EXPECT_EQ(status(*s), u"صنف الميزان رقم 00077 غير مسجّل  -  استدعِ المسؤول");
}

TEST_F(Screen, UnknownCodes) {
    auto s = screen();
    session().role = u"cashier"_qs;
    type_scan(*s, u"NOPE"_qs);
    EXPECT_TRUE(ask.asked.isEmpty());
    EXPECT_EQ(s->bells, 1);
    EXPECT_EQ(status(*s), u"هذا الكود غير مسجّل: NOPE  -  استدعِ المسؤول");
    session().role = u"owner"_qs;
    // yes: a new product, then the code is scanned again with its quantity prefix
    ask.answers = {true};
    s->on_add = [&](const QString& code, const QString&) {
        return std::optional<qint64>(product(code, u"جديد"_qs, 0, 0, 4));
    };
    type_scan(*s, u"3*NEW1"_qs);
    ASSERT_EQ(s->cart.size(), 1u);
    EXPECT_EQ(s->cart[0].code, u"NEW1");
    EXPECT_EQ(s->cart[0].qty, 3);
    EXPECT_TRUE(listed(u"NEW1 - جديد  (رصيد 0)"_qs)); // the lists were reloaded
    // cancel: nothing, and the red status
    ask.answers = {QVariant()};
    type_scan(*s, u"NEW2"_qs);
    EXPECT_EQ(status(*s), u"هذا الكود غير موجود: NEW2");
    // no: link it to a product
    ask.answers = {false};
    s->on_link = [&](const QString& code) {
        q(u"insert into barcodes(code, prod) values(?, ?)"_qs, {code, apple});
        return std::optional<qint64>(apple);
    };
    type_scan(*s, u"NEW3"_qs);
    EXPECT_EQ(s->cart.back().prod, apple);
}

TEST_F(Screen, BurstOfFiftyScans) {
    auto s = screen(u"buy"_qs);
    for (int i = 0; i < 50; ++i)
        type_scan(*s, i % 2 ? u"A1"_qs : u"m1"_qs);
    ASSERT_EQ(s->cart.size(), 2u);
    EXPECT_EQ(s->cart[0].qty + s->cart[1].qty, 50);
    EXPECT_EQ(s->table->rows(), 2);
}

TEST_F(Screen, CashSaleWithChangeIsSavedAndPrinted) {
    auto s = screen();
    type_scan(*s, u"3*A1"_qs);
    QTest::keyClicks(s->received_field, u"30"_qs);
    EXPECT_EQ(s->change->text(), u"الباقي للعميل: 6.00");
    QTest::keyClick(s->received_field, Qt::Key_Return);
    const qint64 id = one(q(u"select max(id) from inv"_qs)).to_int();
    EXPECT_EQ(col(u"select recv from inv where id=?"_qs, {id}), 30);
    EXPECT_EQ(col(u"select paid from inv where id=?"_qs, {id}), 24);
    EXPECT_EQ(qty(apple), 7);
    EXPECT_TRUE(s->cart.empty());
    EXPECT_TRUE(s->received_field->text().isEmpty());
    EXPECT_EQ(s->last_save->text(),
              QStringLiteral("✔ تم حفظ بيع رقم %1   (إجمالي 24.00)\nالباقي للعميل: 6.00").arg(id));
    EXPECT_EQ(status(*s), QStringLiteral("تم حفظ بيع رقم %1").arg(id));
    ASSERT_EQ(s->printed.size(), 1);
    EXPECT_EQ(s->printed[0], std::pair(id, false));
    // the stock shown for the next invoice includes this one
    EXPECT_TRUE(listed(u"A1 - تفاح  (رصيد 7)"_qs));
    // and the page that goes to the printer holds what was saved
    const InvData doc = load_inv(id);
    const QString page = inv_html(doc.inv, doc.lines, doc.bal);
    for (const QString& part : {u"تفاح"_qs, u"24.00"_qs, u"30.00"_qs, u"6.00"_qs})
        EXPECT_TRUE(page.contains(part)) << part.toStdString();
}

TEST_F(Screen, CreditSaleToACustomerAddedOnTheSpot) {
    auto s = screen();
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->findChild<QLineEdit*>(u"name"_qs)->setText(u"كريم"_qs);
        d->findChild<QLineEdit*>(u"phone"_qs)->setText(u"01234567890"_qs);
        d->findChild<QPushButton*>(u"save"_qs)->click();
    });
    s->new_party();
    EXPECT_EQ(s->party->currentText(), u"كريم");
    EXPECT_EQ(status(*s), u"اتسجّل العميل كريم واتختار للفاتورة");
    EXPECT_EQ(s->balance_label->text(), u"الرصيد: الحساب مصفّر");
    type_scan(*s, u"2*A1"_qs);
    s->quick_amount(u"0"_qs);
    EXPECT_EQ(s->received_field->text(), u"0");
    EXPECT_TRUE(s->change->text().startsWith(u"آجل على العميل: 16.00"));
    const qint64 who = *s->party_id();
    s->save();
    EXPECT_EQ(bal(who), 16);
    // the next sale starts with a walk-in customer; the customer's balance shows when chosen
    EXPECT_EQ(s->party->currentText(), CASH);
    s->party->setCurrentIndex(s->party->findData(who));
    EXPECT_EQ(s->balance_label->text(), u"الرصيد: عليه 16.00 ج.م");
}

TEST_F(Screen, PurchaseChangesTheAverageCost) {
    auto s = screen(u"buy"_qs);
    s->party->setCurrentIndex(s->party->findText(u"المورد"_qs));
    type_scan(*s, u"10*A1"_qs);
    EXPECT_EQ(s->cart[0].price, 5); // no last purchase price yet: the average cost
    s->cart[0].price = 7;           // the price as typed on the line
    s->save();
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {apple}), 6);
    EXPECT_EQ(col(u"select lastbuy from products where id=?"_qs, {apple}), 7);
}

TEST_F(Screen, ReturnBeyondTheSaleIsRefused) {
    const auto sale = post(state(u"sale"_qs, {line(apple, 2, 8)}));
    auto s = screen(u"sret"_qs);
    s->original_field->setText(QString::number(sale.id));
    type_scan(*s, u"3*A1"_qs);
    s->save();
    EXPECT_EQ(ask.last().title, u"مرتجع زيادة");
    EXPECT_EQ(s->cart.size(), 1u); // the cart stays for correction
    s->cart[0].qty = 2;
    s->save();
    EXPECT_TRUE(s->cart.empty());
    EXPECT_EQ(qty(apple), 10);
}

TEST_F(Screen, AReturnAgainstASaleTakesThePriceThatSaleCharged) {
    // 2 apples at 10 with 10% off; the shelf price rose to 12 since
    auto sold = state(u"sale"_qs, {line(apple, 2, 10)});
    sold.discount_text = u"10%"_qs;
    const auto sale = post(sold);
    ASSERT_TRUE(sale.saved);
    q(u"update products set sell=12 where id=?"_qs, {apple});
    const QString number = QString::number(sale.id);

    auto s = screen(u"sret"_qs);
    QTest::keyClicks(s->original_field, number);
    type_scan(*s, u"A1"_qs);
    ASSERT_EQ(s->cart.size(), 1u);
    EXPECT_EQ(s->cart[0].price, 9);
    EXPECT_EQ(s->total_label->text(), u"9.00");
    s->reset();

    // scanned before the sale is named: the scanned line follows it, a typed price and a product
    // the sale did not sell stay as they are, and the status line says what changed
    type_scan(*s, u"A1"_qs);
    type_scan(*s, u"M1"_qs);
    s->search->setEditText(rf::test::entry_with(u"تفاح"_qs));
    s->price->setText(u"11"_qs);
    s->add();
    ASSERT_EQ(s->cart.size(), 3u);
    EXPECT_EQ(s->cart[0].price, 12);
    QTest::keyClicks(s->original_field, number);
    EXPECT_EQ(s->cart[0].price, 9);
    EXPECT_EQ(s->cart[1].price, 0.2);
    EXPECT_EQ(s->cart[2].price, 11);
    EXPECT_EQ(status(*s), u"تغيّر السعر مع رقم الفاتورة الأصلية: تفاح 12.00 ← 9.00");
    s->original_field->clear();
    EXPECT_EQ(s->cart[0].price, 12);
}

TEST_F(Screen, TheOwnersApprovalDoesNotLiftWhatAReturnMayRefund) {
    set_password(u"1234"_qs);
    const auto sale = post(state(u"sale"_qs, {line(apple, 2, 10)}));
    ASSERT_TRUE(sale.saved);
    session().role = u"cashier"_qs;
    auto s = screen(u"sret"_qs);
    s->original_field->setText(QString::number(sale.id));
    s->search->setEditText(rf::test::entry_with(u"تفاح"_qs));
    s->qty->setText(u"2"_qs);
    s->price->setText(u"12"_qs);
    ask.answers = {u"1234"_qs};
    s->add();
    ASSERT_EQ(s->cart.size(), 1u);
    EXPECT_EQ(s->cart[0].price, 12); // approved at the counter
    s->save();
    session().role = u"owner"_qs;
    EXPECT_EQ(ask.last().text, u"الصنف \"تفاح\": الفاتورة الأصلية حصّلت فيه 20.00، ورُدّ منه "
                               u"من قبل 0.00، فأقصى ما يُرد الآن 20.00.");
    EXPECT_EQ(s->cart.size(), 1u);
    EXPECT_EQ(col(u"select count(*) from inv where kind='sret'"_qs), 0);
}

TEST_F(Screen, EditingLinesActsOnTheRowShown) {
    auto s = screen();
    type_scan(*s, u"A1"_qs);
    type_scan(*s, u"M1"_qs);
    sort_tree(s->table, u"السعر"_qs); // milk 0.2 first, apple 8 second
    s->table->setCurrentIndex(s->table->model()->index(0, 0));
    EXPECT_EQ(s->selected_line(), 1);
    ask.answers = {u"4"_qs};
    s->edit_quantity();
    EXPECT_EQ(s->cart[1].qty, 4);
    // the redraw lists the cart in its own order again, the edited line still selected
    EXPECT_EQ(s->table->cell(1, 1), u"لبن");
    s->remove();
    ASSERT_EQ(s->cart.size(), 1u);
    EXPECT_EQ(s->cart[0].prod, apple);
    EXPECT_EQ(one(q(u"select old from audit"_qs)).to_text(), u"لبن × 4 @ 0.2");
    s->table->clearSelection();
    s->step_quantity(1); // nothing selected: the last line
    EXPECT_EQ(s->cart[0].qty, 2);
    s->step_quantity(-1);
    s->step_quantity(-1);
    EXPECT_TRUE(s->cart.empty());
    EXPECT_EQ(col(u"select count(*) from audit where action='حذف سطر من فاتورة قبل الحفظ'"_qs), 2);
    const qsizetype asked = ask.asked.size();
    s->clear_cart(); // an empty cart asks nothing
    EXPECT_EQ(ask.asked.size(), asked);
}

// The keyboard goes to the editable box itself, which hands each key to its line: the list
// narrows as the cashier types all the same.
TEST_F(Screen, TheNameSearchNarrowsAsKeysReachTheFocusWidget) {
    auto s = screen();
    s->show();
    QApplication::setActiveWindow(s.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.get()));
    s->search->lineEdit()->setFocus();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_M); // only the milk's entry holds an "m"
    EXPECT_EQ(s->search->currentText(), u"m");
    EXPECT_EQ(s->search->count(), 1);
}

TEST_F(Screen, SearchByNameAndStockQuestion) {
    auto s = screen();
    s->search->setEditText(u"تفا"_qs);
    QTest::keyRelease(s->search->lineEdit(), Qt::Key_Backspace); // what a typed letter ends with
    EXPECT_EQ(s->search->count(), 1);
    QTest::keyClick(s->search->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(s->price->text(), u"8");
    s->qty->setText(u"11"_qs);
    ask.answers = {false};
    s->add();
    EXPECT_EQ(ask.last().text, u"الكمية أكبر من الرصيد (10). تكمل؟");
    EXPECT_TRUE(s->cart.empty());
    ask.answers = {true};
    s->add();
    ASSERT_EQ(s->cart.size(), 1u);
    EXPECT_EQ(s->qty->text(), u"1");
    EXPECT_TRUE(s->search->currentText().isEmpty());
}

TEST_F(Screen, KeepTheChangeBoxFollowsTheParty) {
    auto s = screen();
    type_scan(*s, u"A1"_qs);
    s->received_field->setText(u"10"_qs);
    EXPECT_FALSE(s->keep_change_box->isVisibleTo(s.get()));
    s->party->setCurrentIndex(s->party->findText(u"أحمد"_qs));
    EXPECT_TRUE(s->keep_change_box->isVisibleTo(s.get()));
    s->keep_change_box->setChecked(true);
    EXPECT_TRUE(s->change->text().startsWith(u"رصيد للعميل: 2.00"));
    s->party->setCurrentIndex(0);
    EXPECT_FALSE(s->keep_change_box->isVisibleTo(s.get()));
    EXPECT_FALSE(s->keep_change_box->isChecked());
    s->quick_amount(u"0"_qs); // credit needs a customer
    EXPECT_EQ(ask.last().title, u"بيع آجل");
    s->quick_amount(u"exact"_qs);
    EXPECT_EQ(s->received_field->text(), u"8");
}

} // namespace
