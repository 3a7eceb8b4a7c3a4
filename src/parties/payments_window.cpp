/*
 * Lists one party's payments and lets the owner correct or cancel the selected one. Both actions
 * take the same path: owner check, selected id, questions through the page's ask(), then a ledger
 * call inside a try block. A failure is reported and ends the action without a reload. After a
 * success the window refreshes its own table first and then has the page load again, since the
 * party's balance may have moved.
 */
#include "parties/party_windows.h"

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

PaymentsWindow::PaymentsWindow(PartiesScreen& page, qint64 party)
    : QDialog(&page), page_(page), party_(party) {
    setLayoutDirection(Qt::RightToLeft);
    // A party that is not found gives the name of a default PartyCard instead of an error, so the
    // window still opens.
    setWindowTitle(
        QStringLiteral("دفعات - ") +
        find_party(party).value_or(PartyCard{}).name);
    resize(geo_size(780, 440));
    auto* lay = new QVBoxLayout(this);
    // Column widths grow with the display scale and are cut to whole numbers: at a scale of 1.25
    // the first column's 50 becomes 62.
    table = make_tree(
        this,
        {QStringLiteral("م"), QStringLiteral("التاريخ"), QStringLiteral("المبلغ"),
         QStringLiteral("الطريقة"), QStringLiteral("المستخدم"), QStringLiteral("ملاحظات")},
        {int(50 * session().display_scale), int(110 * session().display_scale), int(100 * session().display_scale), int(120 * session().display_scale), int(120 * session().display_scale), int(220 * session().display_scale)},
        10, QStringLiteral("Big"));
    lay->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(make_button(
        this, QStringLiteral("تعديل المبلغ / الطريقة"), [this] { edit_selected(); },
        QStringLiteral("Accent")));
    buttons->addWidget(make_button(
        this, QStringLiteral("إلغاء الدفعة"), [this] { cancel_selected(); },
        QStringLiteral("Danger")));
    buttons->addStretch();
    lay->addLayout(buttons);
    // Fills the table, so it has to come after make_tree has set it.
    reload();
}

void PaymentsWindow::reload() {
    // Taken before set_lines replaces the rows, and kept as a payment id because a row number may
    // mean another payment afterwards.
    const auto kept = selected_id();
    std::vector<TreeModel::Line> lines;
    // The payment id travels as the line's first value, where selected_id and the loop below read
    // it back. lines.size() is the index of the row about to be added, 0 for the first, and
    // decides its stripe.
    for (const PaymentEntry& p : party_payments(party_))
        lines.push_back(
            table_line({QString::number(p.id), p.date, format_money(p.amount), p.method, p.usr, p.note},
                    {Value(p.id)}, {}, lines.size()));
    table->model_()->set_lines(std::move(lines));
    // When the kept payment is no longer listed, no row matches and this loop selects nothing.
    if (kept)
        for (int row = 0; row < table->rows(); ++row)
            if (table->row_values(row)[0].to_int() == *kept)
                table->selectionModel()->select(table->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
}

std::optional<qint64> PaymentsWindow::selected_id() const {
    const Row r = table->selected();
    // An empty row stands for no selection; otherwise its first value is the id that reload stored
    // there.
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
    // The payment can be gone since the table was filled; reloading then brings the list up to
    // date instead of editing.
    if (!stored) return reload();
    const double old = stored->amount;
    const QString old_method = stored->method;
    try {
        if (old_method == OPENING_BALANCE) {
            // An opening balance is stored as minus the balance, so a stored -500 is offered for
            // editing as 500. The text is kept outside the loop so that a refused answer comes
            // back for correction.
            QString typed = format_number(-old, false);
            while (true) {
                const auto answer = page_.ask().text(QStringLiteral("تعديل رصيد افتتاحي"),
                                                     opening_balance_question(page_.kind()), typed);
                if (!answer) return;
                typed = *answer;
                if (const auto balance = read_opening_balance(typed)) {
                    // old is minus the former balance, so the sum is the change: 500 typed over a
                    // stored -500 gives 0, and nothing is written.
                    if (settled(*balance + old)) return;
                    edit_opening_balance(*id, *balance);
                    break;
                }
                page_.ask().warn(QStringLiteral("تنبيه"), opening_balance_refusal(page_.kind()));
            }
        } else {
            const auto input = page_.payment_input(this, QStringLiteral("تعديل دفعة"),
                                                   format_number(old, false), old_method, false);
            if (!input) return;
            // Both must be unchanged to stop here; a new method with the same amount is still
            // saved.
            if (std::abs(input->amount - old) < money_tolerance() && input->method == old_method)
                return;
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
    // No answer stops the cancelling. Any text that comes back goes to pay_cancel as it is, and a
    // Refusal from there is shown as a warning.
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

} // namespace rf
