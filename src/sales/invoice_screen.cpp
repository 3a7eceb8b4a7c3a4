#include "sales/invoice_screen.h"

#include "data/db.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "ledger/posting.h"
#include "printing/print.h"
#include "sales/party_dialogs.h"
#include "sales/product_dialogs.h"
#include "security/passwords.h"
#include "ui/ask_dialogs.h"
#include "ui/theme.h"
#include "ui/tree.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStringListModel>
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

QString today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Width of a field in average characters of its font.
void chars(QWidget* w, int n) {
    w->setFixedWidth(QFontMetrics(w->font()).averageCharWidth() * n + 24);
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

    // top row: party, balance, date, note, the sale a return refers to
    auto* top = new QHBoxLayout;
    top->addWidget(label(cust_side ? QStringLiteral("العميل:") : QStringLiteral("المورد:"), this));
    party = new QComboBox(this);
    party->setObjectName(QStringLiteral("party"));
    chars(party, 24);
    connect(party, &QComboBox::currentIndexChanged, this, [this] { show_(); });
    top->addWidget(party);
    if (cust_side)
        top->addWidget(btn(this, QStringLiteral("＋ عميل جديد"), [this] { new_party(); }));
    bal_label = label({}, this, QStringLiteral("font-size:12pt;font-weight:bold;"));
    top->addWidget(bal_label);
    top->addStretch();
    top->addWidget(label(QStringLiteral("التاريخ:"), this));
    date = new QLineEdit(today(), this);
    date->setObjectName(QStringLiteral("date"));
    date->setAlignment(Qt::AlignCenter);
    date->setReadOnly(ROLE == u"cashier");
    chars(date, 12);
    top->addWidget(date);
    top->addWidget(label(QStringLiteral("ملاحظات:"), this));
    note = new QLineEdit(this);
    chars(note, 30);
    top->addWidget(note);
    if (kind == u"sret") {
        top->addWidget(label(QStringLiteral("فاتورة البيع الأصلية:"), this));
        orig = new QLineEdit(this);
        orig->setAlignment(Qt::AlignCenter);
        chars(orig, 8);
        top->addWidget(orig);
    }
    root->addLayout(top);

    // the barcode bar
    auto* bar = new QFrame(this);
    bar->setStyleSheet(QStringLiteral("QFrame{background:%1;}QLabel{background:%1;}").arg(NAVY));
    auto* bl = new QHBoxLayout(bar);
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
    chars(barcode, 24);
    connect(barcode, &QLineEdit::returnPressed, this, [this] { scan(); });
    bl->addWidget(barcode);
    status =
        label(QStringLiteral("امسح الصنف أو اكتب الكود واضغط Enter   •   لعدة قطع: 5*الكود"), bar);
    status->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    status->setObjectName(QStringLiteral("status"));
    say(status->text(), NEUTRAL_COLOR);
    bl->addWidget(status, 1);
    root->addWidget(bar);

    // search by name, quantity, price
    auto* item = new QHBoxLayout;
    item->addWidget(label(QStringLiteral("أو ابحث بالاسم:"), this));
    search = new QComboBox(this);
    search->setObjectName(QStringLiteral("search"));
    search->setEditable(true);
    search->setInsertPolicy(QComboBox::NoInsert);
    search->setCompleter(nullptr);
    search->setMaxVisibleItems(15);
    // a model with a filter: 100,000 products fill and narrow without a widget per entry
    search_model_ = new QStringListModel(this);
    search_proxy_ = new QSortFilterProxyModel(this);
    search_proxy_->setSourceModel(search_model_);
    search_proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    search->setModel(search_proxy_);
    if (auto* lv = qobject_cast<QListView*>(search->view())) lv->setUniformItemSizes(true);
    chars(search, 42);
    search->lineEdit()->installEventFilter(this);
    connect(search, &QComboBox::activated, this, [this] { pick(); });
    connect(search->lineEdit(), &QLineEdit::returnPressed, this, [this] { pr_enter(); });
    item->addWidget(search);
    item->addWidget(label(QStringLiteral("الكمية"), this));
    qty = new QLineEdit(QStringLiteral("1"), this);
    qty->setObjectName(QStringLiteral("qty"));
    chars(qty, 7);
    connect(qty, &QLineEdit::returnPressed, this, [this] { add(); });
    item->addWidget(qty);
    item->addWidget(label(QStringLiteral("السعر"), this));
    price = new QLineEdit(this);
    price->setObjectName(QStringLiteral("price"));
    chars(price, 9);
    connect(price, &QLineEdit::returnPressed, this, [this] { add(); });
    item->addWidget(price);
    item->addWidget(btn(
        this, QStringLiteral("＋ إضافة"), [this] { add(); }, QStringLiteral("Accent")));
    item->addStretch();
    root->addLayout(item);

    // body: the cart on the right, the side panel on the left
    auto* body = new QHBoxLayout;
    auto* cart_box = new QVBoxLayout;
    auto* tools = new QHBoxLayout;
    tools->addWidget(btn(
        this, QStringLiteral("✕ حذف السطر"), [this] { remove(); }, QStringLiteral("Danger")));
    tools->addWidget(btn(this, QStringLiteral("✎ تعديل الكمية"), [this] { editq(); }));
    tools->addWidget(btn(this, QStringLiteral("－"), [this] { bump(-1); }));
    tools->addWidget(btn(this, QStringLiteral("＋"), [this] { bump(1); }));
    tools->addStretch();
    count = label({}, this, QStringLiteral("font-weight:bold;color:#64748b;"));
    tools->addWidget(count);
    cart_box->addLayout(tools);
    table = mk_tree(this,
                    {QStringLiteral("الكود"), QStringLiteral("الصنف"), QStringLiteral("الكمية"),
                     QStringLiteral("السعر"), QStringLiteral("الإجمالي")},
                    {110, 300, 80, 90, 110}, 10, QStringLiteral("Big"));
    table->setObjectName(QStringLiteral("cart"));
    table->header()->setSectionResizeMode(1, QHeaderView::Stretch); // the name takes the room
    table->installEventFilter(this);
    connect(table, &QTreeView::doubleClicked, this, [this] { editq(); });
    cart_box->addWidget(table, 1);
    body->addLayout(cart_box, 1);

    auto* side = new QFrame(this);
    side->setObjectName(QStringLiteral("side"));
    side->setFixedWidth(int(340 * SC));
    side->setStyleSheet(QStringLiteral("QFrame#side{background:white;border:1px solid #d6dce8;}"
                                       "QLabel,QCheckBox{background:white;}"));
    auto* sl = new QVBoxLayout(side);
    auto* strip = new QFrame(side);
    strip->setFixedHeight(5);
    strip->setStyleSheet(QStringLiteral("background:%1;").arg(GOLD));
    sl->addWidget(strip);
    tot_caption = label(QStringLiteral("الإجمالي"), side, QStringLiteral("color:#667085;"));
    tot_caption->setAlignment(Qt::AlignCenter);
    tot_caption->setWordWrap(true);
    sl->addWidget(tot_caption);
    tot = label(QStringLiteral("0"), side,
                QStringLiteral("color:%1;font-size:30pt;font-weight:bold;").arg(NAVY));
    tot->setObjectName(QStringLiteral("total"));
    tot->setAlignment(Qt::AlignCenter);
    sl->addWidget(tot);
    auto* dm = new QGridLayout;
    dm->addWidget(label(QStringLiteral("خصم (مبلغ أو %)"), side), 0, 0);
    disc = new QLineEdit(side);
    disc->setObjectName(QStringLiteral("disc"));
    chars(disc, 9);
    connect(disc, &QLineEdit::textChanged, this, [this] { show_(); });
    dm->addWidget(disc, 1, 0);
    if (kind == u"sale") {
        dm->addWidget(label(QStringLiteral("طريقة الدفع"), side), 0, 1);
        method = new QComboBox(side);
        method->addItems(METHODS);
        chars(method, 11);
        dm->addWidget(method, 1, 1);
    }
    sl->addLayout(dm);
    sl->addWidget(label(RLAB.value(kind), side));
    recv = new QLineEdit(side);
    recv->setObjectName(QStringLiteral("recv"));
    recv->setAlignment(Qt::AlignCenter);
    recv->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:bold;"));
    connect(recv, &QLineEdit::textChanged, this, [this] { calc(); });
    connect(recv, &QLineEdit::returnPressed, this, [this] { save(); });
    sl->addWidget(recv);
    if (kind == u"sale") {
        auto* qrow = new QHBoxLayout;
        qrow->setDirection(QBoxLayout::LeftToRight); // laid out from the left edge
        for (const auto& [caption, value] :
             {std::pair{QStringLiteral("بالضبط"), QStringLiteral("exact")},
              std::pair{QStringLiteral("آجل"), QStringLiteral("0")},
              std::pair{QStringLiteral("100"), QStringLiteral("100")},
              std::pair{QStringLiteral("200"), QStringLiteral("200")}}) {
            auto* b = btn(side, caption, [this, v = value] { quick(v); });
            b->setStyleSheet(QStringLiteral(
                "QPushButton{background:#e2e8f0;font-size:10pt;"
                "font-weight:bold;padding:6px;}QPushButton:pressed{background:#cbd5e1;}"));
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
    connect(keep, &QCheckBox::toggled, this, [this] { calc(); });
    sl->addWidget(keep);
    sl->addStretch();
    last_save =
        label({}, side,
              QStringLiteral("background:#ecfdf5;color:#047857;font-size:11pt;font-weight:bold;"));
    last_save->setObjectName(QStringLiteral("last_save"));
    last_save->setWordWrap(true);
    last_save->setAlignment(Qt::AlignCenter);
    sl->addWidget(last_save);
    auto* rrow = new QHBoxLayout;
    rrow->addWidget(label(QStringLiteral("الإيصال:"), side));
    receipt = new QComboBox(side);
    receipt->setObjectName(QStringLiteral("receipt"));
    for (const auto& [key, text] : PMODES)
        receipt->addItem(text, key);
    receipt->setCurrentIndex(std::max(0, receipt->findData(print_mode())));
    connect(receipt, &QComboBox::currentIndexChanged, this, [this] {
        try {
            put(QStringLiteral("printmode"), receipt->currentData().toString());
        } catch (const DbError&) {
        }
    });
    rrow->addWidget(receipt, 1);
    sl->addLayout(rrow);
    auto* hold_row = new QHBoxLayout;
    hold_row->addWidget(
        btn(
            side, QStringLiteral("⏸ تعليق"), [this] { hold(); }, QStringLiteral("Warn")),
        1);
    resume_btn = btn(
        side, QStringLiteral("▶ استرجاع"), [this] { resume(); }, QStringLiteral("Warn"));
    hold_row->addWidget(resume_btn, 1);
    hold_row->addWidget(
        btn(
            side, QStringLiteral("✕ مسح"), [this] { clear_cart(); }, QStringLiteral("Warn")),
        1);
    sl->addLayout(hold_row);
    save_btn = btn(
        side, QStringLiteral("✔ حفظ ") + kind_label(kind) + QStringLiteral("   (F12)"),
        [this] { save(); }, QStringLiteral("Big.Success"));
    save_btn->setObjectName(QStringLiteral("save"));
    sl->addWidget(save_btn);
    body->addWidget(side);
    root->addLayout(body, 1);
}

// ---- state ---------------------------------------------------------------------------------

double Invoice::default_price(const ProdRow& p) const {
    return rf::default_price(p, kind);
}

const ProdRow* Invoice::entry_prod() const {
    const auto it = by_entry.constFind(search->currentText());
    return it == by_entry.constEnd() ? nullptr : &prods[size_t(*it)];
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

QString Invoice::entry_text(const ProdRow& p) {
    return p.code + QStringLiteral(" - ") + p.name + QStringLiteral("  (رصيد ") + nf(p.qty) +
           QLatin1Char(')');
}

namespace {

const QString PROD_SQL =
    QStringLiteral("select id, code, name, sell, buy, qty, lastbuy, unit from products");

ProdRow prod_row(const Row& r) {
    return ProdRow{r[0].to_int(),  r[1].to_text(), r[2].to_text(), r[3].to_real(),
                   r[4].to_real(), r[5].to_real(), r[6].to_real(), r[7].to_text()};
}

} // namespace

void Invoice::refresh() {
    prods.clear();
    entries.clear();
    by_entry.clear();
    by_id.clear();
    db().each(PROD_SQL + QStringLiteral(" order by name"), {}, [this](const Row& r) {
        ProdRow p = prod_row(r);
        const QString e = entry_text(p);
        by_entry.insert(e, int(prods.size()));
        by_id.insert(p.id, int(prods.size()));
        entries << e;
        prods.push_back(std::move(p));
    });
    const QString typed = search->currentText();
    search_proxy_->setFilterFixedString(QString());
    search_model_->setStringList(entries);
    search->setEditText(typed);
    load_parties();
    show_();
    barcode->setFocus();
}

void Invoice::refresh_after_save(const Cart& saved) {
    for (const CartLine& l : saved) {
        const auto at = by_id.constFind(l.prod);
        const Rows r = q(PROD_SQL + QStringLiteral(" where id=?"), {l.prod});
        if (at == by_id.constEnd() || r.empty()) {
            refresh(); // a product came or went meanwhile: read everything
            return;
        }
        ProdRow& p = prods[size_t(*at)];
        by_entry.remove(entries[*at]);
        p = prod_row(r[0]);
        entries[*at] = entry_text(p);
        by_entry.insert(entries[*at], *at);
        search_model_->setData(search_model_->index(*at), entries[*at]);
    }
    load_parties();
    show_();
    barcode->setFocus();
}

void Invoice::load_parties() {
    const auto chosen = party_id();
    {
        QSignalBlocker block(party);
        party->clear();
        party->addItem(CASH, QVariant());
        for (const Row& r :
             q(QStringLiteral("select id, name from parties where kind=? order by name"),
               {cust_side ? QStringLiteral("c") : QStringLiteral("s")}))
            party->addItem(r[1].to_text(), r[0].to_int());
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
    const Totals t = totals(cart, disc->text(), kind);
    tot->setText(mny(t.total));
    tot_caption->setText(total_caption(t));
    count->setText(count_text(cart));
    upd_bal();
    calc();
}

void Invoice::calc() {
    const ChangeView v = change_text(kind, cart, disc->text(), recv->text(), party_id(),
                                     party->currentText(), bal_now(), keep->isChecked(), simple);
    if (!v.show_keep) {
        QSignalBlocker b(keep);
        keep->setChecked(false);
    }
    keep->setVisible(v.show_keep);
    change->setText(v.label.text);
    change->setStyleSheet(
        QStringLiteral("color:%1;font-size:%2pt;font-weight:bold;background:white;")
            .arg(v.label.color.isEmpty() ? QStringLiteral("#667085") : v.label.color)
            .arg(v.label.size ? v.label.size : 18));
}

void Invoice::upd_bal() {
    if (!party_id()) {
        bal_label->clear();
        return;
    }
    const Shown b = bal_txt(bal_now(), cust_side);
    bal_label->setText(b.text.isEmpty() ? QString() : QStringLiteral("الرصيد: ") + b.text);
    bal_label->setStyleSheet(
        QStringLiteral("font-size:12pt;font-weight:bold;color:%1;").arg(b.color));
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
        return;
    }
    recv->setText(value == u"exact" ? nf(total(cart, disc->text(), kind), false) : value);
    recv->setFocus();
    recv->end(false);
}

void Invoice::clear_cart() {
    if (!cart.empty()) {
        if (!ask().yes_no(QStringLiteral("مسح الفاتورة"),
                          QStringLiteral("تمسح الفاتورة الشغّالة كلها؟")))
            return;
        audit_now(QStringLiteral("مسح فاتورة قبل الحفظ"), kind_label(kind), cart_text(cart),
                  QStringLiteral("إجمالي ") + nf(total(cart, disc->text(), kind)));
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
    if (simple) {
        select_party(std::nullopt);
        if (method) method->setCurrentIndex(0);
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
    bool ok = false;
    const double v = QInputDialog::getDouble(
        this, QStringLiteral("الكمية"), QStringLiteral("اكتب الكمية:"), current, -1e9, 1e9, 3, &ok);
    if (!ok) return std::nullopt;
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
        say(e.text, FAIL_COLOR);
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
    if (o == search->lineEdit() && e->type() == QEvent::KeyRelease) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        static const QList<int> ignored{Qt::Key_Return, Qt::Key_Enter,  Qt::Key_Up,   Qt::Key_Down,
                                        Qt::Key_Escape, Qt::Key_Tab,    Qt::Key_Left, Qt::Key_Right,
                                        Qt::Key_Shift,  Qt::Key_Control};
        if (!ignored.contains(k)) filt();
    }
    if (o == table && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        remove();
        return true;
    }
    return Page::eventFilter(o, e);
}

void Invoice::filt() {
    QLineEdit* ed = search->lineEdit();
    const QString text = ed->text();
    const int pos = ed->cursorPosition();
    search_proxy_->setFilterFixedString(text.trimmed());
    // narrowing the list must not replace what the user is typing
    search->setEditText(text);
    ed->setCursorPosition(pos);
}

void Invoice::pr_enter() {
    const QString typed = search->currentText();
    const QString t = typed.trimmed();
    QStringList matches;
    for (const QString& e : std::as_const(entries))
        if (t.isEmpty() || e.contains(t, Qt::CaseInsensitive)) matches << e;
    if (matches.size() == 1) {
        search->setEditText(matches.front());
        pick();
        if (simple) {
            qty->setText(QStringLiteral("1"));
            add();
        } else {
            qty->setFocus();
            qty->selectAll();
        }
        return;
    }
    if (matches.size() > 1) {
        search_proxy_->setFilterFixedString(t);
        search->setEditText(typed);
        search->showPopup();
        return;
    }
    if (t.isEmpty()) return;
    if (ROLE == u"cashier") {
        say(QStringLiteral("هذا الصنف غير مسجّل - استدعِ المسؤول"), FAIL_COLOR);
        return;
    }
    if (!ask().yes_no(QStringLiteral("صنف جديد"), QStringLiteral("لا يوجد صنف اسمه ") + Q + t + Q +
                                                      QStringLiteral(". تضيفه كصنف جديد؟")))
        return;
    const auto id = quick_add_dialog({}, t, cust_side);
    if (!id) return;
    refresh();
    const Rows r = q(QStringLiteral("select code from products where id=?"), {*id});
    if (r.empty()) return;
    const QString prefix = r[0][0].to_text() + QStringLiteral(" - ");
    for (const QString& e : std::as_const(entries)) {
        if (e.startsWith(prefix)) {
            search->setEditText(e);
            break;
        }
    }
    pick();
    qty->setFocus();
    qty->selectAll();
}

void Invoice::pick() {
    if (const ProdRow* p = entry_prod()) price->setText(nf(default_price(*p), false));
}

void Invoice::add() {
    const ProdRow* pp = entry_prod();
    if (!pp) return;
    const ProdRow p = *pp;
    const double n = num(qty->text());
    const double pr = num(price->text());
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
    search_proxy_->setFilterFixedString(QString());
    search->setEditText(QString());
    qty->setText(QStringLiteral("1"));
    barcode->setFocus();
}

void Invoice::editq() {
    const auto i = cur();
    if (!i) return;
    const CartLine& l = cart[size_t(*i)];
    const auto v = ask_qty(l.name, l.qty);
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

void Invoice::new_party(std::function<void()> done) {
    const auto id = new_customer_dialog(this);
    if (!id) return;
    refresh();
    select_party(id->first);
    show_();
    say(QStringLiteral("اتسجّل العميل %1 واتختار للفاتورة").arg(id->second), OK_COLOR);
    if (done) done();
}

void Invoice::pick_customer(std::function<void()> after) {
    bool wants_new = false;
    const auto id = customer_search_dialog(this, &wants_new);
    if (wants_new) {
        new_party(after);
        return;
    }
    if (!id) return;
    refresh();
    select_party(*id);
    show_();
    barcode->setFocus();
    if (after) after();
}

void Invoice::save() {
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
        return;
    }
    reset();
    refresh_after_save(st.cart);
    last_save->setText(r.saved_msg);
    say(r.status, OK_COLOR);
    if (r.print) {
        try {
            if (!print(r.id, r.direct) && r.direct)
                say(QStringLiteral("لا يوجد Chrome أو Edge للطباعة المباشرة - فُتحت المعاينة"),
                    FAIL_COLOR);
        } catch (const Refusal& e) {
            say(e.msg, FAIL_COLOR);
        } catch (const std::exception&) {
        }
    }
}

void register_invoice_pages() {
    for (const char* k : {"sale", "buy", "sret", "bret"})
        register_page(QString::fromLatin1(k), [](QWidget* parent, const QString& kind) {
            return new Invoice(parent, kind);
        });
}

} // namespace rf
