// Held invoices at the counter: parking the cart, taking one back, and the list to choose from.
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

// Parks the cart in progress as a held invoice of this screen's kind and brings one back later.
// held_now gathers the cart and the field texts; park_unsaved and hold pass them to hold_invoice
// and empty the screen only once that call has returned. resume finds an id, directly or through
// pick_held's dialog, and load_held writes the same values back after settling changed prices. The
// cart decides what is allowed: an empty one is not parked, and a filled one is not overwritten.
HeldInvoice InvoiceScreen::held_now() const {
    return HeldInvoice{kind,
                       cart,
                       discount_field->text(),
                       received_field->text(),
                       party->currentText(),
                       party_id(),
                       note->text(),
                       method ? method->currentText() : CASH,
                       original_field ? original_field->text() : QString()};
}

// True means the screen holds no cart any more, which includes a cart that was empty from the
// start. On false the cart is still there. Failures are shown here and not passed on, unlike in
// hold.
bool InvoiceScreen::park_unsaved() {
    if (cart.empty()) return true;
    try {
        hold_invoice(held_now(),
                     QStringLiteral("تعليق تلقائي عند القفل أو تبديل المستخدم أو الخروج"));
    } catch (const std::exception& e) {
        const auto* db_error = dynamic_cast<const DbError*>(&e);
        ask().error(QStringLiteral("خطأ"),
                    QStringLiteral("تعذّر تعليق الفاتورة الشغّالة، فبقيت كما هي على الشاشة.\n") +
                        (db_error ? explain_db_error(*db_error) : QString::fromUtf8(e.what())));
        return false;
    }
    reset();
    load_parties(); // the resume button counts it
    return true;
}

void InvoiceScreen::hold() {
    if (cart.empty()) return;
    // parked and audited in one transaction; a failure leaves the cart on the screen
    hold_invoice(held_now());
    reset();
    load_parties();
    show_status(QStringLiteral("تم تعليق الفاتورة. اضغط \"استرجاع\" عندما تريد العودة إليها."), Tone::good);
}

// The held list is read before the cart is checked, so with nothing held the user is told that
// even while a cart is in progress.
void InvoiceScreen::resume() {
    const std::vector<HeldRow> rows = held_list(kind);
    if (rows.empty()) {
        ask().info(QStringLiteral("فواتير معلّقة"), QStringLiteral("لا يوجد فواتير معلّقة."));
        return;
    }
    if (!cart.empty()) {
        ask().warn(QStringLiteral("تنبيه"),
                   QStringLiteral("في فاتورة شغّالة الآن. علّقها أو امسحها الأول."));
        return;
    }
    // A single held invoice is taken without a list: one row with id 7 gives 7 at once, two rows
    // open the dialog, which may return none.
    const std::optional<qint64> id = rows.size() == 1 ? std::optional(rows[0].id) : pick_held();
    load_parties(); // a deletion in the list changes the count
    if (id) load_held(*id);
}

