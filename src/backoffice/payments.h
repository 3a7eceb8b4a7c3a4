#pragma once
// Money received from a customer or paid to a supplier outside an invoice.
#include <QString>

namespace rf {

// Records a payment of `amount` by `method`, dated today, in the acting user's name, and lowers
// the party's balance by it: what a customer owes, or what the shop owes a supplier. One
// transaction; returns the payment's id. Refuses (Refusal) an amount that is not above 0 and a
// party that does not exist.
qint64 record_payment(qint64 party, double amount, const QString& method);

} // namespace rf
