/*
 * Checks Base32 text in both directions against fixed pairs and a random round trip, then feeds
 * the decoder strings it must refuse. Encoding is tried with and without padding, and the decoder
 * has to accept both forms.
 */
#include "security/base32.h"
#include "security/crypto.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using namespace rf;

TEST(Base32, Rfc4648Vectors) {
    const std::vector<std::pair<QByteArray, QString>> vectors = {
        {"", QString()},
        {"f", QStringLiteral("MY======")},
        {"fo", QStringLiteral("MZXQ====")},
        {"foo", QStringLiteral("MZXW6===")},
        {"foob", QStringLiteral("MZXW6YQ=")},
        {"fooba", QStringLiteral("MZXW6YTB")},
        {"foobar", QStringLiteral("MZXW6YTBOI======")},
    };
    for (const auto& [raw, text] : vectors) {
        EXPECT_EQ(b32encode(raw), text);
        EXPECT_EQ(b32decode(text), raw) << text.toStdString();
        // remove() edits in place, so it works on a copy; "MY======" becomes "MY".
        const QString bare = QString(text).remove(u'=');
        EXPECT_EQ(b32encode(raw, false), bare);
        EXPECT_EQ(b32decode(bare), raw) << bare.toStdString();
    }
    // 64 bytes are 512 bits, which take 103 characters unpadded, so the last group is a partial
    // one of 7.
    const QByteArray sig = random_bytes(64);
    EXPECT_EQ(b32decode(b32encode(sig, false)), sig);
}

TEST(Base32, RefusesWhatNoEncoderWrites) {
    // Unpadded text leaves 0, 2, 4, 5 or 7 characters after its full groups of eight; 1, 3 and 6
    // never arise from whole bytes.
    for (const QString& bad : {
             QStringLiteral("MZXW6YT1"),  // 1 is not in the alphabet
             QStringLiteral("MZXW6YT0"),  // nor 0
             QStringLiteral("MZXW6YT8"),  // nor 8
             QStringLiteral("mzxw6ytb"),  // lower case
             QStringLiteral("MZ=XW6YQ"),  // padding inside
             QStringLiteral("MZXW6YQ=="), // a whole group of padding
             QStringLiteral("M"),         // lengths no encoder produces
             QStringLiteral("MZX"),
             QStringLiteral("MZXW6Y"),
             QStringLiteral("MZXW6YTB-"),
         })
        EXPECT_FALSE(b32decode(bad)) << bad.toStdString();
}
