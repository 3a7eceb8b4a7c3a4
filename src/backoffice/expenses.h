#pragma once
// Money spent by the shop: rent, wages, something bought for the shop out of the drawer.
#include <QString>
#include <QStringList>
#include <optional>

namespace rf {

struct Ask;

// The categories offered; any typed category is accepted as well.
extern const QStringList EXP_CATS;

// Records an expense as the expenses screen does: the amount is read from its text with `num`;
// a cashier's expense is dated today, needs a note, and above the limit `maxexp` (default 200,
// 0 or less for none) the owner's password. Refusals are told through `ask` and store nothing.
// Returns the new expense's id, or none when refused.
std::optional<qint64> add_expense(const QString& date, const QString& cat, const QString& amount,
                                  const QString& note, Ask& ask);

} // namespace rf
