#pragma once
// Editing, deleting and counting products: the rules that keep a product's history its own.
#include "data/db.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace rf {

struct Ask;

// The editable fields of a product as the products screen shows and reads them.
struct ProductFields {
    QString code, name, cat, unit, buy, sell, minq;
};

// The fields of a stored product, figures written as the form shows them.
ProductFields product_fields(qint64 id);

// Saves an edit of product `id`: only the fields whose text changed since the form was loaded
// (`loaded`) are written, so a purchase posted meanwhile is not reverted and a 4-decimal
// average cost is not rounded by an edit of the name. The stock is never changed here. Checks
// as a new product does (name, a code no other product owns, figures a person means); false
// with the reason told through `ask` when nothing was written.
bool update_product(qint64 id, const ProductFields& loaded, const ProductFields& typed, Ask& ask);

// Why a product may not be deleted, naming it: invoice lines (voided ones too), movements other
// than its opening stock, held invoices, or stock that is not 0. None when it may go.
// Products keep ids without AUTOINCREMENT, so a deleted newest product's id is given to the
// next new one: only a product with no history may be deleted, and then nothing is inherited.
std::optional<QString> delete_refusal(qint64 id);

// Deletes a product that may go, with its extra barcodes and its opening movement, in one
// transaction with an audit line. Throws Refusal when it may not (checked again inside).
void delete_product(qint64 id);

// The typed count of a stock count, read with digits of any script and kept to 3 decimals
// (2.375 kg); none for text that is no finite number.
std::optional<double> read_count(const QString& typed);

// Records a counted stock: nothing when it equals the recorded stock; otherwise the stock, an
// `adjust` movement and the audit line, in one transaction. True when something was written.
bool count_stock(qint64 id, double counted, const QString& reason);

// The extra barcodes of a product, in the order they were linked.
QStringList extra_barcodes(qint64 id);
// Unlinks an extra barcode from its product, with an audit line, in one transaction; a wrong
// link made at the counter can be undone. Throws Refusal when the link no longer exists.
void remove_extra_barcode(qint64 id, const QString& code);

// The product's newest stock movements, at most `limit`, newest first: time, kind (its label),
// change, stock after, reference, user, note.
inline constexpr int STOCK_CARD_ROWS = 1000;
Rows stock_card(qint64 id, int limit = STOCK_CARD_ROWS);

// A product's name, stock and unit as stored; none when it is gone.
struct StockLevel {
    QString name;
    double qty = 0;
    QString unit;
};
std::optional<StockLevel> stock_level(qint64 id);

} // namespace rf
