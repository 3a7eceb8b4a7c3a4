#pragma once
// Sales figures kept ahead of time, so reports of a month or a year read hundreds of rows
// instead of a million invoice lines:
//   inv_sums    one row per invoice, in the order of its day: its sums and its lines' cost;
//   day_sums    per day, kind, user, payment method and tax rate: invoices and their sums;
//   month_sold  per month and product: the quantity and value sold, returns taken off.
// Triggers on `inv` and `items` keep them, so every writer of the file (this version, an
// older one, a tool) changes them in the same transaction as the invoice itself. A file that
// lacks them, or whose figures do not agree with the invoices, gets them built again at start.
#include <QString>

namespace rf {

class Db;

// The stored words of the keys, as the reports show them.
inline const QString NO_USER = QStringLiteral("غير محدد");

// Builds the kept figures again, in one transaction, when they are missing, were kept by
// another version of the triggers, or (with `compare_figures`) disagree with the invoices as
// `summaries_agree` compares them. Returns true when it built them.
bool keep_summaries(Db& d, bool compare_figures = true);

// Builds every kept figure again from the invoices, in one transaction.
void rebuild_summaries(Db& d);

// The statements that drop the triggers; `keep_summaries` puts them back. A table rebuilt
// under them (the old invoice table's upgrade) cannot be renamed while triggers name it.
QString drop_summary_triggers_sql();

// Whether every kept figure agrees with the invoices and their lines, read in one snapshot:
// each invoice's row (its kind, party, user, method, rate, sums, cost and lines), each day's
// split by kind, user, method and rate, each month's products. Compared as digests per day
// and month, so a value moved to another key counts as well as a changed one. `why` names the
// table, the day or month and the figure. Reads only: a start runs it on its own connection
// beside the login window.
bool summaries_agree(Db& d, QString* why = nullptr);

} // namespace rf
