// The printed invoice with hostile names everywhere a person can type one: shop, footer, party,
// payment method, user, note, tax name and number, currency symbol and product names.
#include "data/session.h"
#include "data/settings.h"
#include "html_check.h"
#include "ledger/money.h"
#include "printing/invoice_doc.h"

#include <QStringList>

using namespace rf;

namespace {

// Text fields of one invoice, filled by position from the newline-separated fuzz input, so the
// member order fixes which input line lands where.
struct Typed {
    QString shop, footer, party, method, usr, note, ts, tax_no, tax_name, sym;
    QStringList names;
};

// Each call overwrites the session's tax name, tax number and currency before rendering, so
// nothing carries over from the previous page. Reads choice[0] to choice[10]; two calls with the
// same bytes differ only in their text.
QString page(const Typed& t, const uint8_t* choice) {
    static const char* const kinds[] = {"sale", "buy", "sret", "bret"};
    static const char* const papers[] = {"80", "58", "a4"};
    session().tax.no = t.tax_no;
    session().tax.name = t.tax_name;
    session().currency.sym = t.sym;
    session().currency.dec = choice[0] % 4;
    InvRecord inv;
    inv.id = choice[1];
    inv.kind = QLatin1String(kinds[choice[2] % 4]);
    inv.party = t.party;
    inv.method = t.method;
    inv.usr = t.usr;
    inv.note = t.note;
    inv.ts = t.ts;
    inv.total = choice[3] * 10.5;
    inv.paid = choice[4] * 3.25;
    inv.received = choice[5] * 7.0;
    inv.discount = choice[6] % 3;
    // The rate follows the tax amount: choice[3] = 20 gives a total of 210 and, with choice[7]
    // odd, a tax of 29.4 at 14. A total of 0 leaves both at 0.
    inv.tax = choice[7] % 2 ? inv.total * 0.14 : 0;
    inv.trate = inv.tax != 0 ? 14 : 0;
    std::vector<InvLine> lines;
    for (qsizetype i = 0; i < t.names.size(); ++i)
        lines.push_back({t.names[i], 1.0 + double(i) / 4, 2.5 * double(i), QStringLiteral("قطعة")});
    // No balance when the byte divides by 3, otherwise -127 to 126; byte 128 gives a balance of
    // exactly 0, which is distinct from none.
    const std::optional<double> bal =
        choice[8] % 3 == 0 ? std::nullopt : std::optional<double>(choice[8] - 128.0);
    return inv_html(inv, lines, bal, choice[9] % 2, QLatin1String(papers[choice[10] % 3]), t.footer,
                    t.shop);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t choices = 11;
    if (size < choices) return 0;
    const QStringList f = fuzz_text(data + choices, size - choices).split(u'\n');
    // Fields 0 to 9 fill the single texts and up to 20 more become product names. Short input
    // leaves the rest empty, and the invoice may have no lines.
    Typed hostile{field(f, 0), field(f, 1), field(f, 2), field(f, 3), field(f, 4),  field(f, 5),
                  field(f, 6), field(f, 7), field(f, 8), field(f, 9), f.mid(10, 20)};
    // Defusing keeps lengths, so a field is empty in both versions or in neither, and a choice
    // made on emptiness goes the same way for both pages.
    Typed harmless{defused(hostile.shop),
                   defused(hostile.footer),
                   defused(hostile.party),
                   defused(hostile.method),
                   defused(hostile.usr),
                   defused(hostile.note),
                   defused(hostile.ts),
                   defused(hostile.tax_no),
                   defused(hostile.tax_name),
                   defused(hostile.sym),
                   {}};
    for (const QString& n : hostile.names)
        harmless.names << defused(n);

    const QString html = page(hostile, data);
    // Apostrophes are left out of this count. It does not cover "&" either, hence the separate
    // check on the hostile page.
    FUZZ_CHECK(same_markup(html, page(harmless, data), false));
    FUZZ_CHECK(ampersands_are_references(html));
    // every name is there, escaped, with its figures and dates in runs of their own
    for (const QString& n : hostile.names)
        FUZZ_CHECK(html.contains(html_line(n)));
    if (!hostile.party.isEmpty()) FUZZ_CHECK(html.contains(html_line(hostile.party)));
    return 0;
}
