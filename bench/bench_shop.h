#pragma once
// The shop a benchmark runs on. When RAFOUN_BENCH_SHOP names a store.db made by rafoun-gen, the
// benchmark works on a copy of it in a temporary folder, so that the shop kept for the next run
// stays as it was; otherwise the benchmark builds its own synthetic shop.
#include "codes/codes.h"
#include "data/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

namespace rf::bench {

// A line of the process's memory status in megabytes (Linux): "VmRSS" now, "VmHWM" at its
// peak; 0 where unknown.
inline double process_mb(const char* field = "VmRSS") {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ')[0].toDouble() / 1024;
    return 0;
}

inline QString shop_file() {
    return qEnvironmentVariable("RAFOUN_BENCH_SHOP");
}

inline bool have_shop() {
    return !shop_file().isEmpty();
}

// The name the shop's folder gives it (small, large), shown beside each result.
inline QString shop_label() {
    return have_shop() ? QFileInfo(shop_file()).dir().dirName() : QStringLiteral("synthetic");
}

// Copies the generated shop into `dir` as store.db and returns the copy's path. Stops the
// program when the shop cannot be read: figures of another shop would mislead.
inline QString copy_shop(const QTemporaryDir& dir) {
    const QString to = dir.filePath(QStringLiteral("store.db"));
    for (const char* suffix : {"", "-wal"}) {
        const QString from = shop_file() + QLatin1String(suffix);
        if (*suffix && !QFile::exists(from)) continue;
        if (!QFile::copy(from, to + QLatin1String(suffix))) {
            std::fprintf(stderr, "cannot copy the shop %s\n", qPrintable(from));
            std::exit(2);
        }
    }
    return to;
}

// Benchmarks measured on several synthetic sizes run once on a generated shop (argument 0).
inline void sizes(benchmark::internal::Benchmark* b, std::initializer_list<int> synthetic) {
    if (have_shop()) {
        b->Arg(0);
        return;
    }
    for (int n : synthetic)
        b->Arg(n);
}

// The codes a scanner reads at a shop.
struct Codes {
    std::vector<QString> primary, extra, scale;
};

// A sample of the open shop's codes as the scanner delivers them: primary codes spread over the
// catalogue (text codes in the other letter case), extra barcodes, and weight labels for the
// products sold by weight under a short scale code.
inline Codes shop_codes() {
    Codes c;
    const qint64 n = one(q(QStringLiteral("select count(*) from products"))).to_int();
    for (const Row& r : q(QStringLiteral("select code from products where id % ? = 0 limit 1000"),
                          {std::max<qint64>(1, n / 1000)})) {
        const QString code = r[0].to_text();
        c.primary.push_back(code.startsWith(u"SKU") ? code.toLower() : code);
    }
    for (const Row& r : q(QStringLiteral("select code from barcodes order by prod limit 1000")))
        c.extra.push_back(r[0].to_text());
    for (const Row& r :
         q(QStringLiteral("select code from products where unit in ('كيلو', 'جرام') and "
                          "length(code) <= 5 and code not glob '*[^0-9]*' limit 1000"))) {
        const QString d12 = QStringLiteral("20%1%2")
                                .arg(r[0].to_int(), 5, 10, QLatin1Char('0'))
                                .arg(1234, 5, 10, QLatin1Char('0'));
        c.scale.push_back(d12 + ean13_check(d12));
    }
    return c;
}

} // namespace rf::bench
