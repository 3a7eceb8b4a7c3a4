/*
 * Checks the Code 128 encoder by reading its output back with a separate decoder. A text is
 * encoded to a string of widths, alternately bar and space and beginning with a bar; decode()
 * turns that string into modules, then symbol values, then text again. The encoder's table is
 * compared with BITS entry by entry, and known, refused and random texts exercise the encoding.
 * The SVG test recovers the widths from the drawn rectangles and sends them through the same
 * decoder.
 */
#include "codes/code128.h"
#include "support/qt_print.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <random>

using namespace rf;

namespace {

// The symbols in the other notation the symbology's references use, one module per digit (1 a
// bar module, 0 a space). The decoder below reads with this copy only, so a wrong width in the
// encoder's table shows up as a symbol that does not decode.
const char* const BITS[107] = {
    "11011001100", "11001101100", "11001100110", "10010011000", "10010001100",   "10001001100",
    "10011001000", "10011000100", "10001100100", "11001001000", "11001000100",   "11000100100",
    "10110011100", "10011011100", "10011001110", "10111001100", "10011101100",   "10011100110",
    "11001110010", "11001011100", "11001001110", "11011100100", "11001110100",   "11101101110",
    "11101001100", "11100101100", "11100100110", "11101100100", "11100110100",   "11100110010",
    "11011011000", "11011000110", "11000110110", "10100011000", "10001011000",   "10001000110",
    "10110001000", "10001101000", "10001100010", "11010001000", "11000101000",   "11000100010",
    "10110111000", "10110001110", "10001101110", "10111011000", "10111000110",   "10001110110",
    "11101110110", "11010001110", "11000101110", "11011101000", "11011100010",   "11011101110",
    "11101011000", "11101000110", "11100010110", "11101101000", "11101100010",   "11100011010",
    "11101111010", "11001000010", "11110001010", "10100110000", "10100001100",   "10010110000",
    "10010000110", "10000101100", "10000100110", "10110010000", "10110000100",   "10011010000",
    "10011000010", "10000110100", "10000110010", "11000010010", "11001010000",   "11110111010",
    "11000010100", "10001111010", "10100111100", "10010111100", "10010011110",   "10111100100",
    "10011110100", "10011110010", "11110100100", "11110010100", "11110010010",   "11011011110",
    "11011110110", "11110110110", "10101111000", "10100011110", "10001011110",   "10111101000",
    "10111100010", "11110101000", "11110100010", "10111011110", "10111101110",   "11101011110",
    "11110101110", "11010000100", "11010010000", "11010011100", "1100011101011",
};

// The parity of the position picks bar or space and each digit becomes a run of that length, so
// "212222" gives 11011001100, the first entry of BITS.
QString to_bits(const QString& widths) {
    QString out;
    for (qsizetype i = 0; i < widths.size(); ++i)
        out += QString(widths[i].digitValue(), i % 2 ? u'0' : u'1');
    return out;
}

// Reads a whole symbol back into text; none for anything that is not a valid Code 128 symbol
// of the code sets B and C.
std::optional<QString> decode(const QString& widths) {
    // Limiting the widths to 1 to 4 also keeps digitValue() from giving -1 for a stray character
    // in to_bits().
    for (QChar c : widths)
        if (c < u'1' || c > u'4') return std::nullopt;
    const QString bits = to_bits(widths);
    // The stop symbol has 13 modules where the others have 11, so it is matched and cut off before
    // the rest is sliced into elevens.
    if (!bits.endsWith(QLatin1String(BITS[106]))) return std::nullopt;
    const QString body = bits.chopped(13);
    // 33 modules are a start, one value and a checksum; a start and checksum alone, 22 modules,
    // are refused.
    if (body.size() % 11 != 0 || body.size() < 33) return std::nullopt;
    std::vector<int> v;
    for (qsizetype i = 0; i < body.size(); i += 11) {
        const QString sym = body.mid(i, 11);
        int found = -1;
        for (int k = 0; k < 106; ++k)
            if (sym == QLatin1String(BITS[k])) found = k;
        if (found < 0) return std::nullopt;
        v.push_back(found);
    }
    // The start value counts once and each later value is multiplied by its position; the last
    // value is the checksum itself and stays out of the sum. For "1234" that is 105 + 12*1 + 34*2
    // = 185, and 185 % 103 = 82.
    int sum = v[0];
    for (size_t i = 1; i + 1 < v.size(); ++i)
        sum += v[i] * int(i);
    if (sum % 103 != v.back()) return std::nullopt;
    bool set_c;
    // 104 starts in set B and 105 in set C; a start in set A is refused.
    if (v[0] == 104)
        set_c = false;
    else if (v[0] == 105)
        set_c = true;
    else
        return std::nullopt;
    QString text;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        if (set_c) {
            // In set C a value is a pair of digits, padded so that 5 reads back as "05"; 100
            // changes to set B and adds no text.
            if (v[i] < 100)
                text += QStringLiteral("%1").arg(v[i], 2, 10, QLatin1Char('0'));
            else if (v[i] == 100)
                set_c = false;
            else
                return std::nullopt;
        } else {
            // In set B the values 0 to 94 are the characters 32 to 126, and 99 changes to set C
            // without adding text.
            if (v[i] < 95)
                text += QChar(v[i] + 32);
            else if (v[i] == 99)
                set_c = true;
            else
                return std::nullopt;
        }
    }
    return text;
}

