// Formatting and reading a million numbers: what every table, receipt and report costs.
#include "ledger/money.h"

#include <benchmark/benchmark.h>
#include <random>

using namespace rf;

namespace {

std::vector<double> values() {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> v(1'000'000);
    for (double& x : v) x = d(rng);
    return v;
}

void BM_num(benchmark::State& st) {
    std::vector<QString> texts;
    for (double x : values()) texts.push_back(nf(x, false));
    for (auto _ : st)
        for (const QString& t : texts) benchmark::DoNotOptimize(num(t));
    st.SetItemsProcessed(st.iterations() * texts.size());
}

template <class F> void run(benchmark::State& st, F f) {
    const auto v = values();
    for (auto _ : st)
        for (double x : v) benchmark::DoNotOptimize(f(x));
    st.SetItemsProcessed(st.iterations() * v.size());
}

void BM_nf(benchmark::State& st) { run(st, [](double x) { return nf(x); }); }
void BM_mny(benchmark::State& st) { run(st, [](double x) { return mny(x, true); }); }
void BM_fmt(benchmark::State& st) { run(st, [](double x) { return fmt(Value(x)); }); }

}  // namespace

BENCHMARK(BM_num)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mny)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fmt)->Unit(benchmark::kMillisecond);
