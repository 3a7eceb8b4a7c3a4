// The invoice screen's full layout: the top row, the barcode bar, the search row and the cart, and
// how they tighten on a short page.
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
#include "ui/date_field.h"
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


void InvoiceScreen::build() {
    root_layout_ = new QVBoxLayout(this);
    root_layout_->setContentsMargins(0, 0, 0, 0);
    build_top_row();
    build_barcode_bar();
    build_search_row();
    // body: the cart on the right, the side panel on the left
    auto* body = new QHBoxLayout;
    body->addLayout(build_cart_area(), 1);
    body->addWidget(build_side_panel());
    root_layout_->addLayout(body, 1);
    if (simple && !session().methods.isEmpty()) set_method(session().methods.front());
    for (QLineEdit* stray_scan_field : {static_cast<QLineEdit*>(date), note, original_field, qty, price, discount_field, received_field})
        if (stray_scan_field) ScannerKeys::watch(stray_scan_field, ScannerKeys::When::scan_bursts);
    apply_density(false);
}

void InvoiceScreen::build_top_row() {
    // top row: party, balance, date, note, the sale a return refers to
    auto* top_row = new QWidget(this);
    auto* top = new QHBoxLayout(top_row);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(styled_label(faces_customer ? QStringLiteral("العميل:") : QStringLiteral("المورد:"), this));
    party = new QComboBox(this);
    party->setObjectName(QStringLiteral("party"));
    flexible_chars(party, 14, 24);
    connect(party, &QComboBox::currentIndexChanged, this, [this] { run([this] { show_cart(); }); });
    connect(party, &QComboBox::activated, this, [this] { back_to_barcode(); });
    top->addWidget(party);
    if (faces_customer)
        top->addWidget(make_button(this, QStringLiteral("+ عميل جديد"), [this] {
            run([this] {
                new_party();
                back_to_barcode();
            });
        }));
    balance_label = styled_label({}, this, QStringLiteral("font-size:12pt;font-weight:bold;"));
    top->addWidget(balance_label);
    top->addStretch();
    top->addWidget(styled_label(QStringLiteral("التاريخ:"), this));
    auto_date_ = today();
    date = new DateField(auto_date_, this);
    date->setObjectName(QStringLiteral("date"));
    date->setAlignment(Qt::AlignCenter);
    date->setReadOnly(session().role == CASHIER);
    width_in_chars(date, 14);
    connect(date, &QLineEdit::returnPressed, this, [this] { run([this] { text_enter(date); }); });
    top->addWidget(date);
    top->addWidget(styled_label(QStringLiteral("ملاحظات:"), this));
    note = new QLineEdit(this);
    flexible_chars(note, 8, 30);
    connect(note, &QLineEdit::returnPressed, this, [this] { run([this] { text_enter(note); }); });
    top->addWidget(note);
    if (kind == SALES_RETURN) {
        top->addWidget(styled_label(QStringLiteral("فاتورة البيع الأصلية:"), this));
        original_field = new QLineEdit(this);
        original_field->setAlignment(Qt::AlignCenter);
        width_in_chars(original_field, 8);
        connect(original_field, &QLineEdit::returnPressed, this,
                [this] { run([this] { text_enter(original_field); }); });
        // the sale named sets the tax rate of the return and the prices of its lines
        connect(original_field, &QLineEdit::textChanged, this,
                [this] { run([this] { follow_original(); }); });
        top->addWidget(original_field);
    }
    root_layout_->addWidget(top_row);
    if (simple) {
        // the simple mode keeps today's date, no note, and the party chosen on its strip
        top_row->hide();
        build_customer_strip();
    }
}

void InvoiceScreen::build_barcode_bar() {
    // the barcode bar
    auto* bar = new QFrame(this);
    bar->setStyleSheet(QStringLiteral("QFrame{background:%1;}QLabel{background:%1;}").arg(NAVY));
    auto* bl = new QHBoxLayout(bar);
    bar_layout_ = bl;
    bl->addWidget(
        styled_label(QStringLiteral("الباركود"), bar, QStringLiteral("color:white;font-weight:bold;")));
    barcode = new QLineEdit(bar);
    barcode->setObjectName(QStringLiteral("barcode"));
    barcode->setAlignment(Qt::AlignCenter);
    barcode->setStyleSheet(
        QStringLiteral(
            "QLineEdit{font-size:18pt;font-weight:bold;border:3px solid %1;background:white;}"
            "QLineEdit:focus{border:3px solid %2;}")
            .arg(NAVY, GOLD));
    width_in_chars(barcode, 24);
    connect(barcode, &QLineEdit::returnPressed, this, [this] { run([this] { scan(); }); });
    barcode->installEventFilter(this); // Delete on an empty field removes the selected line
    ScannerKeys::watch(barcode, ScannerKeys::When::every_key);
    bl->addWidget(barcode);
    status =
        styled_label(simple ? QStringLiteral("①  امسح الأصناف     ②  اختر المبلغ المستلم     ③  اضغط ") +
                           quoted(QStringLiteral("تم"))
                     : QStringLiteral("امسح الصنف أو اكتب الكود واضغط Enter   •   لعدة قطع: "
                                      "5*الكود"),
              bar);
    status->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    status->setObjectName(QStringLiteral("status"));
    show_status(status->text(), Tone::plain);
    bl->addWidget(status, 1);
    root_layout_->addWidget(bar);
}

