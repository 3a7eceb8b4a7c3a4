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

const QHash<QString, QString> RECEIVED_CAPTIONS = {
    {SALE, QStringLiteral("المبلغ المستلم من العميل")},
    {SALES_RETURN, QStringLiteral("المبلغ المرتجع للعميل")},
    {BUY, QStringLiteral("المبلغ المدفوع للمورد")},
    {PURCHASE_RETURN, QStringLiteral("المبلغ المستلم من المورد")},
};


// The shortest code a scanner types: shorter tails of a field are read as a scan only when
// the field's own text makes no sense, longer ones also when it does.
constexpr int SHORT_CODE = 4;
constexpr int BARCODE = 8;

// A field that takes the room the row has, from `least` characters up to `most`.
void flexible_chars(QWidget* w, int least, int most) {
    const int unit = QFontMetrics(w->font()).averageCharWidth();
    w->setMinimumWidth(unit * least + 24);
    w->setMaximumWidth(unit * most + 24);
    w->setSizePolicy(QSizePolicy::Expanding, w->sizePolicy().verticalPolicy());
}

// The width of a 13-digit code in the cart's 12-point cells, with the cell's padding.
int code_width(QFont font) {
    font.setPointSize(12);
    return QFontMetrics(font).horizontalAdvance(QStringLiteral("0000000000000")) + 24;
}

QLabel* label(const QString& text, QWidget* parent, const QString& css = {}) {
    auto* l = new QLabel(text, parent);
    if (!css.isEmpty()) l->setStyleSheet(css);
    return l;
}

} // namespace

InvoiceScreen::InvoiceScreen(QWidget* parent, const QString& kind_, Ask* ask)
    : Page(parent), kind(kind_), faces_customer(customer_side(kind_)),
      simple(kind_ == SALE && session().role == CASHIER &&
             get(QStringLiteral("simple_cashier")) == u"1"),
      ask_(ask) {
    if (!ask_) {
        own_ask_ = std::make_unique<DialogAsk>(this);
        ask_ = own_ask_.get();
    }
    setLayoutDirection(Qt::RightToLeft);
    build();
    refresh();
}

InvoiceScreen::~InvoiceScreen() = default;

Ask& InvoiceScreen::ask() {
    return *ask_;
}

