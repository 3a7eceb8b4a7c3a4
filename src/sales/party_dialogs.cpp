/*
 * Asks the user for a customer or a payment in modal dialogs and hands the answer back as an
 * optional. Each function builds its widgets, runs the dialog with exec() and shares one handler
 * between the main button and Return. The handler checks the input, fills the result and only then
 * accepts, so a dialog closed in another way returns none. The handlers capture locals by
 * reference, which holds because exec() returns before those locals go. Only the new-customer
 * dialog saves what was entered; the payment dialog leaves that to its caller.
 */
#include "sales/party_dialogs.h"

#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "parties/party_accounts.h"
#include "sales/counter_dialogs.h"
#include "sales/entry.h"
#include "ui/date_field.h"
#include "ui/ask_dialogs.h"
#include "ui/theme.h"
#include "ui/tree.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rf {

// Passes both texts as typed to add_customer(), which decides whether they will do. On a refusal
// or a database error the reason appears in the red label and the dialog stays open with the input
// intact, so the user can correct it and try again.
std::optional<std::pair<qint64, QString>> new_customer_dialog(QWidget* parent) {
    auto d =
        counter_dialog(parent, QStringLiteral("عميل جديد"), QStringLiteral("new_party"), 380, 290);
    auto* lay = new QVBoxLayout(d.get());
    lay->addWidget(new QLabel(QStringLiteral("اسم العميل"), d.get()));
    auto* name = new QLineEdit(d.get());
    name->setObjectName(QStringLiteral("name"));
    name->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    name->setStyleSheet(QStringLiteral("font-size:12pt;"));
    lay->addWidget(name);
    lay->addWidget(new QLabel(QStringLiteral("رقم الهاتف"), d.get()));
    auto* phone = new QLineEdit(d.get());
    phone->setObjectName(QStringLiteral("phone"));
    phone->setAlignment(Qt::AlignCenter);
    phone->setStyleSheet(QStringLiteral("font-size:12pt;"));
    lay->addWidget(phone);
    auto* msg = new QLabel(d.get());
    msg->setObjectName(QStringLiteral("msg"));
    msg->setWordWrap(true);
    msg->setAlignment(Qt::AlignCenter);
    msg->setMaximumWidth(320);
    msg->setStyleSheet(QStringLiteral("color:#c1121f;"));
    lay->addWidget(msg);
    auto* save = make_button(d.get(), QStringLiteral("حفظ واختيار العميل"), {}, QStringLiteral("Success"));
    save->setObjectName(QStringLiteral("save"));
    lay->addWidget(save);
    name->setFocus();
    std::optional<std::pair<qint64, QString>> out;
    auto go = [&] {
        try {
            const NewParty r = add_customer(name->text(), phone->text());
            if (!r.id) {
                msg->setText(r.msg);
                return;
            }
            // The name comes from the result and not from the field, so the caller shows the name
            // that add_customer() reports.
            out = std::pair{*r.id, r.name};
            d->accept();
        } catch (const DbError& e) {
            msg->setText(explain_db_error(e));
        }
    };
    QObject::connect(save, &QPushButton::clicked, d.get(), go);
    on_return(d.get(), go);
    d->exec();
    return out;
}

// The customers are read once, before the dialog opens, and each key filters that list in memory.
// A customer added elsewhere meanwhile does not appear until the dialog is opened again.
std::optional<qint64> customer_search_dialog(QWidget* parent, bool* wants_new) {
    auto d = counter_dialog(parent, QStringLiteral("اختر العميل"), QStringLiteral("pick_customer"),
                            500, 560);
    auto* lay = new QVBoxLayout(d.get());
    auto* cap = new QLabel(QStringLiteral("ابحث بالاسم أو رقم الهاتف"), d.get());
    cap->setStyleSheet(QStringLiteral("font-size:11pt;font-weight:bold;"));
    lay->addWidget(cap);
    auto* find = new QLineEdit(d.get());
    find->setObjectName(QStringLiteral("find"));
    find->setStyleSheet(QStringLiteral("font-size:14pt;"));
    lay->addWidget(find);
    Tree* t = make_tree(d.get(), {QStringLiteral("الاسم"), QStringLiteral("الهاتف")}, {260, 160}, 9,
                      QStringLiteral("Big"));
    t->setObjectName(QStringLiteral("customers"));
    lay->addWidget(t, 1);
    auto* row = new QHBoxLayout;
    auto* choose_b =
        make_button(d.get(), QStringLiteral("اختيار العميل"), {}, QStringLiteral("Big.Success"));
    choose_b->setObjectName(QStringLiteral("choose"));
    auto* add_b = make_button(d.get(), QStringLiteral("+ عميل جديد"), {}, QStringLiteral("Big"));
    add_b->setObjectName(QStringLiteral("new"));
    row->addWidget(choose_b);
    row->addStretch();
    row->addWidget(add_b);
    lay->addLayout(row);

    const std::vector<PartyEntry> all = list_parties(CUSTOMERS);
    // Each row carries three values for two visible columns: the id travels as the third, and the
    // choice below reads it from there. Changing the order of these values means changing that
    // index too.
    auto refill = [&] {
        Rows shown;
        for (const PartyEntry& p : all)
            if (customer_matches(find->text(), p.name, p.phone))
                shown.push_back({p.name, p.phone, p.id});
        fill(t, shown);
    };
    refill();
    QObject::connect(find, &QLineEdit::textChanged, d.get(), refill);
    std::optional<qint64> out;
    auto go = [&] {
        // With no line selected, a single remaining match is taken as the choice, so typing until
        // one name is left and pressing Return is enough. With several matches and no selection
        // the row stays empty, and the size check asks the user to pick one.
        Row r = t->selected();
        if (r.empty() && t->rows() == 1) r = t->row_values(0);
        if (r.size() < 3) {
            DialogAsk(d.get()).info(QStringLiteral("اختيار العميل"),
                                    QStringLiteral("اضغط على اسم العميل من القائمة الأول."));
            return;
        }
        out = r[2].to_int();
        d->accept();
    };
    QObject::connect(choose_b, &QPushButton::clicked, d.get(), go);
    QObject::connect(t, &QTreeView::doubleClicked, d.get(), go);
    // Asking for a new customer closes the dialog without a choice, so the result alone looks like
    // a cancel and the caller must look at the flag. The flag is only ever set to true here: the
    // caller has to start it at false. A null pointer is allowed.
    QObject::connect(add_b, &QPushButton::clicked, d.get(), [&] {
        if (wants_new) *wants_new = true;
        d->reject();
    });
    on_return(d.get(), go);
    find->setFocus();
    d->exec();
    return out;
}

