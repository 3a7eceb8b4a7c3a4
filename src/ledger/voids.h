#pragma once
// Wrong invoices are voided, never edited; payments are corrected with a trace.
#include <QString>

namespace rf {

// Reverses invoice i's stock and balance effects and moves it to the voided tables.
// Returns its kind. Throws Refusal when it cannot be voided, DbError when nothing changed.
QString void_invoice(qint64 i, const QString& why);
void pay_edit(qint64 pid, double amount, const QString& method);
void pay_cancel(qint64 pid, const QString& why);

} // namespace rf
