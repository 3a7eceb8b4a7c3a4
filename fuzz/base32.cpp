// Base32 and the support codes built on it: round trips and the normalisers of typed codes.
#include "security/base32.h"
#include "fuzz_check.h"
#include "security/recovery.h"
#include "security/support_reset.h"

using namespace rf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // whatever is encoded decodes to the same bytes, padded or not
    for (const bool pad : {true, false}) {
        const QString enc = b32encode(bytes, pad);
        FUZZ_CHECK(!pad || enc.size() % 8 == 0);
        const auto back = b32decode(enc);
        FUZZ_CHECK(back && *back == bytes);
    }

    // whatever decodes is a text an encoder could have made: five bits per character, and its
    // bytes encode again to a text that decodes to them
    const QString text = fuzz_text(data, size);
    if (const auto dec = b32decode(text)) {
        qsizetype body = text.indexOf(u'=');
        if (body < 0) body = text.size();
        FUZZ_CHECK(dec->size() == body * 5 / 8);
        FUZZ_CHECK(b32decode(b32encode(*dec, false)) == dec);
        for (qsizetype i = 0; i < body; ++i)
            FUZZ_CHECK((text[i] >= u'A' && text[i] <= u'Z') ||
                       (text[i] >= u'2' && text[i] <= u'7'));
    }

    // a typed support code reduces to its characters once and for all
    const QString reset = norm_reset(text);
    FUZZ_CHECK(norm_reset(reset) == reset);
    for (QChar c : reset)
        FUZZ_CHECK(c != u'-' && !c.isSpace() && c.category() != QChar::Other_Format);

    // without the private key no text is a valid support code
    static const QByteArray pub =
        QByteArray::fromHex("8336225b946f6ad3f22cfc4e84e2f7c156a2a1832617189e5fc3f71f6be57026");
    FUZZ_CHECK(
        !parse_reset(text, QStringLiteral("ABCD2345"), pub, QStringLiteral("RFN1-2345-6789")));

    // a recovery code is compared as upper-case ASCII letters and digits only
    const QString rc = norm_rc(text);
    FUZZ_CHECK(norm_rc(rc) == rc && rc.size() <= text.size());
    for (QChar c : rc)
        FUZZ_CHECK((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'));
    return 0;
}
