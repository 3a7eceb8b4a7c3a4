// The products page as the owner, the storekeeper and a cashier use it.
#include "codes/catalogue.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "products/label_dialog.h"
#include "products/products_screen.h"
#include "shell/main_window.h"
#include "shell/pages.h"
#include "support/arabic_keyboard.h"
#include "support/modal.h"
#include "support/page_fit.h"
#include "support/shop.h"
#include "ui/tree.h"
#include "ui/product_search.h"
#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

using namespace rf;

namespace {

class ProductsPage : public rf::test::Shop {
  protected:
    std::unique_ptr<ProductsScreen> page() {
        auto p = std::make_unique<ProductsScreen>(nullptr, &ask);
        p->show();
        return p;
    }
    static void pick(ProductsScreen& p, qint64 id) {
        const int row = p.model->row_of(id);
        ASSERT_GE(row, 0);
        p.table->selectionModel()->select(p.model->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
    }
    static QStringList listed_names(const ProductsScreen& p) {
        QStringList names;
        for (int row = 0; row < p.model->rowCount(); ++row)
            names << p.model->product_at(row).name;
        return names;
    }
    static void type(QLineEdit* e, const QString& text) {
        e->clear();
        e->insert(text);
    }
};

TEST_F(ProductsPage, PickingShowsTheStockAndAddStartsANewProductWithoutIt) {
    auto p = page();
    pick(*p, apple);
    EXPECT_EQ(p->name->text(), u"تفاح");
    EXPECT_EQ(p->code->text(), u"A1");
    EXPECT_TRUE(p->qty->text().isEmpty()); // the picked stock is not an opening stock
    EXPECT_TRUE(p->editing->text().startsWith(u"تعديل: تفاح"));
    EXPECT_TRUE(p->editing->text().contains(u"الرصيد الحالي: 10"));

    // a second product made from the first: new name, no code, nothing typed as stock
    type(p->name, u"تفاح مستورد"_qs);
    p->code->clear();
    p->add();
    const Row added =
        q(u"select code, qty, sell, minq from products where name='تفاح مستورد'"_qs)[0];
    EXPECT_EQ(added[0].to_text(), u"1001");
    EXPECT_EQ(added[1].to_real(), 0);
    EXPECT_EQ(added[2].to_real(), 8);
    EXPECT_EQ(added[3].to_real(), 0); // the form's re-order level, as it was shown
    EXPECT_EQ(qty(apple), 10);
    EXPECT_EQ(col(u"select count(*) from stock_moves"_qs), 0);
    EXPECT_TRUE(p->name->text().isEmpty());
    EXPECT_FALSE(p->loaded_id());
    EXPECT_TRUE(listed_names(*p).contains(u"تفاح مستورد"));
    EXPECT_EQ(p->focusWidget(), p->name);

    // an opening stock typed for a new product is stored with its movement; Return adds
    type(p->name, u"عسل"_qs);
    type(p->qty, u"٢٫٥"_qs);
    QTest::keyClick(p->qty, Qt::Key_Return);
    EXPECT_EQ(col(u"select qty from products where name='عسل'"_qs), 2.5);
    EXPECT_EQ(col(u"select minq from products where name='عسل'"_qs), 5); // the shop's default
    EXPECT_EQ(col(u"select qty_change from stock_moves where kind='open'"_qs), 2.5);
}

TEST_F(ProductsPage, AnUpdateChangesTheLoadedProductAndOnlyWhatWasTyped) {
    auto p = page();
    pick(*p, apple);
    // meanwhile a purchase gives the apple a four-decimal average cost
    post(state(u"buy"_qs, {line(apple, 3, 5.3333)}));
    const double cost = col(u"select buy from products where id=?"_qs, {apple});
    ASSERT_NE(cost, 5);
    type(p->name, u"تفاح أخضر"_qs);
    type(p->qty, u"99"_qs); // the stock field never changes a stored product
    // the page is shown again and the search lists other rows first
    p->refresh();
    type(p->search, u"لبن"_qs);
    p->load();
    pick(*p, milk);
    // picking another product loads it; the edit goes to what the form shows
    EXPECT_EQ(p->loaded_id(), milk);
    type(p->name, u"لبن كامل"_qs);
    p->update();
    EXPECT_EQ(one(q(u"select name from products where id=?"_qs, {milk})).to_text(), u"لبن كامل");
    EXPECT_EQ(one(q(u"select name from products where id=?"_qs, {apple})).to_text(), u"تفاح");

    // a stale form: the product was loaded, the list reloaded with nothing selected
    p->search->clear();
    p->load();
    pick(*p, apple);
    post(state(u"buy"_qs, {line(apple, 1, 7)}));
    const double newer_cost = col(u"select buy from products where id=?"_qs, {apple});
    type(p->name, u"تفاح أخضر"_qs);
    p->table->clearSelection();
    p->refresh();
    p->update();
    EXPECT_EQ(one(q(u"select name from products where id=?"_qs, {apple})).to_text(), u"تفاح أخضر");
    EXPECT_EQ(col(u"select buy from products where id=?"_qs, {apple}), newer_cost);
    EXPECT_EQ(qty(apple), 14);
    EXPECT_TRUE(p->editing->text().startsWith(u"تعديل: تفاح أخضر"));
}

TEST_F(ProductsPage, TheSearchFindsByCodeNameCategoryAndAnyBarcode) {
    q(u"update products set cat='فاكهة' where id=?"_qs, {apple});
    q(u"insert into barcodes(code, prod) values('6221234567890', ?)"_qs, {milk});
    auto p = page();
    EXPECT_EQ(listed_names(*p).size(), 2);
    const struct {
        const char16_t* typed;
        QStringList names;
    } cases[] = {
        {u"فاكه", {u"تفاح"_qs}},         // category, letter variants folded
        {u"m1", {u"لبن"_qs}},            // code, either case
        {u"لبن", {u"لبن"_qs}},           // name
        {u"6221234567890", {u"لبن"_qs}}, // an extra barcode, typed whole
        {u"٦٢٢١٢٣٤٥٦٧٨٩٠", {u"لبن"_qs}}, // the same in Arabic-Indic digits
        {u"رصيد", {}},                   // the counter's stock text is not searched here
        {u"", {u"تفاح"_qs, u"لبن"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        type(p->search, QString::fromUtf16(c.typed));
        p->load();
        QStringList got = listed_names(*p);
        got.sort();
        EXPECT_EQ(got, c.names);
    }
    // a scan into the search field picks the product and waits for the next scan
    type(p->search, u"6221234567890"_qs);
    QTest::keyClick(p->search, Qt::Key_Return);
    EXPECT_EQ(p->loaded_id(), milk);
    EXPECT_EQ(p->search->selectedText(), u"6221234567890");
    EXPECT_EQ(p->barcodes->currentText(), u"6221234567890");

    // the wrong link is undone with its audit line; scanning no longer finds the milk
    ask.answers = {true};
    p->remove_barcode();
    EXPECT_EQ(col(u"select count(*) from barcodes"_qs), 0);
    EXPECT_EQ(one(q(u"select action from audit"_qs)).to_text(), u"حذف باركود إضافي");
    EXPECT_EQ(p->barcodes->count(), 0);
}

TEST_F(ProductsPage, DeleteAndCountAreTheOwnersAndNameTheProduct) {
    const qint64 spare = product(u"S9"_qs, u"<b>صنف</b>"_qs, 0, 1, 2);
    session().role = u"keeper"_qs;
    {
        auto p = page();
        pick(*p, spare);
        p->remove();
        p->adjust();
        ASSERT_EQ(ask.asked.size(), 2);
        EXPECT_EQ(ask.asked[0].text, u"الحذف لصاحب المحل فقط");
        EXPECT_EQ(ask.asked[1].text, u"الجرد لصاحب المحل فقط");
    }
    session().role = u"owner"_qs;
    ask.asked.clear();
    auto p = page();
    pick(*p, milk);
    p->remove(); // stock is not zero
    ASSERT_EQ(ask.asked.size(), 1);
    EXPECT_EQ(ask.asked[0].kind, u"error");
    EXPECT_TRUE(ask.asked[0].text.contains(u"\"لبن\""));

    // a count of 2.375 kg is kept exactly; the count equal to the stock writes nothing
    ask.asked.clear();
    ask.answers = {u"١٫٢٣٥"_qs, u"جرد آخر الشهر"_qs};
    p->adjust();
    EXPECT_EQ(qty(milk), 1.235);
    ask.answers = {u"1.235"_qs};
    const double moves = col(u"select count(*) from stock_moves"_qs);
    p->adjust();
    EXPECT_EQ(col(u"select count(*) from stock_moves"_qs), moves);
    EXPECT_EQ(ask.asked.back().title, u"جرد"); // no reason asked
    ask.answers = {u"abc"_qs, u"2.375"_qs, QString()};
    p->adjust();
    EXPECT_EQ(qty(milk), 2.375);
    EXPECT_TRUE(p->editing->text().contains(u"2.375"));
    // the stock card shows the counts, newest first
    const Rows card = rf::stock_card(milk);
    ASSERT_EQ(card.size(), 2u);
    EXPECT_EQ(card[0][1].to_text(), u"جرد / تسوية");
    EXPECT_EQ(card[0][3].to_real(), 2.375);
    EXPECT_EQ(card[1][6].to_text(), u"جرد آخر الشهر");

    // a product without history goes, named in the question
    ask.asked.clear();
    pick(*p, spare);
    ask.answers = {true};
    p->remove();
    EXPECT_EQ(ask.asked[0].text, u"حذف الصنف \"<b>صنف</b>\"؟");
    EXPECT_EQ(col(u"select count(*) from products where id=?"_qs, {spare}), 0);
    EXPECT_FALSE(listed_names(*p).contains(u"<b>صنف</b>"));
    EXPECT_FALSE(p->loaded_id());
}

TEST_F(ProductsPage, ACashierLooksUpPricesOnly) {
    session().role = u"cashier"_qs;
    auto p = page();
    EXPECT_EQ(p->name, nullptr);
    for (const int hidden :
         {ProductTableModel::ID, ProductTableModel::BUY_PRICE, ProductTableModel::MINQ})
        EXPECT_TRUE(p->table->isColumnHidden(hidden));
    EXPECT_FALSE(p->table->isColumnHidden(ProductTableModel::SELL));
    type(p->search, u"M1"_qs);
    QTest::keyClick(p->search, Qt::Key_Return);
    ASSERT_EQ(p->model->rowCount(), 1);
    EXPECT_EQ(
        p->model->data(p->model->index(0, ProductTableModel::SELL), Qt::DisplayRole).toString(),
        u"25");
    EXPECT_EQ(p->focusWidget(), p->search);
}

TEST_F(ProductsPage, LabelsForTheListedProductsWhenNoneIsSelected) {
    auto p = page();
    type(p->search, u"تفاح"_qs);
    p->load();
    rf::test::Modals modals;
    modals.then([](QWidget* w) {
        auto* d = qobject_cast<LabelDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->findChildren<QLabel*>().first()->text(), u"عدد الأصناف المحدّدة: 1");
        d->reject();
    });
    ask.answers = {true};
    p->labels();
    ASSERT_EQ(ask.asked.size(), 1);
    EXPECT_EQ(ask.asked[0].title, u"ملصقات");
    EXPECT_TRUE(ask.asked[0].text.contains(u"(1)"));
    EXPECT_TRUE(modals.done());
}

// The owner's page (form, buttons, search and table) and the cashier's look-up are whole on
// 1366 x 768 at 100% and at 125%, where the toolkit lays out 1093 x 614 pixels.
TEST_F(ProductsPage, ThePageFitsTheShopsScreen) {
    for (const char* role : {"owner", "cashier"})
        rf::test::expect_page_fits(u"prod"_qs, QString::fromLatin1(role), [](QWidget* page) {
            EXPECT_GE(qobject_cast<ProductsScreen*>(page)->table->viewport()->height(), 5 * 24);
        });
}

} // namespace

namespace {

TEST_F(ProductsPage, ScansUnderTheArabicLayoutFindTheLabelsProductAndNamesStayArabic) {
    const qint64 labelled = product(u"ABC-77"_qs, u"كشاف"_qs, 5, 20, 30);
    auto p = page();
    rf::test::ArabicKeyboard keyboard(p->search);
    keyboard.type(u"ABC-77"_qs, {300, 4});
    keyboard.enter();
    EXPECT_EQ(p->loaded_id(), labelled);
    // the owner types a name at a person's pace
    p->search->clear();
    keyboard.clock += 1000;
    keyboard.type(u"hgpgdf"_qs, {200});
    EXPECT_EQ(p->search->text(), u"الحليب"_qs);
    // a scanned code goes into a new product's code field as printed
    p->code->clear();
    keyboard = rf::test::ArabicKeyboard(p->code);
    keyboard.type(u"SKU-000005"_qs, {300, 4});
    EXPECT_EQ(p->code->text(), u"SKU-000005"_qs);
}

} // namespace
