#pragma once
// Money spent by the shop: rent, wages, something bought for the shop out of the drawer.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace rf {

struct Ask;

// The categories offered; any typed category is accepted as well.
extern const QStringList EXP_CATS;

// The cashier's expense limit while the owner has not set `maxexp`.
inline constexpr int MAXEXP_DEFAULT = 200;

// Records an expense as the expenses screen does: the amount is read strictly (a decimal comma
// reads, "1,500" is refused as read two ways, no more than any real expense) and rounded to the
// currency; the owner's date must be a real day (empty is today), a cashier's expense is dated
// today, needs a note, and above the limit `maxexp` (default MAXEXP_DEFAULT, 0 or less for none)
// the owner's password. Refusals are told through `ask` and store nothing. Returns the new
// expense's id, or none when refused.
std::optional<qint64> add_expense(const QString& date, const QString& cat, const QString& amount,
                                  const QString& note, Ask& ask);

// Deletes an expense with an audit line naming it, in one transaction; false when it was gone.
bool delete_expense(qint64 id);

struct ExpenseRow {
    qint64 id = 0;
    QString date, cat;
    double amount = 0;
    QString usr, note;
};
// The expenses of a period (days as stored, both included), newest first; with `user` only
// those recorded by that user.
std::vector<ExpenseRow> expense_rows(const QString& from, const QString& to,
                                     const QString& user = {});

} // namespace rf
