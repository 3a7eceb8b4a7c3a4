/*
 * Holds the Arabic label tables for invoice kinds, stock movement kinds and roles, and the linear
 * lookup that turns a stored key into its label.
 */
#include "data/session.h"
#include "ledger/labels.h"

namespace rf {

QString label_of(const Labels& table, const QString& key) {
    for (const auto& [k, v] : table)
        if (k == key) return v;
    return key;
}

const Labels KINDS = {
    {SALE, QStringLiteral("بيع")},
    {BUY, QStringLiteral("شراء")},
    {SALES_RETURN, QStringLiteral("مرتجع مبيعات")},
    {PURCHASE_RETURN, QStringLiteral("مرتجع مشتريات")},
};

// Built from KINDS when the program starts, so KINDS must stay defined above it: globals in one
// source file are initialised in order, and a KINDS placed below would still be empty here.
const Labels MOVE_KINDS = KINDS + Labels{
                                      {QStringLiteral("adjust"), QStringLiteral("جرد / تسوية")},
                                      {QStringLiteral("open"), QStringLiteral("رصيد افتتاحي")},
                                      {QStringLiteral("void"), QStringLiteral("إلغاء فاتورة")},
                                      {COST_MOVE, QStringLiteral("تعديل سعر الشراء")},
                                  };

const Labels WHO = {
    {OWNER, QStringLiteral("صاحب المحل")},
    {KEEPER, QStringLiteral("الرفون")},
    {CASHIER, QStringLiteral("الكاشير")},
};

} // namespace rf
