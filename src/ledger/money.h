#pragma once
// Every number the shop reads, rounds, compares or shows goes through these.
#include "data/db.h"
#include "ledger/labels.h"

#include <QString>
#include <optional>
#include <utility>

namespace rf {

double round_money(double v);
// v rounded to `digits` decimals, half to even on the exact value (costs use 4).
double round_to_digits(double v,
           int digits); // rounded to the currency's decimals, half to even on the exact value
double money_tolerance();           // the money tolerance: less than half the smallest unit

// Typed text to a number; 0 for anything unreadable. Digits of any script; commas and the
// Arabic decimal separator read as decimal points, the Arabic thousands separator is ignored.
double num(const QString& s);

// The largest figures a person at the counter can mean. Anything larger is a slip or a barcode
// that the scanner typed into the wrong field.
inline constexpr double MAX_QTY = 1e6;     // of one line, in the product's unit
inline constexpr double MAX_AMOUNT = 1e10; // a price, a discount, an amount paid
inline constexpr int MAX_DECIMALS = 4;
// A typed figure read as num reads it, when a person could mean it: a finite number from 0 to
// `max` with at most MAX_DECIMALS decimals. None for text that is no number, "inf", "1e999",
// a negative number, or a figure too large or too finely divided.
std::optional<double> typed_figure(const QString& text, double max);
double num(const Value& v);

// Whether a typed figure could be read two ways: a comma followed by exactly three digits ("1,250"
// is 1250 to one person and 1.25 to another), or both a comma and a point. "2,5" and "٢٫٥" are
// plain decimals.
bool ambiguous_thousands(const QString& text);

// Strict reading of a text as a real (no comma rule); none when it is not a number.
std::optional<double> to_real(const QString& s);

// A date, time, number or code kept left to right inside an Arabic line (an embedding, which
// both Qt and the browsers honour).
QString left_to_right(const QString& text);
// An Arabic line with each date, signed figure or dashed number in a left-to-right run of its
// own, so "الرصيد -295.10" and "من 2026-12-01" show as written and not as "295.10-" and
// "01-12-2026". Plain figures, times and decimals need no run and get none.
QString keep_figures_left_to_right(const QString& text);
// The same line escaped for a printed page.
QString html_line(const QString& text);

QString format_number(double v, bool sep = true);
QString format_number(const Value& v, bool sep = true);
QString format_money(double v, bool sym = false, bool sep = true);
QString format_money(const Value& v, bool sym = false, bool sep = true);
QString format_cell(const Value& v);

// (total including tax, tax amount) of an amount after discount.
// `rate`, when given, is the tax rate to use in place of the shop's (a return taxed as its sale
// was, whether or not tax is on today).
std::pair<double, double> tax_split(double base, const QString& kind = SALE,
                                    std::optional<double> rate = std::nullopt);

// Fixed-point text with `digits` decimals, optionally grouped by thousands; half to even.
QString fixed(double v, int digits, bool sep);

} // namespace rf
