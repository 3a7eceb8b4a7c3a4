// The receipt after a save: reading a stored invoice with its current names and balance,
// building the page, and writing it to the temporary print folder. Starting the browser is
// left out (it is the browser's time, not ours). On a synthetic shop of 100,000 products, or on
// a copy of the generated shop (bench_shop.h) with one more invoice of the measured length.
#include "bench_shop.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "printing/print.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace rf;

namespace {

// A shop of 100,000 products whose invoice `lines` long is the last of 2,000.
qint64 shop(Db& d, int lines) {
    Tx tx(d);
    for (int i = 1; i <= 100000; ++i)
        d.qr(QStringLiteral("insert into products(code, name, unit, qty, buy, sell) "
                            "values(?, ?, 'قطعة', 100, 5, 8)"),
             {QString::number(1000000 + i), QStringLiteral("صنف رقم %1").arg(i)});
    d.qr(QStringLiteral("insert into parties(kind, name, bal) values('c', 'سامي', 120)"));
    qint64 id = 0;
    for (int n = 0; n < 2000; ++n) {
        d.qr(QStringLiteral("insert into inv(kind, date, party, total, disc, paid, method, usr, "
                            "ts, recv) values('sale', '2024-05-01', 1, ?, 0, ?, 'نقدي', 'منى', "
                            "'2024-05-01 09:30', ?)"),
             {8.0 * lines, 8.0 * lines, 8.0 * lines + 20});
        id = one(d.qr(QStringLiteral("select last_insert_rowid()"))).to_int();
        for (int i = 0; i < lines; ++i)
            d.qr(QStringLiteral("insert into items(inv, prod, qty, price, cost) "
                                "values(?, ?, 1, 8, 5)"),
                 {id, qint64((n * lines + i) % 100000 + 1)});
    }
    return id;
}

// The generated shop's last invoice: `lines` lines of its products, to its first customer.
qint64 add_invoice(Db& d, int lines) {
    const qint64 products = one(d.qr(QStringLiteral("select max(id) from products"))).to_int();
    Tx tx(d);
    d.qr(QStringLiteral("insert into inv(kind, date, party, total, disc, paid, method, usr, ts, "
                        "recv) values('sale', '2024-05-01', (select min(id) from parties where "
                        "kind='c'), ?, 0, ?, 'نقدي', 'منى', '2024-05-01 09:30', ?)"),
         {8.0 * lines, 8.0 * lines, 8.0 * lines + 20});
    const qint64 id = one(d.qr(QStringLiteral("select last_insert_rowid()"))).to_int();
    for (int i = 0; i < lines; ++i)
        d.qr(QStringLiteral("insert into items(inv, prod, qty, price, cost) values(?, ?, 1, 8, 5)"),
             {id, qint64(i) * 7919 % products + 1});
    return id;
}

qint64 open_shop(const QTemporaryDir& dir, int lines) {
    const bool generated = rf::bench::have_shop();
    Db& d =
        open_db(generated ? rf::bench::copy_shop(dir) : dir.filePath(QStringLiteral("store.db")));
    init_schema(d);
    load_settings();
    return generated ? add_invoice(d, lines) : shop(d, lines);
}

void BM_receipt_page(benchmark::State& st, const char* paper) {
    QTemporaryDir dir;
    session().data_folder = dir.path();
    session().print_folder = dir.filePath(QStringLiteral("print"));
    const qint64 id = open_shop(dir, int(st.range(0)));
    st.SetLabel(rf::bench::shop_label().toStdString());
    for (auto _ : st) {
        const InvData inv = load_inv(id);
        const QString page =
            inv_html(inv.inv, inv.lines, inv.bal, false, QString::fromLatin1(paper));
        benchmark::DoNotOptimize(write_tmp_html(page));
    }
    close_db();
}

// The same without the file: what reading and building alone cost.
void BM_receipt_build(benchmark::State& st) {
    QTemporaryDir dir;
    const qint64 id = open_shop(dir, int(st.range(0)));
    st.SetLabel(rf::bench::shop_label().toStdString());
    for (auto _ : st) {
        const InvData inv = load_inv(id);
        benchmark::DoNotOptimize(
            inv_html(inv.inv, inv.lines, inv.bal, false, QStringLiteral("80")));
    }
    close_db();
}

BENCHMARK(BM_receipt_build)->Arg(5)->Arg(50)->Arg(500);
BENCHMARK_CAPTURE(BM_receipt_page, thermal_80, "80")->Arg(5)->Arg(50)->Arg(500);
BENCHMARK_CAPTURE(BM_receipt_page, a4, "a4")->Arg(5)->Arg(50)->Arg(500);

} // namespace
