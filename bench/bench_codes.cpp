// Code resolution is what every scan costs: primary code, extra barcode and scale barcode on
// shops of 1,000 and 100,000 products, or on the generated shop (bench_shop.h).
#include "bench_shop.h"
#include "codes/codes.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace rf;

namespace {

// Pads i with zeros until prefix and number fill twelve digits, then appends the check digit:
// ean("622", 2) is 622000000002 plus that digit.
QString ean(const QString& prefix, int i) {
    const QString d12 =
        prefix + QStringLiteral("%1").arg(i, 12 - int(prefix.size()), 10, QLatin1Char('0'));
    return d12 + ean13_check(d12);
}

// A product's primary code: manufacturers' barcodes, automatic numbers, text codes, and one
// product in a hundred sold by weight under a short scale code.
QString code_of(int i) {
    // The order of these tests matters: 300 gives "3" and 21 gives "SKU-000021", though both
    // divide by 3, while 9 gives "10009". Up to a million products the short codes end at 10000
    // and cannot collide with the automatic numbers, which begin at 10003.
    if (i % 100 == 0) return QString::number(i / 100);
    if (i % 10 == 1) return QStringLiteral("SKU-%1").arg(i, 6, 10, QLatin1Char('0'));
    if (i % 3 == 0) return QString::number(10000 + i);
    return ean(QStringLiteral("622"), i);
}
// A prefix of its own keeps these apart from the primary codes under 622.
QString extra_of(int i) {
    return ean(QStringLiteral("629"), i);
} // every product i % 10 == 5
// Meant for multiples of 100, where i / 100 is the code that code_of gives: product 300 becomes
// 20, 00003, 01234 and the check digit.
QString scale_of(int i) {
    const QString d12 = QStringLiteral("20%1%2")
                            .arg(i / 100, 5, 10, QLatin1Char('0'))
                            .arg(1234, 5, 10, QLatin1Char('0'));
    return d12 + ean13_check(d12);
}

using rf::bench::Codes;

struct Shop {
    // QTemporaryDir deletes its folder when destroyed, so it is kept here as long as the shop may
    // be opened again.
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    int products = 0;
    Codes codes;
};
std::map<int, Shop> g_shops;
// The key in g_shops of the open shop; -1 before the first, because 0 means the generated shop.
int g_open = -1;

Codes synthetic_codes(int n) {
    Codes c;
    for (int k = 0; k < 1000; ++k) {
        // spread over the shop; text codes typed in the other letter case
        const int i = 1 + int((qint64(k) * 7919) % n);
        c.primary.push_back(i % 10 == 1 ? code_of(i).toLower() : code_of(i));
        // Lands only on products ending in 5, which have an extra barcode: n = 1000 and k = 1 give
        // 195. The next line needs n to be at least 100, or its modulus is zero.
        c.extra.push_back(extra_of(5 + 10 * int((qint64(k) * 7919) % (n / 10))));
        c.scale.push_back(scale_of(100 * (1 + k % (n / 100))));
    }
    return c;
}

// Each shop is built once and kept in g_shops; a later switch only reopens its file. Callers do
// this before their timed loop, so neither building nor opening is measured.
Shop& use_shop(int n) {
    if (g_open != n) {
        if (has_db()) close_db();
        auto it = g_shops.find(n);
        if (it == g_shops.end()) {
            Shop s;
            s.dir = std::make_unique<QTemporaryDir>();
            if (n == 0) {
                s.path = rf::bench::copy_shop(*s.dir);
                open_db(s.path);
                init_schema();
                s.codes = rf::bench::shop_codes();
            } else {
                s.path = s.dir->filePath(QStringLiteral("store.db"));
                open_db(s.path);
                init_schema();
                Tx tx;
                for (int i = 1; i <= n; ++i) {
                    // Ids are given explicitly so that product i carries code_of(i), which
                    // synthetic_codes relies on.
                    qr(QStringLiteral("insert into products(id, code, name, cat, unit, buy, sell, "
                                      "qty) values(?, ?, ?, 'عام', ?, 10, 12.5, 40)"),
                       {i, code_of(i), QStringLiteral("صنف %1").arg(i),
                        i % 100 == 0 ? QStringLiteral("كيلو") : QStringLiteral("قطعة")});
                    if (i % 10 == 5)
                        qr(QStringLiteral("insert into barcodes(code, prod) values(?, ?)"),
                           {extra_of(i), i});
                }
                s.codes = synthetic_codes(n);
            }
            s.products = n;
            it = g_shops.emplace(n, std::move(s)).first;
        } else {
            open_db(it->second.path);
        }
        g_open = n;
    }
    session().scale.on = true;
    session().scale.rules = parse_scale_rules(SCALE_DEFAULT());
    return g_shops[n];
}

void run(benchmark::State& st, std::vector<QString> Codes::*list) {
    const std::vector<QString>& codes = use_shop(int(st.range(0))).codes.*list;
    st.SetLabel(rf::bench::shop_label().toStdString());
    // A copied shop may lack a kind of code, and the modulus below would then divide by zero.
    if (codes.empty()) {
        st.SkipWithError("the shop has no such codes");
        return;
    }
    size_t k = 0;
    for (auto _ : st) {
        const Found f = find_code(codes[k++ % codes.size()]);
        // A miss may take another path than a hit, so its time must not pass as a result.
        if (!f.found()) st.SkipWithError("code not found");
        benchmark::DoNotOptimize(f);
    }
}

void BM_find_primary(benchmark::State& st) {
    run(st, &Codes::primary);
}
void BM_find_barcode(benchmark::State& st) {
    run(st, &Codes::extra);
}
void BM_find_scale(benchmark::State& st) {
    run(st, &Codes::scale);
}
// A new code under a prefix the synthetic shops don't use, so nothing there matches. Building the
// code is timed too.
void BM_find_unknown(benchmark::State& st) {
    use_shop(int(st.range(0)));
    st.SetLabel(rf::bench::shop_label().toStdString());
    size_t k = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(find_code(ean(QStringLiteral("640"), int(++k))));
}
// Asks in lower case for codes the shop already has; the conversion is part of the measured time.
void BM_code_taken(benchmark::State& st) {
    const std::vector<QString>& codes = use_shop(int(st.range(0))).codes.primary;
    st.SetLabel(rf::bench::shop_label().toStdString());
    size_t k = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(code_taken(codes[++k % codes.size()].toLower()));
}
void BM_next_code(benchmark::State& st) {
    use_shop(int(st.range(0)));
    st.SetLabel(rf::bench::shop_label().toStdString());
    for (auto _ : st)
        benchmark::DoNotOptimize(next_code());
}

void sizes(benchmark::internal::Benchmark* b) {
    rf::bench::sizes(b, {1000, 100000});
}

} // namespace

BENCHMARK(BM_find_primary)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_find_barcode)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_find_scale)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_find_unknown)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_code_taken)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_next_code)->Apply(sizes)->Unit(benchmark::kMicrosecond);
