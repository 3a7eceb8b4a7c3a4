#include "parties/parties_screen.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/files.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "ledger/voids.h"
#include "parties/parties.h"
#include "parties/party_accounts.h"
#include "parties/payments.h"
#include "printing/print.h"
#include "ui/ask_dialogs.h"
#include "ui/theme.h"
#include "ui/tree.h"
#include "ui/widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace rf {

namespace {

const QString NOT_ALLOWED = QStringLiteral("غير مسموح");
const QString PICK_FIRST = QStringLiteral("اختر الاسم من الجدول أولاً.");
constexpr int SEARCH_PAUSE_MS = 150;

QLineEdit* entry(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setAlignment(Qt::AlignRight);
    return e;
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A window of its own that belongs to the page: rebuilt or closed with it.
void make_independent(QDialog* d, const QString& title, int width, int height) {
    d->setWindowFlag(Qt::Window);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setLayoutDirection(Qt::RightToLeft);
    d->setWindowTitle(title);
    d->resize(geo_size(width, height));
}

QString money_cell(const std::optional<double>& v) {
    return v ? format_money(*v) : QString();
}

TreeModel::Line line_of(QStringList cells, Row values, const QString& tag, size_t row) {
    return {std::move(cells), std::move(values), {tag, stripe(row)}};
}

} // namespace

// ---------------------------------------------------------------- the page

PartiesScreen::PartiesScreen(QWidget* parent, const QString& kind, Ask* ask)
    : Page(parent), payment_input(pay_dialog), kind_(kind), ask_(ask) {
    if (!ask_) {
        own_ask_ = std::make_unique<DialogAsk>(this);
        ask_ = own_ask_.get();
    }
    setLayoutDirection(Qt::RightToLeft);
    search_pause = new QTimer(this);
    search_pause->setSingleShot(true);
    search_pause->setInterval(SEARCH_PAUSE_MS);
    connect(search_pause, &QTimer::timeout, this, [this] { load(); });
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    build_form();
    build_table();
    refresh();
}

PartiesScreen::~PartiesScreen() = default;

void PartiesScreen::build_form() {
    auto* grid = new QGridLayout;
    name = entry(this);
    phone = entry(this);
    note = entry(this);
    opening = entry(this);
    opening->setToolTip(opening_balance_hint(kind_));
    opening->setPlaceholderText(QStringLiteral("0"));
    const QList<QPair<QString, QLineEdit*>> fields{
        {QStringLiteral("الاسم"), name},
        {QStringLiteral("الهاتف"), phone},
        {QStringLiteral("ملاحظات"), note},
        {QStringLiteral("رصيد افتتاحي (عند الإضافة)"), opening}};
    for (int i = 0; i < fields.size(); ++i) {
        grid->addWidget(new QLabel(fields[i].first, this), 0, i);
        grid->addWidget(fields[i].second, 1, i);
    }
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 3);
    grid->setColumnStretch(3, 2);
    connect(opening, &QLineEdit::returnPressed, this, [this] { add(); });
    static_cast<QVBoxLayout*>(layout())->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn(
        this, QStringLiteral("بيانات وملخص"), [this] { profile(); }, QStringLiteral("Accent")));
    buttons->addWidget(btn(this, QStringLiteral("كشف حساب"), [this] { open_statement(); }));
    buttons->addWidget(
        btn(this, QStringLiteral("الدفعات (تعديل / إلغاء)"), [this] { payments_list(); }));
    buttons->addWidget(btn(this, QStringLiteral("تسجيل دفعة"), [this] { payment(); }));
    buttons->addWidget(btn(this, QStringLiteral("حذف"), [this] { remove(); }));
    buttons->addWidget(btn(this, QStringLiteral("تعديل"), [this] { update(); }));
    buttons->addWidget(btn(this, QStringLiteral("إضافة"), [this] { add(); }));
    buttons->addStretch();
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);

    // the search with the totals beside it, above the table
    auto* over_table = new QHBoxLayout;
    over_table->addWidget(new QLabel(QStringLiteral("بحث:"), this));
    search = entry(this);
    search->setPlaceholderText(QStringLiteral("بالاسم أو الهاتف"));
    search->setObjectName(QStringLiteral("search"));
    width_in_chars(search, 24);
    over_table->addWidget(search);
    over_table->addSpacing(16);
    totals = new QLabel(this);
    totals->setObjectName(QStringLiteral("totals"));
    totals->setStyleSheet(QStringLiteral("font-weight:bold"));
    // long totals are cut rather than widen the page
    totals->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    over_table->addWidget(totals, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(over_table);
    connect(search, &QLineEdit::textEdited, search_pause, qOverload<>(&QTimer::start));
    connect(search, &QLineEdit::returnPressed, this, [this] { load(); });
}

