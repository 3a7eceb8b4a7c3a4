#include "ledger/labels.h"

namespace rf {

QString label_of(const Labels& table, const QString& key) {
    for (const auto& [k, v] : table)
        if (k == key) return v;
    return key;
}

const Labels KINDS = {
    {QStringLiteral("sale"), QStringLiteral("بيع")},
    {QStringLiteral("buy"), QStringLiteral("شراء")},
    {QStringLiteral("sret"), QStringLiteral("مرتجع مبيعات")},
    {QStringLiteral("bret"), QStringLiteral("مرتجع مشتريات")},
};

const Labels MOVE_KINDS = KINDS + Labels{
                                      {QStringLiteral("adjust"), QStringLiteral("جرد / تسوية")},
                                      {QStringLiteral("open"), QStringLiteral("رصيد افتتاحي")},
                                      {QStringLiteral("void"), QStringLiteral("إلغاء فاتورة")},
                                  };

const Labels WHO = {
    {QStringLiteral("owner"), QStringLiteral("صاحب المحل")},
    {QStringLiteral("keeper"), QStringLiteral("الرفون")},
    {QStringLiteral("cashier"), QStringLiteral("الكاشير")},
};

} // namespace rf