// Only take sets the result, so closing the window any other way returns none, while deletions
// already made stay. The lambdas may capture locals by reference because exec blocks until the
// dialog closes.
std::optional<qint64> InvoiceScreen::pick_held() {
    QDialog d(this);
    d.setWindowTitle(QStringLiteral("الفواتير المعلّقة"));
    d.setLayoutDirection(Qt::RightToLeft);
    d.resize(geo_size(480, 380));
    auto* lay = new QVBoxLayout(&d);
    Tree* list =
        make_tree(&d, {QStringLiteral("م"), QStringLiteral("الوقت"), QStringLiteral("المحتوى")},
                {int(50 * session().display_scale), int(140 * session().display_scale), int(220 * session().display_scale)}, 8, QStringLiteral("Big"));
    const auto fill_list = [this, list] {
        Rows rows;
        // The order must match the columns above: both buttons read the id back from the first
        // value, and the delete question shows the other two.
        for (const HeldRow& r : held_list(kind))
            rows.push_back({Value(r.id), Value(r.ts), Value(r.label)});
        fill(list, rows);
    };
    fill_list();
    lay->addWidget(list, 1);
    std::optional<qint64> chosen;
    const auto take = [&] {
        const Row r = list->selected();
        if (r.empty()) return;
        chosen = r[0].to_int();
        d.accept();
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(make_button(&d, QStringLiteral("استرجاع"), take, QStringLiteral("Success")));
    buttons->addWidget(make_button(
        &d, QStringLiteral("حذف"),
        [&] {
            const Row r = list->selected();
            if (r.empty()) return;
            if (!ask().yes_no(QStringLiteral("تأكيد"), QStringLiteral("حذف الفاتورة المعلّقة؟\n") +
                                                           r[1].to_text() + QLatin1Char(' ') +
                                                           r[2].to_text()))
                return;
            delete_held(r[0].to_int());
            // The dialog stays open after a deletion, so the list is read again and the deleted
            // row can no longer be chosen.
            fill_list();
            load_parties();
        },
        QStringLiteral("Danger")));
    buttons->addStretch();
    lay->addLayout(buttons);
    QObject::connect(list, &QTreeView::doubleClicked, &d, [&](const QModelIndex& i) {
        if (i.isValid()) take();
    });
    d.exec();
    return chosen;
}

void InvoiceScreen::load_held(qint64 id) {
    if (!cart.empty()) return;
    Restored r;
    try {
        r = take_held(id, kind, method ? session().methods : QStringList{CASH});
    } catch (const Refusal& e) {
        // Nothing on the screen has been changed yet, so a refusal leaves it empty and ready.
        ask().warn(QStringLiteral("تنبيه"), e.msg);
        load_parties();
        return;
    }
    Cart lines = r.inv.cart;
    if (!r.price_changes.isEmpty()) {
        const QString changes =
            QStringLiteral("تغيّرت أسعار منذ تعليق الفاتورة (%1):\n").arg(r.held_at) +
            r.price_changes.join(u'\n');
        // a cashier sells at today's prices unless the owner keeps the held ones
        if (session().role == CASHIER) {
            // If a line was held at 10 and costs 12 now, a cashier without approval sells at 12.
            // For other roles, yes gives 12 and no keeps 10.
            if (!owner_approve(ask(), changes + QStringLiteral("\nللإبقاء على أسعار التعليق"),
                               QStringLiteral("تُستخدم الأسعار الحالية.")))
                lines = r.current_prices;
        } else if (ask().yes_no(QStringLiteral("الأسعار تغيّرت"),
                                changes + QStringLiteral("\n\nهل تستخدم الأسعار الحالية؟"))) {
            lines = r.current_prices;
        }
    }
    cart = lines;
    {
        // Blocked signals keep the change handlers from running while the invoice is only half
        // restored.
        QSignalBlocker a(discount_field), b(received_field);
        discount_field->setText(r.inv.discount_text);
        received_field->setText(r.inv.received_text);
    }
    note->setText(r.inv.note);
    if (original_field) {
        // the held lines were priced under the sale it names, and any change since was asked above
        QSignalBlocker block(original_field);
        original_field->setText(r.inv.original_number);
        // Set together with the field, so the number counts as the one these prices already
        // follow.
        priced_for_ = r.inv.original_number;
    }
    if (method) set_method(r.inv.method);
    // held by card, it still pays the whole total, whatever changed in the cart since
    received_follows_total_ = method && received_follows(method->currentText());
    load_parties();
    // Comes after load_parties, which may fill the box again, and after the cart and fields,
    // because a changed party redraws the cart at once.
    select_party(r.inv.party_id);
    if (!r.notes.isEmpty()) ask().warn(QStringLiteral("تنبيه"), r.notes.join(u'\n'));
    // Still needed after select_party, since choosing the party already shown sends no change
    // signal.
    show_cart();
    show_status(QStringLiteral("تم استرجاع الفاتورة المعلّقة"), Tone::good);
}

} // namespace rf
