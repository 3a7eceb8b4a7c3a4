/*
 * Shows one of two expense forms, chosen by the role of the session when the page is built, and
 * keeps its list in step with the stored expenses. Both forms fill the same member pointers, so
 * adding and loading are shared, and the fields a cashier lacks stay null. Adding hands the typed
 * text to add_expense, which does the checking and tells refusals through the same Ask as the
 * page. After a successful add or delete the list is read again from the database rather than
 * patched.
 */
#include "till/expenses_screen.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "ledger/figures.h"
#include "ledger/journal.h"
#include "ledger/money.h"
#include "till/expenses.h"
#include "ui/date_field.h"
#include "ui/ask_dialogs.h"
#include "ui/theme.h"
#include "ui/tree.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rf {

namespace {

// Editable so that a category outside the list can be typed; NoInsert keeps such text from joining
// the list when Enter is pressed. add() reads whatever text is showing.
QComboBox* category_box(QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(EXP_CATS);
    return c;
}

QLabel* total_label(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("total"));
    l->setStyleSheet(QStringLiteral("font-weight:bold;font-size:13pt"));
    return l;
}

} // namespace

// The role is read once here, so a page built for one role does not change its form if the
// session's role changes later.
ExpensesScreen::ExpensesScreen(QWidget* parent, Ask* ask)
    : Page(parent), ask_(ask), cashier_(session().role == CASHIER) {
    // An Ask passed in is borrowed and must outlive the page; without one the page makes and owns
    // its own.
    if (!ask_) {
        own_ask_ = std::make_unique<DialogAsk>(this);
        ask_ = own_ask_.get();
    }
    setLayoutDirection(Qt::RightToLeft);
    // Must be installed before either form is built: both fetch it back through layout() and cast
    // it to QVBoxLayout without a check.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    if (cashier_)
        cashier_ui();
    else
        owner_ui();
}

// Defined here, where Ask is a complete type; the header only declares it, and unique_ptr needs
// the full type to destroy it.
ExpensesScreen::~ExpensesScreen() = default;

void ExpensesScreen::owner_ui() {
    auto* root = static_cast<QVBoxLayout*>(layout());
    auto* grid = new QGridLayout;
    date = new DateField(today(), this);
    date->setAlignment(Qt::AlignCenter);
    cat = category_box(this);
    amount = new QLineEdit(this);
    amount->setAlignment(Qt::AlignRight);
    note = new QLineEdit(this);
    note->setAlignment(Qt::AlignRight);
    const QList<QPair<QString, QWidget*>> fields{{QStringLiteral("التاريخ"), date},
                                                 {QStringLiteral("البند"), cat},
                                                 {QStringLiteral("المبلغ"), amount},
                                                 {QStringLiteral("ملاحظات"), note}};
    // Captions go in row 0 and inputs in row 1, one column per field. The stretch set below for
    // column 3 therefore belongs to the note and must move with it if the fields are reordered.
    for (int i = 0; i < fields.size(); ++i) {
        grid->addWidget(new QLabel(fields[i].first, this), 0, i);
        grid->addWidget(fields[i].second, 1, i);
    }
    grid->setColumnStretch(3, 2);
    root->addLayout(grid);
    connect(note, &QLineEdit::returnPressed, this, [this] { add(); });
    connect(amount, &QLineEdit::returnPressed, this, [this] { add(); });

    auto* row = new QHBoxLayout;
    row->addWidget(make_button(
        this, QStringLiteral("حذف"), [this] { remove(); }, QStringLiteral("Danger")));
    row->addWidget(make_button(
        this, QStringLiteral("إضافة مصروف"), [this] { add(); }, QStringLiteral("Accent")));
    row->addStretch();
    row->addWidget(new QLabel(QStringLiteral("من"), this));
    // `from` and `to` only choose what is listed, while `date` above is the day of a new expense.
    // An expense dated before `from` is stored but does not appear in the list until the period is
    // widened.
    from = new DateField(month_start(), this);
    from->setAlignment(Qt::AlignCenter);
    width_in_chars(from, 14);
    row->addWidget(from);
    row->addWidget(new QLabel(QStringLiteral("إلى"), this));
    to = new DateField(today(), this);
    to->setAlignment(Qt::AlignCenter);
    width_in_chars(to, 14);
    row->addWidget(to);
    row->addWidget(make_button(this, QStringLiteral("عرض"), [this] { load(); }));
    root->addLayout(row);
    for (QLineEdit* e : {from, to})
        connect(e, &QLineEdit::returnPressed, this, [this] { load(); });

    // The column order is shared with load(), which fills the cells, and with remove(), which
    // reads columns 1, 2 and 3 for its question. Widths are scaled, so 110 becomes 165 at a
    // display_scale of 1.5.
    table = make_tree(
        this,
        {QStringLiteral("م"), QStringLiteral("التاريخ"), QStringLiteral("البند"),
         QStringLiteral("المبلغ"), QStringLiteral("المستخدم"), QStringLiteral("ملاحظات")},
        {int(50 * session().display_scale), int(110 * session().display_scale), int(150 * session().display_scale), int(100 * session().display_scale), int(120 * session().display_scale), int(260 * session().display_scale)},
        8);
    root->addWidget(table, 1);
    total = total_label(this);
    root->addWidget(total);
}