int modules(const QString& widths) {
    int n = 0;
    for (QChar c : widths)
        n += c.digitValue();
    return n;
}

TEST(Code128, TableWidths) {
    for (int k = 0; k < 107; ++k) {
        const QString w = QLatin1String(C128[k]);
        // The stop symbol ends with an extra bar, hence seven widths instead of six.
        ASSERT_EQ(w.size(), k == 106 ? 7 : 6) << k;
        EXPECT_EQ(modules(w), k == 106 ? 13 : 11) << k;
        EXPECT_EQ(to_bits(w), QLatin1String(BITS[k])) << k;
        int bars = 0;
        for (qsizetype i = 0; i < w.size(); i += 2)
            bars += w[i].digitValue();
        EXPECT_EQ(bars % 2, 0) << k; // every symbol has an even number of bar modules
        // Two equal patterns would make a symbol ambiguous to any reader, so each entry is
        // compared with all those before it.
        for (int j = 0; j < k; ++j)
            EXPECT_STRNE(C128[j], C128[k]);
    }
}

TEST(Code128, ExamplesAndCodeSets) {
    struct Case {
        const char* text;
        std::vector<int> values; // start, data, checksum
        int modules;
    };
    // An even run of digits goes wholly in set C. "12345" has an odd count, so its 1 is written in
    // set B (17), 99 changes to set C, and 23 and 45 follow: six values of 11 modules and a stop
    // of 13 make 79. "123" is not worth a change of set and stays in B.
    const Case cases[] = {
        {"1234", {105, 12, 34, 82}, 57},
        {"12345", {104, 17, 99, 23, 45, 53}, 79},
        {"AB1", {104, 33, 34, 17, 50}, 68},
        {"123", {104, 17, 18, 19, (104 + 17 + 36 + 57) % 103}, 68},
        {"A1", {104, 33, 17, (104 + 33 + 34) % 103}, 57},
        {"0000", {105, 0, 0, 105 % 103}, 57},
        {"123456", {105, 12, 34, 56, (105 + 12 + 68 + 168) % 103}, 68},
    };
    for (const Case& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(code128_values(t), c.values) << c.text;
        const auto p = code128_pattern(t);
        ASSERT_TRUE(p) << c.text;
        EXPECT_EQ(modules(*p), c.modules) << c.text;
        EXPECT_EQ(decode(*p), t);
    }
}

