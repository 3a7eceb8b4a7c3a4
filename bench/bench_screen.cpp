// The counter at a shop of 100,000 products: a scan until its line is shown, a save until the
// screen is ready for the next scan, showing the page (nothing changed, some products changed,
// the first reading of the catalogue), and the product search narrowed by a typed word.
// No benchmark opens a window: the screen's exits to dialogs answer "no".
#include "bench_ask.h"
#include "bench_shop.h"
#include "codes/catalogue.h"
#include "data/ask.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "sales/invoice_screen.h"
#include "ui/product_search.h"

#include <QFile>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

using namespace rf;

namespace {

using bench::NoAsk;

// The print override answers success without printing, and both product dialogs answer with no
// product, so a scan or a save runs to its end with nobody at the screen.
class Counter : public InvoiceScreen {
  public:
    using InvoiceScreen::InvoiceScreen;

  protected:
    void bell() override {}
    bool print(qint64, bool) override { return true; }
    std::optional<qint64> quick_add_dialog(const QString&, const QString&, bool) override {
        return std::nullopt;
    }
    std::optional<qint64> link_dialog(const QString&) override { return std::nullopt; }
};

// Generated product names start with one of these words, so with 100,000 products each word
// matches about 12,500. The "% 8" used as an index elsewhere is the length of this list and has to
// change with it.
const QStringList WORDS = {QStringLiteral("أرز"),    QStringLiteral("سكر"),
                           QStringLiteral("زيت"),    QStringLiteral("شاي"),
                           QStringLiteral("بسكويت"), QStringLiteral("صابون"),
                           QStringLiteral("عصير"),   QStringLiteral("جبنة")};

// The screen keeps a pointer to ask, and the database file lies in dir, so both are declared
// before it and outlive it.
struct Shop {
    QTemporaryDir dir;
    NoAsk ask;
    std::unique_ptr<Counter> screen;
    int products = 0;

    rf::bench::Codes codes;

