// The invoice discount as typed: readable discounts never give a figure outside the invoice.
#include "fuzz_check.h"
#include "ledger/cart.h"
#include "ledger/money.h"

#include <cmath>

using namespace rf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // a cart of one line whose subtotal the first two bytes choose
    Cart cart(1);
    cart[0].qty = 1 + data[0] % 16;
    cart[0].price = data[1] * 12.75;
    const QString discount_text = fuzz_text(data + 2, size - 2);

    const double sub = subtotal(cart);
    const double d = discount_amount(cart, discount_text);
    const bool readable = discount_is_readable(discount_text);
    if (readable) {
        FUZZ_CHECK(std::isfinite(d) && d >= 0);
        QString t = discount_text.trimmed();
        t.replace(QChar(0x066A), u'%');
        if (t.endsWith(u'%'))
            FUZZ_CHECK(d <= round_money(sub) + money_tolerance()); // at most the whole invoice
        else
            FUZZ_CHECK(d <= MAX_AMOUNT);
        const Totals invoice_total = totals(cart, discount_text, QStringLiteral("sale"));
        FUZZ_CHECK(std::isfinite(invoice_total.total) && invoice_total.total >= 0 && invoice_total.total <= round_money(sub) + money_tolerance());
    }
    return 0;
}
