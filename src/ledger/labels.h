#pragma once
// The shop's shared words: invoice kinds, stock movement kinds, roles.
#include <QList>
#include <QPair>
#include <QString>

namespace rf {

// Arabic label of a key in an ordered table; the key itself when it has none.
using Labels = QList<QPair<QString, QString>>;
QString label_of(const Labels& table, const QString& key);

// The invoice kinds as stored in `invoices.kind`, with their labels in that order.
inline const QString SALE = QStringLiteral("sale");
inline const QString BUY = QStringLiteral("buy");
inline const QString SALES_RETURN = QStringLiteral("sret");
inline const QString PURCHASE_RETURN = QStringLiteral("bret");
extern const Labels KINDS;
// The party kinds as stored in `parties.kind`: customers and suppliers.
inline const QString CUSTOMERS = QStringLiteral("c");
inline const QString SUPPLIERS = QStringLiteral("s");
// Stock movement kinds: the four invoice kinds, adjust, open, void, and cost (a hand change of
// the purchase cost, moving no goods).
inline const QString COST_MOVE = QStringLiteral("cost");
extern const Labels MOVE_KINDS;
// Roles (OWNER, KEEPER, CASHIER) and their labels.
extern const Labels WHO;

// A name quoted inside a message: "name".
inline QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

inline QString kind_label(const QString& kind) {
    return label_of(KINDS, kind);
}

} // namespace rf
