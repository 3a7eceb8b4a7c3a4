/*
 * Turns text into a Code 128 barcode in three stages, each calling the one before: symbol values,
 * then a string of width digits, then SVG rectangles. Text that cannot be encoded yields nullopt
 * in the first stage, and the later ones pass it on. The functions share only the constant width
 * table, whose index is the symbol value, so its row order must not change.
 */
#include "codes/code128.h"

namespace rf {

// clang-format off
const char* const C128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};
// clang-format on

std::optional<std::vector<int>> code128_values(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    bool digits = true;
    for (QChar c : text) {
        // This range keeps c - 32 within 0 to 94, so a character can neither index outside the
        // table nor collide with the switch and start values.
        if (c.unicode() < 32 || c.unicode() > 126) return std::nullopt;
        if (c < u'0' || c > u'9') digits = false;
    }
    std::vector<int> v;
    v.reserve(text.size() + 3);
    const auto pair = [&](qsizetype i) {
        return (text[i].unicode() - '0') * 10 + (text[i + 1].unicode() - '0');
    };
    // Code set C packs two digits into one symbol. With three digits, the switch symbol would use
    // up what the single pair saves.
    if (digits && text.size() >= 4) {
        qsizetype i = 0;
        if (text.size() % 2 == 0) {
            v.push_back(C128_START_C);
        } else {
            // one digit in code set B, then pairs: shorter than starting in C and switching back
            v.push_back(C128_START_B);
            // For "12345" the values are 104, 17, 99, 23, 45.
            v.push_back(text[0].unicode() - 32);
            v.push_back(C128_SWITCH_C);
            i = 1;
        }
        for (; i < text.size(); i += 2)
            v.push_back(pair(i));
    } else {
        v.push_back(C128_START_B);
        for (QChar c : text)
            v.push_back(c.unicode() - 32);
    }
    // The start value and the first data value both weigh 1. For "1234": 105 + 12*1 + 34*2 = 185,
    // and 185 % 103 = 82.
    int sum = v[0];
    for (size_t i = 1; i < v.size(); ++i)
        sum += v[i] * int(i);
    v.push_back(sum % 103);
    return v;
}

std::optional<QString> code128_pattern(const QString& text) {
    const auto v = code128_values(text);
    if (!v) return std::nullopt;
    QString out;
    out.reserve(int(v->size()) * 6 + 7);
    for (int x : *v)
        out += QLatin1String(C128[x]);
    // The stop is added here because the checksum must not cover it.
    out += QLatin1String(C128[C128_STOP]);
    return out;
}

std::optional<QString> barcode_svg(const QString& text) {
    const auto pat = code128_pattern(text);
    if (!pat) return std::nullopt;
    // a quiet zone of 10 modules on each side
    int x = 10;
    QString rects;
    rects.reserve(pat->size() * 24);
    for (qsizetype i = 0; i < pat->size(); ++i) {
        const int w = (*pat)[i].unicode() - '0';
        // Six widths per symbol keep the parity, so even positions are bars throughout; spaces
        // only advance x.
        if (i % 2 == 0)
            rects += QStringLiteral("<rect x='%1' y='0' width='%2' height='1'/>").arg(x).arg(w);
        x += w;
    }
    // "1234" gives 4*11 + 13 modules plus both margins, a viewBox 77 wide.
    return QStringLiteral("<svg class='bc' xmlns='http://www.w3.org/2000/svg' viewBox='0 0 %1 1' "
                          "preserveAspectRatio='none' shape-rendering='crispEdges'>"
                          "<g fill='#000'>%2</g></svg>")
        .arg(x + 10)
        .arg(rects);
}

} // namespace rf
