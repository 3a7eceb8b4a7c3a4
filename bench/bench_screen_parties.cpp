// The customers and suppliers pages at a shop of 5,000 customers, 300 suppliers and a year of
// invoices: the page shown, a search key, a profile and a statement of the busiest parties.
// No benchmark opens a window on a screen: the platform is offscreen.
#include "bench_ask.h"
#include "bench_shop.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "parties/parties_screen.h"
#include "parties/party_windows.h"
#include "ui/tree.h"

#include <QApplication>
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
    qint64 busiest_customer = 0, busiest_supplier = 0;

    Shop() {
        if (rf::bench::have_shop()) {
            init_schema(open_db(rf::bench::copy_shop(dir)));
        } else {
            // 5,000 customers, 300 suppliers and 300,000 invoices among them
            Db& d = open_db(dir.filePath(QStringLiteral("store.db")));
            init_schema(d);
            std::mt19937 rng(11);
            Tx tx(d);
            for (int i = 1; i <= 5300; ++i)
                d.qr(QStringLiteral("insert into parties(kind, name, phone, bal) values(?,?,?,?)"),
                     {i <= 5000 ? QStringLiteral("c") : QStringLiteral("s"),
                      QStringLiteral("طرف %1").arg(i), QStringLiteral("0100%1").arg(i),
                      double(rng() % 1000)});
            for (int i = 1; i <= 300000; ++i) {
                const bool sale = i % 5 != 0;
                d.qr(QStringLiteral("insert into inv(kind, date, party, total, paid) "
                                    "values(?,?,?,?,?)"),
                     {sale ? QStringLiteral("sale") : QStringLiteral("buy"),
                      QStringLiteral("2026-%1-%2")
                          .arg(int(rng() % 12) + 1, 2, 10, QLatin1Char('0'))
                          .arg(int(rng() % 28) + 1, 2, 10, QLatin1Char('0')),
                      sale ? qint64(rng() % 5000 + 1) : qint64(rng() % 300 + 5001), 100.0, 50.0});
            }
        }
        load_settings();
        session().role = QStringLiteral("owner");
        const auto busiest = [](const char* kind) {
            return one(q(QStringLiteral("select i.party from inv i join parties p on p.id=i.party "
                                        "where p.kind=? group by i.party order by count(*) desc "
                                        "limit 1"),
                         {QString::fromLatin1(kind)}))
                .to_int();
        };
        busiest_customer = busiest("c");
        busiest_supplier = busiest("s");
        // the toolkit's one-off start (fonts, style) is not the page's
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

qint64 invoices_of(qint64 party) {
    return one(q(QStringLiteral("select count(*) from inv where party=?"), {party})).to_int();
}

// The page built and listed, as the first click on "العملاء" or "الموردين" shows it.
void BM_parties_show(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    const QString kind = st.range(0) ? QStringLiteral("s") : QStringLiteral("c");
    int rows = 0;
    for (auto _ : st) {
        PartiesScreen page(nullptr, kind, &s.ask);
        rows = page.table->rows();
    }
    st.counters["parties"] = rows;
}

// One search after the pause: a name part or phone digits, and back to everyone.
void BM_parties_search(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    PartiesScreen page(nullptr, QStringLiteral("c"), &s.ask);
    const QStringList typed{QStringLiteral("محمد"), QStringLiteral("0100"), QString()};
    int i = 0;
    for (auto _ : st) {
        page.search->setText(typed[i++ % typed.size()]);
        page.load();
    }
}

// The profile window of the customer or supplier with the most invoices, built and closed.
void BM_party_profile(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    PartiesScreen page(nullptr, QStringLiteral("c"), &s.ask);
    const qint64 party = st.range(0) ? s.busiest_supplier : s.busiest_customer;
    for (auto _ : st) {
        QDialog* window = page.profile(party);
        st.PauseTiming();
        delete window;
        st.ResumeTiming();
    }
    st.counters["invoices"] = double(invoices_of(party));
}

// The whole statement of the busiest customer or supplier, built and shown in its window.
void BM_party_statement(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    PartiesScreen page(nullptr, QStringLiteral("s"), &s.ask);
    const qint64 party = st.range(0) ? s.busiest_supplier : s.busiest_customer;
    int rows = 0;
    for (auto _ : st) {
        StatementWindow* window = page.open_statement(party);
        rows = window->table->rows();
        st.PauseTiming();
        delete window;
        st.ResumeTiming();
    }
    st.counters["invoices"] = double(invoices_of(party));
    st.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_parties_show)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->ArgName("supp")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_parties_search)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_party_profile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->ArgName("supp")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_party_statement)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->ArgName("supp")
    ->Arg(0)
    ->Arg(1);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
