// A party's profile: what it bought and paid, its balance, and its last dealings.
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

const QString PICK_FIRST = QStringLiteral("اختر الاسم من الجدول أولاً.");

} // namespace

// Reads the account once through party_profile and builds the whole window from that result, so
// the figures are those of the moment it opened. Nothing in this method reads them again later.
QDialog* PartiesScreen::profile(std::optional<qint64> party) {
    // A party passed in wins over the selection, so the profile can be opened for one that is not
    // selected in the table.
    if (!party) party = selected_id();
    if (!party) {
        ask().info(QStringLiteral("بيانات الطرف"), PICK_FIRST);
        return nullptr;
    }
    const auto pr = party_profile(*party);
    // The table may still list a party that has been deleted since it was loaded. Loading again
    // after the message takes the stale row away.
    if (!pr) {
        ask().warn(QStringLiteral("تنبيه"), QStringLiteral("هذا الطرف لم يعد موجوداً."));
        load();
        return nullptr;
    }
    const bool customer = pr->kind == CUSTOMERS;
    const QString sym = QLatin1Char(' ') + session().currency.sym;
    // The dialog is created only after both early returns, so a refused call leaves no half-built
    // window behind. The screen is its parent and deletes it at the latest when it is itself
    // destroyed.
    auto* d = new QDialog(this);
    d->setObjectName(QStringLiteral("profile"));
    // Lets code that holds only the QDialog find out which party it shows.
    d->setProperty("party", pr->id);
    make_independent(
        d,
        (customer ? QStringLiteral("ملف العميل - ") : QStringLiteral("ملف المورد - ")) + pr->name,
        860, 660);
    auto* lay = new QVBoxLayout(d);
    auto* title = plain_label(pr->name, d);
    title->setStyleSheet(QStringLiteral("font-size:20pt;font-weight:bold"));
    lay->addWidget(title);
    // Only the fields that are filled in are joined, and when there are none the line is left out
    // instead of leaving a gap under the name.
    QStringList details;
    if (!pr->phone.isEmpty()) details << QStringLiteral("الهاتف: ") + pr->phone;
    if (!pr->note.isEmpty()) details << QStringLiteral("ملاحظات: ") + pr->note;
    if (!details.isEmpty()) {
        auto* line = plain_label(details.join(QStringLiteral("   |   ")), d);
        line->setStyleSheet(QStringLiteral("color:#667085"));
        lay->addWidget(line);
    }

    const BalanceText balance = balance_text(pr->kind, pr->balance);
    // One entry per card; the loop below builds them all alike, so a new card needs only a new
    // entry with its own object name. The paid card adds what was paid on invoices, less returns,
    // to the separate payments: 300 on sales, 50 given back and 400 in payments show 650. Opening
    // balances are in neither part.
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
        // The rule names the card by its object name because QLabel is itself a QFrame: a plain
        // QFrame rule would draw the borders around the caption and the value too.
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
        // The limit follows the display scale, 190 becoming 285 at 1.5, and together with the word
        // wrap it makes a long balance text break into lines instead of widening its card.
        value->setMaximumWidth(int(190 * session().display_scale));
        value->setStyleSheet(
            QStringLiteral("font-weight:bold;font-size:%1pt;color:%2").arg(c.size).arg(c.color));
        inner->addWidget(value);
        // The same stretch for each card shares the width of the row evenly among them.
        row->addWidget(card, 1);
    }
    lay->addLayout(row);

    auto* tabs = new QTabWidget(d);
    auto* products_tab = new QWidget(tabs);
    auto* products_lay = new QVBoxLayout(products_tab);
    Tree* products = make_tree(products_tab,
                             {QStringLiteral("الصنف"), QStringLiteral("الكمية"),
                              QStringLiteral("القيمة"), QStringLiteral("آخر مرة")},
                             {int(320 * session().display_scale), int(100 * session().display_scale), int(130 * session().display_scale), int(110 * session().display_scale)}, 10,
                             QStringLiteral("Big"));
    products->setObjectName(QStringLiteral("products"));
    // The number of lines so far is passed with each new one. It is read before the line is
    // appended, so it equals the index the line will get: 0, 1, 2 and so on.
    std::vector<TreeModel::Line> product_lines;
    for (const ProductDealt& p : pr->products)
        product_lines.push_back(
            table_line({p.name, format_number(p.qty), format_money(p.value), p.last}, {}, {}, product_lines.size()));
    // The lines are handed over in one go and moved, so the vector must not be used after this.
    products->model_()->set_lines(std::move(product_lines));
    products_lay->addWidget(products, 1);
    // The empty table stays in place and the note goes below it, so the tab looks the same with or
    // without invoices.
    if (pr->products.empty()) {
        auto* none = new QLabel(QStringLiteral("لا توجد فواتير مسجّلة بعد."), products_tab);
        none->setObjectName(QStringLiteral("no_invoices"));
        none->setStyleSheet(QStringLiteral("color:#667085"));
        products_lay->addWidget(none);
    }
    tabs->addTab(products_tab, customer ? QStringLiteral("  الأصناف التي اشتراها  ")
                                        : QStringLiteral("  الأصناف التي اشتريناها منه  "));
    Tree* events =
        make_tree(tabs,
                {QStringLiteral("التاريخ"), QStringLiteral("البيان"), QStringLiteral("الإجمالي"),
                 QStringLiteral("المدفوع"), QStringLiteral("المتبقي")},
                {int(110 * session().display_scale), int(200 * session().display_scale), int(120 * session().display_scale), int(120 * session().display_scale), int(120 * session().display_scale)}, 10,
                QStringLiteral("Big"));
    events->setObjectName(QStringLiteral("events"));
    std::vector<TreeModel::Line> event_lines;
    // The events come already sorted and cut to PROFILE_EVENTS, so they are added as they stand. A
    // payment has neither a total nor a remaining figure, and an opening balance has no paid one,
    // which is why these three values are optional.
    for (const AccountEvent& e : pr->events)
        event_lines.push_back(table_line(
            {e.date, e.label, money_cell(e.total), money_cell(e.paid), money_cell(e.remaining)}, {},
            {}, event_lines.size()));
    events->model_()->set_lines(std::move(event_lines));
    tabs->addTab(events, QStringLiteral("  الفواتير والدفعات  "));
    lay->addWidget(tabs, 1);

    auto* buttons = new QHBoxLayout;
    // Copied into a value of its own because the button runs after this method has returned, when
    // pr no longer exists.
    const qint64 id = pr->id;
    // the statement of the party this window shows, whatever the table has selected since
    auto* full = make_button(
        d, QStringLiteral("كشف الحساب الكامل"), [this, id] { open_statement(id); }, QStringLiteral("Accent"));
    full->setObjectName(QStringLiteral("statement"));
    buttons->addWidget(full);
    buttons->addWidget(make_button(d, QStringLiteral("إغلاق"), [d] { d->close(); }));
    buttons->addStretch();
    lay->addLayout(buttons);
    // Comes last, so a window is handed to the screen only once it is completely built.
    keep(d);
    return d;
}

// ---------------------------------------------------------------- statement

} // namespace rf
