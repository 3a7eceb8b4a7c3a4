// Typed figures: num, to_real and typed_figure on any text.
#include "fuzz_check.h"
#include "ledger/money.h"

#include <cmath>

using namespace rf;

namespace {

// The text as num reads it, stripped of a sign, in lower case.
QString bare(const QString& text) {
    QString t = text.trimmed();
    t.remove(QChar(0x066C));
    t = t.trimmed(); // as to_real trims again what num hands it
    if (t.startsWith(u'+') || t.startsWith(u'-')) t.remove(0, 1);
    return t.toLower();
}

bool inf_word(const QString& text) {
    const QString t = bare(text);
    return t == u"inf" || t == u"infinity";
}

// Whether the digits of `text` (ASCII after normalising) stand for a number of magnitude 1 or
// more: only such a number can overflow a double. Underflow must read as 0, never as infinity.
bool at_least_one(const QString& text) {
    QString t = bare(text);
    for (QChar& c : t)
        if (c.unicode() >= 128 && c.category() == QChar::Number_DecimalDigit)
            c = QChar(u'0' + c.digitValue());
    t.replace(QChar(0x066B), u'.');
    t.replace(u',', u'.');
    const qsizetype e = t.indexOf(u'e');
    const QString mant = e < 0 ? t : t.left(e);
    long long exp = 0;
    if (e >= 0) {
        const QString x = t.mid(e + 1);
        const bool neg = x.startsWith(u'-');
        for (QChar c : x)
            if (c.isDigit()) exp = std::min(exp * 10 + c.digitValue(), 1000000LL);
        if (neg) exp = -exp;
    }
    const qsizetype point = mant.indexOf(u'.') < 0 ? mant.size() : mant.indexOf(u'.');
    for (qsizetype i = 0; i < mant.size(); ++i) {
        if (mant[i] == u'0' || mant[i] == u'.') continue;
        const long long k = i < point ? point - i - 1 : -(i - point);
        return k + exp >= 0;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzz_text(data, size);

    const double n = num(text);
    if (std::isnan(n)) FUZZ_CHECK(bare(text) == u"nan");
    if (std::isinf(n)) FUZZ_CHECK(inf_word(text) || at_least_one(text));

    const auto strict = to_real(text);
    if (strict && std::isnan(*strict)) FUZZ_CHECK(bare(text) == u"nan");
    if (strict && std::isinf(*strict)) FUZZ_CHECK(inf_word(text) || at_least_one(text));

    for (const double max : {100.0, MAX_QTY, MAX_AMOUNT}) {
        const auto v = typed_figure(text, max);
        if (!v) continue;
        FUZZ_CHECK(std::isfinite(*v) && *v >= 0 && *v <= max && !std::signbit(*v));
        // the figure a person is shown is the one the program goes on to use
        FUZZ_CHECK(num(text) == *v);
    }

    // Whole numbers written in Arabic-Indic digits read back as themselves.
    if (size >= 6) {
        qint64 whole = 0;
        for (size_t i = 0; i < 6; ++i)
            whole = whole * 256 + data[i];
        QString arabic = QString::number(whole);
        for (QChar& c : arabic)
            c = QChar(0x0660 + (c.unicode() - u'0'));
        FUZZ_CHECK(num(arabic) == double(whole));
        FUZZ_CHECK(typed_figure(arabic, 1e15) == std::optional<double>(double(whole)));
    }
    return 0;
}