    // Either path opens the database and its schema first, then loads the settings, and builds the
    // screen last.
    explicit Shop(int n) : products(n) {
        if (rf::bench::have_shop()) {
            Db& d = open_db(rf::bench::copy_shop(dir));
            init_schema(d);
            load_settings();
            codes = rf::bench::shop_codes();
            screen = std::make_unique<Counter>(nullptr, QStringLiteral("sale"), &ask);
            return;
        }
        // Samples 1,000 of the codes inserted below. With n = 100,000, i = 0 gives 6200000001, i =
        // 1 gives 6200007920, and i = 13 wraps to 6200002948. The stride shares no factor with n,
        // so no code repeats.
        for (int i = 0; i < 1000; ++i) {
            codes.primary.push_back(
                QStringLiteral("62%1").arg(1 + (i * 7919) % n, 8, 10, QLatin1Char('0')));
            // Lower-case x here, while the rows below are stored with X, so these scans also
            // depend on how letter case is matched.
            codes.extra.push_back(QStringLiteral("x%1").arg((i * 31) % 20000));
        }
        // Its digits contain 00042, the code given to product 50000 further down.
        codes.scale.push_back(QStringLiteral("2000042007505"));
        Db& d = open_db(dir.filePath(QStringLiteral("store.db")));
        init_schema(d);
        // The fixed seed gives the same names on every run, which keeps results comparable.
        std::mt19937 rng(7);
        {
            Tx tx(d);
            // The barcodes below and the update of product 50000 count on ids running from 1 in
            // this order. The large stock leaves room for the repeated sales.
            for (int i = 1; i <= n; ++i)
                d.qr(QStringLiteral("insert into products(code, name, unit, buy, sell, qty) "
                                    "values(?,?,?,?,?,?)"),
                     {QStringLiteral("62%1").arg(i, 8, 10, QLatin1Char('0')),
                      WORDS[int(rng() % 8)] + QStringLiteral(" صنف %1").arg(i),
                      QStringLiteral("قطعة"), 5.0, 8.0, 1e6});
            for (int i = 0; i < 20000; ++i)
                d.qr(QStringLiteral("insert into barcodes(code, prod) values(?, ?)"),
                     {QStringLiteral("X%1").arg(i), qint64(i + 1)});
            for (int i = 1; i <= 500; ++i)
                d.qr(QStringLiteral("insert into parties(kind, name) values('c', ?)"),
                     {QStringLiteral("عميل %1").arg(i)});
        }
        load_settings();
        put(QStringLiteral("scale_on"), QStringLiteral("1"));
        // Product 50000 gives up 6200050000 for this code. That one is not among the sampled
        // primary codes, so no primary scan loses its product.
        q(QStringLiteral("update products set code='00042' where id=50000"));
        load_scale();
        screen = std::make_unique<Counter>(nullptr, QStringLiteral("sale"), &ask);
    }
    ~Shop() {
        // Members are destroyed only after this body, so the screen is dropped by hand while the
        // database is still open.
        screen.reset();
        close_db();
    }
};

Shop& shop() {
    // Built on the first call, which must come after QApplication exists because it creates a
    // widget. Later benchmarks share it, along with the invoices and stock changes left by earlier
    // ones.
    static Shop s(100000);
    return s;
}

void scan(benchmark::State& st, std::vector<QString> rf::bench::Codes::*list) {
    Shop& s = shop();
    const std::vector<QString>& codes = s.codes.*list;
    st.SetLabel(rf::bench::shop_label().toStdString());
    if (codes.empty()) {
        st.SkipWithError("the shop has no such codes");
        return;
    }
    size_t i = 0;
    for (auto _ : st) {
        // Emptying the cart off the clock keeps every timed scan on a cart of fewer than 20 lines,
        // so the cost does not grow with the iteration count.
        if (s.screen->cart.size() >= 20) {
            st.PauseTiming();
            s.screen->reset();
            st.ResumeTiming();
        }
        s.screen->barcode->setText(codes[i++ % codes.size()]);
        s.screen->scan();
    }
    s.screen->reset();
}

void BM_scan_primary_code(benchmark::State& st) {
    scan(st, &rf::bench::Codes::primary);
}
void BM_scan_extra_barcode(benchmark::State& st) {
    scan(st, &rf::bench::Codes::extra);
}
void BM_scan_scale_barcode(benchmark::State& st) {
    // Called for its effect: the scale setting read next is loaded while the shop is built.
    shop();
    if (!session().scale.on) {
        st.SkipWithError("this shop does not read scale barcodes");
        return;
    }
    scan(st, &rf::bench::Codes::scale);
}

void BM_save_to_ready(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    const std::vector<QString>& codes = s.codes.primary;
    size_t i = 0;
    for (auto _ : st) {
        st.PauseTiming();
        for (int k = 0; k < 5; ++k) {
            // With the 1,000 generated codes this picks indexes 0, 7, 14, 21, 28 for the first
            // invoice, five different products.
            s.screen->barcode->setText(codes[(i++ * 7) % codes.size()]);
            s.screen->scan();
        }
        st.ResumeTiming();
        s.screen->save(); // posting, then the reload of the product and party lists
    }
}

// Showing the invoice page when nothing changed since it was last shown; also reports the
// process's resident memory with the screen and its catalogue loaded.
void BM_show_page_unchanged(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    // Takes in whatever earlier benchmarks changed, so the timed refreshes find nothing new.
    s.screen->refresh();
    for (auto _ : st)
        s.screen->refresh();
    st.counters["resident_MB"] = rf::bench::process_mb();
}

// Showing it after `range(0)` products changed elsewhere (a purchase, an edit, a count).
void BM_show_page_after_changes(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    const auto changed = int(st.range(0));
    // Counted from the catalogue because a copied shop can have any size. It is the divisor below,
    // so it must not be zero.
    const int products = int(catalogue().in_name_order().size());
    qint64 next = 1;
    for (auto _ : st) {
        st.PauseTiming();
        {
            // The inner block ends the transaction before the clock resumes, so the refresh is
            // timed without the updates.
            Tx tx;
            for (int k = 0; k < changed; ++k)
                qr(QStringLiteral("update products set qty = qty + 1 where id=?"),
                   {1 + (next++ * 7919) % products});
        }
        st.ResumeTiming();
        s.screen->refresh();
    }
}

// The first showing: the whole catalogue read (also after a restore or a large import).
void BM_show_page_full_read(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    for (auto _ : st) {
        catalogue().clear();
        s.screen->refresh();
    }
}

// The parts of those two: reading the whole catalogue, and matching a word against it.
void BM_catalogue_read(benchmark::State& st) {
    shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    for (auto _ : st) {
        catalogue().clear();
        catalogue().sync();
    }
}

void BM_catalogue_match(benchmark::State& st) {
    shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    // Read beforehand, so the first timed match does not include loading the catalogue.
    catalogue().sync();
    int i = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(catalogue().matching(WORDS[i++ % 8]));
}

void BM_search_narrow(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    int i = 0;
    for (auto _ : st) {
        s.screen->search->setEditText(WORDS[i++ % 8]);
        s.screen->narrow_search();
        benchmark::DoNotOptimize(s.screen->search->count());
        st.PauseTiming();
        // Going back to an empty search off the clock makes each timed narrowing start from the
        // same state.
        s.screen->search->setEditText(QString());
        s.screen->narrow_search();
        st.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_scan_primary_code)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_extra_barcode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_scale_barcode)->Unit(benchmark::kMillisecond);
// A fixed count bounds the untimed scans and the invoices added to the shared shop: 30 saves of
// five scans each.
BENCHMARK(BM_save_to_ready)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_show_page_unchanged)->Unit(benchmark::kMillisecond)->Iterations(30);
// Each Arg is the number of products changed before one refresh; the largest makes 20 x 500 =
// 10,000 updates.
BENCHMARK(BM_show_page_after_changes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Arg(1)
    ->Arg(20)
    ->Arg(500);
BENCHMARK(BM_show_page_full_read)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_catalogue_read)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_catalogue_match)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_search_narrow)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) {
    // Qt picks its platform while QApplication is constructed, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
