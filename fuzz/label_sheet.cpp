// The label sheet with hostile product names and codes, shop name and currency symbol.
#include "codes/code128.h"
#include "codes/label_sheet.h"
#include "data/session.h"
#include "data/settings.h"
#include "html_check.h"

using namespace rf;

namespace {

// Sets the shop name and currency in the session before rendering, so both sheets start from the
// same state. The caller must rule out an empty LABEL_SIZES, since the modulo would divide by
// zero.
LabelDoc sheet(const QList<LabelItem>& items, const QString& shop, const QString& sym,
               const uint8_t* choice) {
    session().shop_name = shop;
    session().currency.sym = sym;
    session().currency.dec = choice[0] % 4;
    const LabelSize& size = LABEL_SIZES[choice[1] % LABEL_SIZES.size()];
    return labels_html(items, size, choice[2] & 1, choice[2] & 2, choice[2] & 4, choice[2] & 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t choices = 3;
    if (size < choices || LABEL_SIZES.isEmpty()) return 0;
    const QStringList f = fuzz_text(data + choices, size - choices).split(u'\n');
    // shop, symbol, then code and name of each product
    QList<LabelItem> items, harmless;
    int expected = 0;
    QStringList unprintable;
    // Products come in pairs of lines: a last code without a name is dropped, and at most 12 are
    // taken.
    for (qsizetype i = 2; i + 1 < f.size() && items.size() < 12; i += 2) {
        const int count = int(i % 4) - 1; // -1 to 2: a nonsense count prints nothing
        items.append({f[i], f[i + 1], 1.5 * double(i), count});
        harmless.append({defused(f[i]), defused(f[i + 1]), 1.5 * double(i), count});
        // A code that cannot be encoded puts its product name on the skipped list whatever its
        // count. The characters defused replaces and the x it puts in are all printable ASCII, so
        // a code is encodable on both sheets or on neither.
        if (code128_values(f[i]))
            expected += std::max(0, count);
        else
            unprintable << f[i + 1];
    }
    const LabelDoc doc = sheet(items, field(f, 0), field(f, 1), data);
    const LabelDoc safe = sheet(harmless, defused(field(f, 0)), defused(field(f, 1)), data);

    FUZZ_CHECK(same_markup(doc.html, safe.html, true));
    FUZZ_CHECK(ampersands_are_references(doc.html));
    FUZZ_CHECK(doc.labels == expected);
    // Compared as a list, so order and repeated names count too.
    FUZZ_CHECK(doc.skipped == unprintable);
    return 0;
}
