// The shared figures behind the reports, the dashboard and the day close: net sales, gross
// profit and expenses over a month and over a year, and the day close's sums for one day and
// for a cashier's shift; and the comparison of the kept figures with the invoices that a start
// runs beside the login window. On a copy of the generated shop (bench_shop.h), or on a
// synthetic year of 100 sales a day.
#include "till/day_close.h"
#include "bench_shop.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/settings.h"
#include "data/summaries.h"
#include "ledger/figures.h"

#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace rf;

namespace {

const QString DAY = QStringLiteral("yyyy-MM-dd");

// A year ending on 2026-11-30: 100 sales of 5 lines a day, a return every tenth sale, three
// expenses a day, over 10,000 products.
void synthetic_year(Db& d) {
    Tx tx(d);
    const QDate last(2026, 11, 30);
    for (int i = 1; i <= 10000; ++i)
        d.qr(QStringLiteral("insert into products(code, name, buy, sell) values(?, ?, 5, 8)"),
             {QString::number(100000 + i), QStringLiteral("صنف %1").arg(i)});
    qint64 line = 0;
    for (int day = 364; day >= 0; --day) {
        const QString date = last.addDays(-day).toString(DAY);
        for (int n = 0; n < 100; ++n) {
            const bool ret = n % 10 == 9;
            d.qr(QStringLiteral("insert into inv(kind, date, total, paid, method, usr, ts) "
                                "values(?, ?, 40, 40, 'نقدي', 'منى', ?)"),
                 {ret ? QStringLiteral("sret") : QStringLiteral("sale"), date,
                  date + QStringLiteral(" 10:00")});
            const qint64 id = d.last_id();
            for (int k = 0; k < 5; ++k)
                d.qr(QStringLiteral("insert into items(inv, prod, qty, price, cost) "
                                    "values(?, ?, 1, 8, 5)"),
                     {id, ++line % 10000 + 1});
        }
        for (int e = 0; e < 3; ++e)
            d.qr(QStringLiteral("insert into expenses(date, cat, amount, note, usr) "
                                "values(?, 'أخرى', 50, '', 'منى')"),
                 {date});
    }
}

struct Shop {
    QTemporaryDir dir;
    QString last; // the shop's last day of trading
    Shop() {
        Db& d = open_db(rf::bench::have_shop() ? rf::bench::copy_shop(dir)
                                               : dir.filePath(QStringLiteral("store.db")));
        init_schema(d);
        load_settings();
        if (!rf::bench::have_shop()) synthetic_year(d);
        last = one(d.q(QStringLiteral("select max(date) from inv"))).to_text();
    }
    QString from(const char* period) const {
        const QDate l = QDate::fromString(last, DAY);
        return QByteArray(period) == "month" ? l.toString(QStringLiteral("yyyy-MM-01"))
                                             : l.addDays(-364).toString(DAY);
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

template <class font_family> void over(benchmark::State& st, const char* period, font_family figure) {
    Shop& s = shop();
    const QString from = s.from(period);
    st.SetLabel(rf::bench::shop_label().toStdString());
    for (auto _ : st)
        benchmark::DoNotOptimize(figure(from, s.last));
}

void BM_net_sales(benchmark::State& st, const char* period) {
    over(st, period, net_sales);
}
void BM_gross_profit(benchmark::State& st, const char* period) {
    over(st, period, gross_profit);
}
void BM_expenses(benchmark::State& st, const char* period) {
    over(st, period, expenses);
}

// What every keystroke in the day close's counted field recomputes.
void BM_day_close_sums(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    for (auto _ : st)
        benchmark::DoNotOptimize(day_sums(s.last, ALL_USERS, 500));
}

// A cashier's shift: finding where it starts, and what every keystroke of his count recomputes.
void BM_shift_close_sums(benchmark::State& st) {
    shop(); // opens the shop
    st.SetLabel(rf::bench::shop_label().toStdString());
    const QString cashier =
        one(q(QStringLiteral("select coalesce(usr, '') from inv order by id desc limit 1")))
            .to_text();
    for (auto _ : st)
        benchmark::DoNotOptimize(close_sums(shift_scope(cashier), 500));
}

// As the start runs it: on a read-only connection of its own, every kept figure against the
// invoices and their lines in one snapshot.
void BM_kept_figures_compared(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    Db reader(s.dir.filePath(QStringLiteral("store.db")), true);
    for (auto _ : st)
        if (!summaries_agree(reader)) st.SkipWithError("the kept figures disagree");
}

} // namespace

BENCHMARK_CAPTURE(BM_net_sales, month, "month")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_net_sales, year, "year")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_gross_profit, month, "month")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_gross_profit, year, "year")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_expenses, month, "month")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_expenses, year, "year")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_day_close_sums)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_shift_close_sums)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kept_figures_compared)->Unit(benchmark::kMillisecond);
