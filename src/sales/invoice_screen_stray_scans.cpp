// Scans that land in the invoice screen's other fields: Return in any field reads a code the
// scanner typed at its end as a scan, and Delete on the empty barcode field removes a line.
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

// Delete removes a line from the table, and from the barcode field only while that is empty; with
// text in it the key keeps its normal editing role. Returning true stops the event, so the widget
// does not handle the key as well.
bool InvoiceScreen::eventFilter(QObject* o, QEvent* e) {
    if ((o == table || (o == barcode && barcode->text().isEmpty())) &&
        e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        run([this] { remove(); });
        return true;
    }
    return Page::eventFilter(o, e);
}

// Returns true when a scan was found and handled, and the caller must then skip its own action.
// `sensible` means the text is valid for its field: then only a code of full barcode length
// counts, so an ordinary figure is not mistaken for one. Text that makes no sense is searched for
// short codes too.
bool InvoiceScreen::take_stray_scan(QLineEdit* field, bool sensible, const QString& emptied) {
    const QString t = field->text().trimmed();
    if (sensible && t.size() < BARCODE_LENGTH) return false;
    const auto stray = stray_scan(t, kind, sensible ? BARCODE_LENGTH : SHORT_CODE_LENGTH);
    if (!stray) return false;
    // The field gets back what stood before the code, or `emptied` when nothing did, before scan()
    // runs, so the scan does not work with the code still inside a figure.
    field->setText(stray->kept.isEmpty() ? emptied : stray->kept);
    barcode->setText(stray->code);
    scan();
    return true;
}

void InvoiceScreen::received_entered() {
    const QString t = received_field->text().trimmed();
    const auto amount = typed_figure(t, MAX_AMOUNT);
    // An empty field is fine as it is. A readable number must also be plausible against the total,
    // because a scanned code can read as a huge amount.
    const bool sensible =
        t.isEmpty() || (amount && received_is_plausible(*amount, invoice_totals().total));
    if (take_stray_scan(received_field, sensible)) return;
    save(); // what still makes no sense is refused there, with its message
}

void InvoiceScreen::figure_enter(QLineEdit* field, double max, const QString& emptied) {
    // Any figure readable within `max` counts as sensible. Without a stray scan, Return adds the
    // product.
    if (take_stray_scan(field, typed_figure(field->text(), max).has_value(), emptied)) return;
    add();
}

void InvoiceScreen::discount_entered() {
    // The cart was already redrawn as the text changed, so Return only has to move the focus.
    if (!take_stray_scan(discount_field, discount_is_readable(discount_field->text()))) back_to_barcode();
}

void InvoiceScreen::text_enter(QLineEdit* field) {
    // Free text is valid whatever it holds, so only a full-length barcode at its end is taken as a
    // scan.
    if (!take_stray_scan(field, true)) back_to_barcode();
}

} // namespace rf
