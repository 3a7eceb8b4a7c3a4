/*
 * Shows one page for either customers or suppliers, with `kind_` choosing the wording, the rows
 * and the colours. Picking a row copies the stored party into the form; add() and update() read
 * the form back, while the other actions need only the selected id. After a successful change the
 * action calls load(), which rebuilds the rows and totals and restores the selection by id with
 * signals blocked, so the form is not refilled. Refusals and database errors reach the user
 * through Ask. Statement windows stay open beside the page and are tracked in `windows_`.
 */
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
#include "parties/party_windows.h"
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
// How long typing must rest before the table reloads. Three letters typed 100 ms apart restart the
// wait twice and cause one load, 150 ms after the third.
constexpr int SEARCH_PAUSE_MS = 150;

QLineEdit* entry(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

// ---------------------------------------------------------------- the page

PartiesScreen::PartiesScreen(QWidget* parent, const QString& kind, Ask* ask)
    : Page(parent), payment_input(pay_dialog), kind_(kind), ask_(ask) {
    // When the caller gives no Ask, the page makes its own dialogs: `own_ask_` keeps the object
    // alive and `ask_` is the pointer used in both cases.
    if (!ask_) {
        own_ask_ = std::make_unique<DialogAsk>(this);
        ask_ = own_ask_.get();
    }
    setLayoutDirection(Qt::RightToLeft);
    // Made before build_form(), which connects the search box to it.
    search_pause = new QTimer(this);
    search_pause->setSingleShot(true);
    search_pause->setInterval(SEARCH_PAUSE_MS);
    connect(search_pause, &QTimer::timeout, this, [this] { load(); });
    // Must exist before the build steps, since they fetch it through layout() and cast it to
    // QVBoxLayout. Their order is also the order on the page, and refresh() comes last because
    // load() reads the search box, the table and the totals label.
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
    // The position in this list is the grid column, so the stretch factors below must follow the
    // same order.
    const QList<QPair<QString, QLineEdit*>> fields{
        {QStringLiteral("الاسم"), name},
        {QStringLiteral("الهاتف"), phone},
        {QStringLiteral("ملاحظات"), note},
        {QStringLiteral("رصيد افتتاحي (عند الإضافة)"), opening}};
    for (int i = 0; i < fields.size(); ++i) {
        grid->addWidget(new QLabel(fields[i].first, this), 0, i);
        grid->addWidget(fields[i].second, 1, i);
    }
    // The factors 3, 2, 3 and 2 add up to 10: name and notes get about three tenths of the width
    // each, phone and opening balance about two.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 3);
    grid->setColumnStretch(3, 2);
    connect(opening, &QLineEdit::returnPressed, this, [this] { add(); });
    static_cast<QVBoxLayout*>(layout())->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(make_button(
        this, QStringLiteral("بيانات وملخص"), [this] { profile(); }, QStringLiteral("Accent")));
    buttons->addWidget(make_button(this, QStringLiteral("كشف حساب"), [this] { open_statement(); }));
    buttons->addWidget(
        make_button(this, QStringLiteral("الدفعات (تعديل / إلغاء)"), [this] { payments_list(); }));
    buttons->addWidget(make_button(this, QStringLiteral("تسجيل دفعة"), [this] { payment(); }));
    buttons->addWidget(make_button(this, QStringLiteral("حذف"), [this] { remove(); }));
    buttons->addWidget(make_button(this, QStringLiteral("تعديل"), [this] { update(); }));
    buttons->addWidget(make_button(this, QStringLiteral("إضافة"), [this] { add(); }));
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
    // textEdited fires for typing only, not for clear() or setText(), so code that changes the
    // search text has to call load() itself.
    connect(search, &QLineEdit::textEdited, search_pause, qOverload<>(&QTimer::start));
    // Enter does not wait for the pause; load() stops the timer, so the same text is not loaded a
    // second time.
    connect(search, &QLineEdit::returnPressed, this, [this] { load(); });
}

void PartiesScreen::build_table() {
    table = make_tree(this,
                    {QStringLiteral("م"), QStringLiteral("الاسم"), QStringLiteral("الهاتف"),
                     QStringLiteral("ملاحظات"), QStringLiteral("الرصيد")},
                    {int(40 * session().display_scale), int(200 * session().display_scale), int(120 * session().display_scale), int(200 * session().display_scale), int(130 * session().display_scale)},
                    // the table grows with the window; a small screen still shows the buttons
                    6);
    // what the party owes the shop in red, what the shop owes him in green
    table->model_()->fg.insert(QStringLiteral("owed"), QColor(0x04, 0x78, 0x57));
    // Only a selection made by the user gets here, because load() and select_id() block the
    // selection model's signals.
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
    // open_windows() returns a separate list, so `windows_` may change while the windows close.
    for (QDialog* w : open_windows())
        w->close();
    return true;
}

void PartiesScreen::load() {
    // This load already uses the current search text, so a pending one would only repeat it.
    search_pause->stop();
    // Read before the rows are replaced, because the selection is lost with them.
    const std::optional<qint64> kept = selected_id();
    std::vector<TreeModel::Line> lines;
    const std::vector<PartyEntry> parties = list_parties(kind_, search->text());
    lines.reserve(parties.size());
    for (const PartyEntry& p : parties) {
        QString tag;
        // The sign means opposite things for the two kinds, so it is compared with the kind. A
        // customer at 50 and a supplier at -50 both owe the shop and get `low`; a customer at -50
        // and a supplier at 50 are owed and get `owed`. Settled balances get no tag.
        if (!settled(p.balance))
            tag =
                (p.balance > 0) == (kind_ == CUSTOMERS) ? QStringLiteral("low") : QStringLiteral("owed");
        lines.push_back(table_line({QString::number(p.id), p.name, p.phone, p.note,
                                 balance_with_direction(kind_, p.balance)},
                                {Value(p.id)}, tag, lines.size()));
    }
    {
        // keeping the selection across a reload must not refill the form
        const QSignalBlocker block(table->selectionModel());
        table->model_()->set_lines(std::move(lines));
        // If the search no longer includes the party, nothing is selected, but the form keeps its
        // text.
        select_id(kept);
    }
    show_totals();
}

void PartiesScreen::show_totals() {
    // The search text is not passed on, so the totals are for the kind and do not follow the
    // filtered rows.
    const PartyTotals t = party_totals(kind_);
    const QString sym = QLatin1Char(' ') + session().currency.sym;
    // The usual debt comes first: what customers owe the shop, or what the shop owes suppliers.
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
    // The first value of a row is the party's id, put there by load(); select_id() relies on the
    // same position.
    return r[0].to_int();
}

void PartiesScreen::select_id(std::optional<qint64> id) {
    // Keeps pick() from running. Inside load() this blocker is nested, and on leaving it restores
    // the blocked state it found, so signals stay off until load() lets go of its own.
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
    // Read afresh from the database, not from the table's cells. If the party has been deleted
    // meanwhile, the form is left as it was.
    const auto card = find_party(*id);
    if (!card) return;
    name->setText(card->name);
    phone->setText(card->phone);
    note->setText(card->note);
    // An opening balance is used only when adding, so an amount typed earlier must not linger
    // beside an existing party.
    opening->clear();
}

void PartiesScreen::back_to_search() {
    // The constructor gets here through refresh() before the page is shown, and then the focus is
    // left alone.
    if (isVisible()) search->setFocus();
}

std::optional<qint64> PartiesScreen::chosen(const QString& title) {
    const auto id = selected_id();
    // The message is shown here, so callers just return when they get none. `title` tells the user
    // which action needed the row.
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
    // A shared name is allowed after a question, since parties are told apart by id.
    if (const auto same = same_party_name(kind_, typed_name))
        if (!ask().yes_no(QStringLiteral("اسم متكرر"),
                          QStringLiteral("يوجد طرف بنفس الاسم: ") + quoted(*same) +
                              QStringLiteral(".\nهل تضيف طرفاً جديداً بنفس الاسم؟")))
            return;
    std::optional<qint64> id;
    try {
        id = add_party(kind_, typed_name, phone->text(), note->text(), *balance);
    } catch (const Refusal& r) {
        // On failure the form is not cleared, so the user can correct it or try again without
        // retyping.
        ask().warn(QStringLiteral("تنبيه"), r.msg);
        return;
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"),
                    QStringLiteral("لم يُحفظ الاسم.\n") + explain_db_error(e));
        return;
    }
    for (QLineEdit* e : {name, phone, note, opening})
        e->clear();
    // Cleared before load(), or a search left from earlier could filter the new party out of the
    // table and select_id() would not find it.
    search->clear();
    load();
    // Selects the new row without triggering pick(), so the form stays empty for the next name.
    select_id(id);
    name->setFocus();
}

