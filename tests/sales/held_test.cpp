#include "ledger/labels.h"
#include "ledger/shop.h"
#include "sales/held.h"

using namespace rf;

namespace {

using Held = rf::test::Shop;

TEST_F(Held, HoldWritesTheRowAndItsAuditLineTogether) {
    HeldInvoice h{u"sale"_qs, {line(apple, 2, 8), line(milk, 0.5, 25.5)},
                  u"1"_qs,    u"50"_qs,
                  u"أحمد"_qs, u"ملاحظة"_qs,
                  CASH,       {}};
    const qint64 id = hold_invoice(h, u"تلقائي عند القفل"_qs);
    const Row r = q(u"select kind, label, data from held where id=?"_qs, {id})[0];
    EXPECT_EQ(r[0].to_text(), u"sale");
    EXPECT_EQ(r[1].to_text(), u"2 صنف - إجمالي 27.75");
    // keys in their order, Arabic as characters
    EXPECT_EQ(
        r[2].to_text(),
        QStringLiteral("{\"cart\":[[%1,\"A1\",\"تفاح\",2,8,5],[%2,\"M1\",\"لبن\",0.5,25.5,20]],"
                       "\"disc\":\"1\",\"recv\":\"50\",\"party\":\"أحمد\",\"note\":\"ملاحظة\","
                       "\"method\":\"نقدي\",\"orig\":\"\"}")
            .arg(apple)
            .arg(milk));
    const Row a = q(u"select action, ref, new, note from audit"_qs)[0];
    EXPECT_EQ(a[0].to_text(), u"تعليق فاتورة");
    EXPECT_EQ(a[1].to_text(), kind_label(u"sale"_qs));
    EXPECT_EQ(a[2].to_text(), u"إجمالي 27.75");
    EXPECT_EQ(a[3].to_text(), u"تلقائي عند القفل");
}

} // namespace
