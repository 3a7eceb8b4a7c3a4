#pragma once
// Saving an invoice of any kind: the checks, the questions, and the one transaction that
// writes the header, the lines, the stock, the costs and the party's balance.
#include "ledger/cart.h"
#include "ledger/labels.h"

#include <QString>
#include <optional>

namespace rf {

struct Ask;

// What the invoice screen holds at the moment of saving. Posting may change `date` (a cashier
// always posts today) and `received_text` (the cashier's full-credit choice, the kept change), as the
// screen's fields do.
struct InvoiceState {
    QString kind = SALE;
    Cart cart;
    QString date;
    QString note;
    QString discount_text;
    QString received_text;
    QString original_number;                // the original sale invoice number typed on a return
    std::optional<qint64> party; // none for the cash party
    QString party_name;          // as shown in the party list
    QString method;              // the sale's payment method
    bool keep_change = false;
    bool simple = false; // the cashier's simple screen
    QString printmode = QStringLiteral("preview");
};

struct PostResult {
    bool saved = false;
    qint64 id = 0;
    QString saved_msg; // for the last-save label
    QString status;    // for the status line; empty when nothing is to be shown
    bool status_ok = false;
    double change = 0;
    double kept = 0;
    bool print = false;  // a receipt or invoice is to be printed
    bool direct = false; // straight to the printer rather than a preview
};

PostResult post_invoice(InvoiceState& st, Ask& ask);

// A sales return that names its sale is taxed at that sale's rate, so the tax of each rate
// stays right after the rate changed; none for anything else (the shop's rate applies).
std::optional<double> return_tax_rate(const QString& kind, const QString& original_text);

// The print mode as remembered: direct, preview or none; anything else counts as preview.
QString print_mode(const QString& stored);

// The invoice "إعادة الطباعة" prints: the one saved last on the screen while it exists, else the
// newest of its kind; 0 when there is none.
qint64 invoice_to_print_again(qint64 last_saved, const QString& kind);

} // namespace rf