// The pattern and the SVG must refuse the same texts: the empty one and those with a character
// outside 32 to 126. The space and the tilde are the two ends of that range and must pass.
TEST(Code128, RefusesWhatItCannotEncode) {
    for (const QString& t :
         {QString(), QStringLiteral("كود"), QStringLiteral("A\tB"), QStringLiteral("12\n"),
          QStringLiteral("\x7f"), QStringLiteral("café"), QStringLiteral("١٢٣٤")}) {
        EXPECT_FALSE(code128_pattern(t)) << t.toStdString();
        EXPECT_FALSE(barcode_svg(t)) << t.toStdString();
    }
    EXPECT_TRUE(code128_pattern(QStringLiteral(" ")));
    EXPECT_TRUE(code128_pattern(QStringLiteral("~")));
}

TEST(Code128, RandomTextsDecodeBack) {
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> len(1, 40), ch(32, 126), digit('0', '9'), kind(0, 2);
    for (int n = 0; n < 3000; ++n) {
        QString t;
        const int l = len(rng);
        const int k = kind(rng);
        // Kind 0 draws printable characters, kind 1 digits only, and kind 2 puts two digits after
        // each printable one, so that short digit runs test the choice between the sets.
        for (int i = 0; i < l; ++i)
            t += QChar(k == 0 ? ch(rng) : k == 1 ? digit(rng) : (i % 3 ? digit(rng) : ch(rng)));
        const auto p = code128_pattern(t);
        ASSERT_TRUE(p) << t.toStdString();
        ASSERT_EQ(decode(*p), t) << t.toStdString();
        const auto v = code128_values(t);
        ASSERT_TRUE(v);
        // The values include the start and the checksum but not the stop, which adds the 13.
        EXPECT_EQ(modules(*p), 11 * int(v->size()) + 13);
    }
}

TEST(Code128, SvgDrawsThePattern) {
    const QString text = QStringLiteral("AB-12345");
    const auto svg = barcode_svg(text);
    ASSERT_TRUE(svg);
    QXmlStreamReader xml(*svg);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), u"svg");
    EXPECT_EQ(xml.namespaceUri(), u"http://www.w3.org/2000/svg");
    const auto a = xml.attributes();
    EXPECT_EQ(a.value(QLatin1String("class")), u"bc");
    EXPECT_EQ(a.value(QLatin1String("preserveAspectRatio")), u"none");
    EXPECT_EQ(a.value(QLatin1String("shape-rendering")), u"crispEdges");
    const QString box = a.value(QLatin1String("viewBox")).toString();
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), u"g");
    EXPECT_EQ(xml.attributes().value(QLatin1String("fill")), u"#000");

    // rebuild the widths from the rectangles and the gaps between them
    QString widths;
    // The first bar begins after a quiet zone of 10 modules. From there the gap between one
    // rectangle's right edge and the next one's x is a space: a bar at 10 of width 2 ends at 12,
    // and a next bar at 13 means a space of 1.
    int end = 10;
    bool first = true;
    while (xml.readNextStartElement()) {
        ASSERT_EQ(xml.name(), u"rect");
        const auto r = xml.attributes();
        const int x = r.value(QLatin1String("x")).toInt(),
                  w = r.value(QLatin1String("width")).toInt();
        EXPECT_EQ(r.value(QLatin1String("y")), u"0");
        EXPECT_EQ(r.value(QLatin1String("height")), u"1");
        if (first) {
            EXPECT_EQ(x, 10); // quiet zone
        } else {
            widths += QString::number(x - end);
        }
        widths += QString::number(w);
        end = x + w;
        first = false;
        // Without moving past the end of this rect, the next readNextStartElement() would meet
        // that end tag and stop the loop after one bar.
        xml.skipCurrentElement();
    }
    // The loop ends on malformed XML just as it does at the end of the group, so the two are told
    // apart here.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(widths, *code128_pattern(text));
    // The box reaches 10 modules past the last bar, for the quiet zone on the right.
    EXPECT_EQ(box, QStringLiteral("0 0 %1 1").arg(end + 10));
    EXPECT_EQ(decode(widths), text);
}

} // namespace
