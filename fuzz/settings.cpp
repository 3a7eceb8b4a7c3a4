// The settings loaders: whatever text the settings table holds (a hand-edited file, a damaged
// copy), the loaded shop records stay inside what the rest of the program assumes.
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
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
    FUZZ_CHECK(!session().currency.name.isEmpty() && !session().currency.sym.isEmpty());
    FUZZ_CHECK(session().currency.dec >= 0 && session().currency.dec <= 3);
    FUZZ_CHECK(std::isfinite(session().tax.rate) && session().tax.rate >= 0 && session().tax.rate <= 100);
    FUZZ_CHECK(!session().tax.on || session().tax.rate > 0);
    FUZZ_CHECK(!session().tax.name.isEmpty());
    // cash is always offered, first, and no method is empty or offered twice
    FUZZ_CHECK(!session().methods.isEmpty() && session().methods.front() == CASH);
    QStringList distinct = session().methods;
    FUZZ_CHECK(distinct.removeDuplicates() == 0);
    for (const QString& m : session().methods)
        FUZZ_CHECK(!m.trimmed().isEmpty() && m == m.trimmed());
    FUZZ_CHECK(session().scale.rules.size() <= 3);
    for (const ScaleRule& r : session().scale.rules)
        FUZZ_CHECK(!r.prefixes.isEmpty() && r.code_len >= 1 && r.val_len >= 1 && r.dec >= 0);
    return 0;
}
