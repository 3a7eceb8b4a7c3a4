/*
 * Turns scans, name searches and typed figures into lines of one cart, keeps the figures on screen
 * in step with it, and posts it as an invoice. A scan or a checked manual entry ends in
 * merge_line, then show_cart redraws the table and recomputes the total, the party's balance and
 * the change from the cart and the text in the fields. Saving copies those same fields into an
 * InvoiceState for post_invoice, and a successful save empties the screen before anything is
 * printed. Most paths end by giving the keyboard back to the barcode field, so that the next scan
 * lands there.
 */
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


// The simple layout needs all three conditions: a sale, a cashier session and the setting at "1".
// It is decided here, when the screen is built. A caller may lend its own Ask to answer the
// questions; with a null one the screen makes a DialogAsk and owns it, so ask() has something to
// dereference.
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





// ---- state ---------------------------------------------------------------------------------

double InvoiceScreen::default_price(const ProductRow& p) const {
    // original_field can be null, and an empty number then stands for "no original sale named".
    return counter_price(p, kind, original_field ? original_field->text() : QString());
}

const ProductRow* InvoiceScreen::entered_product() const {
    return search->chosen();
}

// Reads the cart position from the sixth cell, which show_cart fills with the line's index, rather
// than trusting the row's place in the table. A row with fewer than six cells means nothing is
// selected.
std::optional<int> InvoiceScreen::selected_line() const {
    const Row r = table->selected();
    if (r.size() < 6) return std::nullopt;
    return int(r[5].to_int());
}

// Empty means cash: the first entry of the box is added without item data, while load_parties
// gives the party entries their id.
std::optional<qint64> InvoiceScreen::party_id() const {
    const QVariant v = party->currentData();
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toLongLong();
}

std::optional<double> InvoiceScreen::return_rate() const {
    return return_tax_rate(kind, original_field ? original_field->text() : QString());
}

// Needs original_field to exist. priced_for_ remembers the number the lines were last priced for,
// so follow_named_sale can compare the old number with the new one. A non-empty status text is the
// sign that the cart was repriced. The cart is redrawn even without repricing, because the
// return's tax rate in the totals also depends on this number.
void InvoiceScreen::follow_original() {
    const QString now = original_field->text();
    const Repriced r = follow_named_sale(cart, kind, priced_for_, now);
    priced_for_ = now;
    const bool repriced = !r.status.text.isEmpty();
    if (repriced) cart = r.cart;
    show_cart();
    if (repriced) show_status(r.status.text, r.status.tone);
}

Totals InvoiceScreen::invoice_totals() const {
    return totals(cart, discount_field->text(), kind, return_rate());
}

QString InvoiceScreen::party_kind() const {
    return faces_customer ? CUSTOMERS : SUPPLIERS;
}

// Empty for a cash invoice, for a party that is no longer found and for a failed read alike. The
// balance is only shown here, so a database error must not stop the drawing of the cart.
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

// No id, or an id the list does not hold (findData gives -1), selects entry 0, which is cash.
void InvoiceScreen::select_party(std::optional<qint64> id) {
    const int i = id ? party->findData(*id) : 0;
    party->setCurrentIndex(i < 0 ? 0 : i);
}

// ---- drawing -------------------------------------------------------------------------------

void InvoiceScreen::refresh() {
    // The order matters: the party list must be current before show_cart, which reads the chosen
    // party's balance and name.
    search->sync();
    load_parties();
    follow_ledger_date();
    show_cart();
    barcode->setFocus();
}

void InvoiceScreen::refresh_after_save() {
    refresh();
}

