#pragma once
// Who is working, and the journals under every change: stock movements and the audit trail.
// The writers join the caller's transaction, so no change is stored without its lines.
#include "ledger/cart.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace rf {

// The name stored as the acting user.
QString who_name();

// The clock of the journals and of posting. Empty means the system's local time; the shop
// generator sets it to the day it is writing.
inline std::function<QDateTime()> LEDGER_NOW;
QDateTime ledger_now();

// Local time as stored in the journals: YYYY-MM-DD HH:MM:SS.
QString now_ts();
// The ledger's day as stored: YYYY-MM-DD.
QString today();

// A typed day as stored (YYYY-MM-DD): digits of any script, "-", "/" or "." between year, month
// and day; none when it is not a real day of the years 2000 to 2099 (a slip would put it outside
// every period the shop looks at).
std::optional<QString> read_day(const QString& text);

// One stock movement, written after the product's qty was changed.
void move(qint64 pid, const QString& kind, double delta, const QString& ref = {},
          const QString& note = {});
// A change of a product's purchase cost made by hand or by an import, written after `buy` was
// changed: a movement of no goods carrying the new cost, so that a void's replay of the
// product's history keeps it. `how` names where it came from when not the products screen.
void cost_move(qint64 pid, double old_cost, double new_cost, const QString& how = {});
// One audit line inside the caller's transaction.
void audit(const QString& action, const QString& ref = {}, const QString& old = {},
           const QString& new_ = {}, const QString& note = {});
// One audit line in a transaction of its own, for screen actions that change nothing else.
// Never fails: the action it records goes on regardless.
void audit_now(const QString& action, const QString& ref = {}, const QString& old = {},
               const QString& new_ = {}, const QString& note = {}) noexcept;

QString cart_text(const Cart& cart);

// The weighted average cost after buying n at the effective unit cost eff.
double avg_cost(double old_q, double old_b, double n, double eff);

// Sets a product's stock after a physical count, with its movement and audit line.
void adjust_stock(qint64 pid, double new_qty, const QString& why = {});

// The unit cost at which returned goods left the shop.
double sale_cost(qint64 pid, std::optional<qint64> party = std::nullopt, double fallback = 0,
                 std::optional<qint64> original_id = std::nullopt);

} // namespace rf
