// Code 128 on labels: the symbol read back gives the text, its checksum holds and every bar and
// space is 1 to 4 modules wide.
#include "codes/code128.h"
#include "fuzz_check.h"

#include <QHash>

using namespace rf;

namespace {

// What a scanner reads from symbol values: start, data, checksum, as code128_values gives them.
QString scan_values(const std::vector<int>& v) {
    FUZZ_CHECK(v.size() >= 3);
    FUZZ_CHECK(v.front() == C128_START_B || v.front() == C128_START_C);
    int sum = v.front();
    for (size_t i = 1; i + 1 < v.size(); ++i)
        sum += v[i] * int(i);
    FUZZ_CHECK(sum % 103 == v.back());
    bool set_c = v.front() == C128_START_C;
    QString out;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        const int x = v[i];
        FUZZ_CHECK((x >= 0 && x <= 102) || (!set_c && x == C128_SWITCH_C));
        if (!set_c && x == C128_SWITCH_C) {
            set_c = true;
        } else if (set_c) {
            FUZZ_CHECK(x <= 99);
            out += QChar(u'0' + x / 10);
            out += QChar(u'0' + x % 10);
        } else {
            FUZZ_CHECK(x <= 94);
            out += QChar(char16_t(x + 32));
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzz_text(data, size);
    const auto values = code128_values(text);
    const auto pattern = code128_pattern(text);
    const auto svg = barcode_svg(text);

    bool printable = !text.isEmpty();
    for (QChar c : text)
        printable = printable && c.unicode() >= 32 && c.unicode() <= 126;
    FUZZ_CHECK(values.has_value() == printable);
    FUZZ_CHECK(pattern.has_value() == printable);
    FUZZ_CHECK(svg.has_value() == printable);
    if (!printable) return 0;

    FUZZ_CHECK(scan_values(*values) == text);

    // the drawn widths read back symbol by symbol into the same values, then the stop
    static const QHash<QString, int> by_widths = [] {
        QHash<QString, int> h;
        for (int i = 0; i < 107; ++i)
            h.insert(QLatin1String(C128[i]), i);
        return h;
    }();
    const QString& p = *pattern;
    FUZZ_CHECK(p.size() == qsizetype(values->size()) * 6 + 7);
    for (QChar c : p)
        FUZZ_CHECK(c >= u'1' && c <= u'4');
    std::vector<int> read;
    for (qsizetype i = 0; i + 7 < p.size(); i += 6) {
        const QString sym = p.mid(i, 6);
        int modules = 0;
        for (QChar c : sym)
            modules += c.unicode() - u'0';
        FUZZ_CHECK(modules == 11);
        FUZZ_CHECK(by_widths.contains(sym));
        read.push_back(by_widths.value(sym));
    }
    FUZZ_CHECK(read == *values);
    FUZZ_CHECK(p.right(7) == QLatin1String(C128[C128_STOP]));

    // the drawing has one bar for every odd width and nothing of the text in it
    FUZZ_CHECK(svg->count(QStringLiteral("<rect")) == (p.size() + 1) / 2);
    FUZZ_CHECK(svg->count(u'<') == 4 + (p.size() + 1) / 2);
    return 0;
}
