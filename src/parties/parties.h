#pragma once
// Customers and suppliers: adding, editing and deleting them, and how their balance reads.
#include "data/tone.h"

#include <QString>
#include <optional>

namespace rf {

struct Ask;

// A party's balance in words and colour: what a customer owes or is owed, what the shop owes a
// supplier or is owed by him; "الحساب مصفّر" within the currency's tolerance.
struct BalanceText {
    QString text;
    Tone tone = Tone::plain;
};
BalanceText balance_text(const QString& kind, double balance, bool with_symbol = true);
// Whether a balance counts as settled: within the currency's tolerance of zero.
bool settled(double balance);

// Adds a party of `kind` ('c' or 's') with the balance it brings from paper (see
// record_opening_balance), in one transaction; an empty name adds nothing (none, no message).
std::optional<qint64> add_party(const QString& kind, const QString& name, const QString& phone,
                                const QString& note, double opening_balance = 0);

// The stored name of another party of `kind` (not `skip_id`) whose name folds like `name`.
std::optional<QString> same_party_name(const QString& kind, const QString& name,
                                       std::optional<qint64> skip_id = {});

// Saves an edit: the name trimmed and never empty (warned), a name that folds like another
// party's of the same kind asked about; false when nothing was written.
bool update_party(qint64 id, const QString& name, const QString& phone, const QString& note,
                  Ask& ask);

// Why a party may not be deleted, naming it: invoices, voided invoices, payments, held
// invoices, or a balance that is not settled. None when it may go. Parties keep ids without
// AUTOINCREMENT, so only a party without history is deleted and a new one inherits nothing.
std::optional<QString> party_delete_refusal(qint64 id);
// Deletes a party that may go, in one transaction with an audit line; throws Refusal otherwise.
void delete_party(qint64 id);

// One party as its page and the counter show it; none when it is gone.
struct PartyCard {
    QString name, phone, note;
    double balance = 0;
};
std::optional<PartyCard> find_party(qint64 id);

} // namespace rf
