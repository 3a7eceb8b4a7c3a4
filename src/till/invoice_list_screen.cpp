/*
 * Lists invoices a page at a time and acts on the selected row. A new filter takes effect in
 * load(), which checks the fields, keeps the accepted filter in shown_, counts the matches and
 * hands over to show_page(), the one place that fills the table and sets the page buttons.
 * Printing, voiding and the lines window start from selected_invoice(), which reads back the id
 * that show_page() stored with the row. Messages and questions go through ask_, so a caller can
 * supply its own answers. The constructor only fills in the period; rows appear once refresh() or
 * another path calls load().
 */
#include "till/invoice_list_screen.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "ledger/voids.h"
#include "printing/print.h"
#include "ui/date_field.h"
#include "ui/ask_dialogs.h"
#include "ui/theme.h"
#include "ui/tree.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace rf {

namespace {

// Serves as both the caption and the stored data of the last entry in the kind box; voided_view()
// recognises that entry by comparing the data with this text.
const QString VOIDED = QStringLiteral("ملغاة");
const QString PICK_FIRST = QStringLiteral("اختر الفاتورة من الجدول أولاً.");
// The quiet time after the last keystroke in the search field before the list is read again.
constexpr int SEARCH_PAUSE_MS = 250;

// The placeholder given here replaces the sample date that DateField's own constructor sets.
DateField* day_field(QWidget* parent, const QString& placeholder) {
    auto* e = new DateField(QString(), parent);
    e->setPlaceholderText(placeholder);
    width_in_chars(e, 13);
    return e;
}

} // namespace