// Leaves `date`, `from` and `to` null, so code shared by both forms has to test for them or for
// cashier_ first. There is no delete button either.
void ExpensesScreen::cashier_ui() {
    auto* root = static_cast<QVBoxLayout*>(layout());
    root->addWidget(new QLabel(QStringLiteral("سجّل أي مبلغ خرج من الصندوق (اشتريت شيء للمحل). "
                                              "بيتخصم من الكاش في قفل الوردية."),
                               this));
    QFont big = font();
    big.setPointSize(12);
    auto* grid = new QGridLayout;
    note = new QLineEdit(this);
    note->setAlignment(Qt::AlignRight);
    amount = new QLineEdit(this);
    amount->setAlignment(Qt::AlignCenter);
    cat = category_box(this);
    // The casts give the list a single element type; a braced list mixing QLineEdit and QComboBox
    // pointers would not compile.
    for (QWidget* w :
         {static_cast<QWidget*>(note), static_cast<QWidget*>(amount), static_cast<QWidget*>(cat)})
        w->setFont(big);
    width_in_chars(amount, 10);
    const QList<QPair<QString, QWidget*>> fields{{QStringLiteral("ملاحظات (ماذا اشتريت؟)"), note},
                                                 {QStringLiteral("المبلغ"), amount},
                                                 {QStringLiteral("البند"), cat}};
    for (int i = 0; i < fields.size(); ++i) {
        auto* caption = new QLabel(fields[i].first, this);
        caption->setStyleSheet(QStringLiteral("font-weight:bold;font-size:12pt"));
        grid->addWidget(caption, 0, i);
        grid->addWidget(fields[i].second, 1, i);
    }
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    root->addLayout(grid);
    connect(note, &QLineEdit::returnPressed, this, [this] { add(); });
    connect(amount, &QLineEdit::returnPressed, this, [this] { add(); });
    auto* row = new QHBoxLayout;
    row->addWidget(make_button(
        this, QStringLiteral("+ تسجيل المصروف"), [this] { add(); }, QStringLiteral("Accent")));
    row->addStretch();
    root->addLayout(row);
    auto* caption = new QLabel(QStringLiteral("مصروفاتك النهارده"), this);
    caption->setStyleSheet(QStringLiteral("font-weight:bold"));
    root->addWidget(caption);
    // No date or user column: load() lists only the current user's expenses of today here. The
    // cells must follow this order.
    table = make_tree(this,
                    {QStringLiteral("م"), QStringLiteral("البند"), QStringLiteral("المبلغ"),
                     QStringLiteral("ملاحظات")},
                    {int(50 * session().display_scale), int(160 * session().display_scale), int(110 * session().display_scale), int(320 * session().display_scale)}, 6,
                    QStringLiteral("Big"));
    root->addWidget(table, 1);
    total = total_label(this);
    root->addWidget(total);
}

