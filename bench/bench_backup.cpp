// Backups of a 200 MB shop (or of the shop RAFOUN_BENCH_SHOP names). The timed and start-up
// copies run on a worker thread: what the counter feels is only the interface thread's part (the
// plan at the start, the stamps at the end). The exit's forced copy still blocks, behind a
// progress window.
#include "backup/backups.h"
#include "backup/restore.h"
#include "bench_shop.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

using namespace rf;

namespace {

constexpr qint64 SHOP_BYTES = 200LL * 1024 * 1024;

// Products and invoice lines up to 200 MB, written in one transaction; or a copy of the
// generated shop.
struct Shop {
    QTemporaryDir dir;
    Shop() {
        session().data_folder = dir.path();
        session().database_path = bench::have_shop()
                                      ? bench::copy_shop(dir)
                                      : QDir(dir.path()).filePath(QStringLiteral("store.db"));
        Db& d = open_db(session().database_path);
        init_schema(d);
        if (!bench::have_shop()) {
            Tx tx(d);
            for (int i = 1; i <= 100'000; ++i)
                d.qr(QStringLiteral("insert into products(code, name, unit, buy, sell, qty) "
                                    "values(?, ?, 'قطعة', 7.25, 9.5, 40)"),
                     {QStringLiteral("62%1").arg(i, 11, 10, QLatin1Char('0')),
                      QStringLiteral("صنف تجريبي رقم %1 من المخزن").arg(i)});
            const qint64 page = one(d.qr(QStringLiteral("pragma page_size"))).to_int();
            for (qint64 inv = 1;; ++inv) {
                d.qr(QStringLiteral("insert into inv(kind, date, total, paid, usr, ts) "
                                    "values('sale', '2026-01-15', 95, 95, 'owner', "
                                    "'2026-01-15 10:30')"));
                for (int line = 0; line < 10; ++line)
                    d.qr(QStringLiteral("insert into items(inv, prod, qty, price, cost) "
                                        "values(?, ?, 1, 9.5, 7.25)"),
                         {inv, (inv * 10 + line) % 100'000 + 1});
                if (inv % 5000 == 0 &&
                    one(d.qr(QStringLiteral("pragma page_count"))).to_int() * page >= SHOP_BYTES)
                    break;
            }
        }
        d.qr(QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
        session().database_healthy = true;
        BACKUP_CLOCK = [] { return QDateTime(QDate(2026, 3, 1), QTime(10, 5)); };
        std::fprintf(stderr, "shop file (%s): %.1f MB\n", qPrintable(bench::shop_label()),
                     QFileInfo(session().database_path).size() / 1048576.0);
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

// The forced copy: the whole file into backup/, renamed into place, retention applied.
void BM_forced_backup(benchmark::State& st) {
    shop();
    for (auto _ : st)
        if (!auto_backup(true)) st.SkipWithError("backup failed");
    st.SetBytesProcessed(st.iterations() * QFileInfo(session().database_path).size());
}

// SQLite's own online backup of the same file into a new file, nothing more: the yardstick of
// the verified copy above, which also reads its copy back whole before it counts.
void BM_sqlite_backup_alone(benchmark::State& st) {
    shop();
    const QString target = QDir(session().data_folder).filePath(QStringLiteral("plain_copy.db"));
    for (auto _ : st) {
        remove_db_files(target);
        Db copy(target);
        db().backup_to(copy);
    }
    remove_db_files(target);
    st.SetBytesProcessed(st.iterations() * QFileInfo(session().database_path).size());
}

// The verified copy (save_copy as every backup makes it), SQLite's own backup of the same file,
// and the way copies used to be verified (the finished copy opened again for quick_check), taken
// in turns within one run so that all meet the same disk and the same load; the ratios to the
// bare backup are what each proof of the copy costs.
void BM_verified_against_bare(benchmark::State& st) {
    shop();
    const QDir folder(session().data_folder);
    const QString verified = folder.filePath(QStringLiteral("verified_copy.db"));
    const QString bare = folder.filePath(QStringLiteral("plain_copy.db"));
    const QString checked_after = folder.filePath(QStringLiteral("checked_after.db"));
    const std::function<void()> ways[] = {
        [&] { save_copy(db(), verified, true); },
        [&] {
            remove_db_files(bare);
            Db copy(bare);
            db().backup_to(copy);
        },
        [&] {
            remove_db_files(checked_after);
            write_copy(db(), checked_after);
            Db check(checked_after, true);
            check.qr(QStringLiteral("pragma mmap_size=1073741824"));
            if (one(check.qr(QStringLiteral("pragma quick_check"))).to_text() != u"ok")
                st.SkipWithError("the copy failed its check");
        },
    };
    double seconds[3] = {};
    int first = 0;
    for (auto _ : st) {
        // none always meets the page cache the one before it left
        first = (first + 1) % 3;
        for (int turn = 0; turn < 3; ++turn) {
            const int way = (first + turn) % 3;
            QElapsedTimer timer;
            timer.start();
            ways[way]();
            seconds[way] += double(timer.nsecsElapsed()) / 1e9;
        }
    }
    for (const QString& file : {verified, bare, checked_after})
        remove_db_files(file);
    const double runs = double(st.iterations());
    st.counters["verified_s"] = seconds[0] / runs;
    st.counters["bare_s"] = seconds[1] / runs;
    st.counters["ratio"] = seconds[0] / seconds[1];
    st.counters["checked_after_s"] = seconds[2] / runs;
    st.counters["ratio_checked_after"] = seconds[2] / seconds[1];
}

// A background copy: the interface thread's part when it starts, then (untimed) the wait for the
// worker, then the interface thread's part when it ends. The whole copy's duration is reported
// as a counter.
void BM_background_backup(benchmark::State& st) {
    shop();
    double worker_seconds = 0;
    for (auto _ : st) {
        backup_in_background(true);
        st.PauseTiming();
        QElapsedTimer copy;
        copy.start();
        while (backup_running() && !backup_finished())
            QThread::msleep(2);
        worker_seconds += copy.nsecsElapsed() / 1e9;
        st.ResumeTiming();
        wait_for_backup(); // the stamps, as the event loop would write them
    }
    st.counters["whole_copy_s"] = worker_seconds / double(st.iterations());
}

// The timed run when nothing changed: a commit and a comparison.
void BM_timed_run_unchanged(benchmark::State& st) {
    shop();
    auto_backup(true);
    for (auto _ : st)
        benchmark::DoNotOptimize(auto_backup());
}

// The checks before a restore: full integrity check and the counts, on the read-only copy.
void BM_check_backup(benchmark::State& st) {
    shop();
    auto_backup(true);
    const QString file = QDir(backup_dir()).filePath(backup_name(backup_clock_now()));
    for (auto _ : st) {
        auto src = open_read_only(file);
        benchmark::DoNotOptimize(check_backup(*src));
    }
}

} // namespace

BENCHMARK(BM_forced_backup)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_sqlite_backup_alone)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_verified_against_bare)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_background_backup)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_timed_run_unchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_check_backup)->Unit(benchmark::kMillisecond)->Iterations(3);