InvoiceListScreen::InvoiceListScreen(QWidget* parent, Ask* ask) : Page(parent), ask_(ask) {
    // An Ask passed in is only borrowed and must outlive the screen. With null the screen creates
    // a DialogAsk and owns it through own_ask_, while ask_ stays the pointer that the methods use
    // in both cases.
    if (!ask_) {
        own_ask_ = std::make_unique<DialogAsk>(this);
        ask_ = own_ask_.get();
    }
    setLayoutDirection(Qt::RightToLeft);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    auto* actions = new QHBoxLayout;
    actions->addWidget(make_button(
        this, QStringLiteral("إلغاء الفاتورة (يعكس المخزون)"), [this] { void_selected(); },
        QStringLiteral("Danger")));
    actions->addWidget(make_button(this, QStringLiteral("طباعة مباشرة"), [this] { print_selected(true); }));
    actions->addWidget(make_button(this, QStringLiteral("معاينة / طباعة"), [this] { print_selected(false); }));
    actions->addStretch();
    kind = new QComboBox(this);
    kind->setToolTip(QStringLiteral("نوع الفواتير المعروضة، أو الملغاة"));
    kind->addItem(QStringLiteral("الكل"), QString());
    // The key travels as item data and is what load() puts in the filter; the label is only for
    // display.
    for (const auto& [key, label] : KINDS)
        kind->addItem(label, key);
    kind->addItem(VOIDED, VOIDED);
    width_in_chars(kind, 12);
    actions->addWidget(kind);
    root->addLayout(actions);
    // Connected after the entries are added: adding the first one changes the current index, and
    // load() would then run before the search field, the dates and the timer exist.
    connect(kind, &QComboBox::currentIndexChanged, this, [this] { load(); });

    // The actions, the search with the dates, and the quick periods take three rows: two would
    // not fit a 1366-pixel screen at 125% once Windows' fonts draw the captions.
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("بحث:"), this));
    search = new QLineEdit(this);
    search->setAlignment(Qt::AlignRight);
    search->setPlaceholderText(QStringLiteral("رقم، طرف، مستخدم، طريقة دفع"));
    // Room for about eight average characters plus 24 pixels, so the stretching field can't be
    // squeezed to nothing by the dates beside it.
    search->setMinimumWidth(QFontMetrics(search->font()).averageCharWidth() * 8 + 24);
    filters->addWidget(search, 1);
    filters->addSpacing(10);
    filters->addWidget(new QLabel(QStringLiteral("من:"), this));
    from = day_field(this, QStringLiteral("البداية"));
    filters->addWidget(from);
    filters->addWidget(new QLabel(QStringLiteral("إلى:"), this));
    to = day_field(this, QStringLiteral("اليوم"));
    filters->addWidget(to);
    filters->addWidget(make_button(
        this, QStringLiteral("عرض"),
        [this] {
            // Pressing this button fixes the period as it stands, so a later refresh() no longer
            // moves it to the new day.
            period_is_today_ = false;
            load();
        },
        QStringLiteral("Accent")));
    root->addLayout(filters);

    auto* period = new QHBoxLayout;
    const std::pair<QString, QuickPeriod> quick[] = {
        {QStringLiteral("اليوم"), QuickPeriod::today},
        {QStringLiteral("هذا الأسبوع"), QuickPeriod::week},
        {QStringLiteral("هذا الشهر"), QuickPeriod::month}};
    // The init capture p = p is needed because C++17 does not let a lambda capture a structured
    // binding directly.
    for (const auto& [caption, p] : quick)
        period->addWidget(make_button(this, caption, [this, p = p] { choose_period(p); }));
    period->addWidget(make_button(this, QStringLiteral("كل الفترات"), [this] {
        from->clear();
        to->clear();
        period_is_today_ = false;
        load();
    }));
    period->addStretch();
    root->addLayout(period);
    // Return in either date field does the same as the show button, including ending the automatic
    // "today".
    for (QLineEdit* e : {from, to})
        connect(e, &QLineEdit::returnPressed, this, [this] {
            period_is_today_ = false;
            load();
        });
    search_pause = new QTimer(this);
    search_pause->setSingleShot(true);
    search_pause->setInterval(SEARCH_PAUSE_MS);
    connect(search_pause, &QTimer::timeout, this, [this] { load(); });
    // textEdited comes from the user's typing and not from setText. Each keystroke restarts the
    // single-shot timer, so keys at 0, 100 and 200 ms lead to one load, at about 450 ms. Return
    // skips the wait.
    connect(search, &QLineEdit::textEdited, search_pause, qOverload<>(&QTimer::start));
    connect(search, &QLineEdit::returnPressed, this, [this] { load(); });

    table = make_tree(this,
                    {QStringLiteral("رقم"), QStringLiteral("النوع"), QStringLiteral("التاريخ"),
                     QStringLiteral("الطرف"), QStringLiteral("الإجمالي"), QStringLiteral("المدفوع"),
                     QStringLiteral("المتبقي"), QStringLiteral("الدفع"), QStringLiteral("المستخدم"),
                     QStringLiteral("ملاحظات")},
                    {int(60 * session().display_scale), int(90 * session().display_scale), int(120 * session().display_scale), int(150 * session().display_scale), int(90 * session().display_scale),
                     int(90 * session().display_scale), int(80 * session().display_scale), int(90 * session().display_scale), int(100 * session().display_scale), int(170 * session().display_scale)},
                    6);
    // a void's reason is read without scrolling sideways
    table->set_stretch_column(9, int(120 * session().display_scale));
    connect(table, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) show_lines();
    });
    root->addWidget(table, 1);

    auto* foot = new QHBoxLayout;
    totals = new QLabel(this);
    totals->setObjectName(QStringLiteral("totals"));
    totals->setStyleSheet(QStringLiteral("font-weight:bold"));
    // With the width hint ignored, a long totals text cannot widen the window; the label takes
    // whatever room the buttons leave.
    totals->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    foot->addWidget(make_button(this, QStringLiteral("عرض الأصناف"), [this] { show_lines(); }));
    foot->addWidget(totals, 1);
    previous = make_button(this, QStringLiteral("السابق"), [this] { show_page(page_ - 1); });
    pages = new QLabel(this);
    next = make_button(this, QStringLiteral("التالي"), [this] { show_page(page_ + 1); });
    foot->addWidget(previous);
    foot->addWidget(pages);
    foot->addWidget(next);
    root->addLayout(foot);

    // Matches the initial true of period_is_today_. Setting the texts triggers no query.
    const auto [first, last] = quick_period(QuickPeriod::today, ledger_now().date());
    from->setText(first);
    to->setText(last);
}

