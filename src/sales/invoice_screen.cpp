#include "sales/invoice_screen.h"

#include "data/db.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "ledger/posting.h"
#include "platform/foreground.h"
#include "printing/print.h"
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

const QHash<QString, QString> RLAB = {
    {QStringLiteral("sale"), QStringLiteral("المبلغ المستلم من العميل")},
    {QStringLiteral("sret"), QStringLiteral("المبلغ المرتجع للعميل")},
    {QStringLiteral("buy"), QStringLiteral("المبلغ المدفوع للمورد")},
    {QStringLiteral("bret"), QStringLiteral("المبلغ المستلم من المورد")},
};

const QString Q = QStringLiteral("\"");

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

Invoice::Invoice(QWidget* parent, const QString& kind_, Ask* ask)
    : Page(parent), kind(kind_), cust_side(customer_side(kind_)),
      simple(kind_ == u"sale" && ROLE == u"cashier" &&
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

Invoice::~Invoice() = default;

Ask& Invoice::ask() {
    return *ask_;
}

void Invoice::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root_layout_ = root;

    // top row: party, balance, date, note, the sale a return refers to
    auto* top_row = new QWidget(this);
    auto* top = new QHBoxLayout(top_row);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(label(cust_side ? QStringLiteral("العميل:") : QStringLiteral("المورد:"), this));
    party = new QComboBox(this);
    party->setObjectName(QStringLiteral("party"));
    flexible_chars(party, 14, 24);
    connect(party, &QComboBox::currentIndexChanged, this, [this] { run([this] { show_(); }); });
    connect(party, &QComboBox::activated, this, [this] { back_to_barcode(); });
    top->addWidget(party);
    if (cust_side)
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
    date->setReadOnly(ROLE == u"cashier");
    width_in_chars(date, 12);
    connect(date, &QLineEdit::returnPressed, this, [this] { run([this] { text_enter(date); }); });
    top->addWidget(date);
    top->addWidget(label(QStringLiteral("ملاحظات:"), this));
    note = new QLineEdit(this);
    flexible_chars(note, 8, 30);
    connect(note, &QLineEdit::returnPressed, this, [this] { run([this] { text_enter(note); }); });
    top->addWidget(note);
    if (kind == u"sret") {
        top->addWidget(label(QStringLiteral("فاتورة البيع الأصلية:"), this));
        orig = new QLineEdit(this);
        orig->setAlignment(Qt::AlignCenter);
        width_in_chars(orig, 8);
        connect(orig, &QLineEdit::returnPressed, this,
                [this] { run([this] { text_enter(orig); }); });
        // the sale named sets the tax rate of the return
        connect(orig, &QLineEdit::textChanged, this, [this] { show_(); });
        top->addWidget(orig);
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
                           Q + QStringLiteral("تم") + Q
                     : QStringLiteral("امسح الصنف أو اكتب الكود واضغط Enter   •   لعدة قطع: "
                                      "5*الكود"),
              bar);
    status->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    status->setObjectName(QStringLiteral("status"));
    say(status->text(), NEUTRAL_COLOR);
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
            [this] { run([this] { pr_enter(); }); });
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
        [this] { run([this] { editq(); }); }, big);
    tools->addWidget(edit_btn_);
    auto* minus = btn(
        this, QStringLiteral("－"), [this] { run([this] { bump(-1); }); }, big);
    tools->addWidget(minus);
    auto* plus = btn(
        this, QStringLiteral("＋"), [this] { run([this] { bump(1); }); }, big);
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
    connect(table, &QTreeView::doubleClicked, this, [this] { run([this] { editq(); }); });
    // a click chooses the row; the keyboard stays with the scanner
    connect(table, &QTreeView::clicked, this,
            [this](const QModelIndex& ix) { run([this, ix] { row_click(ix); }); });
    if (simple) table->setColumnHidden(0, true); // no codes for the cashier to read
    cart_box->addWidget(table, 1);
    body->addLayout(cart_box, 1);

    auto* side = new QFrame(this);
    side->setObjectName(QStringLiteral("side"));
    side->setFixedWidth(int(340 * SC));
    side->setStyleSheet(QStringLiteral("QFrame#side{background:white;border:1px solid #d6dce8;}"
                                       "QLabel,QCheckBox{background:white;}"));
    auto* sl = new QVBoxLayout(side);
    side_layout_ = sl;
    auto* strip = new QFrame(side);
    strip->setFixedHeight(5);
    strip->setStyleSheet(QStringLiteral("background:%1;").arg(GOLD));
    sl->addWidget(strip);
    tot_caption = label(QStringLiteral("الإجمالي"), side, QStringLiteral("color:#667085;"));
    tot_caption->setAlignment(Qt::AlignCenter);
    tot_caption->setWordWrap(true);
    sl->addWidget(tot_caption);
    tot = label(QStringLiteral("0"), side);
    tot->setObjectName(QStringLiteral("total"));
    tot->setAlignment(Qt::AlignCenter);
    sl->addWidget(tot);
    auto* dm = new QGridLayout;
    disc_caption_ = label(QStringLiteral("خصم (مبلغ أو %)"), side);
    dm->addWidget(disc_caption_, 0, 0);
    disc = new QLineEdit(side);
    disc->setObjectName(QStringLiteral("disc"));
    width_in_chars(disc, 9);
    connect(disc, &QLineEdit::textChanged, this, [this] { run([this] { show_(); }); });
    connect(disc, &QLineEdit::returnPressed, this, [this] { run([this] { disc_enter(); }); });
    dm->addWidget(disc, 1, 0);
    if (kind == u"sale") {
        method_caption_ = label(QStringLiteral("طريقة الدفع"), side);
        dm->addWidget(method_caption_, 0, 1);
        method = new QComboBox(side);
        method->setObjectName(QStringLiteral("method"));
        method->addItems(METHODS);
        connect(method, &QComboBox::activated, this, [this] { back_to_barcode(); });
        width_in_chars(method, 11);
        dm->addWidget(method, 1, 1);
    }
    sl->addLayout(dm);
    if (simple) {
        // no discount for the cashier here; the methods are buttons
        for (QWidget* w :
             std::initializer_list<QWidget*>{disc_caption_, disc, method_caption_, method})
            w->hide();
        auto* grid = new QGridLayout;
        const int columns = std::min<int>(int(METHODS.size()), 3);
        for (int i = 0; i < METHODS.size(); ++i) {
            auto* b = btn(side, METHODS[i],
                          [this, m = METHODS[i]] { run([this, m] { choose_method(m); }); });
            b->setObjectName(QStringLiteral("method_button"));
            method_buttons_.push_back(b);
            grid->addWidget(b, i / columns, i % columns);
        }
        sl->addLayout(grid);
    }
    recv_caption_ = label(RLAB.value(kind), side);
    sl->addWidget(recv_caption_);
    recv = new QLineEdit(side);
    recv->setObjectName(QStringLiteral("recv"));
    recv->setAlignment(Qt::AlignCenter);

    connect(recv, &QLineEdit::textChanged, this, [this] { run([this] { calc(); }); });
    connect(recv, &QLineEdit::textEdited, this, [this] { received_follows_total_ = false; });
    connect(recv, &QLineEdit::returnPressed, this, [this] { run([this] { recv_enter(); }); });
    sl->addWidget(recv);
    if (kind == u"sale") {
        auto* qrow = new QHBoxLayout;
        qrow->setDirection(QBoxLayout::LeftToRight); // laid out from the left edge
        std::vector<std::pair<QString, QString>> buttons{{QStringLiteral("بالضبط"), u"exact"_qs}};
        if (!simple) buttons.emplace_back(QStringLiteral("آجل"), u"0"_qs);
        // the shop's notes: all of them in the simple mode, the two largest beside "آجل"
        QList<double> notes = quick_amounts();
        if (!simple && notes.size() > 2) notes = notes.mid(notes.size() - 2);
        for (const double note : notes)
            buttons.emplace_back(nf(note), nf(note, false));
        for (const auto& [caption, value] : buttons) {
            auto* b = btn(side, caption, [this, v = value] { run([this, v] { quick(v); }); });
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
    change->setMaximumWidth(int(300 * SC));
    sl->addWidget(change);
    keep = new QCheckBox(QStringLiteral("اترك الباقي في رصيد العميل"), side);
    keep->setObjectName(QStringLiteral("keep"));
    keep->hide();
    if (simple) keep->setStyleSheet(QStringLiteral("font-size:13pt;font-weight:bold;"));
    connect(keep, &QCheckBox::toggled, this, [this] { run([this] { calc(); }); });
    connect(keep, &QCheckBox::clicked, this, [this] { back_to_barcode(); });
    sl->addWidget(keep);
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
    if (simple && !METHODS.isEmpty()) set_method(METHODS.front());
    for (QLineEdit* stray_scan_field : {date, note, orig, qty, price, disc, recv})
        if (stray_scan_field) ScannerKeys::watch(stray_scan_field, ScannerKeys::When::scan_bursts);
    apply_density(false);
}

void Invoice::build_customer_strip() {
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

void Invoice::resizeEvent(QResizeEvent* e) {
    Page::resizeEvent(e);
    // the cart's tool buttons say less where the cart is narrow (1366 x 768 at 125%)
    const bool narrow = width() < int(900 * SC);
    remove_btn_->setText(narrow ? QStringLiteral("✕ حذف") : QStringLiteral("✕ حذف السطر"));
    edit_btn_->setText(narrow ? QStringLiteral("✎ الكمية") : QStringLiteral("✎ تعديل الكمية"));
    // a 1366 x 768 screen leaves the page about 560 pixels of height, at 125% about 440
    // style sheets re-polish their widgets: only when the density changes
    if (const bool compact = height() < int(640 * SC); compact != compact_) apply_density(compact);
}

void Invoice::apply_density(bool compact) {
    compact_ = compact;
    tot->setStyleSheet(QStringLiteral("color:%1;font-size:%2pt;font-weight:bold;")
                           .arg(NAVY)
                           .arg(compact ? 20 : 30));
    recv->setStyleSheet(QStringLiteral("font-size:%1pt;font-weight:bold;").arg(compact ? 14 : 18));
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
    for (QLabel* caption : {disc_caption_, method_caption_, recv_caption_})
        if (caption) caption->setVisible(!compact && (!simple || caption == recv_caption_));
    disc->setPlaceholderText(compact ? disc_caption_->text() : QString());
    recv->setPlaceholderText(compact ? recv_caption_->text() : QString());
    calc();
}

// ---- state ---------------------------------------------------------------------------------

double Invoice::default_price(const ProdRow& p) const {
    return rf::default_price(p, kind);
}

const ProdRow* Invoice::entry_prod() const {
    return search->chosen();
}

std::optional<int> Invoice::cur() const {
    const Row r = table->selected();
    if (r.size() < 6) return std::nullopt;
    return int(r[5].to_int());
}

std::optional<qint64> Invoice::party_id() const {
    const QVariant v = party->currentData();
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toLongLong();
}

std::optional<double> Invoice::return_rate() const {
    return return_tax_rate(kind, orig ? orig->text() : QString());
}

Totals Invoice::invoice_totals() const {
    return totals(cart, disc->text(), kind, return_rate());
}

std::optional<double> Invoice::bal_now() const {
    const auto id = party_id();
    if (!id) return std::nullopt;
    try {
        const Rows r = q(QStringLiteral("select bal from parties where id=?"), {*id});
        if (r.empty()) return std::nullopt;
        return mr(r[0][0].to_real());
    } catch (const DbError&) {
        return std::nullopt;
    }
}

void Invoice::select_party(std::optional<qint64> id) {
    const int i = id ? party->findData(*id) : 0;
    party->setCurrentIndex(i < 0 ? 0 : i);
}

// ---- drawing -------------------------------------------------------------------------------

void Invoice::refresh() {
    search->sync();
    load_parties();
    follow_ledger_date();
    show_();
    barcode->setFocus();
}

void Invoice::refresh_after_save() {
    refresh();
}

void Invoice::load_parties() {
    std::vector<std::pair<qint64, QString>> parties;
    for (const Row& r : q(QStringLiteral("select id, name from parties where kind=? order by name"),
                          {cust_side ? QStringLiteral("c") : QStringLiteral("s")}))
        parties.emplace_back(r[0].to_int(), r[1].to_text());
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
        held =
            int(one(q(QStringLiteral("select count(*) from held where kind=?"), {kind})).to_int());
    } catch (const DbError&) {
    }
    resume_btn->setText(held ? QStringLiteral("▶ استرجاع (%1)").arg(held)
                             : QStringLiteral("▶ استرجاع"));
}

void Invoice::show_(std::optional<int> row) {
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
    tot->setText(mny(t.total));
    if (received_follows_total_) {
        QSignalBlocker b(recv);
        recv->setText(nf(t.total, false));
    }
    // a discount that reads as nothing is said so, not silently left out
    const bool disc_ok = discount_is_readable(disc->text());
    tot_caption->setText(disc_ok ? total_caption(t)
                                 : QStringLiteral("الخصم المكتوب غير مفهوم - صحّحه أو امسحه"));
    const QString caption_css =
        QStringLiteral("color:%1;")
            .arg(disc_ok ? QStringLiteral("#667085") : QStringLiteral("#c1121f"));
    // a new style sheet re-polishes the label: only when it changes, not at every scan
    if (tot_caption->styleSheet() != caption_css) tot_caption->setStyleSheet(caption_css);
    count->setText(count_text(cart));
    upd_bal();
    calc();
}

int Invoice::change_points(int wanted) const {
    const int size = wanted ? wanted : 18;
    // the simple mode's change is the largest text of the screen, a little smaller on a short
    // page; the full screen keeps its panel small
    if (simple) return compact_ ? std::min(size, 22) : size;
    return std::min(size, compact_ ? 13 : 18);
}

void Invoice::calc() {
    const ChangeView v = change_text(kind, cart, disc->text(), recv->text(), party_id(),
                                     party->currentText(), bal_now(), keep->isChecked(), simple,
                                     return_rate());
    if (!v.show_keep) {
        QSignalBlocker b(keep);
        keep->setChecked(false);
    }
    keep->setVisible(v.show_keep);
    change->setText(v.label.text);
    change->setStyleSheet(
        QStringLiteral("color:%1;font-size:%2pt;font-weight:bold;background:white;")
            .arg(v.label.color.isEmpty() ? QStringLiteral("#667085") : v.label.color)
            .arg(change_points(v.label.size)));
}

void Invoice::upd_bal() {
    // the balance is read once for the label and the simple mode's strip
    const Shown b = party_id() ? bal_txt(bal_now(), cust_side) : Shown{};
    upd_cust(b.text);
    if (!party_id()) {
        bal_label->clear();
        return;
    }
    bal_label->setText(b.text.isEmpty() ? QString() : QStringLiteral("الرصيد: ") + b.text);
    bal_label->setStyleSheet(
        QStringLiteral("font-size:12pt;font-weight:bold;color:%1;").arg(b.color));
}

void Invoice::upd_cust(const QString& balance_text) {
    if (!customer_label) return;
    const bool registered = party_id().has_value();
    QString text = QStringLiteral("العميل: ") + (registered ? party->currentText() : CASH);
    if (registered && !balance_text.isEmpty())
        text += QStringLiteral("   (") + balance_text + QLatin1Char(')');
    customer_label->setText(text);
    const QString css = QStringLiteral("font-size:15pt;font-weight:bold;color:%1;")
                            .arg(registered ? QStringLiteral("#b45309") : NAVY);
    // a new style sheet re-polishes the label: only when it changes, not at every scan
    if (customer_label->styleSheet() != css) customer_label->setStyleSheet(css);
    to_cash_btn->setVisible(registered);
}

void Invoice::to_cash() {
    select_party(std::nullopt);
    show_();
    back_to_barcode();
}

void Invoice::set_method(const QString& method_name) {
    if (method) method->setCurrentText(method_name);
    const QString chosen = method ? method->currentText() : CASH;
    for (QPushButton* b : method_buttons_) {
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

bool Invoice::received_follows(const QString& method_name) const {
    return simple && method_name != CASH;
}

void Invoice::choose_method(const QString& method_name) {
    const bool was_following = received_follows_total_;
    set_method(method_name);
    received_follows_total_ = received_follows(method_name);
    if (received_follows_total_ || was_following) {
        QSignalBlocker b(recv);
        recv->clear(); // filled with the total by the redraw when it follows
    }
    show_();
    back_to_barcode();
}

void Invoice::say(const QString& text, const QString& color) {
    status->setText(text);
    status->setStyleSheet(
        QStringLiteral("color:%1;background:%2;font-weight:bold;").arg(color, NAVY));
}

void Invoice::quick(const QString& value) {
    if (value == u"0" && !party_id()) {
        ask().warn(QStringLiteral("بيع آجل"),
                   QStringLiteral("اختر العميل من القائمة أولاً (وليس ") + Q + CASH + Q +
                       QStringLiteral(")، أو اضغط ") + Q + QStringLiteral("＋ عميل جديد") + Q +
                       QStringLiteral(" إن كان أول تعامل، ليُسجَّل الباقي عليه."));
        back_to_barcode();
        return;
    }
    received_follows_total_ = false;
    recv->setText(value == u"exact" ? nf(invoice_totals().total, false) : value);
    // a button is not typing: the next scan must still be a scan
    back_to_barcode();
}

void Invoice::clear_cart() {
    if (!cart.empty()) {
        if (!ask().yes_no(QStringLiteral("مسح الفاتورة"),
                          QStringLiteral("تمسح الفاتورة الشغّالة كلها؟"))) {
            back_to_barcode();
            return;
        }
        audit_now(QStringLiteral("مسح فاتورة قبل الحفظ"), kind_label(kind), cart_text(cart),
                  QStringLiteral("إجمالي ") + nf(invoice_totals().total));
    }
    reset();
}

void Invoice::reset() {
    if (orig) orig->clear();
    cart.clear();
    {
        QSignalBlocker a(disc), b(recv), c(keep);
        disc->clear();
        recv->clear();
        keep->setChecked(false);
    }
    note->clear();
    received_follows_total_ = false;
    if (simple) {
        select_party(std::nullopt);
        if (!METHODS.isEmpty()) set_method(METHODS.front());
    }
    show_();
    barcode->setFocus();
}

// ---- scanning and entry --------------------------------------------------------------------

void Invoice::bell() {
    QApplication::beep();
}

std::optional<qint64> Invoice::quick_add_dialog(const QString& code, const QString& name,
                                                bool stock) {
    return quick_add(this, code, name, stock);
}

std::optional<qint64> Invoice::link_dialog(const QString& code) {
    return link_barcode(this, code);
}

std::optional<double> Invoice::ask_qty(const QString&, double current) {
    const auto typed =
        ask().text(QStringLiteral("الكمية"), QStringLiteral("اكتب الكمية:"), nf(current, false));
    if (!typed) return std::nullopt;
    const auto v = typed_figure(*typed, MAX_QTY);
    if (!v || *v <= 0) {
        ask().warn(QStringLiteral("الكمية"), QStringLiteral("اكتب كمية أكبر من صفر."));
        return std::nullopt;
    }
    return v;
}

bool Invoice::print(qint64 id, bool direct) {
    return print_inv(id, direct);
}

void Invoice::after_new_product(const QtyCode& qc, qint64 id, bool repeat) {
    refresh();
    const Rows r = q(QStringLiteral("select code from products where id=?"), {id});
    if (r.empty()) return;
    barcode->setText((qc.n == 1 ? QString() : nf(qc.n, false) + QLatin1Char('*')) +
                     r[0][0].to_text());
    scan(repeat);
}

void Invoice::scan(bool repeat) {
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
        say(explain_db_error(e).replace(u'\n', u' '), FAIL_COLOR);
        return;
    }
    const bool cashier = ROLE == u"cashier";
    if (!f.found() && f.reading) {
        // a scale barcode whose product number is not registered
        const QString plu = f.reading->plu;
        bell();
        if (cashier) {
            say(QStringLiteral("صنف الميزان رقم %1 غير مسجّل  -  استدعِ المسؤول").arg(plu),
                FAIL_COLOR);
            return;
        }
        if (!repeat &&
            ask().yes_no(
                QStringLiteral("صنف ميزان جديد"),
                QStringLiteral("كود الميزان %1 غير مسجّل كصنف.\nتضيفه كصنف جديد (الكود = %1)؟")
                    .arg(plu))) {
            if (const auto id = quick_add_dialog(plu, {}, cust_side)) {
                refresh();
                barcode->setText(text);
                scan(true);
                return;
            }
        }
        say(QStringLiteral("صنف الميزان رقم %1 غير مسجّل").arg(plu), FAIL_COLOR);
        return;
    }
    if (!f.found()) {
        bell();
        if (cashier) {
            say(QStringLiteral("هذا الكود غير مسجّل: %1  -  استدعِ المسؤول").arg(qc.code),
                FAIL_COLOR);
            return;
        }
        std::optional<qint64> id;
        const auto answer = ask().yes_no_cancel(
            QStringLiteral("صنف جديد"),
            QStringLiteral("الكود %1 غير موجود.\n\nنعم = إضافته كصنف جديد\nلا = ربطه بصنف موجود "
                           "(نفس الصنف وله باركود آخر)\nإلغاء = تجاهل")
                .arg(qc.code));
        if (answer == true)
            id = quick_add_dialog(qc.code, {}, cust_side);
        else if (answer == false)
            id = link_dialog(qc.code);
        if (id) {
            after_new_product(qc, *id, repeat);
            return;
        }
        say(QStringLiteral("هذا الكود غير موجود: %1").arg(qc.code), FAIL_COLOR);
        return;
    }
    const ProdRow& p = f.prod;
    const double pr = f.price;
    if (f.via == Via::scale) {
        if (f.fault == ScaleFault::zero_price) {
            bell();
            say(p.name + QStringLiteral(": سعر الصنف صفر - مش هينفع نحسب الوزن من السعر"),
                FAIL_COLOR);
            return;
        }
        if (f.fault == ScaleFault::zero_qty || !f.qty || *f.qty <= 0) {
            bell();
            say(p.name + QStringLiteral(": الوزن في الباركود صفر"), FAIL_COLOR);
            return;
        }
        qc.n = *f.qty;
    }
    const int i = merge_line(cart, p, qc.n, pr);
    const Shown s = scan_status(kind, p, cart[size_t(i)].qty, pr);
    if (s.bell) bell();
    say(s.text, s.color);
    show_(i);
}

bool Invoice::eventFilter(QObject* o, QEvent* e) {
    if ((o == table || (o == barcode && barcode->text().isEmpty())) &&
        e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        run([this] { remove(); });
        return true;
    }
    return Page::eventFilter(o, e);
}

void Invoice::filt() {
    search->narrow();
}

void Invoice::pr_enter() {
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
    if (ROLE == u"cashier") {
        say(QStringLiteral("هذا الصنف غير مسجّل - استدعِ المسؤول"), FAIL_COLOR);
        return;
    }
    if (!ask().yes_no(QStringLiteral("صنف جديد"), QStringLiteral("لا يوجد صنف اسمه ") + Q + t + Q +
                                                      QStringLiteral(". تضيفه كصنف جديد؟"))) {
        back_to_barcode();
        return;
    }
    const auto id = quick_add_dialog({}, t, cust_side);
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

void Invoice::pick_add() {
    pick();
    const ProdRow* p = entry_prod();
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
    qty->setText(nf(n, false));
    add();
}

void Invoice::row_click(const QModelIndex& index) {
    // the keyboard stays with the scanner; in the simple mode a tap on a quantity edits it
    if (simple && index.isValid() && index.column() == 2) {
        table->setCurrentIndex(index);
        editq();
    }
    back_to_barcode();
}

std::optional<double> Invoice::qty_pad(const QString& name, double current) {
    return rf::qty_pad(this, name, current);
}

void Invoice::pick() {
    if (const ProdRow* p = entry_prod()) price->setText(nf(default_price(*p), false));
}

void Invoice::add() {
    const auto refocus = qScopeGuard([this] { back_to_barcode(); });
    const ProdRow* pp = entry_prod();
    if (!pp) return;
    const ProdRow p = *pp;
    const auto typed_qty = typed_figure(qty->text(), MAX_QTY);
    if (!typed_qty) {
        ask().warn(QStringLiteral("الكمية"),
                   QStringLiteral("الكمية المكتوبة غير صحيحة: ") + Q + qty->text().trimmed() + Q +
                       QStringLiteral(".\nاكتب كمية أكبر من صفر وأقل من مليون."));
        qty->setText(QStringLiteral("1"));
        return;
    }
    const auto typed_price = typed_figure(price->text(), MAX_AMOUNT);
    if (!typed_price) {
        ask().warn(QStringLiteral("السعر"), QStringLiteral("السعر المكتوب غير صحيح: ") + Q +
                                                price->text().trimmed() + Q +
                                                QStringLiteral(".\nاكتب سعراً من صفر فأكثر."));
        price->setText(nf(default_price(p), false));
        return;
    }
    const double n = *typed_qty;
    const double pr = *typed_price;
    if (!(n > 0)) return;
    const double def = default_price(p);
    if (ROLE == u"cashier" && std::abs(pr - def) > 0.001) {
        const bool ok = owner_approve(
            ask(),
            QStringLiteral("السعر (%1) مختلف عن سعر الصنف المسجّل (%2).").arg(mny(pr), mny(def)),
            QStringLiteral("كلمة السر خاطئة. أُعيد السعر إلى السعر المسجّل."));
        if (!ok) {
            price->setText(nf(def, false));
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
            say(QStringLiteral("تنبيه: %1 الرصيد المسجّل %2 فقط").arg(p.name, nf(p.qty)),
                FAIL_COLOR);
        } else if (!ask().yes_no(
                       QStringLiteral("تنبيه"),
                       QStringLiteral("الكمية أكبر من الرصيد (%1). تكمل؟").arg(nf(p.qty)))) {
            return;
        }
    }
    if (kind == u"sale" && ROLE != u"cashier" && p.buy > 0 && pr < p.buy &&
        !ask().yes_no(QStringLiteral("تنبيه"),
                      QStringLiteral("هذا السعر أقل من تكلفة الصنف. هل تريد المتابعة؟")))
        return;
    const int i = merge_line(cart, p, n, pr);
    show_(i);
    search->clear_search();
    qty->setText(QStringLiteral("1"));
}

void Invoice::editq() {
    const auto i = cur();
    if (!i) return;
    const CartLine& l = cart[size_t(*i)];
    const auto v = simple ? qty_pad(l.name, l.qty) : ask_qty(l.name, l.qty);
    if (v && *v > 0) {
        CartLine nl = l;
        nl.qty = *v;
        cart[size_t(*i)] = nl;
        show_(*i);
    }
    barcode->setFocus();
}

void Invoice::bump(double step) {
    if (cart.empty()) return;
    const int i = cur().value_or(int(cart.size()) - 1);
    CartLine l = cart[size_t(i)];
    l.qty += step;
    if (l.qty <= 0) {
        audit_now(QStringLiteral("حذف سطر من فاتورة قبل الحفظ"), kind_label(kind),
                  cart_text({cart[size_t(i)]}), QStringLiteral("حُذف"));
        cart.erase(cart.begin() + i);
        show_();
    } else {
        cart[size_t(i)] = l;
        show_(i);
    }
    barcode->setFocus();
}

void Invoice::remove() {
    const auto i = cur();
    if (i) {
        audit_now(QStringLiteral("حذف سطر من فاتورة قبل الحفظ"), kind_label(kind),
                  cart_text({cart[size_t(*i)]}), QStringLiteral("حُذف"));
        cart.erase(cart.begin() + *i);
        show_();
    }
    barcode->setFocus();
}

// ---- parties and saving --------------------------------------------------------------------

void Invoice::new_party(const std::function<void()>& done) {
    const auto id = new_customer_dialog(this);
    if (!id) {
        back_to_barcode();
        return;
    }
    refresh();
    select_party(id->first);
    show_();
    say(QStringLiteral("اتسجّل العميل %1 واتختار للفاتورة").arg(id->second), OK_COLOR);
    if (done) done();
}

void Invoice::pick_customer(const std::function<void()>& after) {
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
    show_();
    barcode->setFocus();
    if (after) after();
}

void Invoice::save() {
    follow_ledger_date();
    InvoiceState st;
    st.kind = kind;
    st.cart = cart;
    st.date = date->text();
    st.note = note->text();
    st.disc = disc->text();
    st.recv = recv->text();
    st.orig = orig ? orig->text() : QString();
    st.party = party_id();
    st.party_name = party->currentText();
    st.method = method ? method->currentText() : CASH;
    st.keep_change = keep->isChecked();
    st.simple = simple;
    st.printmode = simple ? print_mode() : receipt->currentData().toString();
    const PostResult r = post_invoice(st, ask());
    // posting may have set the date (a cashier) or the received amount, as the fields show
    date->setText(st.date);
    if (recv->text() != st.recv) recv->setText(st.recv);
    if (!r.saved) {
        if (!r.status.isEmpty()) say(r.status, FAIL_COLOR);
        back_to_barcode();
        return;
    }
    last_saved_ = r.id;
    reset();
    // the next customer at a sale counter walks in paying cash, whoever this one was
    if (kind == u"sale") {
        select_party(std::nullopt);
        if (method) method->setCurrentIndex(0);
    }
    refresh_after_save();
    last_save->setText(r.saved_msg);
    last_save->show();
    say(r.status, OK_COLOR);
    if (r.print) print_saved(r.id, r.direct);
}

void Invoice::print_saved(qint64 id, bool direct) {
    try {
        if (!print(id, direct) && direct)
            say(QStringLiteral("لا يوجد Chrome أو Edge للطباعة المباشرة - فُتحت المعاينة"),
                FAIL_COLOR);
    } catch (const Refusal& e) {
        say(e.msg, FAIL_COLOR);
    } catch (const std::exception& e) {
        say(QStringLiteral("تعذّرت الطباعة: ") + QString::fromUtf8(e.what()), FAIL_COLOR);
    }
    if (direct) keep_counter_focus();
    back_to_barcode();
}

void Invoice::reprint_last() {
    qint64 id = last_saved_;
    if (!id || q(QStringLiteral("select 1 from inv where id=?"), {id}).empty())
        id = one(q(QStringLiteral("select coalesce(max(id), 0) from inv where kind=?"), {kind}))
                 .to_int();
    if (!id) {
        say(QStringLiteral("لا توجد فاتورة محفوظة لإعادة طباعتها"), FAIL_COLOR);
        back_to_barcode();
        return;
    }
    audit_now(QStringLiteral("إعادة طباعة فاتورة"), QStringLiteral("فاتورة #%1").arg(id));
    say(QStringLiteral("إعادة طباعة الفاتورة رقم %1").arg(id), NEUTRAL_COLOR);
    const QString mode = simple ? print_mode() : receipt->currentData().toString();
    print_saved(id, mode == u"direct"); // asked for on purpose: "none" still shows the page
}

HeldInvoice Invoice::held_now() const {
    return HeldInvoice{kind,
                       cart,
                       disc->text(),
                       recv->text(),
                       party->currentText(),
                       party_id(),
                       note->text(),
                       method ? method->currentText() : CASH,
                       orig ? orig->text() : QString()};
}

bool Invoice::park_unsaved() {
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

void Invoice::hold() {
    if (cart.empty()) return;
    // parked and audited in one transaction; a failure leaves the cart on the screen
    hold_invoice(held_now());
    reset();
    load_parties();
    say(QStringLiteral("تم تعليق الفاتورة. اضغط \"استرجاع\" عندما تريد العودة إليها."), OK_COLOR);
}

void Invoice::resume() {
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

std::optional<qint64> Invoice::pick_held() {
    QDialog d(this);
    d.setWindowTitle(QStringLiteral("الفواتير المعلّقة"));
    d.setLayoutDirection(Qt::RightToLeft);
    d.resize(geo_size(480, 380));
    auto* lay = new QVBoxLayout(&d);
    Tree* list =
        mk_tree(&d, {QStringLiteral("م"), QStringLiteral("الوقت"), QStringLiteral("المحتوى")},
                {int(50 * SC), int(140 * SC), int(220 * SC)}, 8, QStringLiteral("Big"));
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

void Invoice::load_held(qint64 id) {
    if (!cart.empty()) return;
    Restored r;
    try {
        r = take_held(id, kind, method ? METHODS : QStringList{CASH});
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
        if (ROLE == u"cashier") {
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
        QSignalBlocker a(disc), b(recv);
        disc->setText(r.inv.disc);
        recv->setText(r.inv.recv);
    }
    note->setText(r.inv.note);
    if (orig) orig->setText(r.inv.orig);
    if (method) set_method(r.inv.method);
    // held by card, it still pays the whole total, whatever changed in the cart since
    received_follows_total_ = method && received_follows(method->currentText());
    load_parties();
    select_party(r.inv.party_id);
    if (!r.notes.isEmpty()) ask().warn(QStringLiteral("تنبيه"), r.notes.join(u'\n'));
    show_();
    say(QStringLiteral("تم استرجاع الفاتورة المعلّقة"), OK_COLOR);
}

void Invoice::back_to_barcode() {
    barcode->setFocus();
}

void Invoice::run(const std::function<void()>& action) {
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

bool Invoice::take_stray_scan(QLineEdit* field, bool sensible, const QString& emptied) {
    const QString t = field->text().trimmed();
    if (sensible && t.size() < BARCODE) return false;
    const auto stray = stray_scan(t, kind, sensible ? BARCODE : SHORT_CODE);
    if (!stray) return false;
    field->setText(stray->kept.isEmpty() ? emptied : stray->kept);
    barcode->setText(stray->code);
    scan();
    return true;
}

void Invoice::recv_enter() {
    const QString t = recv->text().trimmed();
    const auto amount = typed_figure(t, MAX_AMOUNT);
    const bool sensible =
        t.isEmpty() || (amount && received_is_plausible(*amount, invoice_totals().total));
    if (take_stray_scan(recv, sensible)) return;
    save(); // what still makes no sense is refused there, with its message
}

void Invoice::figure_enter(QLineEdit* field, double max, const QString& emptied) {
    if (take_stray_scan(field, typed_figure(field->text(), max).has_value(), emptied)) return;
    add();
}

void Invoice::disc_enter() {
    if (!take_stray_scan(disc, discount_is_readable(disc->text()))) back_to_barcode();
}

void Invoice::text_enter(QLineEdit* field) {
    if (!take_stray_scan(field, true)) back_to_barcode();
}

void Invoice::follow_ledger_date() {
    if (date->text().trimmed() != auto_date_) return; // typed by the owner: it stays
    auto_date_ = today();
    date->setText(auto_date_);
}

void Invoice::keep_counter_focus() {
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
            return new Invoice(parent, kind);
        });
}

} // namespace rf
