#pragma once
// Rules shared by every place that creates products: name folding, the same-name check, the
// selling units and the default reorder level.
#include "data/db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace rf {

// Selling units in the order offered; the first is the default.
inline const QStringList UNITS = {
    QStringLiteral("قطعة"),   QStringLiteral("كيلو"),  QStringLiteral("جرام"),
    QStringLiteral("لتر"),    QStringLiteral("متر"),   QStringLiteral("علبة"),
    QStringLiteral("كرتونة"), QStringLiteral("دزينة"), QStringLiteral("طقم"),
    QStringLiteral("كيس"),    QStringLiteral("زجاجة"),
};
inline const QString DEFAULT_UNIT = QStringLiteral("قطعة");
inline const QString DEFAULT_CAT = QStringLiteral("عام");

// Folds a product name or a spreadsheet heading for comparison: separators to one blank,
// trimmed, lower case, and the Arabic letters people write interchangeably made one.
QString fold_name(const QString& s);
QString fold_name(const Value& v);
// A hash of _norm(name), made without building the folded text.
uint name_key(const QString& name);

// Folds text for searching, on both the searched text and what is typed: lower case; the
// alef forms, taa marbuta, alef maqsura and the hamza seats as their plain letters; diacritics
// and tatweel dropped; digits of any script as ASCII digits. So "اصناف" finds "الأصناف".
QString search_fold(const QString& s);

// A text folded as search_fold folds it, with the position in the original text of every
// folded character, so that what a search found can be marked in the text as written.
struct FoldedText {
    QString text;
    QList<qsizetype> origin;
};
FoldedText search_fold_with_origins(const QString& s);

struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextRange&) const = default;
};
// Every place in `text` where `typed` occurs, both folded, not overlapping, as ranges of the
// text as written (with the diacritics inside and right after the match). None when `typed`
// folds to nothing.
QList<TextRange> find_folded(const QString& text, const QString& typed);

// A typed or pasted product code as stored: digits of any script as ASCII digits, the invisible
// direction and joining marks (LRM, RLM, ALM, BOM, zero-width space and joiners) removed,
// trimmed.
QString clean_code(const QString& code);

// A typed unit as stored: trimmed, and the other spellings of the gram ("غرام", "جم", "g",
// "gm", "gram") as "جرام", the one unit a scale reading converts to grams.
QString clean_unit(const QString& unit);

// The stored name of the first product (by id), other than `skip_id`, whose folded name is the
// folded `name`; none when there is none.
std::optional<QString> same_name(const QString& name, std::optional<qint64> skip_id = {});

// The reorder level of a new product: the setting minq_def, or 5 when it is absent, empty or not
// a number. Safe inside a transaction.
double def_minq();

} // namespace rf
