#pragma once
// The scale tab's rule rows as the owner types them: reading them into rules, the ready-made
// layouts, the example code and the try-out of a code.
#include "data/settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <variant>
#include <vector>

namespace rf {

// One grid row as typed.
struct ScaleRow {
    QString prefixes; // separated by ","
    QString code_len = QStringLiteral("5");
    QString val_len = QStringLiteral("5");
    QChar mode = QLatin1Char('w');
    int dec = 3;
};
using ScaleRows = std::array<ScaleRow, 3>;

struct ScalePreset {
    QString name;
    ScaleRow row;
};
// The ready-made layouts, in the order offered; each fills the first row.
const QList<ScalePreset>& scale_presets();

// The rows of the loaded rules (at most three), empty rows after them.
ScaleRows rows_of(const std::vector<ScaleRule>& rules);

// The rules of the rows that have prefixes, in row order, or the text naming the first bad
// row. Digits of any script count as ASCII digits, so what is saved is what the scanner reads.
std::variant<std::vector<ScaleRule>, QString> read_scale_rows(const ScaleRows& rows);

// Prefixes that a shop scale does not normally use (scales print 20 to 29 or 02): any other
// one would read ordinary retail barcodes starting with it (62 for Egypt, 628 Saudi Arabia,
// 629 the Emirates...) as scale readings.
QStringList unusual_prefixes(const std::vector<ScaleRule>& rules);

// A valid 13-digit example under the first rule: product code 123, 1.25 kilograms or 12.5
// of money.
QString scale_example(const ScaleRule& rule);

// What scanning `code` under `rules` would do, in words: the product and quantity as the
// counter would find them (primary codes and extra barcodes first, grams for products sold by
// the gram), or why it is not a scale barcode (its check digit included).
QString try_scale_code(const QString& code, const std::vector<ScaleRule>& rules);

} // namespace rf
