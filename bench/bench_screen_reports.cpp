// Reports and the dashboard at a shop of 100,000 products and a year of about 1,000,000
// invoice lines: the dashboard's refresh, the profit report of a month and of a year, the
// daily summary of a year, and the stock report shown in its table.
// No benchmark opens a window on a screen: the platform is offscreen.
#include "bench_ask.h"
#include "bench_shop.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/summaries.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "reports/dashboard_screen.h"
#include "reports/reports.h"
#include "reports/reports_screen.h"
#include "ui/tree.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTreeView>
#include <benchmark/benchmark.h>

using namespace rf;

namespace {

struct Shop {
    QTemporaryDir dir;
    bench::NoAsk ask;
    QString last_day;

    Shop() {
        if (!rf::bench::have_shop()) {
            std::fprintf(stderr, "this benchmark needs RAFOUN_BENCH_SHOP (rafoun-gen --large)\n");
            std::exit(2);
        }
        init_schema(open_db(rf::bench::copy_shop(dir)));
        load_settings();
        session().role = QStringLiteral("owner");
        last_day = one(q(QStringLiteral("select max(date) from inv"))).to_text();
        // the shop's last day of trade is "today"
        LEDGER_NOW = [this] {
            return QDateTime(QDate::fromString(last_day, QStringLiteral("yyyy-MM-dd")),
                             QTime(20, 0));
        };
        QTreeView table;
        table.show();
        QApplication::processEvents();
    }
    ~Shop() { close_db(); }
    Period month() const {
        const QDate d = QDate::fromString(last_day, QStringLiteral("yyyy-MM-dd"));
        return {QDate(d.year(), d.month(), 1).toString(QStringLiteral("yyyy-MM-dd")), last_day};
    }
    Period year() const {
        const QDate d = QDate::fromString(last_day, QStringLiteral("yyyy-MM-dd"));
        return {d.addDays(-364).toString(QStringLiteral("yyyy-MM-dd")), last_day};
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

void BM_dashboard_refresh(benchmark::State& st) {
    shop(); // opens the shop
    st.SetLabel(rf::bench::shop_label().toStdString());
    DashboardScreen page;
    for (auto _ : st)
        page.refresh();
}

void BM_profit_report(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    const Period p = st.range(0) ? s.year() : s.month();
    size_t rows = 0;
    for (auto _ : st)
        rows = profit_report(p).rows.size();
    st.counters["rows"] = double(rows);
}

void BM_daily_summary(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    const Period p = st.range(0) ? s.year() : s.month();
    for (auto _ : st)
        benchmark::DoNotOptimize(daily_report(p).rows.size());
}

// Sales per cashier and payment method, the best sellers and the tax per rate, returns taken
// off, over a month and a year.
void BM_cashier_report(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    const Period p = st.range(0) ? s.year() : s.month();
    for (auto _ : st)
        benchmark::DoNotOptimize(cashier_report(p).rows.size());
}

void BM_top_report(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    const Period p = st.range(0) ? s.year() : s.month();
    for (auto _ : st)
        benchmark::DoNotOptimize(top_report(p).rows.size());
}

void BM_tax_report(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    const Period p = st.range(0) ? s.year() : s.month();
    for (auto _ : st)
        benchmark::DoNotOptimize(tax_report(p).rows.size());
}

// The start's comparison of the kept sales figures with the invoices, and building them again
// (a file from an older version, once).
void BM_summaries_check(benchmark::State& st) {
    shop(); // opens the shop
    st.SetLabel(rf::bench::shop_label().toStdString());
    for (auto _ : st)
        if (!summaries_agree(db())) st.SkipWithError("kept figures disagree");
}

void BM_summaries_rebuild(benchmark::State& st) {
    shop(); // opens the shop
    st.SetLabel(rf::bench::shop_label().toStdString());
    for (auto _ : st)
        rebuild_summaries(db());
}

// The stock report written as a workbook, every product a row.
void BM_stock_report_xlsx(benchmark::State& st) {
    shop(); // opens the shop
    st.SetLabel(rf::bench::shop_label().toStdString());
    const Report r = stock_report();
    for (auto _ : st)
        benchmark::DoNotOptimize(report_xlsx(r).size());
    st.counters["rows"] = double(r.rows.size());
}

// What the interface thread does with a report made beside it: a year's profit report (a
// quarter of a million rows) and the stock report put in the page's table in turn, each
// taking the place of the other.
void BM_report_put_on_screen(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    ReportsScreen page(nullptr, &s.ask);
    const Report made[] = {profit_report(s.year()), stock_report()};
    size_t turn = 0;
    for (auto _ : st) {
        st.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        Report next = made[turn++ % 2]; // the copy stands for the worker's report
        st.ResumeTiming();
        page.show_report(std::move(next));
    }
}

// The stock report read and put in the page's table.
// The report replaced by the next one is freed beside the window; the owner asks for the next
// report later than that takes, so the freeing is waited for outside the timing.
void BM_stock_report_shown(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    ReportsScreen page(nullptr, &s.ask);
    for (auto _ : st) {
        page.show_report(stock_report());
        st.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        st.ResumeTiming();
    }
    st.counters["rows"] = double(page.model->rowCount());
}

// The part of it made beside the window (the reports page's worker).
void BM_stock_report_made(benchmark::State& st) {
    shop(); // opens the shop
    st.SetLabel(rf::bench::shop_label().toStdString());
    for (auto _ : st)
        benchmark::DoNotOptimize(stock_report().rows.size());
}

} // namespace

BENCHMARK(BM_dashboard_refresh)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_profit_report)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgName("year")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_daily_summary)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgName("year")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_stock_report_shown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_stock_report_made)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_report_put_on_screen)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_cashier_report)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgName("year")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_top_report)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgName("year")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_tax_report)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgName("year")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_summaries_check)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_summaries_rebuild)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_stock_report_xlsx)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
