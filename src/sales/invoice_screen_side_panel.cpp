// The invoice screen's side panel: the total, discount, payment, received amount and change,
// the receipt choice, holding, and saving.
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

namespace {

// Who hands money to whom flips between a document and its return, so the caption above the
// received amount depends on the kind. It is read with value(kind): a new kind without an entry
// here gets an empty caption, not an error.
const QHash<QString, QString> RECEIVED_CAPTIONS = {
    {SALE, QStringLiteral("المبلغ المستلم من العميل")},
    {SALES_RETURN, QStringLiteral("المبلغ المرتجع للعميل")},
    {BUY, QStringLiteral("المبلغ المدفوع للمورد")},
    {PURCHASE_RETURN, QStringLiteral("المبلغ المستلم من المورد")},
};

} // namespace

// Builds the panel from top to bottom and leaves in members the widgets that other methods read or
// redraw. `kind` and `simple` must be set before the call, since they decide which widgets exist.
// Simple mode needs a sale: the hiding loop below uses the method combo and its caption, which
// only the sale branch creates. No connected field gets a text while the panel is being built, so
// no handler runs before the widgets further down exist.
QFrame* InvoiceScreen::build_side_panel() {
    auto* side = new QFrame(this);
    side->setObjectName(QStringLiteral("side"));
    // Widths follow the display scale: at 1.5 the panel is 510 pixels wide and the change text,
    // limited further down to 300 times the scale, is at most 450, so it wraps inside the panel.
    side->setFixedWidth(int(340 * session().display_scale));
    side->setStyleSheet(QStringLiteral("QFrame#side{background:white;border:1px solid #d6dce8;}"
                                       "QLabel,QCheckBox{background:white;}"));
    auto* sl = new QVBoxLayout(side);
    side_layout_ = sl;
    auto* strip = new QFrame(side);
    strip->setFixedHeight(5);
    strip->setStyleSheet(QStringLiteral("background:%1;").arg(GOLD));
    sl->addWidget(strip);
    total_heading = styled_label(QStringLiteral("الإجمالي"), side, QStringLiteral("color:#667085;"));
    total_heading->setAlignment(Qt::AlignCenter);
    total_heading->setWordWrap(true);
    sl->addWidget(total_heading);
    total_label = styled_label(QStringLiteral("0"), side);
    total_label->setObjectName(QStringLiteral("total"));
    total_label->setAlignment(Qt::AlignCenter);
    sl->addWidget(total_label);
    auto* dm = new QGridLayout;
    discount_caption_ = styled_label(QStringLiteral("خصم (مبلغ أو %)"), side);
    dm->addWidget(discount_caption_, 0, 0);
    discount_field = new QLineEdit(side);
    discount_field->setObjectName(QStringLiteral("disc"));
    width_in_chars(discount_field, 9);
    // textChanged also fires when code sets the text, so the cart is redrawn for a discount
    // restored or cleared by code as well as for a typed one.
    connect(discount_field, &QLineEdit::textChanged, this, [this] { run([this] { show_cart(); }); });
    // Return is handled apart from the redraw because it may end a scan that landed in this field;
    // discount_entered() sorts that out.
    connect(discount_field, &QLineEdit::returnPressed, this, [this] { run([this] { discount_entered(); }); });
    dm->addWidget(discount_field, 1, 0);
    if (kind == SALE) {
        method_caption_ = styled_label(QStringLiteral("طريقة الدفع"), side);
        dm->addWidget(method_caption_, 0, 1);
        method = new QComboBox(side);
        method->setObjectName(QStringLiteral("method"));
        method->addItems(session().methods);
        // activated fires only on the user's own choice. set_method() changes the combo from code
        // and so does not move the focus through this connection.
        connect(method, &QComboBox::activated, this, [this] { back_to_barcode(); });
        width_in_chars(method, 11);
        dm->addWidget(method, 1, 1);
    }
    sl->addLayout(dm);
    // The hidden widgets still exist and stay in use: set_method() writes the choice to the combo
    // and reads it back from there.
    if (simple) {
        // no discount for the cashier here; the methods are buttons
        for (QWidget* w :
             std::initializer_list<QWidget*>{discount_caption_, discount_field, method_caption_, method})
            w->hide();
        auto* grid = new QGridLayout;
        // At most three buttons in a row, filled row by row: with five methods the last one (i =
        // 4) lands in row 1, column 1. With no methods the loop body never runs, so the division
        // by zero columns is not reached.
        const int columns = std::min<int>(int(session().methods.size()), 3);
        for (int i = 0; i < session().methods.size(); ++i) {
            // The method name is captured by value because the click comes long after the loop has
            // ended. The caption must stay exactly the method name: set_method() finds the button
            // to highlight by comparing its text.
            auto* b = make_button(side, session().methods[i],
                          [this, m = session().methods[i]] { run([this, m] { choose_method(m); }); });
            b->setObjectName(QStringLiteral("method_button"));
            method_buttons.push_back(b);
            grid->addWidget(b, i / columns, i % columns);
        }
        sl->addLayout(grid);
    }
    received_caption_ = styled_label(RECEIVED_CAPTIONS.value(kind), side);
    sl->addWidget(received_caption_);
    received_field = new QLineEdit(side);
    received_field->setObjectName(QStringLiteral("recv"));
    received_field->setAlignment(Qt::AlignCenter);

    connect(received_field, &QLineEdit::textChanged, this, [this] { run([this] { update_change(); }); });
    // textEdited fires only for the user's typing, unlike textChanged. An amount filled in by code
    // thus leaves the flag as it was, while the first typed character stops the field from
    // following the total.
    connect(received_field, &QLineEdit::textEdited, this, [this] { received_follows_total_ = false; });
    connect(received_field, &QLineEdit::returnPressed, this, [this] { run([this] { received_entered(); }); });
    sl->addWidget(received_field);
    if (kind == SALE) {
        auto* qrow = new QHBoxLayout;
        qrow->setDirection(QBoxLayout::LeftToRight); // laid out from the left edge
        // Each pair is a caption and the text handed to quick_amount(). The two differ on purpose:
        // "exact" is a word that quick_amount() receives in place of a figure, and the credit
        // button passes "0".
        std::vector<std::pair<QString, QString>> buttons{{QStringLiteral("بالضبط"), u"exact"_qs}};
        if (!simple) buttons.emplace_back(QStringLiteral("آجل"), u"0"_qs);
        // the shop's notes: all of them in the simple mode, the two largest beside "آجل"
        QList<double> notes = quick_amounts();
        // Takes the end of the list, so these are the largest notes only while quick_amounts() is
        // in ascending order: 20, 50, 100, 200 leaves 100 and 200. With two notes or fewer the
        // list stays whole.
        if (!simple && notes.size() > 2) notes = notes.mid(notes.size() - 2);
        for (const double amount : notes)
            buttons.emplace_back(format_number(amount), format_number(amount, false));
        for (const auto& [caption, value] : buttons) {
            // The value is copied into the handler, which outlives both the loop and the local
            // vector of buttons.
            auto* b = make_button(side, caption, [this, v = value] { run([this, v] { quick_amount(v); }); });
            b->setObjectName(QStringLiteral("quick_amount"));
            const QString background =
                simple && value == u"exact" ? QStringLiteral("#bbf7d0") : QStringLiteral("#e2e8f0");
            b->setStyleSheet(QStringLiteral("QPushButton{background:%1;font-size:%2pt;"
                                            "font-weight:bold;padding:%3px;}"
                                            "QPushButton:pressed{background:#cbd5e1;}")
                                 .arg(background)
                                 .arg(simple ? 14 : 10)
                                 .arg(simple ? 10 : 6));
            qrow->addWidget(b, 1);
        }
        sl->addLayout(qrow);
    }
    change = styled_label({}, side);
    change->setObjectName(QStringLiteral("change"));
    change->setWordWrap(true);
    change->setAlignment(Qt::AlignCenter);
    change->setMaximumWidth(int(300 * session().display_scale));
    sl->addWidget(change);
    keep_change_box = new QCheckBox(QStringLiteral("اترك الباقي في رصيد العميل"), side);
    keep_change_box->setObjectName(QStringLiteral("keep"));
    keep_change_box->hide();
    if (simple) keep_change_box->setStyleSheet(QStringLiteral("font-size:13pt;font-weight:bold;"));
    // toggled fires for every change of the tick, also one made by code, so the change text stays
    // in step. clicked, below, fires only for the user, so the focus returns to the barcode only
    // after a real click.
    connect(keep_change_box, &QCheckBox::toggled, this, [this] { run([this] { update_change(); }); });
    connect(keep_change_box, &QCheckBox::clicked, this, [this] { back_to_barcode(); });
    sl->addWidget(keep_change_box);
    sl->addStretch();
    last_save =
        styled_label({}, side,
              QStringLiteral("background:#ecfdf5;color:#047857;font-size:%1pt;font-weight:bold;")
                  .arg(simple ? 14 : 11));
    last_save->setObjectName(QStringLiteral("last_save"));
    last_save->hide(); // shown with the first save's text
    last_save->setWordWrap(true);
    last_save->setAlignment(Qt::AlignCenter);
    sl->addWidget(last_save);
    auto* receipt_row = new QWidget(side);
    auto* rrow = new QHBoxLayout(receipt_row);
    rrow->setContentsMargins(0, 0, 0, 0);
    rrow->addWidget(styled_label(QStringLiteral("الإيصال:"), side));
    receipt = new QComboBox(side);
    receipt->setObjectName(QStringLiteral("receipt"));
    for (const auto& [key, text] : PMODES)
        receipt->addItem(text, key);
    // findData gives -1 when the stored mode is not among the choices; the max turns that into the
    // first entry, so the box never starts without a choice. The index is set before the
    // connection below, so opening the screen does not write the setting back.
    receipt->setCurrentIndex(std::max(0, receipt->findData(print_mode())));
    // Saves the key held as the item's data, not the visible text, so captions can be reworded
    // without losing the stored choice.
    connect(receipt, &QComboBox::currentIndexChanged, this, [this] {
        run([this] { put(QStringLiteral("printmode"), receipt->currentData().toString()); });
    });
    connect(receipt, &QComboBox::activated, this, [this] { back_to_barcode(); });
    rrow->addWidget(receipt, 1);
    sl->addWidget(receipt_row);
    receipt_row->setVisible(!simple); // the simple mode prints as last chosen
    auto* hold_row = new QHBoxLayout;
    hold_row->addWidget(make_button(
                            side, QStringLiteral("⏸ تعليق"),
                            [this] { run([this] { hold(); }); }, QStringLiteral("Warn")),
                        1);
    // Kept in a member, unlike the hold and clear buttons beside it, so that code outside this
    // function can reach it.
    resume_btn = make_button(
        side, QStringLiteral("▶ استرجاع"), [this] { run([this] { resume(); }); },
        QStringLiteral("Warn"));
    hold_row->addWidget(resume_btn, 1);
    hold_row->addWidget(make_button(
                            side,
                            simple ? QStringLiteral("✕ مسح الفاتورة") : QStringLiteral("✕ مسح"),
                            [this] { run([this] { clear_cart(); }); }, QStringLiteral("Warn")),
                        1);
    sl->addLayout(hold_row);
    // The button goes straight to save(). Return in the received field reaches the same save()
    // through received_entered(), which first checks for a stray scan.
    save_btn = make_button(
        side,
        simple ? QStringLiteral("✔ تم - حفظ البيع   (F12)")
               : QStringLiteral("✔ حفظ ") + kind_label(kind) + QStringLiteral("   (F12)"),
        [this] { run([this] { save(); }); }, QStringLiteral("Big.Success"));
    save_btn->setObjectName(QStringLiteral("save"));
    sl->addWidget(save_btn);
    return side;
}

} // namespace rf
