/*
 * Shows the cashier accounts in a dialog where they can be added, given a new password or deleted,
 * and binds the password entries to named actions. The dialog keeps no account rules of its own:
 * save and remove hand the input to the account functions, which ask and refuse through the same
 * Ask. After each success the fields are emptied and the list is read again from the database.
 */
#include "security/account_windows.h"

#include "data/db.h"
#include "data/session.h"
#include "security/accounts.h"
#include "ui/ask_dialogs.h"
#include "ui/page.h"
#include "ui/theme.h"
#include "ui/tree.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rf {

// The Ask is kept by reference, so the caller must keep it alive for as long as the dialog.
CashiersDialog::CashiersDialog(QWidget* parent, Ask& ask) : QDialog(parent), ask_(ask) {
    setWindowTitle(QStringLiteral("إدارة الكاشير"));
    setLayoutDirection(Qt::RightToLeft);
    resize(geo_size(460, 560));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->addWidget(new QLabel(QStringLiteral("اسم الكاشير"), this));
    name = new QLineEdit(this);
    name->setAlignment(Qt::AlignRight);
    lay->addWidget(name);
    lay->addWidget(new QLabel(QStringLiteral("كلمة السر (4 حروف أو أرقام على الأقل)"), this));
    password = new QLineEdit(this);
    password->setAlignment(Qt::AlignRight);
    password->setEchoMode(QLineEdit::Password);
    lay->addWidget(password);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(make_button(
        this, QStringLiteral("إضافة / تغيير كلمة السر"), [this] { save(); },
        QStringLiteral("Accent")));
    buttons->addWidget(make_button(
        this, QStringLiteral("حذف"), [this] { remove(); }, QStringLiteral("Danger")));
    buttons->addStretch();
    lay->addLayout(buttons);
    list = make_tree(this, {QStringLiteral("الكاشير")}, {int(300 * session().display_scale)}, 8, QStringLiteral("Big"));
    lay->addWidget(list, 1);
    // Choosing a row copies its name up, ready for a password change. The password field is
    // cleared so that one typed for another cashier is not saved under this name. When the
    // selection becomes empty, the fields stay as they are.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const Row r = list->selected();
        if (r.empty()) return;
        name->setText(r[1].to_text());
        password->clear();
    });
    connect(password, &QLineEdit::returnPressed, this, [this] { save(); });
    reload();
}

// Each line shows only the name but carries the whole row, so selected() can give remove the id in
// r[0] and the selection handler the name in r[1].
void CashiersDialog::reload() {
    Rows rows;
    for (const auto& [id, who] : cashier_accounts())
        rows.push_back({Value(id), Value(who)});
    std::vector<TreeModel::Line> lines;
    // The size is read before the line is added, so it is the new line's index: 0 for the first, 1
    // for the second.
    for (const Row& r : rows)
        lines.push_back({{r[1].to_text()}, r, {QString(), stripe(lines.size())}});
    list->model_()->set_lines(std::move(lines));
}

void CashiersDialog::save() {
    // After a refusal or a "no" the fields keep their text, so it can be corrected and sent again.
    if (!save_cashier(name->text(), password->text(), ask_)) return;
    name->clear();
    password->clear();
    reload();
}

void CashiersDialog::remove() {
    const Row r = list->selected();
    if (r.empty()) {
        ask_.info(QStringLiteral("حذف"), QStringLiteral("اختر الكاشير من الجدول أولاً."));
        return;
    }
    // the selected row's own account, whatever the name field holds
    if (!delete_cashier(r[0].to_int(), ask_)) return;
    name->clear();
    password->clear();
    reload();
}

void register_account_actions() {
    register_action(QStringLiteral("cashiers"), [] {
        QWidget* owner = QApplication::activeWindow();
        // Declared before the dialog that refers to it, and therefore destroyed after it.
        DialogAsk ask(owner);
        CashiersDialog dialog(owner, ask);
        dialog.exec();
    });
    register_action(QStringLiteral("user_pw"), [] {
        DialogAsk ask(QApplication::activeWindow());
        set_role_password(KEEPER, ask);
    });
    register_action(QStringLiteral("chg_pw"), [] {
        DialogAsk ask(QApplication::activeWindow());
        change_owner_password(ask);
    });
}

} // namespace rf
