/*
 * Turns a button press into a report on screen and, from there, into a file or a printed page.
 * show_made runs a report function on a worker with its own connection, and show_report hands the
 * finished Report to the model, which owns it from then on. Export and print take that same Report
 * back from the model instead of making it anew. The model keeps a list of row indexes beside the
 * rows, and sorting changes that list alone. Questions and messages go through ask() on the
 * calling side, not inside the worker.
 */
#include "reports/reports_screen.h"

#include "backup/backups.h"
#include "data/ask.h"
#include "data/db.h"
#include "data/file_places.h"
#include "data/files.h"
#include "data/session.h"
#include "data/store.h"
#include "ledger/figures.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "printing/print.h"
#include "ui/date_field.h"
#include "ui/progress_window.h"
#include "ui/ask_dialogs.h"
#include "ui/theme.h"
#include "ui/tree.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QDate>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

namespace rf {

// ---------------------------------------------------------------- model

void ReportModel::show(Report r) {
    // The reset covers both the swap of the report and the refill of shown_: a view must not ask
    // for cells between them, while old indexes may point past the end of the new rows.
    beginResetModel();
    // The report leaving the screen may hold a quarter of a million rows: they are freed beside
    // the window, which would otherwise wait for it.
    auto leaving = std::make_shared<Report>(std::exchange(report_, std::move(r)));
    // A small report is freed here when `leaving` goes out of scope. Above 10000 rows the pointer
    // moves into the pool task, which then holds the last reference and frees the rows on its own
    // thread.
    if (leaving->rows.size() > 10000)
        QThreadPool::globalInstance()->start(
            [leaving = std::move(leaving)]() mutable { leaving.reset(); });
    shown_.resize(report_.rows.size());
    std::iota(shown_.begin(), shown_.end(), size_t(0));
    endResetModel();
}

// A lookup goes from the screen row through shown_ to the report's row, so sorting copies no rows.
// Totals are known by their place: sort() leaves the last `pinned` entries alone, so with 12 rows
// and 2 pinned, screen rows 10 and 11 are the totals.
QVariant ReportModel::data(const QModelIndex& i, int role) const {
    if (!i.isValid() || size_t(i.row()) >= shown_.size()) return {};
    const Row& row = report_.rows[shown_[size_t(i.row())]];
    const bool total = i.row() >= rowCount() - report_.pinned;
    switch (role) {
    case Qt::DisplayRole:
        return size_t(i.column()) < row.size() ? format_cell(row[size_t(i.column())]) : QString();
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        if (total) return QColor(0xe8, 0xed, 0xf5);
        return i.row() % 2 ? ODD_ROW_COLOR : QColor(Qt::white);
    case Qt::FontRole:
        if (total) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if (size_t(i.column()) < row.size() &&
            (row[size_t(i.column())].is_real() || row[size_t(i.column())].is_int()) &&
            row[size_t(i.column())].to_real() < 0)
            return LOW_TEXT_COLOR;
        return {};
    default:
        return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return report_.captions.value(section);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

// Reorders shown_ from its start up to the pinned totals. Values are read straight from the rows,
// so each row must hold one for the sorted column, and `pinned` must not exceed the number of
// rows.
void ReportModel::sort(int column, Qt::SortOrder order) {
    // Qt passes -1 for "no sort column"; the order on screen then stays as it is.
    if (column < 0 || column >= columnCount()) return;
    const auto end = shown_.end() - report_.pinned;
    const auto less = [this, column](size_t a, size_t b) {
        const Value& x = report_.rows[a][size_t(column)];
        const Value& y = report_.rows[b][size_t(column)];
        const bool x_number = x.is_int() || x.is_real(), y_number = y.is_int() || y.is_real();
        if (x_number != y_number) return x_number; // numbers first, then texts, then blanks
        if (x_number) return x.to_real() < y.to_real();
        return x.to_text() < y.to_text();
    };
    beginResetModel();
    // Descending swaps the arguments instead of negating the result: negated, two equal values
    // would each come before the other, which std::stable_sort does not allow. The swap turns the
    // kinds round too, so numbers come last. Equal values keep the order they had from an earlier
    // sort.
    if (order == Qt::AscendingOrder)
        std::stable_sort(shown_.begin(), end, less);
    else
        std::stable_sort(shown_.begin(), end, [&less](size_t a, size_t b) { return less(b, a); });
    endResetModel();
}

// ---------------------------------------------------------------- page

ReportsScreen::ReportsScreen(QWidget* parent, Ask* ask) : Page(parent), ask_(ask) {
    // ask_ points either at the caller's object, which must outlive the page, or at the dialogs
    // the page owns through own_ask_.
    if (!ask_) {
        own_ask_ = std::make_unique<DialogAsk>(this);
        ask_ = own_ask_.get();
    }
    setLayoutDirection(Qt::RightToLeft);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    auto* actions = new QHBoxLayout;
    actions->addWidget(make_button(this, QStringLiteral("نسخة احتياطية"), [this] { backup(); }));
    actions->addWidget(make_button(this, QStringLiteral("استرجاع نسخة"), [] {
        if (const auto restore = action(QStringLiteral("restore"))) restore();
    }));
    actions->addWidget(make_button(this, QStringLiteral("تصدير Excel"), [this] { export_report(); }));
    actions->addWidget(make_button(this, QStringLiteral("طباعة"), [this] { print_report(); }));
    actions->addStretch();
    root->addLayout(actions);
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("الفترة من"), this));
    auto_from_ = month_start();
    auto_to_ = today();
    from = new DateField(auto_from_, this);
    from->setAlignment(Qt::AlignCenter);
    width_in_chars(from, 14);
    period->addWidget(from);
    period->addWidget(new QLabel(QStringLiteral("إلى"), this));
    to = new DateField(auto_to_, this);
    to->setAlignment(Qt::AlignCenter);
    width_in_chars(to, 14);
    period->addWidget(to);
    period->addStretch();
    root->addLayout(period);

    const auto add_row = [&](const QList<QPair<QString, std::function<void()>>>& buttons) {
        auto* row = new QHBoxLayout;
        for (const auto& [caption, act] : buttons)
            row->addWidget(make_button(this, caption, act));
        row->addStretch();
        root->addLayout(row);
    };
    add_row({
        {QStringLiteral("المبيعات والأرباح"),
         [this] {
             const auto p = read_period();
             if (!p) return;
             // every invoice of a long period is a long wait and a long list: the daily
             // summary answers the same question fast
             const qint64 days = QDate::fromString(p->from, QStringLiteral("yyyy-MM-dd"))
                                     .daysTo(QDate::fromString(p->to, QStringLiteral("yyyy-MM-dd")));
             // `days` is the distance between the dates: 2026-03-01 to 2026-05-02 is 62 and goes
             // straight to the invoices, one day more asks. The question comes before show_made,
             // because the function given to that runs on a worker and must not open dialogs.
             const bool daily =
                 days > 62 && this->ask().yes_no(QStringLiteral("فترة طويلة"),
                                           QStringLiteral("الفترة أطول من شهرين. هل تعرض الملخص "
                                                          "اليومي (أسرع وأوضح)؟\nاختر \"لا\" "
                                                          "لعرض كل فاتورة."));
             show_made([daily, period = *p] {
                 return daily ? daily_report(period) : profit_report(period);
             });
         }},
        {QStringLiteral("الملخص اليومي"), [this] { run(daily_report); }},
        {QStringLiteral("الأكثر مبيعاً"), [this] { run(top_report); }},
        {QStringLiteral("حسب الكاشير"), [this] { run(cashier_report); }},
        {QStringLiteral("تقرير الضريبة"), [this] { run(tax_report); }},
        {QStringLiteral("كارت صنف"), [this] { stock_card(); }},
    });
    add_row({
        {QStringLiteral("جرد المخزن"), [this] { show_made(stock_report); }},
        {QStringLiteral("النواقص"), [this] { show_made(low_report); }},
        {QStringLiteral("أرصدة العملاء"),
         [this] { show_made([] { return balances_report(CUSTOMERS); }); }},
        {QStringLiteral("أرصدة الموردين"),
         [this] { show_made([] { return balances_report(SUPPLIERS); }); }},
        {QStringLiteral("سجل التدقيق"), [this] { show_made(audit_report); }},
        {QStringLiteral("حركة المخزون"), [this] { show_made(moves_report); }},
    });

    title = new QLabel(this);
    title->setObjectName(QStringLiteral("title"));
    // Plain text keeps a product name that looks like markup from being drawn as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:12pt"));
    root->addWidget(title);
    warning = new QLabel(this);
    warning->setTextFormat(Qt::PlainText);
    warning->setStyleSheet(QStringLiteral("color:#c1121f"));
    warning->setWordWrap(true);
    warning->hide();
    root->addWidget(warning);

    model = new ReportModel(this);
    table = new TableView(this);
    table->setModel(model);
    table->header()->setSortIndicatorShown(true);
    table->header()->setDefaultSectionSize(int(110 * session().display_scale));
    // Switching sorting on sorts at once by the header's current column; the model has no captions
    // yet, so sort() returns without doing anything.
    table->setSortingEnabled(true);
    table->setMinimumHeight(int(32 * session().display_scale) * 5);
    root->addWidget(table, 1);
}

ReportsScreen::~ReportsScreen() = default;

// The assignment inside setText moves the field and the remembered value together, so the next
// call still knows the field as untouched. With 2026-03-01 to 2026-03-31 set by the page, a call
// on 1 April moves both to 2026-04-01. A typed date equal to the remembered one counts as
// untouched.
void ReportsScreen::refresh() {
    // untouched period fields follow the calendar; what the owner typed stays
    if (from->text() == auto_from_) from->setText(auto_from_ = month_start());
    if (to->text() == auto_to_) to->setText(auto_to_ = today());
}

std::optional<Period> ReportsScreen::read_period() {
    Period p;
    try {
        p = checked_period(from->text(), to->text());
    } catch (const Refusal& r) {
        ask().warn(QStringLiteral("تنبيه"), r.msg);
        return std::nullopt;
    }
    from->setText(p.from);
    to->setText(p.to);
    return p;
}

// A refused period ends here, before show_made. `make` is captured by reference, which relies on
// show_made returning only after the worker is done with it.
bool ReportsScreen::run(const std::function<Report(const Period&)>& make) {
    const auto p = read_period();
    return p && show_made([&make, period = *p] { return make(period); });
}

// A finished report goes to show_report, a stop returns false without a message, and a Refusal or
// DbError from the worker is told here, on the calling thread. `made` is filled by the worker and
// read only after run_with_progress has returned.
bool ReportsScreen::show_made(const std::function<Report()>& make) {
    Db& shop = db();
    if (shop.tx_depth() == 0) shop.commit(); // the worker's connection sees every saved line
    Report made;
    try {
        // a year of invoices takes a moment: the window stays drawn and the owner can stop
        const bool finished = run_with_progress(
            this, QStringLiteral("التقارير"), QStringLiteral("جارٍ إعداد التقرير…"),
            [&made, &make, path = shop.path()](WorkProgress& progress) {
                // The report functions take no connection; `use` is what puts them on this one. It
                // is declared after `reader` and so ends before it, which keeps the closed
                // connection from staying in use.
                Db reader(path, true);
                reader.set_stop_check([&progress] { return progress.stop_asked(); });
                const WorkerConnection use(reader);
                try {
                    // A stop cuts the running query short, which comes out as a DbError.
                    // check_stop then throws its own cancellation, so this ends as a stop; when
                    // none was asked for, it returns and the real error goes on.
                    made = make();
                } catch (const DbError&) {
                    progress.check_stop(); // stopped by the person: no failure to tell
                    throw;
                }
            },
            true);
        if (!finished) return false;
    } catch (const Refusal& r) {
        ask().warn(QStringLiteral("تنبيه"), r.msg);
        return false;
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"), explain_db_error(e));
        return false;
    }
    show_report(std::move(made));
    return true;
}

namespace {

// The column of names or descriptions: the one whose texts run longest in the first rows. Codes,
// figures and dates keep their width; -1 when the report has no such column.
int wordiest_column(const Report& r) {
    // Adds up the text lengths of each column over at most 200 rows and keeps the largest sum: 40,
    // 0 and 65 give column 2. The comparison is strict, so the leftmost column wins a tie and all
    // zeros leave -1.
    int best = -1;
    qsizetype best_length = 0;
    const size_t sample = std::min<size_t>(r.rows.size(), 200);
    for (int c = 0; c < r.captions.size(); ++c) {
        if (r.text_columns.contains(c)) continue;
        qsizetype length = 0;
        for (size_t i = 0; i < sample; ++i) {
            const Value& v = r.rows[i][size_t(c)];
            // The first ten characters hold a day such as 2026-03-01, so a text with a time after
            // the day is passed over as well.
            if (v.is_text() && !read_day(v.to_text().left(10))) length += v.to_text().size();
        }
        if (length > best_length) best = c, best_length = length;
    }
    return best;
}

} // namespace

// What is needed from `r` is taken before it moves into the model: title, warning, wordiest column
// and code columns. The widths come after show(), since columnCount() answers for the new report
// only from then on.
void ReportsScreen::show_report(Report r) {
    title->setText(r.title + (r.period.isEmpty() ? QString() : QStringLiteral("  —  ") + r.period));
    warning->setText(r.warning);
    warning->setVisible(!r.warning.isEmpty());
    table->header()->setSortIndicator(-1, Qt::AscendingOrder);
    const int grows = wordiest_column(r);
    const QList<int> codes = r.text_columns;
    model->show(std::move(r));
    const int code = code_column_width(table->font(), 10);
    // Each column is set anew, even to a least width of 0, because the same table held another
    // report whose code columns may have stood elsewhere.
    for (int c = 0; c < model->columnCount(); ++c) {
        table->setColumnWidth(c, int(110 * session().display_scale));
        table->set_least_width(c, codes.contains(c) ? code : 0);
    }
    if (grows >= 0) table->set_stretch_column(grows, int(180 * session().display_scale));
    else table->set_stretch_column(-1);
}

void ReportsScreen::export_report() {
    if (model->report().empty()) return;
    // a product's name in the title may hold characters Windows refuses in a file name
    const auto path = ask_save_path(ask(), FilePlace::spreadsheet_out,
                                    QStringLiteral("تصدير التقرير"),
                                    file_name_part(model->report().title) + QStringLiteral(".xlsx"),
                                    QStringLiteral("Excel (*.xlsx);;Excel CSV (*.csv)"));
    if (!path) return;
    try {
        // the workbook of a long report is made beside the window; nothing is written until it
        // is whole, so stopping leaves the folder as it was
        QByteArray bytes;
        // The ending of the path decides the format, not the filter picked in the dialog:
        // "sales.CSV" gives CSV, any other ending or none gives the workbook.
        const bool as_csv = path->endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
        // The worker reads the model's report in place, without a copy, so show() must not run
        // until run_with_progress returns.
        const Report& report = model->report();
        if (!run_with_progress(
                this, QStringLiteral("تصدير التقرير"), QStringLiteral("جارٍ تجهيز الملف…"),
                [&bytes, &report, as_csv](WorkProgress& progress) {
                    bytes = as_csv ? report_csv(report) : report_xlsx(report);
                    // The two makers are not given the progress, so a stop asked for meanwhile
                    // takes effect here; the bytes are dropped and the write below is not reached.
                    progress.check_stop();
                },
                true))
            return;
        write_file_safely(*path, bytes);
    } catch (const Refusal& r) {
        ask().error(QStringLiteral("خطأ"), r.msg);
        return;
    }
    ask().info(QStringLiteral("تم"),
               QStringLiteral("تم التصدير، افتح الملف بـ Excel") + saved_in_folder(*path));
}

void ReportsScreen::print_report() {
    if (model->report().empty()) {
        ask().info(QStringLiteral("طباعة"), QStringLiteral("اختر تقريراً أولاً."));
        return;
    }
    try {
        open_printed_page(write_tmp_html(report_html(model->report())), false);
    } catch (const Refusal& r) {
        ask().error(QStringLiteral("خطأ"), QStringLiteral("تعذّرت الطباعة.\n") + r.msg);
    }
}

void ReportsScreen::backup() {
    if (!session().database_healthy &&
        !ask().yes_no(QStringLiteral("تنبيه"),
                      QStringLiteral("ملف البيانات لم ينجح في فحص السلامة عند التشغيل، فالنسخة "
                                     "قد تحمل نفس العطل. هل تحفظ نسخة منه على أي حال؟")))
        return;
    const auto path = ask_save_path(ask(), FilePlace::backup_copy,
                                    QStringLiteral("حفظ نسخة احتياطية"), manual_backup_name(),
                                    QStringLiteral("قاعدة بيانات (*.db)"));
    if (!path) return;
    QString failure;
    bool finished = false;
    if (db().tx_depth() == 0) db().commit(); // the copy's own connection sees every saved line
    try {
        // a flash drive takes its time: the copy runs beside the window and can be stopped
        finished = run_with_progress(
            this, QStringLiteral("نسخة احتياطية"), QStringLiteral("جارٍ حفظ النسخة الاحتياطية…"),
            [source = db().path(), target = *path](WorkProgress& progress) {
                manual_backup(source, target, &progress);
            },
            true);
    } catch (const Refusal& r) {
        failure = r.msg;
    } catch (const DbError& e) {
        failure = explain_db_error(e);
    }
    // Tested before `finished`, which is still false after an exception and would be told as a
    // stop. `failure` stays null unless a catch filled it.
    if (!failure.isNull()) {
        ask().error(QStringLiteral("خطأ"), QStringLiteral("النسخة متحفظتش.\n") + failure);
        return;
    }
    if (!finished) {
        ask().info(QStringLiteral("نسخة احتياطية"),
                   QStringLiteral("أُوقفت النسخة، ولم يُكتب شيء في المكان المختار."));
        return;
    }
    record_manual_backup();
    ask().info(QStringLiteral("تم"),
               QStringLiteral("تم حفظ النسخة الاحتياطية") + saved_in_folder(*path));
}

// Trimming serves the emptiness test alone; the code is passed on as typed. An unknown code comes
// back as a Refusal, which show_made tells.
void ReportsScreen::stock_card() {
    const auto code =
        ask().text(QStringLiteral("كارت صنف"), QStringLiteral("اكتب كود الصنف أو امسح الباركود:"));
    if (!code || code->trimmed().isEmpty()) return;
    run([code = *code](const Period& p) { return stock_card_report(code, p); });
}

void register_reports_page() {
    register_page(QStringLiteral("rep"),
                  [](QWidget* parent, const QString&) { return new ReportsScreen(parent); });
}

} // namespace rf
