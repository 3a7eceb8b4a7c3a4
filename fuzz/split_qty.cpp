// "5*code" at the barcode field: the quantity is a real count, the code is a part of the text.
#include "fuzz_check.h"
#include "ledger/money.h"
#include "sales/entry.h"

#include <cmath>

using namespace rf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // the screen trims what the scanner typed before it splits it
    const QString text = fuzz_text(data, size).trimmed();
    const QtyCode qc = split_qty(text);
    FUZZ_CHECK(std::isfinite(qc.n) && qc.n > 0 && qc.n <= MAX_QTY);
    FUZZ_CHECK(text.contains(qc.code));
    if (qc.n != 1 || qc.code != text) {
        // a quantity was split off: something is left to look up
        FUZZ_CHECK(!qc.code.isEmpty());
        FUZZ_CHECK(qc.code.size() < text.size());
    }
    return 0;
}