// `amount` and `method` are starting values that the user can change. Without `details` the note
// and date widgets are never created, and their pointers stay null.
std::optional<PaymentInput> pay_dialog(QWidget* parent, const QString& title, const QString& amount,
                                       const QString& method, bool details) {
    auto d = counter_dialog(parent, title, QStringLiteral("pay_dialog"), 340, details ? 400 : 260);
    auto* lay = new QVBoxLayout(d.get());
    lay->addWidget(new QLabel(QStringLiteral("المبلغ"), d.get()));
    auto* amt = new QLineEdit(amount, d.get());
    amt->setObjectName(QStringLiteral("amount"));
    amt->setAlignment(Qt::AlignCenter);
    amt->setStyleSheet(QStringLiteral("font-size:14pt;font-weight:bold;"));
    lay->addWidget(amt);
    lay->addWidget(new QLabel(QStringLiteral("طريقة الدفع"), d.get()));
    auto* m = new QComboBox(d.get());
    m->setObjectName(QStringLiteral("method"));
    m->addItems(session().methods);
    // an old payment's method stays choosable even when it is no longer offered
    if (!method.isEmpty() && m->findText(method) < 0) m->insertItem(0, method);
    // Runs after the insertion above, so findText always finds a given method: one no longer
    // offered sits at index 0, and one still offered keeps its place. With no method given the
    // first in the list is chosen.
    m->setCurrentIndex(method.isEmpty() ? 0 : m->findText(method));
    lay->addWidget(m);
    QLineEdit* note = nullptr;
    DateField* date = nullptr;
    if (details) {
        lay->addWidget(
            new QLabel(QStringLiteral("ملاحظة (رقم الشيك أو التحويل، اختياري)"), d.get()));
        note = new QLineEdit(d.get());
        note->setObjectName(QStringLiteral("note"));
        note->setAlignment(Qt::AlignRight);
        lay->addWidget(note);
        lay->addWidget(new QLabel(QStringLiteral("التاريخ"), d.get()));
        date = new DateField(today(), d.get());
        date->setObjectName(QStringLiteral("date"));
        date->setAlignment(Qt::AlignCenter);
        lay->addWidget(date);
    }
    auto* save = make_button(d.get(), QStringLiteral("حفظ"), {}, QStringLiteral("Success"));
    save->setObjectName(QStringLiteral("save"));
    lay->addWidget(save);
    amt->setFocus();
    std::optional<PaymentInput> out;
    DialogAsk ask(d.get());
    auto go = [&] {
        // "1,500" is 1500 to one person and 1.5 to another: never guess with money
        if (ambiguous_thousands(amt->text())) {
            ask.warn(QStringLiteral("تنبيه"),
                     QStringLiteral("اكتب المبلغ بدون فاصل الآلاف، مثلاً 1500 أو 1.5"));
            return;
        }
        const auto v = typed_figure(amt->text(), MAX_AMOUNT);
        // Refuses unreadable text, 0 and negative amounts such as -5. Written as "not above zero",
        // the test also turns away a NaN, which "less than or equal to zero" would let through.
        if (!v || !(*v > 0)) {
            ask.warn(QStringLiteral("تنبيه"), QStringLiteral("اكتب مبلغ أكبر من صفر"));
            return;
        }
        PaymentInput input{*v, m->currentText(), {}, {}};
        // This guard is also what keeps the null note and date pointers from being used. Without
        // details both strings go back empty.
        if (details) {
            const auto day = read_day(date->text());
            if (!day) {
                ask.warn(QStringLiteral("تنبيه"),
                         QStringLiteral("التاريخ غير صحيح: اكتبه بالشكل 2026-01-31."));
                return;
            }
            input.note = note->text().trimmed();
            // Hands back the day as read_day() returns it and not the typed text, so the caller
            // gets the stored form.
            input.date = *day;
        }
        out = input;
        d->accept();
    };
    QObject::connect(save, &QPushButton::clicked, d.get(), go);
    on_return(d.get(), go);
    d->exec();
    return out;
}

} // namespace rf