void PartiesScreen::update() {
    const auto id = chosen(QStringLiteral("تعديل"));
    if (!id) return;
    try {
        // The form is written to the selected id, so a changed name renames that party. On false
        // nothing was written: either a warning was shown or the user declined, and the typed text
        // stays for another try.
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
    // Asked before the confirmation, so the user is not made to confirm a deletion that cannot
    // happen. delete_party() checks again, because the answer may change while the dialog is open;
    // hence the Refusal caught below.
    if (const auto refusal = party_delete_refusal(*id)) {
        ask().error(QStringLiteral("خطأ"), *refusal);
        return;
    }
    // Falls back to an empty name if the party vanished just now; delete_party() then throws its
    // Refusal.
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
    // load() leaves the form untouched, so without this the deleted party's details would remain
    // and the add button could enter them again.
    for (QLineEdit* e : {name, phone, note, opening})
        e->clear();
    load();
    back_to_search();
}

void PartiesScreen::payment() {
    const auto id = chosen(QStringLiteral("تسجيل دفعة"));
    if (!id) return;
    const QString party_name = find_party(*id).value_or(PartyCard{}).name;
    // Called through the member that the constructor sets to pay_dialog. The first payment method
    // is offered, and value(0) gives a default value when there are none.
    const auto input = payment_input(this, QStringLiteral("تسجيل دفعة - ") + party_name, {},
                                     session().methods.value(0), true);
    // Cancelled: nothing was recorded, so there is nothing to reload.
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
    // exec() returns only after the window closes, so a local object is enough and it does not go
    // through keep().
    PaymentsWindow window(*this, *id);
    window.exec();
    back_to_search();
}

QList<QDialog*> PartiesScreen::open_windows() const {
    QList<QDialog*> open;
    // A QPointer turns null when its window is destroyed, so such entries are skipped. A window
    // that is hidden but still exists is included.
    for (const QPointer<QDialog>& w : windows_)
        if (w) open << w.data();
    return open;
}

void PartiesScreen::keep(QDialog* window) {
    // Drops the entries of destroyed windows first, so the list does not grow with each statement
    // opened.
    windows_.removeAll(nullptr);
    windows_ << window;
    window->show();
    window->raise();
}

// ---------------------------------------------------------------- payments window

StatementWindow* PartiesScreen::open_statement(std::optional<qint64> party) {
    // A caller may name the party; otherwise the selected row is used, and with none selected the
    // user is told and null is returned.
    if (!party) party = chosen(QStringLiteral("كشف حساب"));
    if (!party) return nullptr;
    auto* w = new StatementWindow(*this, *party);
    // Until keep() takes it, the window belongs to this function, so a false result means deleting
    // it here. Callers must expect null.
    if (!w->show_period()) {
        delete w;
        load();
        return nullptr;
    }
    keep(w);
    return w;
}

// Both page keys build the same class; the kind passed here is the only difference between them.
void register_parties_pages() {
    register_page(QStringLiteral("cust"), [](QWidget* parent, const QString&) {
        return new PartiesScreen(parent, CUSTOMERS);
    });
    register_page(QStringLiteral("supp"), [](QWidget* parent, const QString&) {
        return new PartiesScreen(parent, SUPPLIERS);
    });
}

} // namespace rf
