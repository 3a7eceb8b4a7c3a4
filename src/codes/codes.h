#pragma once
// Which product a scanned or typed code means: primary codes, extra barcodes, scale barcodes;
// automatic codes and the code-taken check.
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/labels.h"

#include <QString>
#include <optional>
#include <vector>

namespace rf {

// A product as scanning reads it: id, code, name, selling price, average cost, stock, last
// purchase price, the unit (grams turn a scale weight into a quantity of grams), the category
// and the re-order level.
struct ProductRow {
    qint64 id = 0;
    QString code;
    QString name;
    double sell = 0;
    double buy = 0;
    double qty = 0;
    double lastbuy = 0;
    QString unit;
    QString cat{};
    double minq = 0;
};

// The columns every product read selects, in ProductRow's order, from `products p`.
#define PRODUCT_COLUMNS                                                                            \
    "p.id, p.code, p.name, p.sell, p.buy, p.qty, p.lastbuy, p.unit, p.cat, p.minq"
ProductRow product_row(const Row& r);

// What a scale barcode says: the product's scale code (leading zeros kept), the value
// (kilograms for a weight rule, money for a price rule) and the rule's mode 'w' or 'p'.
struct ScaleReading {
    QString plu;
    double val = 0;
    QChar mode = QLatin1Char('w');
    bool operator==(const ScaleReading&) const = default;
};

// The next automatic code: one more than the largest numeric primary code of at most 8 digits,
// and never below FIRST_AUTO_CODE.
inline constexpr int FIRST_AUTO_CODE = 1001;
QString next_code();
// The automatic code a new product gets: next_code() and upwards past every number that a
// product already uses as primary code or extra barcode. next_code() alone stops counting at
// eight digits, so after a code 99999999 it would offer a taken number for ever.
QString free_code();

// The name of the product that owns `code` as primary code or extra barcode (ASCII letter case
// ignored), or none when it is free, empty, or owned by `skip_id`.
std::optional<QString> code_taken(const QString& code, std::optional<qint64> skip_id = {});

// The text with digits of any script as ASCII digits: a scanner under an Arabic keyboard
// layout, or a person, may type "٦٢٢١" for "6221".
QString with_ascii_digits(const QString& code);

// The EAN-13 check digit of the first 12 digits; empty when `d12` does not start with 12 digits.
QString ean13_check(const QString& d12);

// Reads a 13-digit scale barcode under `rules`; none when no prefix of any rule fits.
std::optional<ScaleReading> parse_scale(const QString& code, const std::vector<ScaleRule>& rules);
std::optional<ScaleReading> parse_scale(const QString& code); // under SCALE.rules

// Products whose primary code, or else extra barcode, is the scale code with leading zeros
// ignored; lowest id (storage order) first.
std::vector<ProductRow> scale_find(const QString& plu);

// The price a new line of this product gets on an invoice of `kind`: the selling price on the
// customer side, the last purchase price (or the average cost when there is none) on the
// supplier side.
double default_price(const ProductRow& p, const QString& kind);

// How a code found its product.
enum class Via { none, code, barcode, scale };

// Why a scale barcode of a known product gives no quantity.
enum class ScaleFault { none, zero_price, zero_qty };

struct Found {
    Via via = Via::none;
    ProductRow prod;                        // valid unless via is none
    double price = 0;                    // default_price on the kind of invoice asked for
    std::optional<ScaleReading> reading; // set whenever the code read as a scale barcode
    // The quantity the code itself carries: only for a scale barcode, and none together with a
    // fault. Plain codes leave the quantity to the caller.
    std::optional<double> qty;
    ScaleFault fault = ScaleFault::none;
    bool found() const { return via != Via::none; }
};

// Resolves a code the way every screen must: primary codes, then extra barcodes (both ignoring
// ASCII letter case), then, only when scale barcodes are on, a scale barcode. `kind` decides the
// default price, from which a price barcode derives its quantity. Only reads (safe inside a
// transaction). A code typed with Arabic-Indic or other digits finds what its ASCII digits find.
Found find_code(const QString& code, const QString& kind = SALE,
                const Scale& scale = session().scale);
// The same for the code exactly as typed.
Found find_code_as_typed(const QString& code, const QString& kind, const Scale& scale);

} // namespace rf
