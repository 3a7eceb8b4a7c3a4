#pragma once
// The invoice screen with its exits to other windows answered by the test, in a small shop.
#include "codes/catalogue.h"
#include "support/shop.h"
#include "sales/invoice_screen.h"
#include "ui/product_search.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

namespace rf::test {

// The first product entry of the name search that contains `part`; empty when none does.
inline QString entry_with(const QString& part) {
    for (const int slot : catalogue().in_name_order())
        if (catalogue().entry(slot).contains(part)) return catalogue().entry(slot);
    return {};
}

// Whether the name search offers exactly this entry.
inline bool listed(const QString& entry) {
    return catalogue().slot_of_entry(entry).has_value();
}

class TestInvoice : public InvoiceScreen {
  public:
    TestInvoice(const QString& invoice_kind, Ask* a) : InvoiceScreen(nullptr, invoice_kind, a) {}
    int bells = 0;
    std::function<std::optional<qint64>(const QString&, const QString&)> on_add;
    std::function<std::optional<qint64>(const QString&)> on_link;
    QList<std::pair<qint64, bool>> printed;

  protected:
    void bell() override { ++bells; }
    std::optional<qint64> quick_add_dialog(const QString& code, const QString& name,
                                           bool) override {
        return on_add ? on_add(code, name) : std::nullopt;
    }
    std::optional<qint64> link_dialog(const QString& code) override {
        return on_link ? on_link(code) : std::nullopt;
    }
    bool print(qint64 id, bool direct) override {
        printed << std::pair{id, direct};
        return true;
    }
};

class Screen : public rf::test::Shop {
  protected:
    void SetUp() override {
        Shop::SetUp();
        q(u"update products set unit='جرام', sell=0.2 where id=?"_qs, {milk}); // sold by the gram
        put(u"printmode"_qs, u"preview"_qs);
    }
    std::unique_ptr<TestInvoice> screen(const QString& kind = u"sale"_qs) {
        return std::make_unique<TestInvoice>(kind, &ask);
    }
    static void type_scan(TestInvoice& s, const QString& code) { scan_into(s.barcode, code); }
    // A code and Return typed into `field`, as a scanner types them wherever the keyboard is.
    static void scan_into(QWidget* field, const QString& code) {
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QString status(TestInvoice& s) { return s.status->text(); }
};

} // namespace rf::test
