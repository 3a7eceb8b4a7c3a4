#pragma once
// An invoice being built, and its money figures: the same on screen and in the database.
#include <QString>
#include <optional>
#include <vector>

namespace rf {

struct CartLine {
    qint64 prod = 0;
    QString code;
    QString name;
    double qty = 0;   // above 0
    double price = 0; // unit price as entered, before the invoice discount
    double cost = 0;  // the product's average cost when the line was made
};
using Cart = std::vector<CartLine>;

// The customer side deals with customers (sale, sret); the others with suppliers.
bool customer_side(const QString& kind);
// sale and bret take goods out of stock; buy and sret bring them in.
bool stock_out(const QString& kind);

double subtotal(const Cart& cart);
// The discount typed as an amount, or as a percentage with "%" or "٪".
double discount_amount(const Cart& cart, const QString& discount_text);
// Whether the discount text is empty, an amount, or a percentage of at most 100: anything else
// would count as no discount without anyone noticing.
bool discount_is_readable(const QString& discount_text);

struct Totals {
    double sub = 0;
    double discount = 0;
    double total = 0; // after discount and tax
    double tax = 0;
};
// `tax_rate`: a sales return's original sale's rate, in place of the shop's (tax_split)
Totals totals(const Cart& cart, const QString& discount_text, const QString& kind,
              std::optional<double> tax_rate = std::nullopt);
double total(const Cart& cart, const QString& discount_text, const QString& kind,
             std::optional<double> tax_rate = std::nullopt);
double tax_amount(const Cart& cart, const QString& discount_text, const QString& kind);

struct Settlement {
    double paid = 0;
    double change = 0; // handed back; sales only
    double credit = 0; // left on a registered party's account
    double short_ = 0; // missing when no party is chosen
    bool typed = false;
    std::optional<double> over; // excess over the total on buy, sret, bret
    std::optional<bool> bad;    // an excess with no party to carry it
};
// Whether a typed received amount is one a customer could hand over for `total`: a scanned code
// run into the field reads as an amount a thousand times the invoice or more.
bool received_is_plausible(double received, double total);

// How the received text pays `total`.
Settlement settle(double total, const QString& kind, bool party, const QString& received_text);

} // namespace rf
