// The settings loaders: whatever text the settings table holds (a hand-edited file, a damaged
// copy), the loaded shop records stay inside what the rest of the program assumes.
#include "data/settings.h"
#include "data/db.h"
#include "data/schema.h"
#include "fuzz_check.h"

#include <cmath>

using namespace rf;

namespace {

const QStringList KEYS = {u"shop"_qs,   u"cur_name"_qs,    u"cur_sym"_qs,  u"cur_dec"_qs,
                          u"tax_on"_qs, u"tax_name"_qs,    u"tax_rate"_qs, u"tax_incl"_qs,
                          u"tax_no"_qs, u"pay_methods"_qs, u"scale_on"_qs, u"scale_rules"_qs};

} // namespace

// One line of input per key, in the order above; missing lines leave the key unset.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = [] {
        init_schema(open_db(QStringLiteral(":memory:")));
        return true;
    }();
    (void)opened;
    q(QStringLiteral("DELETE FROM settings"));
    const QStringList lines = fuzz_text(data, size).split(u'\n');
    for (qsizetype i = 0; i < std::min(lines.size(), KEYS.size()); ++i)
        put(KEYS[i], lines[i]);

    load_settings();
    FUZZ_CHECK(!CURRENCY.name.isEmpty() && !CURRENCY.sym.isEmpty());
    FUZZ_CHECK(CURRENCY.dec >= 0 && CURRENCY.dec <= 3);
    FUZZ_CHECK(std::isfinite(TAX.rate) && TAX.rate >= 0 && TAX.rate <= 100);
    FUZZ_CHECK(!TAX.on || TAX.rate > 0);
    FUZZ_CHECK(!TAX.name.isEmpty());
    // cash is always offered, first, and no method is empty or offered twice
    FUZZ_CHECK(!METHODS.isEmpty() && METHODS.front() == CASH);
    QStringList distinct = METHODS;
    FUZZ_CHECK(distinct.removeDuplicates() == 0);
    for (const QString& m : METHODS)
        FUZZ_CHECK(!m.trimmed().isEmpty() && m == m.trimmed());
    FUZZ_CHECK(SCALE.rules.size() <= 3);
    for (const ScaleRule& r : SCALE.rules)
        FUZZ_CHECK(!r.prefixes.isEmpty() && r.code_len >= 1 && r.val_len >= 1 && r.dec >= 0);
    return 0;
}
