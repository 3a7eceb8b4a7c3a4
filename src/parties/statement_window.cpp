/*
 * Shows a party's statement over a typed period, and prints it or saves it as a web page.
 * Everything passes through show_period: it gets the figures from account_statement, fills the
 * table and the lines under it, and keeps the result in shown_. Printing and saving call it first
 * and then build their page from shown_, so the output matches the period in the fields at that
 * moment.
 */
#include "parties/party_windows.h"

#include "data/file_places.h"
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
#include "ui/date_field.h"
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

// Only builds the widgets: the table stays empty and shown_ null until show_period is called.
StatementWindow::StatementWindow(PartiesScreen& page, qint64 party)
    : QDialog(&page), page_(page), party_(party) {
    setObjectName(QStringLiteral("statement"));
    const QString party_name = find_party(party).value_or(PartyCard{}).name;
    make_independent(this, QStringLiteral("كشف حساب - ") + party_name, 900, 520);
    auto* lay = new QVBoxLayout(this);
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("من:"), this));
    // Both dates start empty, and the placeholders tell the user what that means: from the
    // beginning, and up to today.
    from = new DateField(QString(), this);
    from->setPlaceholderText(QStringLiteral("من البداية"));
    from->setAlignment(Qt::AlignCenter);
    width_in_chars(from, 14);
    period->addWidget(from);
    period->addWidget(new QLabel(QStringLiteral("إلى:"), this));
    to = new DateField(QString(), this);
    to->setPlaceholderText(QStringLiteral("حتى اليوم"));
    to->setAlignment(Qt::AlignCenter);
    width_in_chars(to, 14);
    period->addWidget(to);
    period->addWidget(make_button(this, QStringLiteral("عرض"), [this] { show_period(); }));
    period->addStretch();
    period->addWidget(make_button(this, QStringLiteral("طباعة (A4)"), [this] { print(); }));
    period->addWidget(make_button(this, QStringLiteral("حفظ كملف"), [this] { save_as_file(); }));
    lay->addLayout(period);
    // Enter in either date field does the same as the show button.
    for (QLineEdit* e : {from, to})
        connect(e, &QLineEdit::returnPressed, this, [this] { show_period(); });

    table =
        make_tree(this,
                {QStringLiteral("التاريخ"), QStringLiteral("البيان"), QStringLiteral("الإجمالي"),
                 QStringLiteral("المدفوع"), QStringLiteral("الأثر على الرصيد"),
                 QStringLiteral("الرصيد"), QStringLiteral("ملاحظات")},
                {int(95 * session().display_scale), int(170 * session().display_scale), int(90 * session().display_scale), int(90 * session().display_scale), int(110 * session().display_scale),
                 int(90 * session().display_scale), int(200 * session().display_scale)},
                12);
    lay->addWidget(table, 1);
    balance_line = new QLabel(this);
    balance_line->setObjectName(QStringLiteral("balance"));
    // By default a QLabel guesses whether its text is markup; plain text keeps characters such as
    // < as they are.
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
    auto* close = make_button(this, QStringLiteral("إغلاق"), [this] { this->close(); });
    lay->addWidget(close, 0, Qt::AlignLeft);
}

// Defined here because the header only declares Statement, and unique_ptr needs the complete type
// to delete it.
StatementWindow::~StatementWindow() = default;

bool StatementWindow::show_period() {
    // Filled apart from the window's state: widgets and shown_ change only after account_statement
    // has returned, so a refused period leaves the previous statement on view.
    Statement s;
    try {
        s = account_statement(party_, from->text(), to->text());
    } catch (const Refusal& r) {
        page_.ask().warn(QStringLiteral("تنبيه"), r.msg);
        return false;
    }
    std::vector<TreeModel::Line> lines;
    // Only a period with a start date gets an opening line. It takes row 0, so the first entry is
    // then row 1 for its stripe; without it the entries start at row 0.
    if (!s.from.isEmpty())
        lines.push_back(table_line(
            {s.from, QStringLiteral("رصيد أول المدة"), {}, {}, {}, format_money(s.opening), {}}, {}, {}, 0));
    // The total and the amount paid can be absent and then leave an empty cell, while effect and
    // balance are shown on each line. Returns carry the tag low.
    for (const StatementLine& l : s.lines)
        lines.push_back(table_line({l.date, l.label, money_cell(l.total), money_cell(l.paid),
                                 format_money(l.effect), format_money(l.balance), l.note},
                                {}, l.is_return ? QStringLiteral("low") : QString(), lines.size()));
    table->model_()->set_lines(std::move(lines));
    // The opening balance stands at the top, so the end of the table holds the last balance of the
    // period.
    table->scrollToBottom();
    balance_line->setText(statement_balance_line(s));
    const QString warn = statement_warning(s);
    warning->setText(warn);
    // An empty label would still take up room in the layout, so it is hidden.
    warning->setVisible(!warn.isEmpty());
    // Puts back the period as account_statement returned it, so the fields agree with the table.
    // This has to come before s is moved into shown_.
    from->setText(s.from);
    to->setText(s.to);
    shown_ = std::make_unique<Statement>(std::move(s));
    return true;
}

void StatementWindow::print() {
    // A true result also means that shown_ is set, which the dereference below relies on.
    if (!show_period()) return;
    try {
        open_printed_page(write_tmp_html(statement_html(*shown_, true)), false);
    } catch (const Refusal& r) {
        page_.ask().error(QStringLiteral("خطأ"), QStringLiteral("تعذّرت الطباعة.\n") + r.msg);
    }
}

void StatementWindow::save_as_file() {
    // Works the statement out again even when one is on view, so dates typed but not yet shown
    // count for the file too.
    if (!show_period()) return;
    // The party's name becomes part of the suggested file name, so it goes through file_name_part
    // first.
    const auto path = ask_save_path(
        page_.ask(), FilePlace::spreadsheet_out, QStringLiteral("حفظ كشف الحساب"),
        QStringLiteral("كشف حساب - %1.html").arg(file_name_part(shown_->name)),
        QStringLiteral("صفحة ويب (*.html)"));
    if (!path) return;
    try {
        write_file_safely(*path, statement_html(*shown_, false).toUtf8());
    } catch (const Refusal& r) {
        page_.ask().error(QStringLiteral("خطأ"), r.msg);
        return;
    }
    // Reached only when the write did not throw.
    page_.ask().info(QStringLiteral("تم"),
                     QStringLiteral("تم حفظ كشف الحساب. يمكن فتحه في أي متصفح أو إرساله كما هو.") +
                         saved_in_folder(*path));
}

} // namespace rf
