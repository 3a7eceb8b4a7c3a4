// A spreadsheet of 100,000 products imported into a shop: a third of the rows without a code
// (found by name or added with an automatic code), a third updating products by their codes, a
// third new codes. Reading, planning and the one transaction are timed together; the process's
// peak memory is reported beside.
#include "products/product_import.h"
#include "bench_shop.h"
#include "data/schema.h"
#include "data/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace rf;

namespace {

// The spreadsheet as a shop's CSV: names of existing products, codes of existing products, and
// new products, one row each.
QByteArray spreadsheet(int rows) {
    QByteArray csv("\xEF\xBB\xBF");
    csv += QStringLiteral("الكود,اسم الصنف,التصنيف,الوحدة,سعر الشراء,سعر البيع,الكمية,حد الطلب\r\n")
               .toUtf8();
    const Rows existing =
        q(QStringLiteral("select code, name from products order by id limit ?"), {qint64(rows)});
    for (int i = 0; i < rows; ++i) {
        const Row& p = existing[size_t(i) % existing.size()];
        QString line;
        switch (i % 3) {
        case 0: // no code: a new name, added with an automatic code
            line = QStringLiteral(",صنف مستورد رقم %1,مستورد,قطعة,5,7.5,3,").arg(i);
            break;
        case 1: // an existing product by its code
            line = p[0].to_text() + QStringLiteral(",") + p[1].to_text().remove(u',') +
                   QStringLiteral(" معدّل,,,4,6.25,,");
            break;
        default: // a new code
            line = QStringLiteral("IMP-%1,صنف جديد %1,جديد,علبة,10,12,2,1").arg(i);
        }
        csv += line.toUtf8() + "\r\n";
    }
    return csv;
}

void BM_import_100k_rows(benchmark::State& st) {
    if (!rf::bench::have_shop()) {
        st.SkipWithError("needs a generated shop (scripts/bench.sh)");
        return;
    }
    const int rows = int(st.range(0));
    for (auto _ : st) {
        st.PauseTiming();
        QTemporaryDir dir;
        init_schema(open_db(rf::bench::copy_shop(dir)));
        load_settings();
        const QString file = dir.filePath(QStringLiteral("products.csv"));
        {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(spreadsheet(rows));
        }
        const double before = rf::bench::process_mb("VmHWM");
        st.ResumeTiming();
        const Sheet sheet = read_sheet_file(file);
        const ImportPlan plan = plan_import(sheet);
        apply_import(plan, file);
        st.PauseTiming();
        st.counters["new"] = plan.added;
        st.counters["updated"] = plan.updated;
        st.counters["peak_MB"] = rf::bench::process_mb("VmHWM");
        st.counters["peak_growth_MB"] = rf::bench::process_mb("VmHWM") - before;
        close_db();
        st.ResumeTiming();
    }
    st.SetLabel(rf::bench::shop_label().toStdString());
}

} // namespace

BENCHMARK(BM_import_100k_rows)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
