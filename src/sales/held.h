#pragma once
// Parked invoices: a cart put aside in the table `held`, with what the screen showed beside it,
// so it survives a lock, a change of user or closing the program.
#include "ledger/cart.h"

#include <QString>

namespace rf {

struct HeldInvoice {
    QString kind;
    Cart cart;
    QString disc;  // as typed
    QString recv;  // as typed
    QString party; // the party list's shown entry
    QString note;
    QString method;
    QString orig; // the original sale of a return, as typed
};

// The stored JSON object: keys in their fixed order, Arabic text as characters.
QString held_json(const HeldInvoice& h);

// Parks the invoice with its audit line in one transaction; `why` goes into the audit line's
// note (empty when the user pressed the hold button). Returns the held row's id.
qint64 hold_invoice(const HeldInvoice& h, const QString& why = {});

} // namespace rf
