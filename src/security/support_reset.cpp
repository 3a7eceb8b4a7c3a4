/*
 * Builds the two values the owner sends to support and checks the code that comes back.
 * device_code hashes the machine identifier and reset_nonce keeps a random challenge in the
 * settings. parse_reset splits a typed code into marker, challenge and Base32 signature and hands
 * the signature to ed_verify, which tests the encodings of key and signature before OpenSSL does
 * the verification. Key, device prefix and phone number are compiled in, and a build that does not
 * define them stops.
 */
#include "security/support_reset.h"

#include "data/settings.h"
#include "platform/machine_id.h"
#include "security/base32.h"
#include "security/crypto.h"

#include <algorithm>
#include <memory>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#ifndef RAFOUN_SUPPORT_PUBKEY
#error "RAFOUN_SUPPORT_PUBKEY comes from the build (CMake cache variable of the same name)"
#endif
#ifndef RAFOUN_DEVICE_PREFIX
#error "RAFOUN_DEVICE_PREFIX comes from the build (CMake cache variable of the same name)"
#endif
#ifndef RAFOUN_SUPPORT_PHONE
#error "RAFOUN_SUPPORT_PHONE comes from the build (CMake cache variable of the same name)"
#endif

namespace rf {

namespace {

// One deleter with two overloads serves both pointer types, so an exception halfway through
// is_point still frees its numbers.
struct BnDeleter {
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(BN_CTX* p) const { BN_CTX_free(p); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
using BnCtx = std::unique_ptr<BN_CTX, BnDeleter>;

Bn bn() {
    Bn b(BN_new());
    if (!b) throw std::bad_alloc();
    return b;
}
Bn bn_hex(const char* hex) {
    BIGNUM* b = nullptr;
    // BN_hex2bn allocates the number itself because it is given a null pointer; Bn then takes
    // ownership.
    if (!BN_hex2bn(&b, hex)) throw std::bad_alloc();
    return Bn(b);
}
Bn bn_le(const unsigned char* bytes, int len) {
    Bn b(BN_lebin2bn(bytes, len, nullptr));
    if (!b) throw std::bad_alloc();
    return b;
}
// The calls wrapped here return 1 on success. The exception ends in ed_verify, which turns it into
// a failed verification.
void ok(int r) {
    if (r != 1) throw std::runtime_error("bignum");
}

// The field prime 2^255 - 19 and the group order L of edwards25519.
const char P_HEX[] = "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed";
const char L_HEX[] = "1000000000000000000000000000000014def9dea2f79cd65812631a5cf5d3ed";

// Whether 32 bytes are the canonical encoding of a curve point: y below p, x recoverable from
// y, and no sign bit on x = 0. The curve arithmetic itself is OpenSSL's.
bool is_point(const unsigned char* enc) {
    BnCtx ctx(BN_CTX_new());
    if (!ctx) throw std::bad_alloc();
    unsigned char low[32];
    std::copy(enc, enc + 32, low);
    // The top bit of the last byte is the sign of x and the other 255 bits are y, so the bit is
    // saved and then removed before y is read.
    const bool sign = low[31] & 0x80;
    low[31] &= 0x7f;
    const Bn p = bn_hex(P_HEX), y = bn_le(low, 32);
    // A y of p or more would be a second spelling of a smaller value: p + 1 means the same as 1.
    if (BN_cmp(y.get(), p.get()) >= 0) return false;

    // d = -121665 / 121666 (mod p)
    Bn d = bn(), num = bn(), den = bn();
    ok(BN_set_word(num.get(), 121665));
    // p - 121665 stands for -121665 and keeps the number non-negative.
    ok(BN_sub(num.get(), p.get(), num.get()));
    ok(BN_set_word(den.get(), 121666));
    if (!BN_mod_inverse(den.get(), den.get(), p.get(), ctx.get())) throw std::runtime_error("inv");
    ok(BN_mod_mul(d.get(), num.get(), den.get(), p.get(), ctx.get()));

    // x^2 = (y^2 - 1) / (d y^2 + 1)
    Bn y2 = bn(), u = bn(), v = bn(), x2 = bn(), one = bn();
    ok(BN_one(one.get()));
    ok(BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get()));
    ok(BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get()));
    ok(BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get()));
    ok(BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get()));
    if (!BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get())) return false;
    ok(BN_mod_mul(x2.get(), u.get(), v.get(), p.get(), ctx.get()));
    // Decided before Euler's criterion, whose power would be 0 here and not 1. It happens for y =
    // 1 and y = p - 1, where the numerator is zero.
    if (BN_is_zero(x2.get())) return !sign;

    // A square exactly when x2^((p-1)/2) = 1 (Euler's criterion).
    Bn e = bn(), r = bn();
    ok(BN_sub(e.get(), p.get(), one.get()));
    ok(BN_rshift1(e.get(), e.get()));
    ok(BN_mod_exp(r.get(), x2.get(), e.get(), p.get(), ctx.get()));
    return BN_is_one(r.get());
}

