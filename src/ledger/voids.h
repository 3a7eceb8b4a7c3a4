#pragma once
// Wrong invoices are voided, never edited; payments are corrected with a trace.
#include <QString>

#include <optional>
#include <vector>

namespace rf {

// What voiding a purchase or a purchase return does to one product's cost: the average cost
// it would have had without that invoice, found by replaying the product's movements from the
// stock and cost the invoice found (from before an earlier purchase voided after it, when there
// is one), with later purchases averaged as posted, hand edits of the cost kept and purchases
// voided since left out. Not `exact` when the invoice's movement is missing (older files):
// then a purchase gives back the cost it found. For a purchase that was the product's latest,
// `last_buy` is the previous purchase's price, or with none the cost the product had before.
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
