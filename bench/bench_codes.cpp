// Code resolution is what every scan costs: primary code, extra barcode and scale barcode on
// shops of 1,000 and 100,000 products.
#include "codes/codes.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace rf;

namespace {

QString ean(const QString& prefix, int i) {
    const QString d12 =
        prefix + QStringLiteral("%1").arg(i, 12 - int(prefix.size()), 10, QLatin1Char('0'));
    return d12 + ean13_check(d12);
}

// A product's primary code: manufacturers' barcodes, automatic numbers, text codes, and one
// product in a hundred sold by weight under a short scale code.
QString code_of(int i) {
    if (i % 100 == 0) return QString::number(i / 100);
    if (i % 10 == 1) return QStringLiteral("SKU-%1").arg(i, 6, 10, QLatin1Char('0'));
    if (i % 3 == 0) return QString::number(10000 + i);
    return ean(QStringLiteral("622"), i);
}
QString extra_of(int i) {
    return ean(QStringLiteral("629"), i);
} // every product i % 10 == 5
QString scale_of(int i) {
    const QString d12 = QStringLiteral("20%1%2")
                            .arg(i / 100, 5, 10, QLatin1Char('0'))
                            .arg(1234, 5, 10, QLatin1Char('0'));
    return d12 + ean13_check(d12);
}

struct Shop {
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};
std::map<int, Shop> g_shops;
int g_open = 0;

void use_shop(int n) {
    if (g_open == n) return;
    if (has_db()) close_db();
    auto it = g_shops.find(n);
    if (it == g_shops.end()) {
        Shop s;
        s.dir = std::make_unique<QTemporaryDir>();
        s.path = s.dir->filePath(QStringLiteral("store.db"));
        open_db(s.path);
        init_schema();
        {
            Tx tx;
            for (int i = 1; i <= n; ++i) {
                qr(QStringLiteral("insert into products(id, code, name, cat, unit, buy, sell, qty) "
                                  "values(?, ?, ?, 'عام', ?, 10, 12.5, 40)"),
                   {i, code_of(i), QStringLiteral("صنف %1").arg(i),
                    i % 100 == 0 ? QStringLiteral("كيلو") : QStringLiteral("قطعة")});
                if (i % 10 == 5)
                    qr(QStringLiteral("insert into barcodes(code, prod) values(?, ?)"),
                       {extra_of(i), i});
            }
        }
        g_shops.emplace(n, std::move(s));
    } else {
        open_db(it->second.path);
    }
    g_open = n;
    SCALE.on = true;
    SCALE.rules = parse_scale_rules(SCALE_DEFAULT());
}

template <class F> void run(benchmark::State& st, F code_at) {
    const int n = int(st.range(0));
    use_shop(n);
    std::vector<QString> codes;
    for (int k = 0; k < 1000; ++k)
        codes.push_back(code_at(n, k));
    size_t k = 0;
    for (auto _ : st) {
        const Found f = find_code(codes[k++ % codes.size()]);
        if (!f.found()) st.SkipWithError("code not found");
        benchmark::DoNotOptimize(f);
    }
}

void BM_find_primary(benchmark::State& st) {
    // spread over the shop; text codes typed in the other letter case
    run(st, [](int n, int k) {
        const int i = 1 + int((qint64(k) * 7919) % n);
        const QString c = code_of(i);
        return i % 10 == 1 ? c.toLower() : c;
    });
}
void BM_find_barcode(benchmark::State& st) {
    run(st, [](int n, int k) { return extra_of(5 + 10 * int((qint64(k) * 7919) % (n / 10))); });
}
void BM_find_scale(benchmark::State& st) {
    run(st, [](int n, int k) { return scale_of(100 * (1 + k % (n / 100))); });
}
void BM_find_unknown(benchmark::State& st) {
    use_shop(int(st.range(0)));
    size_t k = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(find_code(ean(QStringLiteral("640"), int(++k))));
}
void BM_code_taken(benchmark::State& st) {
    const int n = int(st.range(0));
    use_shop(n);
    size_t k = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(code_taken(code_of(1 + int(++k % n)).toLower()));
}
void BM_next_code(benchmark::State& st) {
    use_shop(int(st.range(0)));
    for (auto _ : st)
        benchmark::DoNotOptimize(next_code());
}

} // namespace

BENCHMARK(BM_find_primary)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_find_barcode)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_find_scale)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_find_unknown)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_code_taken)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_next_code)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