// The list is compared in the order it was read, so an unchanged list costs neither a sort nor a
// refill.
void InvoiceScreen::load_parties() {
    PartyNames read = party_names_as_added(party_kind());
    // thousands of customers: sorted and put into the box again only when the list differs
    if (read != parties_read_) {
        parties_read_ = read;
        const PartyNames parties = in_folded_name_order(std::move(read));
        // Taken before clear(), which loses the selection. It is found again by id, since its
        // position may have moved; a party no longer in the list falls back to cash.
        const auto chosen = party_id();
        // Without this, clearing and filling the box would emit selection changes while its
        // entries still lack their ids.
        QSignalBlocker block(party);
        QStringList names{CASH};
        for (const auto& p : parties)
            names << p.second;
        party->clear();
        party->addItems(names);
        // Entry 0 is cash, so parties[0] belongs to entry 1 and so on.
        for (int i = 0; i < int(parties.size()); ++i)
            party->setItemData(i + 1, parties[size_t(i)].first);
        select_party(chosen);
    }
    // A failed count leaves 0, and the button is then drawn without a number.
    int held = 0;
    try {
        held = held_count(kind);
    } catch (const DbError&) {
    }
    resume_btn->setText(held ? QStringLiteral("▶ استرجاع (%1)").arg(held)
                             : QStringLiteral("▶ استرجاع"));
}