void InvoiceScreen::build_search_row() {
    // search by name, quantity, price
    auto* item = new QHBoxLayout;
    item->addWidget(styled_label(QStringLiteral("أو ابحث بالاسم:"), this,
                          simple ? QStringLiteral("font-size:11pt;font-weight:bold;") : QString()));
    search = new ProductSearch(this);
    search->setObjectName(QStringLiteral("search"));
    if (simple) search->setStyleSheet(QStringLiteral("font-size:13pt;"));
    flexible_chars(search, 18, simple ? 36 : 42);
    search->lineEdit()->installEventFilter(this);
    connect(search, &QComboBox::activated, this, [this] {
        run([this] {
            if (simple)
                pick_add();
            else
                pick();
            back_to_barcode();
        });
    });
    connect(search->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { run([this] { price_entered(); }); });
    item->addWidget(search);
    auto* qty_caption = styled_label(QStringLiteral("الكمية"), this);
    item->addWidget(qty_caption);
    qty = new QLineEdit(QStringLiteral("1"), this);
    qty->setObjectName(QStringLiteral("qty"));
    width_in_chars(qty, 7);
    connect(qty, &QLineEdit::returnPressed, this,
            [this] { run([this] { figure_enter(qty, MAX_QTY, QStringLiteral("1")); }); });
    item->addWidget(qty);
    auto* price_caption = styled_label(QStringLiteral("السعر"), this);
    item->addWidget(price_caption);
    price = new QLineEdit(this);
    price->setObjectName(QStringLiteral("price"));
    width_in_chars(price, 9);
    connect(price, &QLineEdit::returnPressed, this,
            [this] { run([this] { figure_enter(price, MAX_AMOUNT, {}); }); });
    item->addWidget(price);
    auto* add_btn = make_button(
        this, QStringLiteral("+ إضافة"), [this] { run([this] { add(); }); },
        QStringLiteral("Accent"));
    item->addWidget(add_btn);
    if (simple) {
        // a pick from the list adds the product at once: no quantity, price or add button
        for (QWidget* w :
             std::initializer_list<QWidget*>{qty_caption, qty, price_caption, price, add_btn})
            w->hide();
        item->addWidget(styled_label(QStringLiteral("اختر الصنف من القائمة وسيُضاف تلقائياً"), this,
                              QStringLiteral("color:#64748b;")));
    }
    item->addStretch();
    root_layout_->addLayout(item);
}