void PartiesScreen::build_table() {
    table = mk_tree(this,
                    {QStringLiteral("م"), QStringLiteral("الاسم"), QStringLiteral("الهاتف"),
                     QStringLiteral("ملاحظات"), QStringLiteral("الرصيد")},
                    {int(40 * session().display_scale), int(200 * session().display_scale), int(120 * session().display_scale), int(200 * session().display_scale), int(130 * session().display_scale)},
                    // the table grows with the window; a small screen still shows the buttons
                    6);
    // what the party owes the shop in red, what the shop owes him in green
    table->model_()->fg.insert(QStringLiteral("owed"), QColor(0x04, 0x78, 0x57));
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { pick(); });
    connect(table, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) profile();
    });
    static_cast<QVBoxLayout*>(layout())->addWidget(table, 1);
}

void PartiesScreen::refresh() {
    load();
    back_to_search();
}

bool PartiesScreen::park_unsaved() {
    for (QDialog* w : open_windows())
        w->close();
    return true;
}

void PartiesScreen::load() {
    search_pause->stop();
    const std::optional<qint64> kept = selected_id();
    std::vector<TreeModel::Line> lines;
    const std::vector<PartyEntry> parties = list_parties(kind_, search->text());
    lines.reserve(parties.size());
    for (const PartyEntry& p : parties) {
        QString tag;
        if (!settled(p.balance))
            tag =
                (p.balance > 0) == (kind_ == CUSTOMERS) ? QStringLiteral("low") : QStringLiteral("owed");
        lines.push_back(line_of({QString::number(p.id), p.name, p.phone, p.note,
                                 balance_with_direction(kind_, p.balance)},
                                {Value(p.id)}, tag, lines.size()));
    }
    {
        // keeping the selection across a reload must not refill the form
        const QSignalBlocker block(table->selectionModel());
        table->model_()->set_lines(std::move(lines));
        select_id(kept);
    }
    show_totals();
}

void PartiesScreen::show_totals() {
    const PartyTotals t = party_totals(kind_);
    const QString sym = QLatin1Char(' ') + session().currency.sym;
    totals->setText(kind_ == CUSTOMERS
                        ? QStringLiteral("إجمالي ما على العملاء: ") + format_money(t.owed_to_shop) + sym +
                              QStringLiteral("     |     مقدّم من العملاء (لهم لدينا): ") +
                              format_money(t.owed_by_shop) + sym
                        : QStringLiteral("إجمالي المستحق للموردين: ") + format_money(t.owed_by_shop) + sym +
                              QStringLiteral("     |     لنا عند الموردين: ") +
                              format_money(t.owed_to_shop) + sym);
}

std::optional<qint64> PartiesScreen::selected_id() const {
    const Row r = table->selected();
    if (r.empty()) return std::nullopt;
    return r[0].to_int();
}

void PartiesScreen::select_id(std::optional<qint64> id) {
    const QSignalBlocker block(table->selectionModel());
    table->clearSelection();
    if (!id) return;
    for (int row = 0; row < table->rows(); ++row)
        if (table->row_values(row)[0].to_int() == *id) {
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
            table->scrollTo(table->model()->index(row, 0));
            return;
        }
}

void PartiesScreen::pick() {
    const auto id = selected_id();
    if (!id) return;
    const auto card = find_party(*id);
    if (!card) return;
    name->setText(card->name);
    phone->setText(card->phone);
    note->setText(card->note);
    opening->clear();
}

void PartiesScreen::back_to_search() {
    if (isVisible()) search->setFocus();
}

std::optional<qint64> PartiesScreen::chosen(const QString& title) {
    const auto id = selected_id();
    if (!id) ask().info(title, PICK_FIRST);
    return id;
}

bool PartiesScreen::owner_only(const QString& refusal) {
    if (session().role == OWNER) return true;
    ask().warn(NOT_ALLOWED, refusal);
    return false;
}

