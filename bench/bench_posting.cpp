// Posting a 20-line sale through the whole save sequence, beside a bare SQLite transaction
// that does the same inserts and updates with one commit on the same kind of file
// (write-ahead log, synchronous FULL). The difference is what our checks and journals cost.
// Both run on a shop of 1,000 products, or on a copy of the generated shop (bench_shop.h),
// with the triggers that keep the sales figures (kept:1) and without them (kept:0): what
// keeping them costs a sale.
#include "bench_ask.h"
#include "bench_shop.h"
#include "data/ask.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/settings.h"
#include "data/summaries.h"
#include "ledger/posting.h"

#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace rf;

namespace {

using bench::NoAsk;

void fill(Db& d, int products) {
    Tx tx(d);
    for (int i = 1; i <= products; ++i)
        d.qr(QStringLiteral("insert into products(code, name, qty, buy, sell) values(?,?,?,?,?)"),
             {QString::number(100000 + i), QStringLiteral("صنف %1").arg(i), 1e6, 5.0, 8.0});
}

// The file both benchmarks post into, and its number of products (ids 1 to n).
int prepare(const QTemporaryDir& dir, QString& path) {
    if (rf::bench::have_shop()) {
        path = rf::bench::copy_shop(dir);
        Db d(path);
        init_schema(d);
        return int(one(d.qr(QStringLiteral("select max(id) from products"))).to_int());
    }
    path = dir.filePath(QStringLiteral("store.db"));
    Db d(path);
    init_schema(d);
    fill(d, 1000);
    return 1000;
}

void BM_post_sale_20_lines(benchmark::State& st) {
    QTemporaryDir dir;
    QString path;
    const int n = prepare(dir, path);
    Db& d = open_db(path);
    init_schema(d);
    if (!st.range(0)) d.script(drop_summary_triggers_sql());
    load_settings();
    st.SetLabel(rf::bench::shop_label().toStdString());
    NoAsk ask;
    int k = 0;
    for (auto _ : st) {
        InvoiceState s;
        s.kind = QStringLiteral("sale");
        s.date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        s.method = CASH;
        for (int i = 0; i < 20; ++i)
            s.cart.push_back({int(qint64(k++) * 7919 % n) + 1, {}, QStringLiteral("صنف"), 1, 8, 5});
        s.received_text = QStringLiteral("1000");
        if (!post_invoice(s, ask).saved) st.SkipWithError("not saved");
    }
    close_db();
}

void BM_bare_sqlite_20_lines(benchmark::State& st) {
    QTemporaryDir dir;
    QString file;
    const int n = prepare(dir, file);
    const QByteArray path = file.toUtf8();
    st.SetLabel(rf::bench::shop_label().toStdString());
    sqlite3* h = nullptr;
    sqlite3_open(path.constData(), &h);
    sqlite3_exec(h, "pragma journal_mode=WAL; pragma synchronous=FULL", nullptr, nullptr, nullptr);
    if (!st.range(0))
        sqlite3_exec(h, drop_summary_triggers_sql().toUtf8().constData(), nullptr, nullptr, nullptr);
    auto prep = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, sql, -1, &s, nullptr);
        return s;
    };
    sqlite3_stmt* inv = prep("insert into inv(kind, date, total, paid, method, usr, ts, recv) "
                             "values('sale', '2026-01-01', 160, 160, 'cash', 'u', 't', 1000)");
    sqlite3_stmt* item =
        prep("insert into items(inv, prod, qty, price, cost) values(?, ?, 1, 8, 5)");
    sqlite3_stmt* upd = prep("update products set qty=qty-1 where id=?");
    sqlite3_stmt* sel = prep("select qty from products where id=?");
    sqlite3_stmt* mv = prep("insert into stock_moves(ts, usr, prod, kind, ref, qty_change, "
                            "qty_after, note) values('t', 'u', ?, 'sale', ?, -1, ?, '')");
    auto run = [](sqlite3_stmt* s) {
        while (sqlite3_step(s) == SQLITE_ROW) {
        }
        sqlite3_reset(s);
    };
    int k = 0;
    for (auto _ : st) {
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        run(inv);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(h);
        for (int i = 0; i < 20; ++i) {
            const int p = int(qint64(k++) * 7919 % n) + 1;
            sqlite3_bind_int64(item, 1, id);
            sqlite3_bind_int(item, 2, p);
            run(item);
            sqlite3_bind_int(upd, 1, p);
            run(upd);
            sqlite3_bind_int(sel, 1, p);
            sqlite3_step(sel);
            const double after = sqlite3_column_double(sel, 0);
            sqlite3_reset(sel);
            sqlite3_bind_int(mv, 1, p);
            sqlite3_bind_int64(mv, 2, id);
            sqlite3_bind_double(mv, 3, after);
            run(mv);
        }
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    }
    for (sqlite3_stmt* s : {inv, item, upd, sel, mv})
        sqlite3_finalize(s);
    sqlite3_close(h);
}

} // namespace

BENCHMARK(BM_post_sale_20_lines)->Unit(benchmark::kMillisecond)->MinTime(3)->ArgName("kept")->Arg(1)->Arg(0);
BENCHMARK(BM_bare_sqlite_20_lines)->Unit(benchmark::kMillisecond)->MinTime(3)->ArgName("kept")->Arg(1)->Arg(0);
