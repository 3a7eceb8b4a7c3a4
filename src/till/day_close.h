#pragma once
// The day close: the cash that should be in the drawer for one day, or one user's shift, from
// the day's invoices, payments and expenses; and the record of a count.
#include "data/db.h"
#include "data/summaries.h" // NO_USER, the stored word for rows written without a user
#include "data/tone.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace rf {

inline const QString ALL_USERS = QStringLiteral("الكل");

struct DaySums {
    qint64 sales = 0; // number of sale invoices
    double total = 0; // their totals, tax included
    double tax = 0;
    QList<QPair<QString, double>> methods; // paid per method, as the grouped query returns them
    double paid = 0;                       // all methods
    double cash_sales = 0;                 // the cash method
    double cash_in = 0;                    // cash collected from customers
    double other_in = 0;  // collected from customers by other methods: not in the drawer
    double supp_cash = 0; // cash paid to suppliers
    double sret_paid = 0; // refunded on sales returns
    double buy_paid = 0;  // paid on purchases
    double bret_recv = 0; // received on purchase returns
    double exp = 0;       // expenses
    // cash payments whose party no longer exists (files from older versions): whether money
    // came in or went out is unknown, so they are shown apart and not in the expected cash
    double orphan_cash = 0;
    qint64 orphan_count = 0;
    double expected = 0; // the cash that should be in the drawer, float included; not rounded
};

// The users a close can be made for: "الكل", then every user found on an invoice.
QStringList close_users();

// What a close covers: one calendar day (the owner's close, of everyone or of one user: the
// day's report, which ends no cashier's session), or a cashier's till session, which runs from
// his first record to his own close, past midnight too.
struct CloseScope {
    QString date; // the day closed; for a session, the day it is closed on
    QString user; // "الكل" or a user's name
    bool shift = false;
    // a session's id; 0 while the cashier has none open (nothing recorded since his last close)
    qint64 session = 0;
    // a shift closed by an earlier version, before sessions: invoices numbered above
    // `inv_after` up to `inv_upto`, payments and expenses recorded after `from` up to `to`
    // (when `from` is a day, rows of that day and after, also those of older versions without
    // a time). Only a reprint builds one.
    bool by_span = false;
    qint64 inv_after = 0;
    std::optional<qint64> inv_upto;
    QString from, to;
    QString span_from, span_to; // as shown: "yyyy-MM-dd HH:mm"
    // "من 2026-12-16 18:02 إلى 2026-12-17 00:30"
    QString span_text() const;
};
CloseScope day_scope(const QString& date, const QString& user);
// The cashier's session still open at this counter, up to now.
CloseScope shift_scope(const QString& user);

// The figures of a scope, starting from `float_cash`.
DaySums close_sums(const CloseScope& scope, double float_cash);
// The day's figures for `user` ("الكل" or empty for everyone), starting from `float_cash`.
DaySums day_sums(const QString& date, const QString& user, double float_cash);

// The summary table: label and value, in the order the drawer is reconciled. `profit` adds the
// day's profit rows (the owner's close of all users).
std::vector<QPair<QString, Value>> summary_rows(const DaySums& s, const QString& date, bool profit);

// Saves one close of a day and remembers the float for the next one, in one transaction.
// Returns the closing's id.
qint64 save_close(const CloseScope& scope, double expected, double counted, const QString& note,
                  const QString& float_text);

// Cash typed for a close: a decimal comma reads, "1,234" (read two ways), a minus sign, text that
// is no number and absurd figures are refused (none).
std::optional<double> read_cash(const QString& text);

// A summary value as the close shows it: counts as whole numbers, amounts in the currency's
// decimals, texts unchanged.
QString cell_text(const Value& v);

// The difference line: "مضبوط ✔" (good), "زيادة …" (caution), "عجز …" (bad).
struct DiffText {
    QString text;
    Tone tone = Tone::plain;
};
DiffText diff_text(double diff);

// What a close records, computed for exactly the day, user and float it is saved with.
struct CloseResult {
    qint64 id = 0;
    QString date, who;
    QString span; // a shift's "من … إلى …"; empty for a day
    double expected = 0, counted = 0, diff = 0;
};
// Checks and saves a close: the day must be a real day (a cashier closes his own session,
// whatever the day), the float (empty for 0) and the counted cash read strictly; the expected
// cash is computed anew for that scope and float in the transaction that saves it, so a record
// saved meanwhile at another counter is either in this close or in the next session. A
// cashier's close ends his session (one with nothing in it when he had none open).
// Throws Refusal with the reason.
CloseResult close_day(const QString& date, const QString& user, const QString& float_text,
                      const QString& counted_text, const QString& note);

// The printed summary on the receipt roll ("80", "58") or an A4 sheet ("a4"), with amounts in
// the currency's decimals and every text escaped.
struct CloseSheet {
    QString date, who;
    QString span; // a shift's "من … إلى …"
    std::vector<QPair<QString, Value>> rows;
    double expected = 0;
    QString counted; // as typed, "-" when none
    QString diff;
    QString printed_at; // for a reprint, when it was printed again
};
QString close_html(const CloseSheet& sheet, const QString& paper);
// A saved close printed again: its recorded figures, and the summary of what it covered as it
// reads now.
CloseSheet saved_close_sheet(qint64 closing_id, bool profit);

// The last `limit` closings, newest first; with `who` only that user's.
Rows closings_history(const QString& who = {}, int limit = 8);

} // namespace rf
