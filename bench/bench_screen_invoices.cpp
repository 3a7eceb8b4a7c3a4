// The invoice register at a shop of a year of invoices (about 1,000,000 lines): the page shown
// for today, each change of the filter, and a later page of everything.
// No benchmark opens a window on a screen: the platform is offscreen.
#include "bench_ask.h"
#include "bench_shop.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "till/invoice_list_screen.h"
#include "ui/tree.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <random>

using namespace rf;

namespace {

struct Shop {
    QTemporaryDir dir;
    bench::NoAsk ask;
    QString last_day;

    Shop() {
        if (rf::bench::have_shop()) {
            init_schema(open_db(rf::bench::copy_shop(dir)));
        } else {
            // 300,000 invoice headers over a year
            Db& d = open_db(dir.filePath(QStringLiteral("store.db")));
            init_schema(d);
            std::mt19937 rng(5);
            Tx tx(d);
            for (int i = 1; i <= 300000; ++i)
                d.qr(QStringLiteral("insert into inv(kind, date, total, paid, usr, ts) "
                                    "values('sale', ?, 100, 100, 'صاحب المحل', ?)"),
                     {QDate(2026, 1, 1).addDays(i / 822).toString(QStringLiteral("yyyy-MM-dd")),
                      QStringLiteral("2026-01-01 10:00")});
        }
        load_settings();
        session().role = QStringLiteral("owner");
        last_day = one(q(QStringLiteral("select max(date) from inv"))).to_text();
        // the register opens on the shop's last day of trade
        LEDGER_NOW = [this] {
            return QDateTime(QDate::fromString(last_day, QStringLiteral("yyyy-MM-dd")),
                             QTime(20, 0));
        };
        QTreeView table;
        table.show();
        QApplication::processEvents();
    }
    ~Shop() { close_db(); }
};

Shop& shop() {
    static Shop s;
    return s;
}

// The page built and shown for today.
void BM_register_show(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    int rows = 0;
    for (auto _ : st) {
        InvoiceListScreen page(nullptr, &s.ask);
        page.refresh();
        rows = page.table->rows();
    }
    st.counters["rows"] = rows;
}

// One change of the filter on the shown page: the period, the kind, a search.
void BM_register_filter(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    InvoiceListScreen page(nullptr, &s.ask);
    page.refresh();
    const int which = int(st.range(0));
    int i = 0;
    for (auto _ : st) {
        switch (which) {
        case 0:
            page.choose_period(i++ % 2 ? QuickPeriod::month : QuickPeriod::week);
            break;
        case 1:
            page.kind->setCurrentIndex(i++ % page.kind->count());
            break;
        case 2:
            page.choose_period(QuickPeriod::month);
            page.search->setText(i++ % 2 ? QStringLiteral("بطاقة") : QStringLiteral("12345"));
            page.load();
            break;
        default:
            // every invoice of every day, as "كل الفترات" shows them
            page.from->clear();
            page.to->clear();
            page.load();
        }
    }
    st.counters["found"] = double(page.page_count());
}

// A page deep into everything.
void BM_register_later_page(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    InvoiceListScreen page(nullptr, &s.ask);
    page.from->clear();
    page.to->clear();
    page.load();
    int i = 0;
    for (auto _ : st)
        page.show_page(page.page_count() / 2 + i++ % 10);
}

} // namespace

BENCHMARK(BM_register_show)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_register_filter)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->ArgName("period_kind_search_all")
    ->DenseRange(0, 3);
BENCHMARK(BM_register_later_page)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
