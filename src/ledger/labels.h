#pragma once
// The shop's shared words: invoice kinds, stock movement kinds, roles.
#include <QList>
#include <QPair>
#include <QString>

namespace rf {

// Arabic label of a key in an ordered table; the key itself when it has none.
using Labels = QList<QPair<QString, QString>>;
QString label_of(const Labels& table, const QString& key);

// Invoice kinds: sale, buy, sret (sales return), bret (purchase return).
extern const Labels KINDS;
// Stock movement kinds: the four invoice kinds, adjust, open, void.
extern const Labels MOVE_KINDS;
// Roles: owner, keeper, cashier.
extern const Labels WHO;

inline QString kind_label(const QString& kind) {
    return label_of(KINDS, kind);
}

} // namespace rf