void PartiesScreen::add() {
    const QString typed_name = name->text().trimmed();
    if (typed_name.isEmpty()) return;
    const auto balance = read_opening_balance(opening->text());
    if (!balance) {
        ask().warn(QStringLiteral("تنبيه"), opening_balance_refusal(kind_));
        return;
    }
    if (const auto same = same_party_name(kind_, typed_name))
        if (!ask().yes_no(QStringLiteral("اسم متكرر"),
                          QStringLiteral("يوجد طرف بنفس الاسم: ") + quoted(*same) +
                              QStringLiteral(".\nهل تضيف طرفاً جديداً بنفس الاسم؟")))
            return;
    std::optional<qint64> id;
    try {
        id = add_party(kind_, typed_name, phone->text(), note->text(), *balance);
    } catch (const Refusal& r) {
        ask().warn(QStringLiteral("تنبيه"), r.msg);
        return;
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"),
                    QStringLiteral("لم يُحفظ الاسم.\n") + explain_db_error(e));
        return;
    }
    for (QLineEdit* e : {name, phone, note, opening})
        e->clear();
    search->clear();
    load();
    select_id(id);
    name->setFocus();
}

void PartiesScreen::update() {
    const auto id = chosen(QStringLiteral("تعديل"));
    if (!id) return;
    try {
        if (!update_party(*id, name->text(), phone->text(), note->text(), ask())) return;
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"),
                    QStringLiteral("لم يُحفظ التعديل.\n") + explain_db_error(e));
        return;
    }
    load();
    back_to_search();
}

void PartiesScreen::remove() {
    if (!owner_only(QStringLiteral("الحذف لصاحب المحل فقط"))) return;
    const auto id = chosen(QStringLiteral("حذف"));
    if (!id) return;
    if (const auto refusal = party_delete_refusal(*id)) {
        ask().error(QStringLiteral("خطأ"), *refusal);
        return;
    }
    const QString party_name = find_party(*id).value_or(PartyCard{}).name;
    if (!ask().yes_no(QStringLiteral("تأكيد"),
                      QStringLiteral("حذف ") + quoted(party_name) + QStringLiteral("؟")))
        return;
    try {
        delete_party(*id);
    } catch (const Refusal& r) {
        ask().error(QStringLiteral("خطأ"), r.msg);
        return;
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"), QStringLiteral("لم يُحذف.\n") + explain_db_error(e));
        return;
    }
    for (QLineEdit* e : {name, phone, note, opening})
        e->clear();
    load();
    back_to_search();
}

void PartiesScreen::payment() {
    const auto id = chosen(QStringLiteral("تسجيل دفعة"));
    if (!id) return;
    const QString party_name = find_party(*id).value_or(PartyCard{}).name;
    const auto input = payment_input(this, QStringLiteral("تسجيل دفعة - ") + party_name, {},
                                     session().methods.value(0), true);
    if (!input) return back_to_search();
    try {
        record_payment(*id, input->amount, input->method, input->note, input->date);
    } catch (const Refusal& r) {
        ask().error(QStringLiteral("خطأ"), QStringLiteral("الدفعة متسجّلتش.\n") + r.msg);
        return;
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"),
                    QStringLiteral("الدفعة متسجّلتش.\n") + explain_db_error(e));
        return;
    }
    load();
    back_to_search();
}

void PartiesScreen::payments_list() {
    const auto id = selected_id();
    if (!id) {
        ask().info(QStringLiteral("الدفعات"), QStringLiteral("اختر الطرف أولاً."));
        return;
    }
    PaymentsWindow window(*this, *id);
    window.exec();
    back_to_search();
}

QList<QDialog*> PartiesScreen::open_windows() const {
    QList<QDialog*> open;
    for (const QPointer<QDialog>& w : windows_)
        if (w) open << w.data();
    return open;
}

void PartiesScreen::keep(QDialog* window) {
    windows_.removeAll(nullptr);
    windows_ << window;
    window->show();
    window->raise();
}

// ---------------------------------------------------------------- payments window

