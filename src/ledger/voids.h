#pragma once
// Wrong invoices are voided, never edited; payments are corrected with a trace.
#include <QString>

#include <optional>
#include <vector>

namespace rf {

// What voiding a purchase or a purchase return does to one product's cost: the average cost
// it would have had without that invoice, exact when no purchase of it came since (sales,
// returns and counts leave an average as it is), else the weighted average with the invoice's
// goods taken out, never below zero; and, for a purchase that was the
// product's latest, the previous purchase's price (0 when there was none).
struct CostUndo {
    qint64 prod = 0;
    QString name;
    double cost = 0;
    bool exact = true;
    std::optional<double> last_buy;
};
// Empty for sales and sales returns, which never changed a cost. Reads only; joins the
// caller's transaction when there is one.
std::vector<CostUndo> void_cost_plan(qint64 i);

// Reverses invoice i's stock, cost and balance effects and moves it to the voided tables.
// Returns its kind. Throws Refusal when it cannot be voided, DbError when nothing changed.
QString void_invoice(qint64 i, const QString& why);
void pay_edit(qint64 pid, double amount, const QString& method);
void pay_cancel(qint64 pid, const QString& why);

} // namespace rf
