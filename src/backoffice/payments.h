#pragma once
// Money received from a customer or paid to a supplier outside an invoice.
#include <QString>

namespace rf {

// Records a payment of `amount` (rounded to the currency) by `method`, dated `date` (today when
// empty), with an optional note (a cheque or transfer number), in the acting user's name, and
// lowers the party's balance by it: what a customer owes, or what the shop owes a supplier. One
// transaction with an audit line; returns the payment's id. Refuses (Refusal) an amount that is
// not above 0 after rounding or beyond any real payment, a date that is not a real day, and a
// party that does not exist.
qint64 record_payment(qint64 party, double amount, const QString& method,
                      const QString& note = {}, const QString& date = {});

} // namespace rf
