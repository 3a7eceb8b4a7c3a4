#pragma once
// The invoice as one self-contained right-to-left HTML page, on thermal rolls (80 or 58 mm)
// or A4 sheets, for every kind of invoice, the reprints and the settings dialog's sample.
#include "ledger/labels.h"

#include <QString>
#include <optional>
#include <vector>

namespace rf {

// The invoice as the page shows it. For a stored invoice the party name is the party's current
// one, "نقدي" when there is none.
struct InvRecord {
    qint64 id = 0;
    QString kind;
    QString date;
    QString party;
    double total = 0;
    double discount = 0;
    double paid = 0;
    QString note;
    QString method;
    QString usr;
    QString ts; // YYYY-MM-DD HH:MM
    double received = 0;
    std::optional<qint64> party_id;
    double tax = 0;
    double trate = 0;
};

// One printed line; the unit travels with it but is not printed.
struct InvLine {
    QString name;
    double qty = 0;
    double price = 0;
    QString unit;
};

// Paper choices of the settings dialog: label, then the stored value.
extern const Labels PAPERS;

// The page. Paper, footer and shop name fall back to the settings `paper` ("80"), `footer`
// ("شكراً لزيارتكم") and SHOP; a footer that is given is printed as given, even empty. With
// `preview` the page only shows and does not start printing. `bal` is the party's balance
// after this invoice, or none for no balance line.
QString inv_html(const InvRecord& inv, const std::vector<InvLine>& lines, std::optional<double> bal,
                 bool preview = false, const std::optional<QString>& paper = {},
                 const std::optional<QString>& footer = {},
                 const std::optional<QString>& shop = {});

// A sample sale shown with the currency, paper (a PAPERS label or value), footer and shop name
// being edited in the settings dialog; opens it in the default browser (Refusal when the page
// cannot be written or opened).
void preview_invoice(const QString& cur_name, const QString& cur_sym, int cur_dec,
                     const QString& paper, const QString& footer, const QString& shop);

} // namespace rf
