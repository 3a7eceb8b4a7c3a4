#pragma once
// A party's account as the customers and suppliers pages show it: the list with balances and
// totals, the payments, the profile, and the statement over a period with its printed page.
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace rf {

struct PartyEntry {
    qint64 id = 0;
    QString name, phone, note;
    double balance = 0;
};

// The parties of `kind` ('c' or 's') whose name or phone holds `search` (folded on both sides:
// letter forms, any script's digits; a phone also without its blanks and dashes), by folded
// name.
std::vector<PartyEntry> list_parties(const QString& kind, const QString& search = {});
// Every party of `kind` as (id, name) in the order they were added: cheap to read again and
// compare with the list read before.
using PartyNames = std::vector<std::pair<qint64, QString>>;
PartyNames party_names_as_added(const QString& kind);
// Those names in the order of list_parties (folded names).
PartyNames in_folded_name_order(PartyNames names);

// The balance with its direction as the party stands: "عليه" when he owes the shop (a
// customer's debt, a supplier paid in advance), "له" when the shop owes him; "0" when settled.
QString balance_with_direction(const QString& kind, double balance);

// A typed opening balance, in the party's own sense of a balance: for a customer what he owes
// the shop, for a supplier what the shop owes him; a leading minus is the other way round.
// Empty reads as 0. None for text that is no figure a person could mean, or that reads two
// ways ("1,250").
std::optional<double> read_opening_balance(const QString& text);

// The words that tell a person which sign to type for a party of `kind` ("c" or "s"): the
// question when a balance is corrected, the hint of the field, and the refusal of a bad figure.
QString opening_balance_question(const QString& kind);
QString opening_balance_hint(const QString& kind);
QString opening_balance_refusal(const QString& kind);

// Over every party of a kind: what they owe the shop and what the shop owes them.
struct PartyTotals {
    double owed_to_shop = 0;
    double owed_by_shop = 0;
};
PartyTotals party_totals(const QString& kind);

struct PaymentEntry {
    qint64 id = 0;
    QString date;
    double amount = 0; // for an opening balance, the balance it set
    QString method, usr, note;
    bool opening = false;
};
// The party's payments and opening balance entries, newest first.
std::vector<PaymentEntry> party_payments(qint64 party);

struct ProductDealt {
    QString name;
    double qty = 0;
    double value = 0;
    QString last;
};
struct AccountEvent {
    QString date, label;
    std::optional<double> total, paid, remaining;
};
struct PartyProfile {
    qint64 id = 0;
    QString kind, name, phone, note;
    double balance = 0;
    qint64 invoices = 0;
    double net_total = 0, net_paid = 0, payments = 0;
    QString last_dealing; // "-" when there has been none
    std::vector<ProductDealt> products;
    std::vector<AccountEvent> events; // newest first, at most PROFILE_EVENTS
};
inline constexpr int PROFILE_EVENTS = 300;
// None when the party does not exist.
std::optional<PartyProfile> party_profile(qint64 party);

struct StatementLine {
    QString date, label;
    std::optional<double> total, paid;
    double effect = 0;
    double balance = 0;
    QString note;
    bool is_return = false;
};
struct Statement {
    qint64 party = 0;
    QString kind, name, phone;
    QString from, to;   // the period as asked; empty for the start and for today
    double opening = 0; // the running balance before `from`
    std::vector<StatementLine> lines;
    double closing = 0; // the running balance at the end of the period
    double history = 0; // the running balance over the whole history
    double stored = 0;  // the party's balance as stored
};
// The statement of a party over a period (days as stored, both ends included; empty for no
// bound). Throws Refusal when the party does not exist or a bound is not a real day, or when
// `from` comes after `to`.
Statement account_statement(qint64 party, const QString& from = {}, const QString& to = {});
// "الرصيد الحالي: العميل عليه 150.00" from the stored balance, settled within the currency's
// tolerance exactly as the profile reads it.
QString statement_balance_line(const Statement& s);
// The warning when the history does not add up to the stored balance by more than the
// currency's tolerance; empty when it does.
QString statement_warning(const Statement& s);
// The statement as an A4 page; with `print` it starts printing when it opens.
QString statement_html(const Statement& s, bool print);

} // namespace rf