// Defined here because Ask is only forward-declared in the header, and own_ask_ needs the complete
// type to delete it.
InvoiceListScreen::~InvoiceListScreen() = default;

void InvoiceListScreen::refresh() {
    // after midnight the untouched "today" is the new day
    if (period_is_today_) {
        const auto [first, last] = quick_period(QuickPeriod::today, ledger_now().date());
        from->setText(first);
        to->setText(last);
    }
    load();
}

bool InvoiceListScreen::voided_view() const {
    return kind->currentData().toString() == VOIDED;
}

// Only the "today" choice turns the daily follow-up in refresh() on again; a week or month stays
// at the dates computed now.
void InvoiceListScreen::choose_period(QuickPeriod p) {
    const auto [first, last] = quick_period(p, ledger_now().date());
    from->setText(first);
    to->setText(last);
    period_is_today_ = p == QuickPeriod::today;
    load();
}

bool InvoiceListScreen::load() {
    // Drops a search still waiting on the timer, since this call already reads the current search
    // text and a second identical query would follow.
    search_pause->stop();
    InvoiceFilter f;
    f.from = from->text();
    f.to = to->text();
    f.voided = voided_view();
    // "Voided" is a choice of the box and not an invoice kind, so it becomes the flag and the kind
    // stays empty, as it does for the first entry.
    f.kind = f.voided ? QString() : kind->currentData().toString();
    f.search = search->text();
    try {
        // A refused filter leaves shown_, the count, the totals and the rows as they were, so the
        // table still agrees with its own footer.
        f = checked_filter(f);
    } catch (const Refusal& r) {
        ask().warn(QStringLiteral("تنبيه"), r.msg);
        return false;
    }
    // Writes the checked dates back, so the fields show the period that was really used.
    from->setText(f.from);
    to->setText(f.to);
    // Paging reads this copy and not the fields, so text typed but not yet applied cannot mix two
    // filters across pages.
    shown_ = f;
    const InvoiceTotals t = invoice_totals(f);
    // Must be set before show_page(), which derives the page limits from it.
    count_ = t.count;
    totals->setText(totals_text(t));
    show_page(0);
    return true;
}

int InvoiceListScreen::page_count() const {
    // Rounds up, and gives one page even for no invoices. If a page held 100 rows, 201 invoices
    // would give (201 + 99) / 100 = 3. The minimum of 1 also keeps the upper bound in show_page()
    // from falling below zero.
    return int(std::max<qint64>(1, (count_ + INVOICE_PAGE_ROWS - 1) / INVOICE_PAGE_ROWS));
}

void InvoiceListScreen::show_page(int page) {
    // Any number may be passed in; it is brought into the range 0 to page_count() - 1. With three
    // pages, 5 becomes 2 and -1 becomes 0.
    page_ = std::clamp(page, 0, page_count() - 1);
    std::vector<TreeModel::Line> lines;
    // The second argument is the number of rows to skip: page index 2 starts after two full pages.
    for (const InvoiceRow& r : invoice_page(shown_, page_ * INVOICE_PAGE_ROWS)) {
        TreeModel::Line l;
        l.cells = {QString::number(r.id), kind_label(r.kind),    r.when,   r.party, format_money(r.total),
                   format_money(r.paid),           format_money(r.total - r.paid), r.method, r.usr,   r.note};
        // The id is the row's only stored value; selected_invoice() relies on finding it at index
        // 0.
        l.values = {Value(r.id)};
        // Both kinds of return get the "low" tag. The stripe is taken before push_back, so
        // lines.size() is still this row's own index, starting at 0.
        l.tags = {r.kind == SALES_RETURN || r.kind == PURCHASE_RETURN ? QStringLiteral("low") : QString(),
                  stripe(lines.size())};
        lines.push_back(std::move(l));
    }
    table->model_()->set_lines(std::move(lines));
    pages->setText(QStringLiteral("صفحة %1 من %2").arg(page_ + 1).arg(page_count()));
    previous->setEnabled(page_ > 0);
    next->setEnabled(page_ + 1 < page_count());
}

std::optional<qint64> InvoiceListScreen::selected_invoice() const {
    const Row r = table->selected();
    if (r.empty()) return std::nullopt;
    return r[0].to_int();
}