void ExpensesScreen::refresh() {
    load();
}

bool ExpensesScreen::load() {
    std::vector<TreeModel::Line> lines;
    double sum = 0;
    if (cashier_) {
        // today as it is at this showing, his own expenses only
        const QString day = today();
        // One `day` serves as both bounds, so midnight passing between two calls cannot split
        // them. who_name() is also what add_expense stores as the user, which is how a cashier's
        // own rows are found.
        for (const ExpenseRow& e : expense_rows(day, day, who_name())) {
            // The id is kept a second time as the row's value, apart from the displayed text;
            // remove() takes it from there. stripe() gets the index this line is about to have, 0
            // for the first.
            lines.push_back({{QString::number(e.id), e.cat, format_money(e.amount), e.note},
                             {Value(e.id)},
                             {QString(), stripe(lines.size())}});
            sum += e.amount;
        }
        table->model_()->set_lines(std::move(lines));
        total->setText(QStringLiteral("إجمالي مصروفاتك النهارده: ") + format_money(sum));
        return true;
    }
    const auto first = read_day(from->text());
    const auto last = read_day(to->text());
    // The days are compared only once both have been read. A refusal returns before anything is
    // touched, so the previous list and total stay on the screen.
    if (!first || !last || *first > *last) {
        ask().warn(QStringLiteral("تنبيه"),
                   !first || !last ? QStringLiteral("التاريخ غير صحيح: اكتبه بالشكل 2026-01-31.")
                                   : QStringLiteral("تاريخ البداية بعد تاريخ النهاية."));
        return false;
    }
    // The days are written back as they were read, so the fields show exactly the period listed.
    from->setText(*first);
    to->setText(*last);
    for (const ExpenseRow& e : expense_rows(*first, *last))
        lines.push_back({{QString::number(e.id), e.date, e.cat, format_money(e.amount), e.usr, e.note},
                         {Value(e.id)},
                         {QString(), stripe(lines.size())}});
    table->model_()->set_lines(std::move(lines));
    // The total comes from expenses() for the period, not from adding up the rows as the cashier's
    // branch does.
    total->setText(QStringLiteral("إجمالي المصروفات: ") + format_money(expenses(*first, *last)));
    return true;
}

// A cashier's form has no date field and passes an empty date. On a refusal, which add_expense has
// already told, the typed values stay for correction.
void ExpensesScreen::add() {
    if (!add_expense(date ? date->text() : QString(), cat->currentText(), amount->text(),
                     note->text(), ask()))
        return;
    // Only the amount and note are cleared; the category and date stay for entering several
    // similar expenses in a row.
    amount->clear();
    note->clear();
    load();
    amount->setFocus();
}

void ExpensesScreen::remove() {
    // The cashier's form offers no delete button, but remove() is public, so the rule is kept here
    // as well.
    if (cashier_) return;
    const Row r = table->selected();
    if (r.empty()) {
        ask().info(QStringLiteral("حذف"), QStringLiteral("اختر المصروف من الجدول أولاً."));
        return;
    }
    // The question is worded from the displayed cells: category, amount, then date. The delete
    // itself uses the id taken from the selected row.
    const int row = table->selected_index();
    const QString what = table->cell(row, 2) + QStringLiteral(" - ") + table->cell(row, 3) +
                         QStringLiteral(" بتاريخ ") + table->cell(row, 1);
    if (!ask().yes_no(QStringLiteral("تأكيد"), QStringLiteral("حذف المصروف؟\n") + what)) return;
    try {
        // The result is not needed: if the expense was already gone, the reload below drops its
        // row just the same. After a database error the list is left as it was.
        delete_expense(r[0].to_int());
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"),
                    QStringLiteral("لم يُحذف المصروف.\n") + explain_db_error(e));
        return;
    }
    load();
}

// Pages made this way get no Ask, so they create their own dialogs. The string argument is
// ignored.
void register_expenses_page() {
    register_page(QStringLiteral("exp"),
                  [](QWidget* parent, const QString&) { return new ExpensesScreen(parent); });
}

} // namespace rf
