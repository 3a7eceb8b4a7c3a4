// Scale barcodes: rules from the stored JSON text (first line onwards), the code on the first
// line. Kept rules are valid, and a reading stays inside the code under one of them.
#include "codes/codes.h"
#include "data/settings.h"
#include "fuzz_check.h"

#include <QJsonDocument>
#include <cmath>

using namespace rf;

namespace {

bool ascii_digits(const QString& s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzz_text(data, size);
    const qsizetype nl = text.indexOf(u'\n');
    const QString code = nl < 0 ? text : text.left(nl);
    const QJsonDocument doc =
        QJsonDocument::fromJson(nl < 0 ? QByteArray() : text.mid(nl + 1).toUtf8());

    const std::vector<ScaleRule> rules =
        parse_scale_rules(doc.isArray() ? doc.array() : SCALE_DEFAULT());
    FUZZ_CHECK(rules.size() <= 3);
    for (const ScaleRule& r : rules) {
        FUZZ_CHECK(!r.prefixes.isEmpty());
        FUZZ_CHECK(r.code_len >= 1 && r.code_len <= 8 && r.val_len >= 1 && r.val_len <= 8);
        FUZZ_CHECK(r.dec >= 0 && r.dec <= 4 && (r.mode == u'w' || r.mode == u'p'));
        for (const QString& pre : r.prefixes)
            FUZZ_CHECK(!pre.isEmpty() && ascii_digits(pre) &&
                       pre.size() + r.code_len + r.val_len <= 12);
    }

    for (const auto& set : {rules, parse_scale_rules(SCALE_DEFAULT())}) {
        const auto reading = parse_scale(code, set);
        if (!reading) continue;
        const QString c = code.trimmed();
        FUZZ_CHECK(c.size() == 13 && ascii_digits(c));
        FUZZ_CHECK(std::isfinite(reading->val) && reading->val >= 0 && reading->val < 1e8);
        // the scale code is the digits after a prefix of a rule, of that rule's length
        bool placed = false;
        for (const ScaleRule& r : set)
            for (const QString& pre : r.prefixes)
                placed =
                    placed || (c.startsWith(pre) && reading->plu == c.mid(pre.size(), r.code_len) &&
                               reading->mode == r.mode);
        FUZZ_CHECK(placed);
    }
    return 0;
}
