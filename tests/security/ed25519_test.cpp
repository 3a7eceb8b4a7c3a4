/*
 * Runs ed_verify over published signatures and then over damaged copies of them. Keys, messages
 * and signatures are kept as hex text and turned into bytes by hex() just before use. A signature
 * is 64 bytes, R in the first 32 and S in the last 32, and several tests cut it there to replace
 * one half and keep the other.
 */
#include "security/crypto.h"
#include "security/support_reset.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using namespace rf;

namespace {

// value() throws if from_hex returns nothing, so a vector that does not parse cannot pass as a
// refused signature.
QByteArray hex(const char* s) {
    return from_hex(QString::fromLatin1(s)).value();
}

struct Vector {
    const char* name;
    const char* pub;
    const char* msg;
    const char* sig;
};

// RFC 8032, section 7.1.
const Vector RFC8032[] = {
    {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
     "46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11"
     "d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc"
     "6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fee"
     "b"
     "bd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e"
     "0"
     "303dca179c138ac17ad9bef1177331a704"},
};

// Little-endian 256-bit sum, for S + L.
QByteArray add_le(const QByteArray& a, const QByteArray& b) {
    // Both inputs need 32 bytes. A carry out of the last byte is dropped, which loses nothing
    // here: S and L are both below 2^253, so the sum fits.
    QByteArray r(32, '\0');
    int carry = 0;
    for (int i = 0; i < 32; ++i) {
        // quint8 keeps bytes from 0x80 up positive where char is signed. For TEST 1 the first
        // bytes give 0x5f + 0xed = 0x14c: 0x4c is stored and 1 carried.
        const int s = quint8(a[i]) + quint8(b[i]) + carry;
        r[i] = char(s & 0xff);
        carry = s >> 8;
    }
    return r;
}

// The group order L, little-endian.
const QByteArray L_LE = hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");

} // namespace

TEST(Ed25519, Rfc8032VectorsVerify) {
    for (const Vector& v : RFC8032)
        EXPECT_TRUE(ed_verify(hex(v.pub), hex(v.msg), hex(v.sig))) << v.name;
}

TEST(Ed25519, WrongMessageKeyOrSignatureIsRefused) {
    const Vector& t2 = RFC8032[1];
    EXPECT_FALSE(ed_verify(hex(t2.pub), hex("73"), hex(t2.sig)));
    EXPECT_FALSE(ed_verify(hex(t2.pub), QByteArray(), hex(t2.sig)));
    EXPECT_FALSE(ed_verify(hex(RFC8032[2].pub), hex(t2.msg), hex(t2.sig)));
    QByteArray flipped = hex(t2.sig);
    // Byte 40 lies in S. This S ends in a zero byte, so it stays below L after the flip and the
    // range check alone would not refuse it.
    flipped[40] = char(flipped[40] ^ 0x01);
    EXPECT_FALSE(ed_verify(hex(t2.pub), hex(t2.msg), flipped));
}

TEST(Ed25519, WrongLengthsAreRefused) {
    const Vector& t1 = RFC8032[0];
    const QByteArray pub = hex(t1.pub), sig = hex(t1.sig);
    EXPECT_FALSE(ed_verify(pub.left(31), {}, sig));
    // The first 32 bytes are still the right key, so a verifier that ignored the excess would
    // accept this.
    EXPECT_FALSE(ed_verify(pub + '\0', {}, sig));
    EXPECT_FALSE(ed_verify(pub, {}, sig.left(63)));
    EXPECT_FALSE(ed_verify(pub, {}, sig + '\0'));
    EXPECT_FALSE(ed_verify({}, {}, {}));
}

TEST(Ed25519, SignatureWhoseSIsNotBelowLIsRefused) {
    // S + L satisfies the same group equation; only the range check tells it apart.
    for (const Vector& v : RFC8032) {
        const QByteArray sig = hex(v.sig);
        const QByteArray malleable = sig.left(32) + add_le(sig.mid(32), L_LE);
        EXPECT_FALSE(ed_verify(hex(v.pub), hex(v.msg), malleable)) << v.name;
    }
    const Vector& t1 = RFC8032[0];
    EXPECT_FALSE(ed_verify(hex(t1.pub), {}, hex(t1.sig).left(32) + L_LE));
}

TEST(Ed25519, PointsThatDoNotDecodeAreRefused) {
    // An encoding is y in little-endian order with the sign of x in the top bit of the last byte.
    // p is 2^255 - 19, hence the low byte 0xed (256 - 19 = 237) and the final 0x7f, which leaves
    // the sign bit clear.
    const std::pair<const char*, const char*> not_points[] = {
        // y = 2: (y^2 - 1) / (d y^2 + 1) has no square root
        {"y without x", "0200000000000000000000000000000000000000000000000000000000000000"},
        // y = p, the non-canonical form of y = 0
        {"y = p", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
        {"y = 2^255 - 1", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
        // y = 1 gives x = 0, which has no negative
        {"x = 0 with the sign bit",
         "0100000000000000000000000000000000000000000000000000000000000080"},
    };
    const Vector& t1 = RFC8032[0];
    const QByteArray sig = hex(t1.sig);
    for (const auto& [name, enc] : not_points) {
        // Each encoding is tried as R and then as the public key, since both are points that have
        // to decode.
        EXPECT_FALSE(ed_verify(hex(t1.pub), {}, hex(enc) + sig.mid(32))) << "R: " << name;
        EXPECT_FALSE(ed_verify(hex(enc), {}, sig)) << "A: " << name;
    }
}