void InvoiceScreen::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root_layout_ = root;

    // top row: party, balance, date, note, the sale a return refers to
    auto* top_row = new QWidget(this);
    auto* top = new QHBoxLayout(top_row);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(label(faces_customer ? QStringLiteral("العميل:") : QStringLiteral("المورد:"), this));
    party = new QComboBox(this);
    party->setObjectName(QStringLiteral("party"));
    flexible_chars(party, 14, 24);
    connect(party, &QComboBox::currentIndexChanged, this, [this] { run([this] { show_cart(); }); });
    connect(party, &QComboBox::activated, this, [this] { back_to_barcode(); });
    top->addWidget(party);
    if (faces_customer)
        top->addWidget(btn(this, QStringLiteral("＋ عميل جديد"), [this] {
            run([this] {
                new_party();
                back_to_barcode();
            });
        }));
    bal_label = label({}, this, QStringLiteral("font-size:12pt;font-weight:bold;"));
    top->addWidget(bal_label);
    top->addStretch();
    top->addWidget(label(QStringLiteral("التاريخ:"), this));
    auto_date_ = today();
    date = new QLineEdit(auto_date_, this);
    date->setObjectName(QStringLiteral("date"));
    date->setAlignment(Qt::AlignCenter);
    date->setReadOnly(session().role == CASHIER);
    width_in_chars(date, 12);
    connect(date, &QLineEdit::returnPressed, this, [this] { run([this] { text_enter(date); }); });
    top->addWidget(date);
    top->addWidget(label(QStringLiteral("ملاحظات:"), this));
    note = new QLineEdit(this);
    flexible_chars(note, 8, 30);
    connect(note, &QLineEdit::returnPressed, this, [this] { run([this] { text_enter(note); }); });
    top->addWidget(note);
    if (kind == SALES_RETURN) {
        top->addWidget(label(QStringLiteral("فاتورة البيع الأصلية:"), this));
        original_field = new QLineEdit(this);
        original_field->setAlignment(Qt::AlignCenter);
        width_in_chars(original_field, 8);
        connect(original_field, &QLineEdit::returnPressed, this,
                [this] { run([this] { text_enter(original_field); }); });
        // the sale named sets the tax rate of the return
        connect(original_field, &QLineEdit::textChanged, this, [this] { show_cart(); });
        top->addWidget(original_field);
    }
    root->addWidget(top_row);
    if (simple) {
        // the simple mode keeps today's date, no note, and the party chosen on its strip
        top_row->hide();
        build_customer_strip();
    }

    // the barcode bar
    auto* bar = new QFrame(this);
    bar->setStyleSheet(QStringLiteral("QFrame{background:%1;}QLabel{background:%1;}").arg(NAVY));
    auto* bl = new QHBoxLayout(bar);
    bar_layout_ = bl;
    bl->addWidget(
        label(QStringLiteral("الباركود"), bar, QStringLiteral("color:white;font-weight:bold;")));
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
        label(simple ? QStringLiteral("①  امسح الأصناف     ②  اختر المبلغ المستلم     ③  اضغط ") +
                           quoted(QStringLiteral("تم"))
                     : QStringLiteral("امسح الصنف أو اكتب الكود واضغط Enter   •   لعدة قطع: "
                                      "5*الكود"),
              bar);
    status->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    status->setObjectName(QStringLiteral("status"));
    show_status(status->text(), Tone::plain);
    bl->addWidget(status, 1);
    root->addWidget(bar);

    // search by name, quantity, price
    auto* item = new QHBoxLayout;
    item->addWidget(label(QStringLiteral("أو ابحث بالاسم:"), this,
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
    auto* qty_caption = label(QStringLiteral("الكمية"), this);
    item->addWidget(qty_caption);
    qty = new QLineEdit(QStringLiteral("1"), this);
    qty->setObjectName(QStringLiteral("qty"));
    width_in_chars(qty, 7);
    connect(qty, &QLineEdit::returnPressed, this,
            [this] { run([this] { figure_enter(qty, MAX_QTY, QStringLiteral("1")); }); });
    item->addWidget(qty);
    auto* price_caption = label(QStringLiteral("السعر"), this);
    item->addWidget(price_caption);
    price = new QLineEdit(this);
    price->setObjectName(QStringLiteral("price"));
    width_in_chars(price, 9);
    connect(price, &QLineEdit::returnPressed, this,
            [this] { run([this] { figure_enter(price, MAX_AMOUNT, {}); }); });
    item->addWidget(price);
    auto* add_btn = btn(
        this, QStringLiteral("＋ إضافة"), [this] { run([this] { add(); }); },
        QStringLiteral("Accent"));
    item->addWidget(add_btn);
    if (simple) {
        // a pick from the list adds the product at once: no quantity, price or add button
        for (QWidget* w :
             std::initializer_list<QWidget*>{qty_caption, qty, price_caption, price, add_btn})
            w->hide();
        item->addWidget(label(QStringLiteral("اختر الصنف من القائمة وسيُضاف تلقائياً"), this,
                              QStringLiteral("color:#64748b;")));
    }
    item->addStretch();
    root->addLayout(item);

    // body: the cart on the right, the side panel on the left
    auto* body = new QHBoxLayout;
    auto* cart_box = new QVBoxLayout;
    auto* tools = new QHBoxLayout;
    // the simple mode's buttons are big, for a finger on a touch screen
    const QString big = simple ? QStringLiteral("Big") : QString();
    remove_btn_ = btn(
        this, QStringLiteral("✕ حذف السطر"), [this] { run([this] { remove(); }); },
        simple ? QStringLiteral("Big.Danger") : QStringLiteral("Danger"));
    tools->addWidget(remove_btn_);
    edit_btn_ = btn(
        this, simple ? QStringLiteral("✎ تغيير الكمية") : QStringLiteral("✎ تعديل الكمية"),
        [this] { run([this] { edit_quantity(); }); }, big);
    tools->addWidget(edit_btn_);
    auto* minus = btn(
        this, QStringLiteral("－"), [this] { run([this] { step_quantity(-1); }); }, big);
    tools->addWidget(minus);
    auto* plus = btn(
        this, QStringLiteral("＋"), [this] { run([this] { step_quantity(1); }); }, big);
    tools->addWidget(plus);
    if (simple)
        big_buttons_.insert(
            big_buttons_.end(),
            {{remove_btn_, QStringLiteral("Danger")}, {edit_btn_, {}}, {minus, {}}, {plus, {}}});
    auto* reprint = btn(this, QStringLiteral("🖨 إعادة الطباعة"),
                        [this] { run([this] { reprint_last(); }); });
    reprint->setObjectName(QStringLiteral("reprint"));
    tools->addWidget(reprint);
    tools->addStretch();
    count = label({}, this, QStringLiteral("font-weight:bold;color:#64748b;"));
    // gives way to the buttons on a narrow page (a word-wrapped label would cost every scan
    // a new height-for-width layout)
    count->setSizePolicy(QSizePolicy::Ignored, count->sizePolicy().verticalPolicy());
    tools->addWidget(count);
    cart_box->addLayout(tools);
    table = mk_tree(this,
                    {QStringLiteral("الكود"), QStringLiteral("الصنف"), QStringLiteral("الكمية"),
                     QStringLiteral("السعر"), QStringLiteral("الإجمالي")},
                    {110, 300, 80, 90, 110}, 10, QStringLiteral("Big"));
    table->setObjectName(QStringLiteral("cart"));
    // ten rows where the screen has room; four are enough on a small one, the rest scroll
    table->setMinimumHeight(table->minimumHeight() * 5 / 11);
    // a 13-digit code whole, whatever the font
    table->setColumnWidth(0, std::max(table->columnWidth(0), code_width(table->font())));
    table->header()->setSectionResizeMode(1, QHeaderView::Stretch); // the name takes the room
    table->installEventFilter(this);
    connect(table, &QTreeView::doubleClicked, this, [this] { run([this] { edit_quantity(); }); });
    // a click chooses the row; the keyboard stays with the scanner
    connect(table, &QTreeView::clicked, this,
            [this](const QModelIndex& ix) { run([this, ix] { row_click(ix); }); });
    if (simple) table->setColumnHidden(0, true); // no codes for the cashier to read
    cart_box->addWidget(table, 1);
    body->addLayout(cart_box, 1);

    auto* side = new QFrame(this);
    side->setObjectName(QStringLiteral("side"));
    side->setFixedWidth(int(340 * session().display_scale));
    side->setStyleSheet(QStringLiteral("QFrame#side{background:white;border:1px solid #d6dce8;}"
                                       "QLabel,QCheckBox{background:white;}"));
    auto* sl = new QVBoxLayout(side);
    side_layout_ = sl;
    auto* strip = new QFrame(side);
    strip->setFixedHeight(5);
    strip->setStyleSheet(QStringLiteral("background:%1;").arg(GOLD));
    sl->addWidget(strip);
    total_heading = label(QStringLiteral("الإجمالي"), side, QStringLiteral("color:#667085;"));
    total_heading->setAlignment(Qt::AlignCenter);
    total_heading->setWordWrap(true);
    sl->addWidget(total_heading);
    total_label = label(QStringLiteral("0"), side);
    total_label->setObjectName(QStringLiteral("total"));
    total_label->setAlignment(Qt::AlignCenter);
    sl->addWidget(total_label);
    auto* dm = new QGridLayout;
    discount_caption_ = label(QStringLiteral("خصم (مبلغ أو %)"), side);
    dm->addWidget(discount_caption_, 0, 0);
    discount_field = new QLineEdit(side);
    discount_field->setObjectName(QStringLiteral("disc"));
    width_in_chars(discount_field, 9);
    connect(discount_field, &QLineEdit::textChanged, this, [this] { run([this] { show_cart(); }); });
    connect(discount_field, &QLineEdit::returnPressed, this, [this] { run([this] { discount_entered(); }); });
    dm->addWidget(discount_field, 1, 0);
    if (kind == SALE) {
        method_caption_ = label(QStringLiteral("طريقة الدفع"), side);
        dm->addWidget(method_caption_, 0, 1);
        method = new QComboBox(side);
        method->setObjectName(QStringLiteral("method"));
        method->addItems(session().methods);
        connect(method, &QComboBox::activated, this, [this] { back_to_barcode(); });
        width_in_chars(method, 11);
        dm->addWidget(method, 1, 1);
    }
    sl->addLayout(dm);
    if (simple) {
        // no discount for the cashier here; the methods are buttons
        for (QWidget* w :
             std::initializer_list<QWidget*>{discount_caption_, discount_field, method_caption_, method})
            w->hide();
        auto* grid = new QGridLayout;
        const int columns = std::min<int>(int(session().methods.size()), 3);
        for (int i = 0; i < session().methods.size(); ++i) {
            auto* b = btn(side, session().methods[i],
                          [this, m = session().methods[i]] { run([this, m] { choose_method(m); }); });
            b->setObjectName(QStringLiteral("method_button"));
            method_buttons.push_back(b);
            grid->addWidget(b, i / columns, i % columns);
        }
        sl->addLayout(grid);
    }
    received_caption_ = label(RECEIVED_CAPTIONS.value(kind), side);
    sl->addWidget(received_caption_);
    received_field = new QLineEdit(side);
    received_field->setObjectName(QStringLiteral("recv"));
    received_field->setAlignment(Qt::AlignCenter);

    connect(received_field, &QLineEdit::textChanged, this, [this] { run([this] { update_change(); }); });
    connect(received_field, &QLineEdit::textEdited, this, [this] { received_follows_total_ = false; });
    connect(received_field, &QLineEdit::returnPressed, this, [this] { run([this] { received_entered(); }); });
    sl->addWidget(received_field);
    if (kind == SALE) {
        auto* qrow = new QHBoxLayout;
        qrow->setDirection(QBoxLayout::LeftToRight); // laid out from the left edge
        std::vector<std::pair<QString, QString>> buttons{{QStringLiteral("بالضبط"), u"exact"_qs}};
        if (!simple) buttons.emplace_back(QStringLiteral("آجل"), u"0"_qs);
        // the shop's notes: all of them in the simple mode, the two largest beside "آجل"
        QList<double> notes = quick_amounts();
        if (!simple && notes.size() > 2) notes = notes.mid(notes.size() - 2);
        for (const double amount : notes)
            buttons.emplace_back(format_number(amount), format_number(amount, false));
        for (const auto& [caption, value] : buttons) {
            auto* b = btn(side, caption, [this, v = value] { run([this, v] { quick_amount(v); }); });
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
    change = label({}, side);
    change->setObjectName(QStringLiteral("change"));
    change->setWordWrap(true);
    change->setAlignment(Qt::AlignCenter);
    change->setMaximumWidth(int(300 * session().display_scale));
    sl->addWidget(change);
    keep_change_box = new QCheckBox(QStringLiteral("اترك الباقي في رصيد العميل"), side);
    keep_change_box->setObjectName(QStringLiteral("keep"));
    keep_change_box->hide();
    if (simple) keep_change_box->setStyleSheet(QStringLiteral("font-size:13pt;font-weight:bold;"));
    connect(keep_change_box, &QCheckBox::toggled, this, [this] { run([this] { update_change(); }); });
    connect(keep_change_box, &QCheckBox::clicked, this, [this] { back_to_barcode(); });
    sl->addWidget(keep_change_box);
    sl->addStretch();
    last_save =
        label({}, side,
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
    rrow->addWidget(label(QStringLiteral("الإيصال:"), side));
    receipt = new QComboBox(side);
    receipt->setObjectName(QStringLiteral("receipt"));
    for (const auto& [key, text] : PMODES)
        receipt->addItem(text, key);
    receipt->setCurrentIndex(std::max(0, receipt->findData(print_mode())));
    connect(receipt, &QComboBox::currentIndexChanged, this, [this] {
        run([this] { put(QStringLiteral("printmode"), receipt->currentData().toString()); });
    });
    connect(receipt, &QComboBox::activated, this, [this] { back_to_barcode(); });
    rrow->addWidget(receipt, 1);
    sl->addWidget(receipt_row);
    receipt_row->setVisible(!simple); // the simple mode prints as last chosen
    auto* hold_row = new QHBoxLayout;
    hold_row->addWidget(btn(
                            side, QStringLiteral("⏸ تعليق"),
                            [this] { run([this] { hold(); }); }, QStringLiteral("Warn")),
                        1);
    resume_btn = btn(
        side, QStringLiteral("▶ استرجاع"), [this] { run([this] { resume(); }); },
        QStringLiteral("Warn"));
    hold_row->addWidget(resume_btn, 1);
    hold_row->addWidget(btn(
                            side,
                            simple ? QStringLiteral("✕ مسح الفاتورة") : QStringLiteral("✕ مسح"),
                            [this] { run([this] { clear_cart(); }); }, QStringLiteral("Warn")),
                        1);
    sl->addLayout(hold_row);
    save_btn = btn(
        side,
        simple ? QStringLiteral("✔ تم - حفظ البيع   (F12)")
               : QStringLiteral("✔ حفظ ") + kind_label(kind) + QStringLiteral("   (F12)"),
        [this] { run([this] { save(); }); }, QStringLiteral("Big.Success"));
    save_btn->setObjectName(QStringLiteral("save"));
    sl->addWidget(save_btn);
    body->addWidget(side);
    root->addLayout(body, 1);
    if (simple && !session().methods.isEmpty()) set_method(session().methods.front());
    for (QLineEdit* stray_scan_field : {date, note, original_field, qty, price, discount_field, received_field})
        if (stray_scan_field) ScannerKeys::watch(stray_scan_field, ScannerKeys::When::scan_bursts);
    apply_density(false);
}

void InvoiceScreen::build_customer_strip() {
    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("customer_strip"));
    strip->setStyleSheet(QStringLiteral("QFrame#customer_strip{background:#fef9e7;"
                                        "border:1px solid #e5d9a8;}QLabel{background:#fef9e7;}"));
    auto* row = new QHBoxLayout(strip);
    customer_label = label(QStringLiteral("العميل: ") + CASH, strip);
    customer_label->setObjectName(QStringLiteral("customer_label"));
    customer_label->setTextFormat(Qt::PlainText);
    row->addWidget(customer_label);
    row->addStretch();
    auto* credit = btn(
        strip, QStringLiteral("بيع آجل / عميل مسجّل"), [this] { run([this] { pick_customer(); }); },
        QStringLiteral("Big"));
    row->addWidget(credit);
    to_cash_btn = btn(
        strip, QStringLiteral("رجوع لنقدي"), [this] { run([this] { to_cash(); }); },
        QStringLiteral("Big"));
    big_buttons_.insert(big_buttons_.end(), {{credit, {}}, {to_cash_btn, {}}});
    to_cash_btn->hide();
    row->addWidget(to_cash_btn);
    root_layout_->addWidget(strip);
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

// ---- state ---------------------------------------------------------------------------------

double InvoiceScreen::default_price(const ProdRow& p) const {
    return rf::default_price(p, kind);
}

const ProdRow* InvoiceScreen::entered_product() const {
    return search->chosen();
}

std::optional<int> InvoiceScreen::selected_line() const {
    const Row r = table->selected();
    if (r.size() < 6) return std::nullopt;
    return int(r[5].to_int());
}

std::optional<qint64> InvoiceScreen::party_id() const {
    const QVariant v = party->currentData();
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toLongLong();
}

std::optional<double> InvoiceScreen::return_rate() const {
    return return_tax_rate(kind, original_field ? original_field->text() : QString());
}

Totals InvoiceScreen::invoice_totals() const {
    return totals(cart, discount_field->text(), kind, return_rate());
}

QString InvoiceScreen::party_kind() const {
    return faces_customer ? CUSTOMERS : SUPPLIERS;
}

std::optional<double> InvoiceScreen::party_balance() const {
    const auto id = party_id();
    if (!id) return std::nullopt;
    try {
        const auto card = find_party(*id);
        if (!card) return std::nullopt;
        return round_money(card->balance);
    } catch (const DbError&) {
        return std::nullopt;
    }
}

void InvoiceScreen::select_party(std::optional<qint64> id) {
    const int i = id ? party->findData(*id) : 0;
    party->setCurrentIndex(i < 0 ? 0 : i);
}

// ---- drawing -------------------------------------------------------------------------------

void InvoiceScreen::refresh() {
    search->sync();
    load_parties();
    follow_ledger_date();
    show_cart();
    barcode->setFocus();
}

void InvoiceScreen::refresh_after_save() {
    refresh();
}

void InvoiceScreen::load_parties() {
    std::vector<std::pair<qint64, QString>> parties = party_names(party_kind());
    // thousands of customers: the box is filled again only when the list differs
    if (parties != parties_shown_) {
        const auto chosen = party_id();
        QSignalBlocker block(party);
        QStringList names{CASH};
        for (const auto& p : parties)
            names << p.second;
        party->clear();
        party->addItems(names);
        for (int i = 0; i < int(parties.size()); ++i)
            party->setItemData(i + 1, parties[size_t(i)].first);
        parties_shown_ = std::move(parties);
        select_party(chosen);
    }
    int held = 0;
    try {
        held = held_count(kind);
    } catch (const DbError&) {
    }
    resume_btn->setText(held ? QStringLiteral("▶ استرجاع (%1)").arg(held)
                             : QStringLiteral("▶ استرجاع"));
}

void InvoiceScreen::show_cart(std::optional<int> row) {
    Rows rows;
    rows.reserve(cart.size());
    for (size_t i = 0; i < cart.size(); ++i) {
        const CartLine& l = cart[i];
        rows.push_back({l.code, l.name, l.qty, l.price, l.qty * l.price, qint64(i)});
    }
    fill(table, rows);
    if (row && *row >= 0 && *row < int(cart.size())) {
        const QModelIndex ix = table->model()->index(*row, 0);
        table->setCurrentIndex(ix);
        table->scrollTo(ix);
    }
    const Totals t = invoice_totals();
    total_label->setText(format_money(t.total));
    if (received_follows_total_) {
        QSignalBlocker b(received_field);
        received_field->setText(format_number(t.total, false));
    }
    // a discount that reads as nothing is said so, not silently left out
    const bool discount_reads = discount_is_readable(discount_field->text());
    total_heading->setText(discount_reads ? total_caption(t)
                                 : QStringLiteral("الخصم المكتوب غير مفهوم - صحّحه أو امسحه"));
    const QString caption_css =
        QStringLiteral("color:%1;")
            .arg(discount_reads ? QStringLiteral("#667085") : QStringLiteral("#c1121f"));
    // a new style sheet re-polishes the label: only when it changes, not at every scan
    if (total_heading->styleSheet() != caption_css) total_heading->setStyleSheet(caption_css);
    count->setText(count_text(cart));
    update_balance();
    update_change();
}

int InvoiceScreen::change_points(int wanted) const {
    const int size = wanted ? wanted : 18;
    // the simple mode's change is the largest text of the screen, a little smaller on a short
    // page; the full screen keeps its panel small
    if (simple) return compact_ ? std::min(size, 22) : size;
    return std::min(size, compact_ ? 13 : 18);
}

void InvoiceScreen::update_change() {
    const ChangeView v = change_text(kind, cart, discount_field->text(), received_field->text(), party_id(),
                                     party->currentText(), party_balance(), keep_change_box->isChecked(), simple,
                                     return_rate());
    if (!v.show_keep) {
        QSignalBlocker b(keep_change_box);
        keep_change_box->setChecked(false);
    }
    keep_change_box->setVisible(v.show_keep);
    change->setText(v.label.text);
    change->setStyleSheet(
        QStringLiteral("color:%1;font-size:%2pt;font-weight:bold;background:white;")
            .arg(tone_color(v.label.tone))
            .arg(change_points(v.label.size)));
}

void InvoiceScreen::update_balance() {
    // the balance is read once for the label and the simple mode's strip
    const auto balance = party_balance();
    const BalanceText b = balance ? balance_text(party_kind(), *balance) : BalanceText{};
    update_customer_strip(b.text);
    if (!party_id()) {
        bal_label->clear();
        return;
    }
    bal_label->setText(b.text.isEmpty() ? QString() : QStringLiteral("الرصيد: ") + b.text);
    bal_label->setStyleSheet(
        QStringLiteral("font-size:12pt;font-weight:bold;color:%1;").arg(tone_color(b.tone)));
}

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

void InvoiceScreen::to_cash() {
    select_party(std::nullopt);
    show_cart();
    back_to_barcode();
}

void InvoiceScreen::set_method(const QString& method_name) {
    if (method) method->setCurrentText(method_name);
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

bool InvoiceScreen::received_follows(const QString& method_name) const {
    return simple && method_name != CASH;
}

void InvoiceScreen::choose_method(const QString& method_name) {
    const bool was_following = received_follows_total_;
    set_method(method_name);
    received_follows_total_ = received_follows(method_name);
    if (received_follows_total_ || was_following) {
        QSignalBlocker b(received_field);
        received_field->clear(); // filled with the total by the redraw when it follows
    }
    show_cart();
    back_to_barcode();
}

void InvoiceScreen::show_status(const QString& text, Tone tone) {
    status->setText(text);
    status->setStyleSheet(QStringLiteral("color:%1;background:%2;font-weight:bold;")
                              .arg(bar_tone_color(tone), NAVY));
}

void InvoiceScreen::quick_amount(const QString& value) {
    if (value == u"0" && !party_id()) {
        ask().warn(QStringLiteral("بيع آجل"),
                   QStringLiteral("اختر العميل من القائمة أولاً (وليس ") + quoted(CASH) +
                       QStringLiteral(")، أو اضغط ") + quoted(QStringLiteral("＋ عميل جديد")) +
                       QStringLiteral(" إن كان أول تعامل، ليُسجَّل الباقي عليه."));
        back_to_barcode();
        return;
    }
    received_follows_total_ = false;
    received_field->setText(value == u"exact" ? format_number(invoice_totals().total, false) : value);
    // a button is not typing: the next scan must still be a scan
    back_to_barcode();
}

void InvoiceScreen::clear_cart() {
    if (!cart.empty()) {
        if (!ask().yes_no(QStringLiteral("مسح الفاتورة"),
                          QStringLiteral("تمسح الفاتورة الشغّالة كلها؟"))) {
            back_to_barcode();
            return;
        }
        audit_now(QStringLiteral("مسح فاتورة قبل الحفظ"), kind_label(kind), cart_text(cart),
                  QStringLiteral("إجمالي ") + format_number(invoice_totals().total));
    }
    reset();
}

void InvoiceScreen::reset() {
    if (original_field) original_field->clear();
    cart.clear();
    {
        QSignalBlocker a(discount_field), b(received_field), c(keep_change_box);
        discount_field->clear();
        received_field->clear();
        keep_change_box->setChecked(false);
    }
    note->clear();
    received_follows_total_ = false;
    if (simple) {
        select_party(std::nullopt);
        if (!session().methods.isEmpty()) set_method(session().methods.front());
    }
    show_cart();
    barcode->setFocus();
}

// ---- scanning and entry --------------------------------------------------------------------

void InvoiceScreen::bell() {
    QApplication::beep();
}

std::optional<qint64> InvoiceScreen::quick_add_dialog(const QString& code, const QString& name,
                                                bool stock) {
    return quick_add(this, code, name, stock);
}

std::optional<qint64> InvoiceScreen::link_dialog(const QString& code) {
    return link_barcode(this, code);
}

std::optional<double> InvoiceScreen::ask_qty(const QString&, double current) {
    const auto typed =
        ask().text(QStringLiteral("الكمية"), QStringLiteral("اكتب الكمية:"), format_number(current, false));
    if (!typed) return std::nullopt;
    const auto v = typed_figure(*typed, MAX_QTY);
    if (!v || *v <= 0) {
        ask().warn(QStringLiteral("الكمية"), QStringLiteral("اكتب كمية أكبر من صفر."));
        return std::nullopt;
    }
    return v;
}

bool InvoiceScreen::print(qint64 id, bool direct) {
    return print_inv(id, direct);
}

void InvoiceScreen::after_new_product(const QtyCode& qc, qint64 id, bool repeat) {
    refresh();
    const QString code = product_fields(id).code;
    if (code.isEmpty()) return;
    barcode->setText((qc.n == 1 ? QString() : format_number(qc.n, false) + QLatin1Char('*')) +
                     code);
    scan(repeat);
}

void InvoiceScreen::scan(bool repeat) {
    const auto refocus = qScopeGuard([this] { back_to_barcode(); });
    const QString text = barcode->text().trimmed();
    barcode->clear();
    barcode->setFocus();
    if (text.isEmpty()) return;
    QtyCode qc = split_qty(text);
    Found f;
    try {
        f = find_code(qc.code, kind);
    } catch (const DbError& e) {
        bell();
        show_status(explain_db_error(e).replace(u'\n', u' '), Tone::bad);
        return;
    }
    const bool cashier = session().role == CASHIER;
    if (!f.found() && f.reading) {
        // a scale barcode whose product number is not registered
        const QString plu = f.reading->plu;
        bell();
        if (cashier) {
            show_status(QStringLiteral("صنف الميزان رقم %1 غير مسجّل  -  استدعِ المسؤول").arg(plu),
                Tone::bad);
            return;
        }
        if (!repeat &&
            ask().yes_no(
                QStringLiteral("صنف ميزان جديد"),
                QStringLiteral("كود الميزان %1 غير مسجّل كصنف.\nتضيفه كصنف جديد (الكود = %1)؟")
                    .arg(plu))) {
            if (const auto id = quick_add_dialog(plu, {}, faces_customer)) {
                refresh();
                barcode->setText(text);
                scan(true);
                return;
            }
        }
        show_status(QStringLiteral("صنف الميزان رقم %1 غير مسجّل").arg(plu), Tone::bad);
        return;
    }
    if (!f.found()) {
        bell();
        if (cashier) {
            show_status(QStringLiteral("هذا الكود غير مسجّل: %1  -  استدعِ المسؤول").arg(qc.code),
                Tone::bad);
            return;
        }
        std::optional<qint64> id;
        const auto answer = ask().yes_no_cancel(
            QStringLiteral("صنف جديد"),
            QStringLiteral("الكود %1 غير موجود.\n\nنعم = إضافته كصنف جديد\nلا = ربطه بصنف موجود "
                           "(نفس الصنف وله باركود آخر)\nإلغاء = تجاهل")
                .arg(qc.code));
        if (answer == true)
            id = quick_add_dialog(qc.code, {}, faces_customer);
        else if (answer == false)
            id = link_dialog(qc.code);
        if (id) {
            after_new_product(qc, *id, repeat);
            return;
        }
        show_status(QStringLiteral("هذا الكود غير موجود: %1").arg(qc.code), Tone::bad);
        return;
    }
    const ProdRow& p = f.prod;
    const double pr = f.price;
    if (f.via == Via::scale) {
        if (f.fault == ScaleFault::zero_price) {
            bell();
            show_status(p.name + QStringLiteral(": سعر الصنف صفر - مش هينفع نحسب الوزن من السعر"),
                Tone::bad);
            return;
        }
        if (f.fault == ScaleFault::zero_qty || !f.qty || *f.qty <= 0) {
            bell();
            show_status(p.name + QStringLiteral(": الوزن في الباركود صفر"), Tone::bad);
            return;
        }
        qc.n = *f.qty;
    }
    const int i = merge_line(cart, p, qc.n, pr);
    const Shown s = scan_status(kind, p, cart[size_t(i)].qty, pr);
    if (s.bell) bell();
    show_status(s.text, s.tone);
    show_cart(i);
}

bool InvoiceScreen::eventFilter(QObject* o, QEvent* e) {
    if ((o == table || (o == barcode && barcode->text().isEmpty())) &&
        e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        run([this] { remove(); });
        return true;
    }
    return Page::eventFilter(o, e);
}

void InvoiceScreen::narrow_search() {
    search->narrow();
}

void InvoiceScreen::price_entered() {
    const QString typed = search->currentText();
    const QString t = typed.trimmed();
    // a scan that landed in the name search is a scan
    if (t.size() >= BARCODE && !t.contains(QLatin1Char(' '))) {
        const Found f = find_code(t, kind);
        if (f.found() || f.reading) {
            search->clear_search();
            barcode->setText(t);
            scan();
            // the combo box finishes its own Return after this; the keyboard goes back then
            QTimer::singleShot(0, this, [this] {
                search->hidePopup();
                back_to_barcode();
            });
            return;
        }
    }
    const std::vector<int> matches = search->matches();
    if (matches.size() == 1) {
        search->setEditText(search->catalogue().entry(matches.front()));
        if (simple) {
            pick_add();
        } else {
            pick();
            qty->setFocus();
            qty->selectAll();
        }
        return;
    }
    if (matches.size() > 1) {
        search->narrow();
        search->showPopup();
        return;
    }
    if (t.isEmpty()) return;
    if (session().role == CASHIER) {
        show_status(QStringLiteral("هذا الصنف غير مسجّل - استدعِ المسؤول"), Tone::bad);
        return;
    }
    if (!ask().yes_no(QStringLiteral("صنف جديد"), QStringLiteral("لا يوجد صنف اسمه ") + quoted(t) +
                                                      QStringLiteral(". تضيفه كصنف جديد؟"))) {
        back_to_barcode();
        return;
    }
    const auto id = quick_add_dialog({}, t, faces_customer);
    if (!id) {
        back_to_barcode();
        return;
    }
    refresh();
    search->choose(*id);
    pick();
    qty->setFocus();
    qty->selectAll();
}

void InvoiceScreen::pick_add() {
    pick();
    const ProdRow* p = entered_product();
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
    qty->setText(format_number(n, false));
    add();
}

void InvoiceScreen::row_click(const QModelIndex& index) {
    // the keyboard stays with the scanner; in the simple mode a tap on a quantity edits it
    if (simple && index.isValid() && index.column() == 2) {
        table->setCurrentIndex(index);
        edit_quantity();
    }
    back_to_barcode();
}

std::optional<double> InvoiceScreen::qty_pad(const QString& name, double current) {
    return rf::qty_pad(this, name, current);
}

void InvoiceScreen::pick() {
    if (const ProdRow* p = entered_product()) price->setText(format_number(default_price(*p), false));
}

void InvoiceScreen::add() {
    const auto refocus = qScopeGuard([this] { back_to_barcode(); });
    const ProdRow* pp = entered_product();
    if (!pp) return;
    const ProdRow p = *pp;
    const auto typed_qty = typed_figure(qty->text(), MAX_QTY);
    if (!typed_qty) {
        ask().warn(QStringLiteral("الكمية"),
                   QStringLiteral("الكمية المكتوبة غير صحيحة: ") + quoted(qty->text().trimmed()) +
                       QStringLiteral(".\nاكتب كمية أكبر من صفر وأقل من مليون."));
        qty->setText(QStringLiteral("1"));
        return;
    }
    const auto typed_price = typed_figure(price->text(), MAX_AMOUNT);
    if (!typed_price) {
        ask().warn(QStringLiteral("السعر"), QStringLiteral("السعر المكتوب غير صحيح: ") + quoted(price->text().trimmed()) +
                                                QStringLiteral(".\nاكتب سعراً من صفر فأكثر."));
        price->setText(format_number(default_price(p), false));
        return;
    }
    const double n = *typed_qty;
    const double pr = *typed_price;
    if (!(n > 0)) return;
    const double def = default_price(p);
    if (session().role == CASHIER && std::abs(pr - def) > 0.001) {
        const bool ok = owner_approve(
            ask(),
            QStringLiteral("السعر (%1) مختلف عن سعر الصنف المسجّل (%2).").arg(format_money(pr), format_money(def)),
            QStringLiteral("كلمة السر خاطئة. أُعيد السعر إلى السعر المسجّل."));
        if (!ok) {
            price->setText(format_number(def, false));
            return;
        }
    }
    double have = 0;
    for (const CartLine& l : cart)
        if (l.prod == p.id && l.price == pr) {
            have = l.qty;
            break;
        }
    if (stock_out(kind) && n + have > p.qty) {
        if (simple) {
            bell();
            show_status(QStringLiteral("تنبيه: %1 الرصيد المسجّل %2 فقط").arg(p.name, format_number(p.qty)),
                Tone::bad);
        } else if (!ask().yes_no(
                       QStringLiteral("تنبيه"),
                       QStringLiteral("الكمية أكبر من الرصيد (%1). تكمل؟").arg(format_number(p.qty)))) {
            return;
        }
    }
    if (kind == SALE && session().role != CASHIER && p.buy > 0 && pr < p.buy &&
        !ask().yes_no(QStringLiteral("تنبيه"),
                      QStringLiteral("هذا السعر أقل من تكلفة الصنف. هل تريد المتابعة؟")))
        return;
    const int i = merge_line(cart, p, n, pr);
    show_cart(i);
    search->clear_search();
    qty->setText(QStringLiteral("1"));
}

void InvoiceScreen::edit_quantity() {
    const auto i = selected_line();
    if (!i) return;
    const CartLine& l = cart[size_t(*i)];
    const auto v = simple ? qty_pad(l.name, l.qty) : ask_qty(l.name, l.qty);
    if (v && *v > 0) {
        CartLine nl = l;
        nl.qty = *v;
        cart[size_t(*i)] = nl;
        show_cart(*i);
    }
    barcode->setFocus();
}

void InvoiceScreen::step_quantity(double step) {
    if (cart.empty()) return;
    const int i = selected_line().value_or(int(cart.size()) - 1);
    CartLine l = cart[size_t(i)];
    l.qty += step;
    if (l.qty <= 0) {
        audit_now(QStringLiteral("حذف سطر من فاتورة قبل الحفظ"), kind_label(kind),
                  cart_text({cart[size_t(i)]}), QStringLiteral("حُذف"));
        cart.erase(cart.begin() + i);
        show_cart();
    } else {
        cart[size_t(i)] = l;
        show_cart(i);
    }
    barcode->setFocus();
}

void InvoiceScreen::remove() {
    const auto i = selected_line();
    if (i) {
        audit_now(QStringLiteral("حذف سطر من فاتورة قبل الحفظ"), kind_label(kind),
                  cart_text({cart[size_t(*i)]}), QStringLiteral("حُذف"));
        cart.erase(cart.begin() + *i);
        show_cart();
    }
    barcode->setFocus();
}

// ---- parties and saving --------------------------------------------------------------------

void InvoiceScreen::new_party(const std::function<void()>& done) {
    const auto id = new_customer_dialog(this);
    if (!id) {
        back_to_barcode();
        return;
    }
    refresh();
    select_party(id->first);
    show_cart();
    show_status(QStringLiteral("اتسجّل العميل %1 واتختار للفاتورة").arg(id->second), Tone::good);
    if (done) done();
}

void InvoiceScreen::pick_customer(const std::function<void()>& after) {
    bool wants_new = false;
    const auto id = customer_search_dialog(this, &wants_new);
    if (wants_new) {
        new_party(after);
        return;
    }
    if (!id) {
        back_to_barcode();
        return;
    }
    refresh();
    select_party(*id);
    show_cart();
    barcode->setFocus();
    if (after) after();
}

void InvoiceScreen::save() {
    follow_ledger_date();
    InvoiceState st;
    st.kind = kind;
    st.cart = cart;
    st.date = date->text();
    st.note = note->text();
    st.discount_text = discount_field->text();
    st.received_text = received_field->text();
    st.original_number = original_field ? original_field->text() : QString();
    st.party = party_id();
    st.party_name = party->currentText();
    st.method = method ? method->currentText() : CASH;
    st.keep_change = keep_change_box->isChecked();
    st.simple = simple;
    st.printmode = simple ? print_mode() : receipt->currentData().toString();
    const PostResult r = post_invoice(st, ask());
    // posting may have set the date (a cashier) or the received amount, as the fields show
    date->setText(st.date);
    if (received_field->text() != st.received_text) received_field->setText(st.received_text);
    if (!r.saved) {
        if (!r.status.isEmpty()) show_status(r.status, Tone::bad);
        back_to_barcode();
        return;
    }
    last_saved_ = r.id;
    reset();
    // the next customer at a sale counter walks in paying cash, whoever this one was
    if (kind == SALE) {
        select_party(std::nullopt);
        if (method) method->setCurrentIndex(0);
    }
    refresh_after_save();
    last_save->setText(r.saved_msg);
    last_save->show();
    show_status(r.status, Tone::good);
    if (r.print) print_saved(r.id, r.direct);
}

void InvoiceScreen::print_saved(qint64 id, bool direct) {
    try {
        if (!print(id, direct) && direct)
            show_status(QStringLiteral("لا يوجد Chrome أو Edge للطباعة المباشرة - فُتحت المعاينة"),
                Tone::bad);
    } catch (const Refusal& e) {
        show_status(e.msg, Tone::bad);
    } catch (const std::exception& e) {
        show_status(QStringLiteral("تعذّرت الطباعة: ") + QString::fromUtf8(e.what()), Tone::bad);
    }
    if (direct) keep_counter_focus();
    back_to_barcode();
}

void InvoiceScreen::reprint_last() {
    const qint64 id = invoice_to_print_again(last_saved_, kind);
    if (!id) {
        show_status(QStringLiteral("لا توجد فاتورة محفوظة لإعادة طباعتها"), Tone::bad);
        back_to_barcode();
        return;
    }
    audit_now(QStringLiteral("إعادة طباعة فاتورة"), QStringLiteral("فاتورة #%1").arg(id));
    show_status(QStringLiteral("إعادة طباعة الفاتورة رقم %1").arg(id), Tone::plain);
    const QString mode = simple ? print_mode() : receipt->currentData().toString();
    print_saved(id, mode == u"direct"); // asked for on purpose: "none" still shows the page
}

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
    const std::optional<qint64> id = rows.size() == 1 ? std::optional(rows[0].id) : pick_held();
    load_parties(); // a deletion in the list changes the count
    if (id) load_held(*id);
}

std::optional<qint64> InvoiceScreen::pick_held() {
    QDialog d(this);
    d.setWindowTitle(QStringLiteral("الفواتير المعلّقة"));
    d.setLayoutDirection(Qt::RightToLeft);
    d.resize(geo_size(480, 380));
    auto* lay = new QVBoxLayout(&d);
    Tree* list =
        mk_tree(&d, {QStringLiteral("م"), QStringLiteral("الوقت"), QStringLiteral("المحتوى")},
                {int(50 * session().display_scale), int(140 * session().display_scale), int(220 * session().display_scale)}, 8, QStringLiteral("Big"));
    const auto fill_list = [this, list] {
        Rows rows;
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
    buttons->addWidget(btn(&d, QStringLiteral("استرجاع"), take, QStringLiteral("Success")));
    buttons->addWidget(btn(
        &d, QStringLiteral("حذف"),
        [&] {
            const Row r = list->selected();
            if (r.empty()) return;
            if (!ask().yes_no(QStringLiteral("تأكيد"), QStringLiteral("حذف الفاتورة المعلّقة؟\n") +
                                                           r[1].to_text() + QLatin1Char(' ') +
                                                           r[2].to_text()))
                return;
            delete_held(r[0].to_int());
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
        QSignalBlocker a(discount_field), b(received_field);
        discount_field->setText(r.inv.discount_text);
        received_field->setText(r.inv.received_text);
    }
    note->setText(r.inv.note);
    if (original_field) original_field->setText(r.inv.original_number);
    if (method) set_method(r.inv.method);
    // held by card, it still pays the whole total, whatever changed in the cart since
    received_follows_total_ = method && received_follows(method->currentText());
    load_parties();
    select_party(r.inv.party_id);
    if (!r.notes.isEmpty()) ask().warn(QStringLiteral("تنبيه"), r.notes.join(u'\n'));
    show_cart();
    show_status(QStringLiteral("تم استرجاع الفاتورة المعلّقة"), Tone::good);
}

void InvoiceScreen::back_to_barcode() {
    barcode->setFocus();
}

void InvoiceScreen::run(const std::function<void()>& action) {
    const QString nothing_changed = QStringLiteral("لم تكتمل العملية، والفاتورة الشغّالة كما هي.\n");
    try {
        action();
        return;
    } catch (const Refusal& e) {
        ask().warn(QStringLiteral("تنبيه"), e.msg);
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"), nothing_changed + explain_db_error(e));
    } catch (const std::exception& e) {
        ask().error(QStringLiteral("خطأ"), nothing_changed + QString::fromUtf8(e.what()));
    }
    back_to_barcode();
}

bool InvoiceScreen::take_stray_scan(QLineEdit* field, bool sensible, const QString& emptied) {
    const QString t = field->text().trimmed();
    if (sensible && t.size() < BARCODE) return false;
    const auto stray = stray_scan(t, kind, sensible ? BARCODE : SHORT_CODE);
    if (!stray) return false;
    field->setText(stray->kept.isEmpty() ? emptied : stray->kept);
    barcode->setText(stray->code);
    scan();
    return true;
}

void InvoiceScreen::received_entered() {
    const QString t = received_field->text().trimmed();
    const auto amount = typed_figure(t, MAX_AMOUNT);
    const bool sensible =
        t.isEmpty() || (amount && received_is_plausible(*amount, invoice_totals().total));
    if (take_stray_scan(received_field, sensible)) return;
    save(); // what still makes no sense is refused there, with its message
}

void InvoiceScreen::figure_enter(QLineEdit* field, double max, const QString& emptied) {
    if (take_stray_scan(field, typed_figure(field->text(), max).has_value(), emptied)) return;
    add();
}

void InvoiceScreen::discount_entered() {
    if (!take_stray_scan(discount_field, discount_is_readable(discount_field->text()))) back_to_barcode();
}

void InvoiceScreen::text_enter(QLineEdit* field) {
    if (!take_stray_scan(field, true)) back_to_barcode();
}

void InvoiceScreen::follow_ledger_date() {
    if (date->text().trimmed() != auto_date_) return; // typed by the owner: it stays
    auto_date_ = today();
    date->setText(auto_date_);
}

void InvoiceScreen::keep_counter_focus() {
    for (int ms : {300, 1000, 2500, 5000})
        QTimer::singleShot(ms, this, [this] {
            const QWidget* focus = QApplication::focusWidget();
            if (!isVisible() || (focus && focus != barcode)) return; // typing elsewhere here
            window()->raise();
            window()->activateWindow();
            platform::bring_to_front(window()->winId());
            back_to_barcode();
        });
}

void register_invoice_pages() {
    for (const char* k : {"sale", "buy", "sret", "bret"})
        register_page(QString::fromLatin1(k), [](QWidget* parent, const QString& kind) {
            return new InvoiceScreen(parent, kind);
        });
}

} // namespace rf
