#pragma once
// Parked invoices: a cart put aside in the table `held`, with what the screen showed beside it,
// so it survives a lock, a change of user or closing the program.
#include "ledger/cart.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace rf {

struct Ask;

struct HeldInvoice {
    QString kind;
    Cart cart;
    QString discount_text;  // as typed
    QString received_text;  // as typed
    QString party; // the party list's shown entry
    std::optional<qint64> party_id; // the party itself: two parties may share a name
    QString note;
    QString method;
    QString original_number; // the original sale of a return, as typed
};

// The stored JSON object: keys in their fixed order ("party_id" after "party"), Arabic text as
// characters.
QString held_json(const HeldInvoice& h);

// Parks the invoice with its audit line in one transaction; `why` goes into the audit line's
// note (empty when the user pressed the hold button). Returns the held row's id.
qint64 hold_invoice(const HeldInvoice& h, const QString& why = {});

struct HeldRow {
    qint64 id = 0;
    QString ts, label;
};
// The held invoices of a kind, oldest first.
std::vector<HeldRow> held_list(const QString& kind);

// A held invoice taken back. Its row is gone (deleted with its audit line in one transaction,
// exactly one row), so no other screen can take it too. Lines are those whose product still
// exists (its code read with letter case ignored), with a finite quantity above 0 and a finite
// price of 0 or more, under the product's current name and average cost. The party is found by
// id (by name only for rows held by older versions, and only when one party has that name);
// a party or method that no longer exists becomes cash, said in `notes`.
struct Restored {
    HeldInvoice inv;
    QStringList notes;         // what the cashier must know: dropped lines, cash instead of ...
    QStringList price_changes; // "name: held → now", lines whose price is not the current one
    Cart current_prices;       // the same cart at the products' current prices
    QString held_at;           // when it was held
};
// Throws Refusal when the row is gone (taken meanwhile) or its data cannot be read (the row is
// then kept and the refusal says so).
Restored take_held(qint64 id, const QString& kind, const QStringList& methods);

// Deletes a held invoice with an audit line that records its cart; false when it was gone.
bool delete_held(qint64 id);

// How many invoices of `kind` are held.
int held_count(const QString& kind);

} // namespace rf
