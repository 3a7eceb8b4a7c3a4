#pragma once
// The rules behind the invoice screen that need no window: reading a scan, merging lines,
// the status and change texts, the balance text, and adding a customer, a product or an extra
// barcode from the counter.
#include "codes/codes.h"
#include "data/tone.h"
#include "ledger/cart.h"

#include <QList>
#include <QString>
#include <optional>

namespace rf {

struct Ask;

// "5*code", "5 × code", "2,5*code": the quantity and the code; a quantity of 0 or an unreadable
// one means the whole text is the code.
struct QtyCode {
    double n = 1;
    QString code;
};
QtyCode split_qty(const QString& text);

// A product code that the scanner typed at the end of a field that was not the barcode field:
// the field's own text before it, and the code.
struct StrayScan {
    QString kept; // what the person had typed before the scan
    QString code;
};
// The shortest codes a scanner types: a shorter tail of a field is read as a scan only when the
// field's own text makes no sense, a longer one also when it does.
inline constexpr int SHORT_CODE_LENGTH = 4;
inline constexpr int BARCODE_LENGTH = 8;
// The longest tail of `text`, at least `min_length` characters, that finds a product (or reads
// as a scale barcode); none when no tail does.
std::optional<StrayScan> stray_scan(const QString& text, const QString& kind, int min_length);

// The price a new line of this product gets at the counter: on a return that names its sale,
// what that sale charged for it net of its discount (return_price) when the sale sold it;
// otherwise default_price.
double counter_price(const ProductRow& p, const QString& kind, const QString& original_text);

// Adds n at `price` to the first line of the same product and price, or appends a new line.
// Returns the line's index.
int merge_line(Cart& cart, const ProductRow& p, double n, double price);

// A line of text for the screen and how it reads.
struct Shown {
    QString text;
    Tone tone = Tone::plain;
    int size = 0; // bold points, where the text has a size of its own
    bool bell = false;
    bool ok = false; // success rather than failure
};

// A return's cart after the sale it names changed from `before` to `now` (the original invoice
// typed or corrected after lines were scanned): lines still at the price the counter gave them
// under `before` take the one it gives under `now`; a price someone typed stays. The cart is
// unchanged when both name the same sale (or none); `status` lists what changed, empty when
// nothing did.
struct Repriced {
    Cart cart;
    Shown status;
};
Repriced follow_named_sale(const Cart& cart, const QString& kind, const QString& before,
                           const QString& now);

// Whether a line of `line_qty` takes more out of the shop than its recorded stock (a sale or a
// purchase return); scanning and adding warn alike.
bool beyond_stock(const QString& kind, const ProductRow& p, double line_qty);
// Whether an owner's or keeper's sale prices a product below its cost (a cashier is never shown
// the cost).
bool below_cost(const QString& kind, const ProductRow& p, double price);
// Whether a typed price differs from the product's own by any amount of money; a cashier's
// needs the owner's approval.
bool price_changed(double typed, double product_price);
// What the cart already holds of a product at this price: an added line merges with it.
double quantity_in_cart(const Cart& cart, qint64 product, double price);

// The status line after a scanned line was added; `total` is the line's new quantity.
Shown scan_status(const QString& kind, const ProductRow& p, double total, double price);


// The change label under the received amount, and whether the keep-the-change box shows.
struct ChangeView {
    Shown label;
    bool show_keep = false;
};
ChangeView change_text(const QString& kind, const Cart& cart, const QString& discount_text,
                       const QString& received_text, std::optional<qint64> party, const QString& party_name,
                       std::optional<double> balance, bool keep_change, bool simple,
                       // a return's sale's tax rate (return_tax_rate)
                       std::optional<double> tax_rate = std::nullopt);

// "الإجمالي" with the discount and the tax lines when they apply.
QString total_caption(const Totals& t);
// "عدد الأصناف: n   |   عدد القطع: m"; empty for an empty cart.
QString count_text(const Cart& cart);

// Arabic-Indic digits read as ASCII, every other character dropped.
QString phone_digits(const QString& s);

// Whether the customer search lists a customer: by name, or by the digits of the phone.
bool customer_matches(const QString& search, const QString& name, const QString& phone);

// A new customer from the counter; the id, or none with the message to show.
struct NewParty {
    std::optional<qint64> id;
    QString msg;
    QString name;
};
NewParty add_customer(const QString& name, const QString& phone);

// The fields of a new product as typed: the counter's new-product dialog, or the products
// screen's form (which also has the re-order level; empty means the shop's default).
struct NewProduct {
    QString name, sell, buy, unit, qty, cat, code;
    QString minq{};
    enum class From { counter, products_screen } from = From::counter;
};
// Saves a new product with its opening stock; asks and warns through `ask`, in the words of
// the screen it came from. The new id, or none when the form must stay as it is.
std::optional<qint64> add_product(const NewProduct& np, Ask& ask);

// Links `code` as an extra barcode of product `pid` after confirmation; true when linked.
bool link_code(const QString& code, qint64 pid, Ask& ask);

// Whether a product of this unit is weighed (kilograms or grams): picked by name, its weight is
// typed, never one unit taken for it.
bool sold_by_weight(const QString& unit);

// The amounts of the quick buttons under the received amount: the setting `quick_amounts`
// ("50,100,200") when it reads, else the common notes of the shop's currency.
QList<double> quick_amounts();
// The common notes of the currency with this symbol (50, 100, 200 for one not known).
QList<double> currency_quick_amounts(const QString& currency_symbol);
// Quick amounts as typed: one to four amounts above zero, in rising order once read, digits of
// any script, separated by commas (Latin or Arabic), semicolons or blanks. None when a piece is
// not such an amount; an empty list for an empty text (the currency's notes then apply).
std::optional<QList<double>> read_quick_amounts(const QString& text);

} // namespace rf