// S and S + L satisfy the same equation, so without this bound one message could have two accepted
// signatures.
bool below_order(const unsigned char* s_le) {
    const Bn s = bn_le(s_le, 32), l = bn_hex(L_HEX);
    return BN_cmp(s.get(), l.get()) < 0;
}

bool openssl_verify(const QByteArray& pub, const QByteArray& msg, const QByteArray& sig) {
    PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                         reinterpret_cast<const unsigned char*>(pub.constData()),
                                         size_t(pub.size())));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return false;
    // Ed25519 does its own hashing, so no digest is named, and the message must be passed in a
    // single EVP_DigestVerify call.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                            size_t(sig.size()),
                            reinterpret_cast<const unsigned char*>(msg.constData()),
                            size_t(msg.size())) == 1;
}

} // namespace

// When the text does not decode as hexadecimal the array is empty; ed_verify refuses it by length
// and no support code passes.
QByteArray support_pubkey() {
    return from_hex(QStringLiteral(RAFOUN_SUPPORT_PUBKEY)).value_or(QByteArray());
}

QString built_in_support_phone() {
    return QStringLiteral(RAFOUN_SUPPORT_PHONE);
}

QString device_code(const QString& machine_id) {
    const QString hex =
        to_hex(sha256((QStringLiteral(RAFOUN_DEVICE_PREFIX) + machine_id).toUtf8())).toUpper();
    return hex.mid(0, 4) + u'-' + hex.mid(4, 4) + u'-' + hex.mid(8, 4);
}

QString machine_code() {
    return device_code(platform::machine_id());
}

QString reset_nonce() {
    const std::optional<QString> stored = get(QStringLiteral("reset_nonce"));
    if (stored && !stored->isEmpty()) return *stored;
    // 256 is a multiple of 32, so the low five bits of a random byte pick uniformly.
    QString nonce;
    // Byte 0xE3, for example, gives index 3 and the character 5. The eight characters made here
    // are the eight that parse_reset cuts out of a code.
    for (char b : random_bytes(8))
        nonce += QLatin1Char(CHALLENGE_CHARS[quint8(b) & 31]);
    put(QStringLiteral("reset_nonce"), nonce);
    return nonce;
}

QByteArray reset_message(const QString& device, const QString& challenge) {
    return device.toUtf8() + "|R|" + challenge.toUtf8();
}

QString norm_reset(const QString& typed) {
    QString out;
    for (QChar c : typed.toUpper())
        if (c != u'-' && !c.isSpace() && c.category() != QChar::Other_Format) out += c;
    return out;
}

bool parse_reset(const QString& code, const QString& challenge, const QByteArray& pubkey,
                 const QString& device) {
    try {
        const QString s = norm_reset(code);
        // A code is `R`, the eight challenge characters, then the signature from position 9: for
        // ABCDEFGH it starts with RABCDEFGH. An answer to an earlier challenge fails here, before
        // its signature is decoded.
        if (s.size() < 20 || !s.startsWith(u'R') || s.mid(1, 8) != challenge) return false;
        const std::optional<QByteArray> sig = b32decode(s.mid(9));
        return sig && ed_verify(pubkey, reset_message(device, challenge), *sig);
    } catch (...) {
        return false;
    }
}

bool ed_verify(const QByteArray& pub, const QByteArray& msg, const QByteArray& sig) {
    try {
        if (pub.size() != 32 || sig.size() != 64) return false;
        const auto* a = reinterpret_cast<const unsigned char*>(pub.constData());
        const auto* r = reinterpret_cast<const unsigned char*>(sig.constData());
        // A signature is 32 bytes of R followed by 32 bytes of S, so r + 32 points at S.
        if (!is_point(a) || !is_point(r) || !below_order(r + 32)) return false;
        const bool good = openssl_verify(pub, msg, sig);
        // OpenSSL keeps errors in a queue per thread; entries left by a bad signature could be
        // mistaken for the failure of a later, unrelated call.
        ERR_clear_error();
        return good;
    } catch (...) {
        ERR_clear_error();
        return false;
    }
}

} // namespace rf
