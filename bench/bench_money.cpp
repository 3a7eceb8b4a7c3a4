// Formatting and reading a million numbers: what every table, receipt and report costs.
#include "ledger/money.h"

#include <benchmark/benchmark.h>
#include <random>

using namespace rf;

namespace {

// The fixed seed gives every benchmark here the same numbers, negative ones included, so their
// times can be compared.
std::vector<double> values() {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> v(1'000'000);
    for (double& x : v) x = d(rng);
    return v;
}

// The texts are formatted before the timed loop, so only reading them back is measured.
void BM_num(benchmark::State& st) {
    std::vector<QString> texts;
    for (double x : values()) texts.push_back(format_number(x, false));
    for (auto _ : st)
        for (const QString& t : texts) benchmark::DoNotOptimize(num(t));
    st.SetItemsProcessed(st.iterations() * texts.size());
}

// One iteration covers the whole list, hence the item count of iterations times size.
template <class font_family> void run(benchmark::State& st, font_family f) {
    const auto v = values();
    for (auto _ : st)
        for (double x : v) benchmark::DoNotOptimize(f(x));
    st.SetItemsProcessed(st.iterations() * v.size());
}

void BM_nf(benchmark::State& st) { run(st, [](double x) { return format_number(x); }); }
void BM_mny(benchmark::State& st) { run(st, [](double x) { return format_money(x, true); }); }
// Wrapping the number in a Value is timed along with the formatting.
void BM_fmt(benchmark::State& st) { run(st, [](double x) { return format_cell(Value(x)); }); }

}  // namespace

// With a million numbers an iteration, 1 ms here means 1 ns a number.
BENCHMARK(BM_num)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mny)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fmt)->Unit(benchmark::kMillisecond);
