// The products page at a shop of 100,000 products: its first showing, a search key, a click on
// a heading, and adding, editing and counting a product until the list shows the change.
// No benchmark opens a window: the page's questions are answered by the benchmark.
#include "bench_ask.h"
#include "bench_shop.h"
#include "codes/catalogue.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "products/products_screen.h"
#include "ui/tree.h"
#include "ui/product_search.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <random>

using namespace rf;

namespace {

// "Yes" to every question, and the next counted stock for a stock count.
struct CountingAsk : bench::NoAsk {
    int counted = 0;
    std::optional<QString> text(const QString& title, const QString&, const QString&) override {
        if (title == u"جرد") return QString::number(++counted % 50 + 0.125);
        return QString();
    }
};

const QStringList WORDS = {QStringLiteral("أرز"),    QStringLiteral("سكر"),
                           QStringLiteral("زيت"),    QStringLiteral("شاي"),
                           QStringLiteral("بسكويت"), QStringLiteral("صابون"),
                           QStringLiteral("عصير"),   QStringLiteral("جبنة")};

struct Shop {
    QTemporaryDir dir;
    CountingAsk ask;
    std::unique_ptr<ProductsScreen> page;
    double catalogue_mb = 0; // resident memory with the catalogue read, before the page

    Shop() {
        if (rf::bench::have_shop()) {
            init_schema(open_db(rf::bench::copy_shop(dir)));
        } else {
            Db& d = open_db(dir.filePath(QStringLiteral("store.db")));
            init_schema(d);
            std::mt19937 rng(7);
            Tx tx(d);
            for (int i = 1; i <= 100000; ++i)
                d.qr(QStringLiteral("insert into products(code, name, cat, unit, buy, sell, qty, "
                                    "minq) values(?,?,?,?,?,?,?,?)"),
                     {QStringLiteral("62%1").arg(i, 8, 10, QLatin1Char('0')),
                      WORDS[int(rng() % 8)] + QStringLiteral(" صنف %1").arg(i),
                      WORDS[int(rng() % 8)], QStringLiteral("قطعة"), 5.0, 8.0, 20.0, 5.0});
        }
        load_settings();
        session().role = QStringLiteral("owner");
        {
            // the toolkit's one-off start (fonts, style) is not the page's
            QTreeView table;
            QLineEdit field;
            QComboBox choice;
            for (QWidget* w : {static_cast<QWidget*>(&table), static_cast<QWidget*>(&field),
                               static_cast<QWidget*>(&choice)})
                w->show();
            QApplication::processEvents();
        }
        catalogue().sync(); // read after login, before the page is first asked for
        catalogue_mb = rf::bench::process_mb();
        page = std::make_unique<ProductsScreen>(nullptr, &ask);
    }
    ~Shop() {
        page.reset();
        close_db();
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

void pick_row(ProductsScreen& p, int row) {
    p.table->selectionModel()->select(p.model->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
}

// The first showing of the page with the catalogue already read; reports the memory the page
// adds beside the catalogue's.
void BM_products_first_show(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    for (auto _ : st) {
        st.PauseTiming();
        s.page.reset();
        st.ResumeTiming();
        s.page = std::make_unique<ProductsScreen>(nullptr, &s.ask);
        benchmark::DoNotOptimize(s.page->model->rowCount());
    }
    st.counters["page_MB_beyond_catalogue"] = rf::bench::process_mb() - s.catalogue_mb;
    st.counters["products"] = s.page->model->rowCount();
}

// One search key after the pause: the list narrowed to a word (and back to everything).
void BM_products_search_key(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    int i = 0;
    for (auto _ : st) {
        const bool all = st.range(0) == 1;
        s.page->search->setText(all ? QString() : WORDS[i++ % 8]);
        s.page->load();
        benchmark::DoNotOptimize(s.page->model->rowCount());
    }
    s.page->search->clear();
    s.page->load();
}

// A click on a heading with every product listed: the name (kept in order by the catalogue),
// the code (text sorted on the click) and the stock (numbers sorted on the click).
void BM_products_sort(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    const auto column = int(st.range(0));
    int order = 0;
    for (auto _ : st)
        s.page->model->sort(column, order++ % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
    s.page->model->sort(ProductTableModel::NAME);
}

// Adding a product from the form until the list shows it.
void BM_products_add(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    int n = 0;
    for (auto _ : st) {
        st.PauseTiming();
        s.page->name->setText(QStringLiteral("صنف قياس %1").arg(++n));
        s.page->sell->setText(QStringLiteral("12.5"));
        s.page->qty->setText(QStringLiteral("3"));
        st.ResumeTiming();
        s.page->add();
    }
}

// Editing the name of a picked product until the list shows it.
void BM_products_update(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    int n = 0;
    for (auto _ : st) {
        st.PauseTiming();
        pick_row(*s.page, 500 + n % 1000);
        s.page->name->setText(QStringLiteral("اسم معدّل %1").arg(++n));
        st.ResumeTiming();
        s.page->update();
    }
}

// A stock count of a picked product (the typed count and reason answered at once).
void BM_products_count(benchmark::State& st) {
    Shop& s = shop();
    st.SetLabel(rf::bench::shop_label().toStdString());
    int n = 0;
    for (auto _ : st) {
        st.PauseTiming();
        pick_row(*s.page, 2000 + n++ % 1000);
        st.ResumeTiming();
        s.page->adjust();
    }
}

} // namespace

BENCHMARK(BM_products_first_show)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_products_search_key)->Unit(benchmark::kMillisecond)->Iterations(30)->Arg(0)->Arg(1);
BENCHMARK(BM_products_sort)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->ArgName("column")
    ->Arg(ProductTableModel::NAME)
    ->Arg(ProductTableModel::CODE)
    ->Arg(ProductTableModel::QTY);
BENCHMARK(BM_products_add)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_products_update)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_products_count)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