// Redraws everything derived from the cart, so each change to the cart must be followed by a call.
// `row` is the line to select and scroll to; an index outside the cart is ignored.
void InvoiceScreen::show_cart(std::optional<int> row) {
    Rows rows;
    rows.reserve(cart.size());
    for (size_t i = 0; i < cart.size(); ++i) {
        const CartLine& l = cart[i];
        // The last value is the line's index in the cart, which selected_line reads back.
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
    // While the received amount follows the total it is rewritten at each redraw, with signals
    // blocked so that the write does not look like typing. It must happen before update_change
    // below, which reads this field.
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


// Works from the texts as typed, so it can run after any edit without a redraw of the table.
void InvoiceScreen::update_change() {
    const ChangeView v = change_text(kind, cart, discount_field->text(), received_field->text(), party_id(),
                                     party->currentText(), party_balance(), keep_change_box->isChecked(), simple,
                                     return_rate());
    // A hidden box must not stay ticked: save() reads its state whether or not it is visible.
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

// The strip is updated before the cash case returns, so the text of the previous party is wiped
// there too.
void InvoiceScreen::update_balance() {
    // the balance is read once for the label and the simple mode's strip
    const auto balance = party_balance();
    const BalanceText b = balance ? balance_text(party_kind(), *balance) : BalanceText{};
    update_customer_strip(b.text);
    if (!party_id()) {
        balance_label->clear();
        return;
    }
    balance_label->setText(b.text.isEmpty() ? QString() : QStringLiteral("الرصيد: ") + b.text);
    balance_label->setStyleSheet(
        QStringLiteral("font-size:12pt;font-weight:bold;color:%1;").arg(tone_color(b.tone)));
}






void InvoiceScreen::show_status(const QString& text, Tone tone) {
    status->setText(text);
    status->setStyleSheet(QStringLiteral("color:%1;background:%2;font-weight:bold;")
                              .arg(bar_tone_color(tone), NAVY));
}

// `value` is "0" for a credit sale, "exact" for the current total, or an amount written into the
// field as it stands. A credit sale needs a chosen party to carry the debt, so with cash selected
// it is refused and the field is left alone.
void InvoiceScreen::quick_amount(const QString& value) {
    if (value == u"0" && !party_id()) {
        ask().warn(QStringLiteral("بيع آجل"),
                   QStringLiteral("اختر العميل من القائمة أولاً (وليس ") + quoted(CASH) +
                       QStringLiteral(")، أو اضغط ") + quoted(QStringLiteral("+ عميل جديد")) +
                       QStringLiteral(" إن كان أول تعامل، ليُسجَّل الباقي عليه."));
        back_to_barcode();
        return;
    }
    // From here the figure is fixed. After "exact" at a total of 50, a further item of 10 makes
    // the total 60 while show_cart leaves 50 in the field.
    received_follows_total_ = false;
    received_field->setText(value == u"exact" ? format_number(invoice_totals().total, false) : value);
    // a button is not typing: the next scan must still be a scan
    back_to_barcode();
}

// Only a cart with lines is asked about and audited; an empty one still has its discount, note and
// other fields reset.
void InvoiceScreen::clear_cart() {
    if (!cart.empty()) {
        if (!ask().yes_no(QStringLiteral("مسح الفاتورة"),
                          QStringLiteral("تمسح الفاتورة الشغّالة كلها؟"))) {
            back_to_barcode();
            return;
        }
        // Written before reset(), while the cart and its total can still be read.
        audit_now(QStringLiteral("مسح فاتورة قبل الحفظ"), kind_label(kind), cart_text(cart),
                  QStringLiteral("إجمالي ") + format_number(invoice_totals().total));
    }
    reset();
}

// Empties the screen for the next invoice without asking or auditing; callers do that first where
// it is needed. The party and the method go back to their defaults only in the simple mode, and
// save() does the same for an ordinary sale.
void InvoiceScreen::reset() {
    cart.clear(); // first: clearing the original invoice would re-price the lines
    if (original_field) original_field->clear();
    {
        // The three fields are emptied as one step: no handler may run on a half-cleared invoice.
        // The redraw at the end covers them all.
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

// Empty when the user cancels and also when the figure is unreadable or not above zero, which is
// warned about first. Callers can therefore leave the line as it was in either case.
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

// Replays the scan once the product exists. The refresh comes first so that the search list knows
// it. The text is rebuilt from the product's stored code, with the multiplier kept: a count of 3
// and code A7 give "3*A7", while a count of 1 gives plain "A7".
void InvoiceScreen::after_new_product(const QtyCode& qc, qint64 id, bool repeat) {
    refresh();
    const QString code = product_fields(id).code;
    if (code.isEmpty()) return;
    barcode->setText((qc.n == 1 ? QString() : format_number(qc.n, false) + QLatin1Char('*')) +
                     code);
    scan(repeat);
}

// `repeat` marks a scan replayed after the user has just added a product. The guard returns the
// keyboard to the barcode field on each way out, including after a dialog.
void InvoiceScreen::scan(bool repeat) {
    const auto refocus = qScopeGuard([this] { back_to_barcode(); });
    const QString text = barcode->text().trimmed();
    // Emptied before the lookup, so that the next scan does not join on to this code if the lookup
    // fails or a dialog opens.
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
    // A reading without a product means the barcode was understood as a scale label but its
    // product number is unknown. A cashier may not add products and is told to call the person in
    // charge.
    if (!f.found() && f.reading) {
        // a scale barcode whose product number is not registered
        const QString plu = f.reading->plu;
        bell();
        if (cashier) {
            show_status(QStringLiteral("صنف الميزان رقم %1 غير مسجّل  -  استدعِ المسؤول").arg(plu),
                Tone::bad);
            return;
        }
        // On a replay the question is not put again, or a product that still cannot be found would
        // bring the same dialog back in a loop.
        if (!repeat &&
            ask().yes_no(
                QStringLiteral("صنف ميزان جديد"),
                QStringLiteral("كود الميزان %1 غير مسجّل كصنف.\nتضيفه كصنف جديد (الكود = %1)؟")
                    .arg(plu))) {
            if (const auto id = quick_add_dialog(plu, {}, faces_customer)) {
                refresh();
                // The whole barcode is scanned again, not just the product number, because it also
                // carries what the quantity is worked out from.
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
        // The answer has three states: yes adds a product, no links the code to an existing one,
        // and cancel holds no value, so it equals neither true nor false and leaves `id` empty.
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
    const ProductRow& p = f.prod;
    const double pr = default_price(p);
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
        // The quantity from the label replaces the typed multiplier: "3*" before a label of 0.5
        // gives 0.5, not 1.5.
        qc.n = *f.qty;
    }
    const int i = merge_line(cart, p, qc.n, pr);
    // Judged on the line's whole quantity after the merge, not on the amount just scanned.
    const Shown s = scan_status(kind, p, cart[size_t(i)].qty, pr);
    if (s.bell) bell();
    show_status(s.text, s.tone);
    show_cart(i);
}


void InvoiceScreen::narrow_search() {
    search->narrow();
}

// Handles Return in the name search. The text is tried as a barcode first, then by the number of
// matching names: one is taken, several open the list, and none offers a new product.
void InvoiceScreen::price_entered() {
    const QString typed = search->currentText();
    const QString t = typed.trimmed();
    // a scan that landed in the name search is a scan
    if (t.size() >= BARCODE_LENGTH && !t.contains(QLatin1Char(' '))) {
        // An unregistered scale label counts as a scan too, so that scan() can report it or offer
        // to add it.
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
        // The simple mode adds the product at once; otherwise its price is filled in and the
        // keyboard moves to the quantity, with the old figure selected so that typing replaces it.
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
    // The search list must be reloaded before choose(), since the new id is not in the old one.
    refresh();
    search->choose(*id);
    pick();
    qty->setFocus();
    qty->selectAll();
}




void InvoiceScreen::pick() {
    if (const ProductRow* p = entered_product()) price->setText(format_number(default_price(*p), false));
}

// Checks the typed quantity and price in turn and changes the cart only at the end, so each early
// return leaves the invoice as it was.
void InvoiceScreen::add() {
    const auto refocus = qScopeGuard([this] { back_to_barcode(); });
    const ProductRow* pp = entered_product();
    if (!pp) return;
    // A copy, because the pointer comes from the search box and the product is still needed after
    // the dialogs below.
    const ProductRow p = *pp;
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
    if (!(n > 0)) return;
    // The unrounded price. For a product at 2.33333 the field reads 2.333; taking that text
    // literally would put the rounded price on the line.
    const double product_price = default_price(p);
    // the field shows the product's price to three decimals: left as shown, it is that price
    const double pr = price_changed(*typed_price, product_price) ? *typed_price : product_price;
    // A cashier needs the owner's approval for a different price. When it is refused the
    // registered price is put back and nothing is added, so the cashier has to press add again.
    if (session().role == CASHIER && price_changed(pr, product_price)) {
        const bool approved = owner_approve(
            ask(),
            QStringLiteral("السعر (%1) مختلف عن سعر الصنف المسجّل (%2).")
                .arg(format_money(pr), format_money(product_price)),
            QStringLiteral("كلمة السر خاطئة. أُعيد السعر إلى السعر المسجّل."));
        if (!approved) {
            price->setText(format_number(product_price, false));
            return;
        }
    }
    // What the cart already holds is counted in: with 4 there and 3 typed, 7 is compared with the
    // stock. The simple mode warns and carries on, while the full screen lets the user stop.
    if (beyond_stock(kind, p, n + quantity_in_cart(cart, p.id, pr))) {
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
    if (below_cost(kind, p, pr) &&
        !ask().yes_no(QStringLiteral("تنبيه"),
                      QStringLiteral("هذا السعر أقل من تكلفة الصنف. هل تريد المتابعة؟")))
        return;
    const int i = merge_line(cart, p, n, pr);
    show_cart(i);
    search->clear_search();
    qty->setText(QStringLiteral("1"));
}

// The simple mode uses the on-screen pad and the full one a typed answer. Cancelling, or a
// quantity not above zero, leaves the line unchanged; taking a line out is the work of remove()
// and step_quantity().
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

// Works on the last line when none is selected. A result of zero or less removes the line: 1
// stepped by -1 gives 0, and 0.5 gives -0.5.
void InvoiceScreen::step_quantity(double step) {
    if (cart.empty()) return;
    const int i = selected_line().value_or(int(cart.size()) - 1);
    CartLine l = cart[size_t(i)];
    l.qty += step;
    if (l.qty <= 0) {
        // The step was applied to a copy, so the audit line still records the quantity the line
        // had before.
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
        // The audit line comes before erase(), which would put another line at this index or none
        // at all.
        audit_now(QStringLiteral("حذف سطر من فاتورة قبل الحفظ"), kind_label(kind),
                  cart_text({cart[size_t(*i)]}), QStringLiteral("حُذف"));
        cart.erase(cart.begin() + *i);
        show_cart();
    }
    barcode->setFocus();
}

// ---- parties and saving --------------------------------------------------------------------

void InvoiceScreen::new_party(const std::function<void()>& done) {
    // `done` runs last and only when a customer was really added, so the action waiting on it
    // finds the party already selected.
    const auto id = new_customer_dialog(this);
    if (!id) {
        back_to_barcode();
        return;
    }
    // The box must be reloaded before the new id can be found in it. The second redraw then brings
    // the balance and the change in line with the party just chosen.
    refresh();
    select_party(id->first);
    show_cart();
    show_status(QStringLiteral("اتسجّل العميل %1 واتختار للفاتورة").arg(id->second), Tone::good);
    if (done) done();
}

void InvoiceScreen::pick_customer(const std::function<void()>& after) {
    // The dialog sets this when the user asks for a new customer instead of picking one; new_party
    // then takes over, and `after` with it.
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

// Gathers the fields as typed and leaves the checks and any questions to post_invoice. When it
// does not save, the cart and the party stay on screen to be corrected and tried again.
void InvoiceScreen::save() {
    // A screen left open past midnight would otherwise post under yesterday's date.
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
    // The screen is emptied before printing, so a failed print cannot leave a saved invoice on
    // screen to be saved twice.
    reset();
    // the next customer at a sale counter walks in paying cash, whoever this one was
    if (kind == SALE) {
        select_party(std::nullopt);
        if (method) method->setCurrentIndex(0);
    }
    refresh_after_save();
    last_save->setText(r.saved_msg);
    last_save->show();
    // Shown after the reset and the refresh, so that the outcome of the save is the message left
    // standing, unless printing has something to report.
    show_status(r.status, Tone::good);
    if (r.print) print_saved(r.id, r.direct);
}

// Catches its own errors because the invoice is already saved: run() would tell the user that the
// operation was not completed. A false result from a direct print means that a preview was opened
// instead.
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
    // Zero means there is no invoice to print again.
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







void InvoiceScreen::back_to_barcode() {
    barcode->setFocus();
}

// Wraps an action so that no exception leaves it. A Refusal is shown in its own words as a
// warning; other failures are shown as errors after a line saying that the invoice is unchanged,
// so an action must not throw once it has saved. On success the focus is left where the action put
// it.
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






// auto_date_ is the date last written here. If the field still holds it, it moves on to today; any
// other text was typed and is kept.
void InvoiceScreen::follow_ledger_date() {
    if (date->text().trimmed() != auto_date_) return; // typed by the owner: it stays
    auto_date_ = today();
    date->setText(auto_date_);
}

// Tries four times over five seconds, since a print window may take the front late. Each try looks
// at the focus afresh. The timers are bound to this screen and do not fire once it is destroyed.
void InvoiceScreen::keep_counter_focus() {
    for (int ms : {300, 1000, 2500, 5000})
        QTimer::singleShot(ms, this, [this] {
            // Null when no widget of this program has the keyboard, as when another program is in
            // front; that case goes on to raise the window.
            const QWidget* focus = QApplication::focusWidget();
            if (!isVisible() || (focus && focus != barcode)) return; // typing elsewhere here
            window()->raise();
            window()->activateWindow();
            platform::bring_to_front(window()->winId());
            back_to_barcode();
        });
}

// The four kinds of invoice share this one class, and the kind passed on to the constructor sets
// the differences.
void register_invoice_pages() {
    for (const char* k : {"sale", "buy", "sret", "bret"})
        register_page(QString::fromLatin1(k), [](QWidget* parent, const QString& kind) {
            return new InvoiceScreen(parent, kind);
        });
}

} // namespace rf
