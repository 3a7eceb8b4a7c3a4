// From the program's start to its login window on a generated shop: opening the file, preparing
// the schema, and the health check of the whole file, which now runs beside the login window.
#include "bench_shop.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace rf;

namespace {

// A program folder holding the shop, marked portable so the data stays in it.
struct Folder {
    QTemporaryDir dir;
    Folder() {
        if (rf::bench::have_shop()) {
            // opened once by this version, as a shop's file is: its kept figures built
            Db d(rf::bench::copy_shop(dir));
            init_schema(d);
        } else {
            Db d(dir.filePath(QStringLiteral("store.db")));
            d.script(QStringLiteral("create table products(id integer primary key, code, name);"));
        }
        QFile portable(dir.filePath(QStringLiteral("portable.txt")));
        if (!portable.open(QIODevice::WriteOnly)) std::abort();
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

// The interface thread's part before the login window shows; the check then finishes while
// the user types the password (reported as a counter).
void BM_start_to_login(benchmark::State& st) {
    st.SetLabel(rf::bench::shop_label().toStdString());
    folder(); // the copy of the shop is made before the timing
    double check_seconds = 0;
    for (auto _ : st) {
        open_store(folder().dir.path(), true);
        st.PauseTiming();
        QElapsedTimer check;
        check.start();
        finish_health_check();
        check_seconds += check.nsecsElapsed() / 1e9;
        if (!session().database_healthy) st.SkipWithError("the shop failed its health check");
        close_db();
        st.ResumeTiming();
    }
    st.counters["check_after_s"] = check_seconds / double(st.iterations());
}

// The same with the check before the window, as a reference.
void BM_start_with_check_first(benchmark::State& st) {
    st.SetLabel(rf::bench::shop_label().toStdString());
    folder(); // the copy of the shop is made before the timing
    for (auto _ : st) {
        open_store(folder().dir.path(), false);
        st.PauseTiming();
        close_db();
        st.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_start_to_login)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_start_with_check_first)->Unit(benchmark::kMillisecond)->Iterations(5);