void InvoiceListScreen::print_selected(bool direct) {
    // The action buttons stay enabled in the voided view, so the check is made here and the click
    // is silently ignored.
    if (voided_view()) return;
    const auto id = selected_invoice();
    if (!id) {
        ask().info(QStringLiteral("طباعة"), PICK_FIRST);
        return;
    }
    try {
        print_inv(*id, direct, true);
    } catch (const Refusal& r) {
        ask().error(QStringLiteral("خطأ"), QStringLiteral("تعذّرت الطباعة.\n") + r.msg);
    }
}

void InvoiceListScreen::void_selected() {
    if (voided_view()) return;
    const auto id = selected_invoice();
    if (!id) {
        ask().info(QStringLiteral("إلغاء الفاتورة"), PICK_FIRST);
        return;
    }
    QString question;
    try {
        // Asked before anything is changed. A refusal at this point also reloads the list, in case
        // the row on screen no longer matches the stored invoice.
        question = void_question(*id);
    } catch (const Refusal& r) {
        ask().warn(QStringLiteral("تنبيه"), r.msg);
        load();
        return;
    }
    if (!ask().yes_no(QStringLiteral("تأكيد"), question)) return;
    // Cancelling the prompt and leaving it blank both reach void_invoice() as an empty reason.
    const QString reason =
        ask()
            .text(QStringLiteral("سبب الإلغاء"), QStringLiteral("سبب الإلغاء (مطلوب):"))
            .value_or(QString());
    try {
        void_invoice(*id, reason);
    } catch (const Refusal& r) {
        ask().warn(QStringLiteral("تنبيه"), r.msg);
        return;
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"),
                    QStringLiteral("الإلغاء متمش، ومحصلش أي تغيير.\n") + explain_db_error(e));
        return;
    }
    // load() goes back to the first page, so the page is remembered and restored. If the voided
    // invoice was the only row on the last page, show_page() clamps to the new last page.
    const int kept_page = page_;
    load();
    show_page(kept_page);
}

void InvoiceListScreen::show_lines() {
    const auto id = selected_invoice();
    if (!id) {
        ask().info(QStringLiteral("الأصناف"), PICK_FIRST);
        return;
    }
    // Read once, so the window title and the lines come from the same view, voided or saved.
    const bool voided = voided_view();
    QDialog d(this);
    d.setObjectName(QStringLiteral("invoice_lines"));
    d.setLayoutDirection(Qt::RightToLeft);
    d.setWindowTitle(QStringLiteral("أصناف الفاتورة رقم %1").arg(*id) +
                     (voided ? QStringLiteral(" (ملغاة)") : QString()));
    d.resize(geo_size(620, 420));
    auto* lay = new QVBoxLayout(&d);
    Tree* lines = make_tree(&d,
                          {QStringLiteral("الصنف"), QStringLiteral("الكمية"),
                           QStringLiteral("السعر"), QStringLiteral("الإجمالي")},
                          {int(260 * session().display_scale), int(90 * session().display_scale), int(100 * session().display_scale), int(110 * session().display_scale)}, 10);
    lines->setObjectName(QStringLiteral("lines"));
    std::vector<TreeModel::Line> rows;
    for (const InvoiceLineView& l : invoice_lines(*id, voided))
        rows.push_back({{l.name, format_number(l.qty), format_money(l.price), format_money(l.qty * l.price)},
                        {},
                        {QString(), stripe(rows.size())}});
    lines->model_()->set_lines(std::move(rows));
    lay->addWidget(lines, 1);
    lay->addWidget(make_button(&d, QStringLiteral("إغلاق"), [&d] { d.accept(); }), 0, Qt::AlignLeft);
    // The hook replaces the modal wait. The dialog lives on this stack frame, so a hook must not
    // keep the pointer after it returns.
    if (show_lines_hook)
        show_lines_hook(&d);
    else
        d.exec();
}

// The page's second argument is not used, and no Ask is passed, so a registered screen asks
// through its own dialogs.
void register_invoice_list_page() {
    register_page(QStringLiteral("invs"),
                  [](QWidget* parent, const QString&) { return new InvoiceListScreen(parent); });
}

} // namespace rf