PaymentsWindow::PaymentsWindow(PartiesScreen& page, qint64 party)
    : QDialog(&page), page_(page), party_(party) {
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(
        QStringLiteral("دفعات - ") +
        find_party(party).value_or(PartyCard{}).name);
    resize(geo_size(780, 440));
    auto* lay = new QVBoxLayout(this);
    table = mk_tree(
        this,
        {QStringLiteral("م"), QStringLiteral("التاريخ"), QStringLiteral("المبلغ"),
         QStringLiteral("الطريقة"), QStringLiteral("المستخدم"), QStringLiteral("ملاحظات")},
        {int(50 * session().display_scale), int(110 * session().display_scale), int(100 * session().display_scale), int(120 * session().display_scale), int(120 * session().display_scale), int(220 * session().display_scale)},
        10, QStringLiteral("Big"));
    lay->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn(
        this, QStringLiteral("تعديل المبلغ / الطريقة"), [this] { edit_selected(); },
        QStringLiteral("Accent")));
    buttons->addWidget(btn(
        this, QStringLiteral("إلغاء الدفعة"), [this] { cancel_selected(); },
        QStringLiteral("Danger")));
    buttons->addStretch();
    lay->addLayout(buttons);
    reload();
}

void PaymentsWindow::reload() {
    const auto kept = selected_id();
    std::vector<TreeModel::Line> lines;
    for (const PaymentEntry& p : party_payments(party_))
        lines.push_back(
            line_of({QString::number(p.id), p.date, format_money(p.amount), p.method, p.usr, p.note},
                    {Value(p.id)}, {}, lines.size()));
    table->model_()->set_lines(std::move(lines));
    if (kept)
        for (int row = 0; row < table->rows(); ++row)
            if (table->row_values(row)[0].to_int() == *kept)
                table->selectionModel()->select(table->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
}

std::optional<qint64> PaymentsWindow::selected_id() const {
    const Row r = table->selected();
    if (r.empty()) return std::nullopt;
    return r[0].to_int();
}

void PaymentsWindow::edit_selected() {
    if (!page_.owner_only(QStringLiteral("تعديل الدفعات لصاحب المحل فقط"))) return;
    const auto id = selected_id();
    if (!id) {
        page_.ask().info(QStringLiteral("الدفعات"), QStringLiteral("اختر الدفعة من الجدول أولاً."));
        return;
    }
    const auto stored = find_payment(*id);
    if (!stored) return reload();
    const double old = stored->amount;
    const QString old_method = stored->method;
    try {
        if (old_method == OPENING_BALANCE) {
            QString typed = format_number(-old, false);
            while (true) {
                const auto answer = page_.ask().text(QStringLiteral("تعديل رصيد افتتاحي"),
                                                     opening_balance_question(page_.kind()), typed);
                if (!answer) return;
                typed = *answer;
                if (const auto balance = read_opening_balance(typed)) {
                    if (std::abs(*balance + old) < 1e-9) return;
                    edit_opening_balance(*id, *balance);
                    break;
                }
                page_.ask().warn(QStringLiteral("تنبيه"), opening_balance_refusal(page_.kind()));
            }
        } else {
            const auto input = page_.payment_input(this, QStringLiteral("تعديل دفعة"),
                                                   format_number(old, false), old_method, false);
            if (!input) return;
            if (std::abs(input->amount - old) < 0.000000001 && input->method == old_method) return;
            pay_edit(*id, input->amount, input->method);
        }
    } catch (const Refusal& e) {
        page_.ask().error(QStringLiteral("خطأ"), QStringLiteral("التعديل متمش.\n") + e.msg);
        return;
    } catch (const DbError& e) {
        page_.ask().error(QStringLiteral("خطأ"),
                          QStringLiteral("التعديل متمش.\n") + explain_db_error(e));
        return;
    }
    reload();
    page_.load();
}

void PaymentsWindow::cancel_selected() {
    if (!page_.owner_only(QStringLiteral("إلغاء الدفعات لصاحب المحل فقط"))) return;
    const auto id = selected_id();
    if (!id) {
        page_.ask().info(QStringLiteral("الدفعات"), QStringLiteral("اختر الدفعة من الجدول أولاً."));
        return;
    }
    if (!page_.ask().yes_no(
            QStringLiteral("تأكيد"),
            QStringLiteral("هل تريد إلغاء هذه الدفعة؟ سيعود الرصيد كما كان قبلها.")))
        return;
    const auto reason =
        page_.ask().text(QStringLiteral("سبب الإلغاء"), QStringLiteral("سبب الإلغاء (مطلوب):"));
    if (!reason) return;
    try {
        pay_cancel(*id, *reason);
    } catch (const Refusal& r) {
        page_.ask().warn(QStringLiteral("تنبيه"), r.msg);
        return;
    } catch (const DbError& e) {
        page_.ask().error(QStringLiteral("خطأ"),
                          QStringLiteral("الإلغاء متمش.\n") + explain_db_error(e));
        return;
    }
    reload();
    page_.load();
}

// ---------------------------------------------------------------- profile

QDialog* PartiesScreen::profile(std::optional<qint64> party) {
    if (!party) party = selected_id();
    if (!party) {
        ask().info(QStringLiteral("بيانات الطرف"), PICK_FIRST);
        return nullptr;
    }
    const auto pr = party_profile(*party);
    if (!pr) {
        ask().warn(QStringLiteral("تنبيه"), QStringLiteral("هذا الطرف لم يعد موجوداً."));
        load();
        return nullptr;
    }
    const bool customer = pr->kind == CUSTOMERS;
    const QString sym = QLatin1Char(' ') + session().currency.sym;
    auto* d = new QDialog(this);
    d->setObjectName(QStringLiteral("profile"));
    d->setProperty("party", pr->id);
    make_independent(
        d,
        (customer ? QStringLiteral("ملف العميل - ") : QStringLiteral("ملف المورد - ")) + pr->name,
        860, 660);
    auto* lay = new QVBoxLayout(d);
    auto* title = plain_label(pr->name, d);
    title->setStyleSheet(QStringLiteral("font-size:20pt;font-weight:bold"));
    lay->addWidget(title);
    QStringList details;
    if (!pr->phone.isEmpty()) details << QStringLiteral("الهاتف: ") + pr->phone;
    if (!pr->note.isEmpty()) details << QStringLiteral("ملاحظات: ") + pr->note;
    if (!details.isEmpty()) {
        auto* line = plain_label(details.join(QStringLiteral("   |   ")), d);
        line->setStyleSheet(QStringLiteral("color:#667085"));
        lay->addWidget(line);
    }

    const BalanceText balance = balance_text(pr->kind, pr->balance);
    const struct {
        QString caption, value, color;
        int size;
        const char* object;
    } cards[] = {
        {QStringLiteral("الرصيد الحالي"), balance.text, tone_color(balance.tone), 15, "balance"},
        {customer ? QStringLiteral("إجمالي مشترياته (بعد المرتجعات)")
                  : QStringLiteral("إجمالي مشترياتنا منه (بعد المرتجعات)"),
         format_money(pr->net_total) + sym, INK, 17, "net_total"},
        {customer ? QStringLiteral("ما دفعه (فواتير + دفعات)")
                  : QStringLiteral("ما دفعناه له (فواتير + دفعات)"),
         format_money(pr->net_paid + pr->payments) + sym, INK, 17, "paid"},
        {QStringLiteral("آخر تعامل"),
         pr->last_dealing + QStringLiteral("\n%1 فاتورة").arg(pr->invoices), INK, 14, "last"},
    };
    auto* row = new QHBoxLayout;
    for (const auto& c : cards) {
        auto* card = new QFrame(d);
        card->setObjectName(QStringLiteral("card"));
        card->setStyleSheet(QStringLiteral("QFrame#card{background:white;border:1px solid %1;"
                                           "border-top:4px solid %2;}")
                                .arg(LINE, GOLD));
        auto* inner = new QVBoxLayout(card);
        auto* caption = new QLabel(c.caption, card);
        caption->setStyleSheet(QStringLiteral("color:#667085"));
        inner->addWidget(caption);
        auto* value = plain_label(c.value, card);
        value->setObjectName(QString::fromLatin1(c.object));
        value->setWordWrap(true);
        value->setMaximumWidth(int(190 * session().display_scale));
        value->setStyleSheet(
            QStringLiteral("font-weight:bold;font-size:%1pt;color:%2").arg(c.size).arg(c.color));
        inner->addWidget(value);
        row->addWidget(card, 1);
    }
    lay->addLayout(row);

    auto* tabs = new QTabWidget(d);
    auto* products_tab = new QWidget(tabs);
    auto* products_lay = new QVBoxLayout(products_tab);
    Tree* products = mk_tree(products_tab,
                             {QStringLiteral("الصنف"), QStringLiteral("الكمية"),
                              QStringLiteral("القيمة"), QStringLiteral("آخر مرة")},
                             {int(320 * session().display_scale), int(100 * session().display_scale), int(130 * session().display_scale), int(110 * session().display_scale)}, 10,
                             QStringLiteral("Big"));
    products->setObjectName(QStringLiteral("products"));
    std::vector<TreeModel::Line> product_lines;
    for (const ProductDealt& p : pr->products)
        product_lines.push_back(
            line_of({p.name, format_number(p.qty), format_money(p.value), p.last}, {}, {}, product_lines.size()));
    products->model_()->set_lines(std::move(product_lines));
    products_lay->addWidget(products, 1);
    if (pr->products.empty()) {
        auto* none = new QLabel(QStringLiteral("لا توجد فواتير مسجّلة بعد."), products_tab);
        none->setObjectName(QStringLiteral("no_invoices"));
        none->setStyleSheet(QStringLiteral("color:#667085"));
        products_lay->addWidget(none);
    }
    tabs->addTab(products_tab, customer ? QStringLiteral("  الأصناف التي اشتراها  ")
                                        : QStringLiteral("  الأصناف التي اشتريناها منه  "));
    Tree* events =
        mk_tree(tabs,
                {QStringLiteral("التاريخ"), QStringLiteral("البيان"), QStringLiteral("الإجمالي"),
                 QStringLiteral("المدفوع"), QStringLiteral("المتبقي")},
                {int(110 * session().display_scale), int(200 * session().display_scale), int(120 * session().display_scale), int(120 * session().display_scale), int(120 * session().display_scale)}, 10,
                QStringLiteral("Big"));
    events->setObjectName(QStringLiteral("events"));
    std::vector<TreeModel::Line> event_lines;
    for (const AccountEvent& e : pr->events)
        event_lines.push_back(line_of(
            {e.date, e.label, money_cell(e.total), money_cell(e.paid), money_cell(e.remaining)}, {},
            {}, event_lines.size()));
    events->model_()->set_lines(std::move(event_lines));
    tabs->addTab(events, QStringLiteral("  الفواتير والدفعات  "));
    lay->addWidget(tabs, 1);

    auto* buttons = new QHBoxLayout;
    const qint64 id = pr->id;
    // the statement of the party this window shows, whatever the table has selected since
    auto* full = btn(
        d, QStringLiteral("كشف الحساب الكامل"), [this, id] { open_statement(id); }, QStringLiteral("Accent"));
    full->setObjectName(QStringLiteral("statement"));
    buttons->addWidget(full);
    buttons->addWidget(btn(d, QStringLiteral("إغلاق"), [d] { d->close(); }));
    buttons->addStretch();
    lay->addLayout(buttons);
    keep(d);
    return d;
}

// ---------------------------------------------------------------- statement

StatementWindow* PartiesScreen::open_statement(std::optional<qint64> party) {
    if (!party) party = chosen(QStringLiteral("كشف حساب"));
    if (!party) return nullptr;
    auto* w = new StatementWindow(*this, *party);
    if (!w->show_period()) {
        delete w;
        load();
        return nullptr;
    }
    keep(w);
    return w;
}

StatementWindow::StatementWindow(PartiesScreen& page, qint64 party)
    : QDialog(&page), page_(page), party_(party) {
    setObjectName(QStringLiteral("statement"));
    const QString party_name = find_party(party).value_or(PartyCard{}).name;
    make_independent(this, QStringLiteral("كشف حساب - ") + party_name, 900, 520);
    auto* lay = new QVBoxLayout(this);
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("من:"), this));
    from = new QLineEdit(this);
    from->setPlaceholderText(QStringLiteral("من البداية"));
    from->setAlignment(Qt::AlignCenter);
    width_in_chars(from, 12);
    period->addWidget(from);
    period->addWidget(new QLabel(QStringLiteral("إلى:"), this));
    to = new QLineEdit(this);
    to->setPlaceholderText(QStringLiteral("حتى اليوم"));
    to->setAlignment(Qt::AlignCenter);
    width_in_chars(to, 12);
    period->addWidget(to);
    period->addWidget(btn(this, QStringLiteral("عرض"), [this] { show_period(); }));
    period->addStretch();
    period->addWidget(btn(this, QStringLiteral("طباعة (A4)"), [this] { print(); }));
    period->addWidget(btn(this, QStringLiteral("حفظ كملف"), [this] { save_as_file(); }));
    lay->addLayout(period);
    for (QLineEdit* e : {from, to})
        connect(e, &QLineEdit::returnPressed, this, [this] { show_period(); });

    table =
        mk_tree(this,
                {QStringLiteral("التاريخ"), QStringLiteral("البيان"), QStringLiteral("الإجمالي"),
                 QStringLiteral("المدفوع"), QStringLiteral("الأثر على الرصيد"),
                 QStringLiteral("الرصيد"), QStringLiteral("ملاحظات")},
                {int(95 * session().display_scale), int(170 * session().display_scale), int(90 * session().display_scale), int(90 * session().display_scale), int(110 * session().display_scale),
                 int(90 * session().display_scale), int(200 * session().display_scale)},
                12);
    lay->addWidget(table, 1);
    balance_line = new QLabel(this);
    balance_line->setObjectName(QStringLiteral("balance"));
    balance_line->setTextFormat(Qt::PlainText);
    balance_line->setStyleSheet(QStringLiteral("font-weight:bold;font-size:12pt"));
    lay->addWidget(balance_line);
    auto* hint = new QLabel(
        QStringLiteral("يظهر المرتجع باللون الأحمر وبقيمة سالبة. الأثر = الإجمالي - المدفوع."),
        this);
    hint->setStyleSheet(QStringLiteral("color:#667085"));
    lay->addWidget(hint);
    warning = new QLabel(this);
    warning->setObjectName(QStringLiteral("warning"));
    warning->setTextFormat(Qt::PlainText);
    warning->setStyleSheet(QStringLiteral("color:#c1121f;font-weight:bold"));
    lay->addWidget(warning);
    auto* close = btn(this, QStringLiteral("إغلاق"), [this] { this->close(); });
    lay->addWidget(close, 0, Qt::AlignLeft);
}

