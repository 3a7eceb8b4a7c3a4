#pragma once
// Every number the shop reads, rounds, compares or shows goes through these.
#include "data/db.h"

#include <QString>
#include <utility>

namespace rf {

double mr(double v);
// v rounded to `digits` decimals, half to even on the exact value (costs use 4).
double rnd(double v,
           int digits); // rounded to the currency's decimals, half to even on the exact value
double eps();           // the money tolerance: less than half the smallest unit

// Typed text to a number; 0 for anything unreadable. Commas read as decimal points.
double num(const QString& s);
double num(const Value& v);

// Strict reading of a text as a real (no comma rule); none when it is not a number.
std::optional<double> to_real(const QString& s);

QString nf(double v, bool sep = true);
QString nf(const Value& v, bool sep = true);
QString mny(double v, bool sym = false, bool sep = true);
QString mny(const Value& v, bool sym = false, bool sep = true);
QString fmt(const Value& v);

// (total including tax, tax amount) of an amount after discount.
std::pair<double, double> tax_split(double base, const QString& kind = QStringLiteral("sale"));

// Fixed-point text with `digits` decimals, optionally grouped by thousands; half to even.
QString fixed(double v, int digits, bool sep);

} // namespace rf
