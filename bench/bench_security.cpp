// The login window and every owner approval wait for one of these on the interface thread.
#include "security/passwords.h"

#include <benchmark/benchmark.h>

static void BM_hash_pw(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(rf::hash_new_password(QStringLiteral("كلمة-سر-1234")));
}
BENCHMARK(BM_hash_pw)->Unit(benchmark::kMillisecond);

static void BM_verify_pw(benchmark::State& state) {
    const QString stored = rf::hash_new_password(QStringLiteral("كلمة-سر-1234"));
    for (auto _ : state)
        benchmark::DoNotOptimize(rf::verify_password(QStringLiteral("كلمة-سر-1234"), stored));
}
BENCHMARK(BM_verify_pw)->Unit(benchmark::kMillisecond);
