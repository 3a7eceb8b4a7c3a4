// The simple mode of the sale screen: the customer strip, the method buttons, a product added on
// its pick, and the number pad for a line's quantity.
#include "sales/invoice_screen.h"

#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "ledger/posting.h"
#include "parties/parties.h"
#include "parties/party_accounts.h"
#include "platform/foreground.h"
#include "printing/print.h"
#include "products/products.h"
#include "sales/held.h"
#include "sales/party_dialogs.h"
#include "sales/product_dialogs.h"
#include "sales/qty_pad_dialog.h"
#include "security/passwords.h"
#include "ui/ask_dialogs.h"
#include "ui/product_search.h"
#include "ui/scanner_keys.h"
#include "ui/theme.h"
#include "ui/tree.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace rf {

// Adds the strip at the end of the root layout, so the moment of the call decides where it stands
// on the screen, and the layout must exist by then. The strip starts as a cash sale, with the
// button back to cash hidden; update_customer_strip() changes both later.
void InvoiceScreen::build_customer_strip() {
    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("customer_strip"));
    strip->setStyleSheet(QStringLiteral("QFrame#customer_strip{background:#fef9e7;"
                                        "border:1px solid #e5d9a8;}QLabel{background:#fef9e7;}"));
    auto* row = new QHBoxLayout(strip);
    customer_label = styled_label(QStringLiteral("العميل: ") + CASH, strip);
    customer_label->setObjectName(QStringLiteral("customer_label"));
    // The label shows a customer's name as it was entered. Left to detect the format itself,
    // QLabel could render a name that looks like HTML as rich text.
    customer_label->setTextFormat(Qt::PlainText);
    row->addWidget(customer_label);
    row->addStretch();
    auto* credit = make_button(
        strip, QStringLiteral("بيع آجل / عميل مسجّل"), [this] { run([this] { pick_customer(); }); },
        QStringLiteral("Big"));
    row->addWidget(credit);
    to_cash_btn = make_button(
        strip, QStringLiteral("رجوع لنقدي"), [this] { run([this] { to_cash(); }); },
        QStringLiteral("Big"));
    big_buttons_.insert(big_buttons_.end(), {{credit, {}}, {to_cash_btn, {}}});
    to_cash_btn->hide();
    row->addWidget(to_cash_btn);
    root_layout_->addWidget(strip);
}

// Does nothing when the strip was not built, so callers need not check the mode. The balance is
// added in brackets only for a registered customer and only when there are words for it; a cash
// sale shows just the cash name.
void InvoiceScreen::update_customer_strip(const QString& balance_words) {
    if (!customer_label) return;
    const bool registered = party_id().has_value();
    QString text = QStringLiteral("العميل: ") + (registered ? party->currentText() : CASH);
    if (registered && !balance_words.isEmpty())
        text += QStringLiteral("   (") + balance_words + QLatin1Char(')');
    customer_label->setText(text);
    const QString css = QStringLiteral("font-size:15pt;font-weight:bold;color:%1;")
                            .arg(registered ? tone_color(Tone::caution) : NAVY);
    // a new style sheet re-polishes the label: only when it changes, not at every scan
    if (customer_label->styleSheet() != css) customer_label->setStyleSheet(css);
    to_cash_btn->setVisible(registered);
}

// The party is dropped first, so that the redraw works on a cash sale; the focus goes back to the
// barcode last.
void InvoiceScreen::to_cash() {
    select_party(std::nullopt);
    show_cart();
    back_to_barcode();
}

// Sets the choice and the highlight only; the received amount and the totals are left to
// choose_method().
void InvoiceScreen::set_method(const QString& method_name) {
    if (method) method->setCurrentText(method_name);
    // Reads the choice back from the combo instead of using the argument: a combo that is not
    // editable ignores a name it does not hold, and the highlight must show the method really in
    // force. Without a combo that is cash.
    const QString chosen = method ? method->currentText() : CASH;
    for (QPushButton* b : method_buttons) {
        const bool on = b->text() == chosen;
        b->setStyleSheet(
            on ? QStringLiteral("QPushButton{background:%1;color:white;font-size:10pt;"
                                "font-weight:bold;padding:6px;}"
                                "QPushButton:pressed{background:#182c52;}")
                     .arg(NAVY)
               : QStringLiteral("QPushButton{background:#e2e8f0;color:#1f2937;font-size:10pt;"
                                "font-weight:bold;padding:6px;}"
                                "QPushButton:pressed{background:#cbd5e1;}"));
    }
}

// In simple mode a payment other than cash is taken as exactly the total; cash keeps its own
// amount, since change may be due.
bool InvoiceScreen::received_follows(const QString& method_name) const {
    return simple && method_name != CASH;
}

void InvoiceScreen::choose_method(const QString& method_name) {
    // Must be read before the flag is overwritten. Going from a following method to cash clears
    // the filled-in total, which is not money the customer handed over; going from cash to cash
    // keeps the typed amount.
    const bool was_following = received_follows_total_;
    set_method(method_name);
    received_follows_total_ = received_follows(method_name);
    if (received_follows_total_ || was_following) {
        // Keeps the clearing from running update_change() before the cart is redrawn. The block
        // ends with these braces, so show_cart() runs with the field's signals on again.
        QSignalBlocker b(received_field);
        received_field->clear(); // filled with the total by the redraw when it follows
    }
    show_cart();
    back_to_barcode();
}

// One pick adds the product at once: a quantity of 1, or for a unit sold by weight whatever the
// number pad returns. Closing the pad clears the search and adds nothing.
void InvoiceScreen::pick_add() {
    pick();
    const ProductRow* p = entered_product();
    if (!p) return;
    double n = 1;
    if (sold_by_weight(p->unit)) {
        const auto weight = qty_pad(p->name, 1);
        if (!weight) {
            search->clear_search();
            back_to_barcode();
            return;
        }
        n = *weight;
    }
    // add() takes no argument, so the quantity has to be in its field before the call.
    qty->setText(format_number(n, false));
    add();
}

void InvoiceScreen::row_click(const QModelIndex& index) {
    // the keyboard stays with the scanner; in the simple mode a tap on a quantity edits it
    if (simple && index.isValid() && index.column() == 2) {
        // edit_quantity() is not told which line was tapped, so that line is made current first.
        table->setCurrentIndex(index);
        edit_quantity();
    }
    back_to_barcode();
}

std::optional<double> InvoiceScreen::qty_pad(const QString& name, double current) {
    // The rf:: is needed: inside the class the plain name finds this member, which hides the free
    // function.
    return rf::qty_pad(this, name, current);
}

} // namespace rf