StatementWindow::~StatementWindow() = default;

bool StatementWindow::show_period() {
    Statement s;
    try {
        s = account_statement(party_, from->text(), to->text());
    } catch (const Refusal& r) {
        page_.ask().warn(QStringLiteral("تنبيه"), r.msg);
        return false;
    }
    std::vector<TreeModel::Line> lines;
    if (!s.from.isEmpty())
        lines.push_back(line_of(
            {s.from, QStringLiteral("رصيد أول المدة"), {}, {}, {}, format_money(s.opening), {}}, {}, {}, 0));
    for (const StatementLine& l : s.lines)
        lines.push_back(line_of({l.date, l.label, money_cell(l.total), money_cell(l.paid),
                                 format_money(l.effect), format_money(l.balance), l.note},
                                {}, l.is_return ? QStringLiteral("low") : QString(), lines.size()));
    table->model_()->set_lines(std::move(lines));
    table->scrollToBottom();
    balance_line->setText(statement_balance_line(s));
    const QString warn = statement_warning(s);
    warning->setText(warn);
    warning->setVisible(!warn.isEmpty());
    from->setText(s.from);
    to->setText(s.to);
    shown_ = std::make_unique<Statement>(std::move(s));
    return true;
}

void StatementWindow::print() {
    if (!show_period()) return;
    try {
        open_printed_page(write_tmp_html(statement_html(*shown_, true)), false);
    } catch (const Refusal& r) {
        page_.ask().error(QStringLiteral("خطأ"), QStringLiteral("تعذّرت الطباعة.\n") + r.msg);
    }
}

void StatementWindow::save_as_file() {
    if (!show_period()) return;
    const auto path = page_.ask().save_file(
        QStringLiteral("حفظ كشف الحساب"),
        QStringLiteral("كشف حساب - %1.html").arg(file_name_part(shown_->name)),
        QStringLiteral("صفحة ويب (*.html)"));
    if (!path) return;
    try {
        write_file_safely(*path, statement_html(*shown_, false).toUtf8());
    } catch (const Refusal& r) {
        page_.ask().error(QStringLiteral("خطأ"), r.msg);
        return;
    }
    page_.ask().info(QStringLiteral("تم"),
                     QStringLiteral("تم حفظ كشف الحساب. يمكن فتحه في أي متصفح أو إرساله كما هو."));
}

void register_parties_pages() {
    register_page(QStringLiteral("cust"), [](QWidget* parent, const QString&) {
        return new PartiesScreen(parent, CUSTOMERS);
    });
    register_page(QStringLiteral("supp"), [](QWidget* parent, const QString&) {
        return new PartiesScreen(parent, SUPPLIERS);
    });
}

} // namespace rf
