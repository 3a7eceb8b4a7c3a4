#pragma once
// The barcode label document: one HTML page of Code 128 labels, on A4 sheets or one label per
// page for a label printer, opened in the browser for printing.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace rf {

struct LabelSize {
    QString name; // as offered to the user
    double w;     // centimetres
    double h;
};
extern const QList<LabelSize> LABEL_SIZES;

// One product's request: `count` labels of this code, name and price.
struct LabelItem {
    QString code;
    QString name;
    double price = 0;
    int count = 0;
};

struct LabelDoc {
    QString html;
    QStringList skipped; // names of products whose code cannot be drawn as Code 128
    int labels = 0;      // labels in the document
};

// The most labels one document may hold: the browser lays out one drawing per label.
inline constexpr int MAX_LABELS = 2000;

// How many labels each chosen product gets: its stock (by_stock; negative counts as none) or
// the typed count (empty, 0 or no number counts as 1), truncated toward zero. Counted in
// floating point and checked against MAX_LABELS before anything becomes an integer, so "1e10",
// "inf" or a huge stock are refused. The counts, or the warning to show.
struct LabelCounts {
    QList<int> counts;
    QString refusal; // empty when the counts may be printed
};
LabelCounts label_counts(const QList<double>& stocks, bool by_stock, const QString& typed);

// The narrowest bar a scanner reads reliably from a printed label, in millimetres.
inline constexpr double MIN_MODULE_MM = 0.25;
// The width of one Code 128 module of `code` on a label of `size` (the label's width less its
// 1.5 mm side padding); none when the code cannot be drawn.
std::optional<double> module_width_mm(const QString& code, const LabelSize& size);
// The codes among `items` that print narrower than MIN_MODULE_MM on labels of `size`: they
// need a wider label or a shorter code.
QStringList codes_too_long(const QList<LabelItem>& items, const LabelSize& size);

// The message naming the products whose codes cannot be drawn as Code 128 (at most ten) and
// why: Arabic letters, no code at all, or signs outside printable English characters.
QString skipped_message(const QList<LabelItem>& items);

// The label dialog's choices, remembered between sheets.
struct LabelOptions {
    QString size = QStringLiteral("متوسط 5 × 3 سم");
    bool thermal = false;
    bool show_name = true;
    bool show_price = true;
    bool show_shop = false;
};
// Read from the setting `label_options`; the defaults for a missing or damaged value.
LabelOptions label_options();
void save_label_options(const LabelOptions& options);

LabelDoc labels_html(const QList<LabelItem>& items, const LabelSize& size, bool thermal,
                     bool show_shop, bool show_name, bool show_price);

} // namespace rf
