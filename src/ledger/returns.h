#pragma once
// A sales return that names its sale: what that sale charged for each product, what the returns
// against it gave back, the price a returned piece defaults to, and what posting allows.
#include "ledger/cart.h"

#include <QString>
#include <optional>

namespace rf {

struct Ask;

// The sale a return names by the number typed as its original invoice (digits of any script);
// none for another kind, an empty field, or a number that names no sale.
std::optional<qint64> named_sale(const QString& kind, const QString& original_text);

// One product of a sale, and the returns that name that sale so far (voided ones are gone from
// the invoices, so they do not count). Values are the lines' share of their invoice: "net"
// after the invoice's discount, before tax; "charged" and "refunded" the share of the total,
// tax included. Stored invoices count as they were saved, whatever version saved them.
struct SaleShare {
    double sold = 0;
    double returned = 0;
    double net = 0;
    double net_returned = 0;
    double charged = 0;
    double refunded = 0;
};
SaleShare sale_share(qint64 sale, qint64 prod);

// The price a piece of `prod` returned against `sale` defaults to: the sale's price for it net of
// its invoice discount (quantity-weighted over its lines), or what is left of that value per piece
// still returnable when earlier returns took more than their share (cents of rounding, a price
// typed above it), so the default always fits what posting allows. None when the sale did not
// sell the product. Only reads (safe inside a transaction).
std::optional<double> return_price(qint64 sale, qint64 prod);

// A return against `sale` takes back, per product, at most what the sale sold less what earlier
// returns took, and refunds at most what the sale charged for it less what earlier returns
// refunded (`totals` are this return's own). The first excess is refused through `ask`; false then.
bool return_within_sale(const Cart& cart, const Totals& totals, qint64 sale, Ask& ask);

} // namespace rf
