#pragma once
// Code 128 drawn by the program itself: labels need no barcode font or library.
#include <QString>
#include <optional>
#include <vector>

namespace rf {

// Bar/space widths in modules of every symbol value 0 to 106, as the symbology defines them:
// six widths (11 modules) for 0 to 105, seven (13 modules) for the stop pattern 106.
extern const char* const C128[107];

inline constexpr int C128_SWITCH_C = 99;
inline constexpr int C128_START_B = 104;
inline constexpr int C128_START_C = 105;
inline constexpr int C128_STOP = 106;

// Symbol values of a text: start, data, checksum (the stop is not included); none when the
// text is empty or has a character outside printable ASCII.
std::optional<std::vector<int>> code128_values(const QString& text);

// The widths of the whole symbol as digits 1 to 4, beginning with a bar; none when the text
// cannot be encoded.
std::optional<QString> code128_pattern(const QString& text);

// The SVG element of the barcode, stretched by the style sheet; none when the text cannot be
// encoded.
std::optional<QString> barcode_svg(const QString& text);

} // namespace rf