QVBoxLayout* InvoiceScreen::build_cart_area() {
    auto* cart_box = new QVBoxLayout;
    auto* tools = new QHBoxLayout;
    // the simple mode's buttons are big, for a finger on a touch screen
    const QString big = simple ? QStringLiteral("Big") : QString();
    remove_btn_ = make_button(
        this, QStringLiteral("✕ حذف السطر"), [this] { run([this] { remove(); }); },
        simple ? QStringLiteral("Big.Danger") : QStringLiteral("Danger"));
    tools->addWidget(remove_btn_);
    edit_btn_ = make_button(
        this, simple ? QStringLiteral("✎ تغيير الكمية") : QStringLiteral("✎ تعديل الكمية"),
        [this] { run([this] { edit_quantity(); }); }, big);
    tools->addWidget(edit_btn_);
    auto* minus = make_button(
        this, QStringLiteral("−"), [this] { run([this] { step_quantity(-1); }); }, big);
    tools->addWidget(minus);
    auto* plus = make_button(
        this, QStringLiteral("+"), [this] { run([this] { step_quantity(1); }); }, big);
    tools->addWidget(plus);
    if (simple)
        big_buttons_.insert(
            big_buttons_.end(),
            {{remove_btn_, QStringLiteral("Danger")}, {edit_btn_, {}}, {minus, {}}, {plus, {}}});
    auto* reprint = make_button(this, QStringLiteral("🖨 إعادة الطباعة"),
                        [this] { run([this] { reprint_last(); }); });
    reprint->setObjectName(QStringLiteral("reprint"));
    tools->addWidget(reprint);
    count = styled_label({}, this, QStringLiteral("font-weight:bold;color:#64748b;"));
    // takes the row's spare room and gives way to the buttons on a narrow page (a word-wrapped
    // label would cost every scan a new height-for-width layout)
    count->setSizePolicy(QSizePolicy::Ignored, count->sizePolicy().verticalPolicy());
    count->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter); // at the left edge
    tools->addWidget(count, 1);
    cart_box->addLayout(tools);
    table = make_tree(this,
                    {QStringLiteral("الكود"), QStringLiteral("الصنف"), QStringLiteral("الكمية"),
                     QStringLiteral("السعر"), QStringLiteral("الإجمالي")},
                    {110, 300, 80, 90, 110}, 10, QStringLiteral("Big"));
    table->setObjectName(QStringLiteral("cart"));
    // ten rows where the screen has room; four are enough on a small one, the rest scroll
    table->setMinimumHeight(table->minimumHeight() * 5 / 11);
    // a 13-digit code whole, whatever the font
    table->set_least_width(0, code_column_width(table->font(), 12));
    table->set_stretch_column(1, int(160 * session().display_scale)); // the name takes the room
    table->installEventFilter(this);
    connect(table, &QTreeView::doubleClicked, this, [this] { run([this] { edit_quantity(); }); });
    // a click chooses the row; the keyboard stays with the scanner
    connect(table, &QTreeView::clicked, this,
            [this](const QModelIndex& ix) { run([this, ix] { row_click(ix); }); });
    if (simple) table->setColumnHidden(0, true); // no codes for the cashier to read
    cart_box->addWidget(table, 1);
    return cart_box;
}

void InvoiceScreen::resizeEvent(QResizeEvent* e) {
    Page::resizeEvent(e);
    // the cart's tool buttons say less where the cart is narrow (1366 x 768 at 125%)
    const bool narrow = width() < int(900 * session().display_scale);
    remove_btn_->setText(narrow ? QStringLiteral("✕ حذف") : QStringLiteral("✕ حذف السطر"));
    edit_btn_->setText(narrow ? QStringLiteral("✎ الكمية") : QStringLiteral("✎ تعديل الكمية"));
    // a 1366 x 768 screen leaves the page about 560 pixels of height, at 125% about 440
    // style sheets re-polish their widgets: only when the density changes
    if (const bool compact = height() < int(640 * session().display_scale); compact != compact_) apply_density(compact);
}

void InvoiceScreen::apply_density(bool compact) {
    compact_ = compact;
    total_label->setStyleSheet(QStringLiteral("color:%1;font-size:%2pt;font-weight:bold;")
                           .arg(NAVY)
                           .arg(compact ? 20 : 30));
    received_field->setStyleSheet(QStringLiteral("font-size:%1pt;font-weight:bold;").arg(compact ? 14 : 18));
    const int margin = compact ? 4 : 9;
    side_layout_->setContentsMargins(margin, margin, margin, margin);
    side_layout_->setSpacing(compact ? 2 : 6);
    root_layout_->setSpacing(compact ? 3 : 6);
    bar_layout_->setContentsMargins(margin, margin, margin, margin);
    set_style(save_btn, compact ? QStringLiteral("Success") : QStringLiteral("Big.Success"));
    // the simple mode's big buttons are of the normal size where the page is short
    for (const auto& [button, compact_style] : big_buttons_)
        set_style(button, compact
                              ? compact_style
                              : (compact_style.isEmpty() ? QStringLiteral("Big")
                                                         : QStringLiteral("Big.") + compact_style));
    // on a short page the captions of the side panel go into the fields themselves
    for (QLabel* caption : {discount_caption_, method_caption_, received_caption_})
        if (caption) caption->setVisible(!compact && (!simple || caption == received_caption_));
    discount_field->setPlaceholderText(compact ? discount_caption_->text() : QString());
    received_field->setPlaceholderText(compact ? received_caption_->text() : QString());
    update_change();
}

int InvoiceScreen::change_points(int wanted) const {
    const int size = wanted ? wanted : 18;
    // the simple mode's change is the largest text of the screen, a little smaller on a short
    // page; the full screen keeps its panel small
    if (simple) return compact_ ? std::min(size, 22) : size;
    return std::min(size, compact_ ? 13 : 18);
}

} // namespace rf
