#pragma once
// Money received from a customer or paid to a supplier outside an invoice, and the balance a
// party brings over from paper.
#include <QString>
#include <optional>

namespace rf {

// Records a payment of `amount` (rounded to the currency) by `method`, dated `date` (today when
// empty; any script's digits), with an optional note (a cheque or transfer number), in the
// acting user's name, and lowers the party's balance by it: what a customer owes, or what the
// shop owes a supplier. One transaction with an audit line; returns the payment's id. Refuses
// (Refusal) an amount that is not above 0 after rounding or beyond any real payment, a date that
// is not a real day, and a party that does not exist.
qint64 record_payment(qint64 party, double amount, const QString& method,
                      const QString& note = {}, const QString& date = {});

// The balance a party brought over from paper (positive: a customer owes the shop, the shop owes
// a supplier), as an entry of method OPENING_BALANCE whose amount is minus that balance, so the
// statement adds up to the stored balance; no stock, no profit and no cash move. Joins the
// caller's transaction; 0 after rounding records nothing. Returns the entry's id, or 0.
qint64 record_opening_balance(qint64 party, double balance, const QString& date = {});
// Corrects an opening balance entry to `balance`, moving the party's balance by the difference,
// with an audit line; refuses an entry that is not one.
void edit_opening_balance(qint64 entry, double balance);

// A stored payment's amount and method (CASH when none was stored); none when it is gone.
struct StoredPayment {
    double amount = 0;
    QString method;
};
std::optional<StoredPayment> find_payment(qint64 id);

} // namespace rf
