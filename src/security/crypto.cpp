/*
 * Wraps OpenSSL calls so that callers work with Qt types instead of handles and return codes.
 * Failure shows in two ways: random bytes and digests throw, while key derivation and hex parsing
 * return none. Contexts held in the unique_ptr aliases are freed on every way out, exceptions
 * included.
 */
#include "security/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace rf {

// One overload for each handle type lets a single deleter serve all three aliases. unique_ptr does
// not call it for a null pointer.
void EvpDeleter::operator()(EVP_MD_CTX* p) const {
    EVP_MD_CTX_free(p);
}
void EvpDeleter::operator()(EVP_PKEY* p) const {
    EVP_PKEY_free(p);
}
void EvpDeleter::operator()(EVP_PKEY_CTX* p) const {
    EVP_PKEY_CTX_free(p);
}

QByteArray random_bytes(int n) {
    QByteArray out(n, '\0');
    // Throwing keeps the zero-filled buffer from being passed on as random. A request for 0 bytes
    // returns an empty array without calling OpenSSL.
    if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        throw std::runtime_error("secure random source failed");
    return out;
}

namespace {

QByteArray digest(const EVP_MD* md, const QByteArray& data) {
    MdCtx ctx(EVP_MD_CTX_new());
    unsigned char buf[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The null test comes first, so a failed allocation never reaches OpenSSL. The final call sets
    // len to the digest's real size, 32 bytes for SHA-256 and 64 for SHA-512.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.constData(), size_t(data.size())) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), buf, &len) != 1)
        throw std::runtime_error("digest failed");
    return QByteArray(reinterpret_cast<const char*>(buf), int(len));
}

int hex_digit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

} // namespace

QByteArray sha256(const QByteArray& data) {
    return digest(EVP_sha256(), data);
}
QByteArray sha512(const QByteArray& data) {
    return digest(EVP_sha512(), data);
}

std::optional<QByteArray> pbkdf2_sha256(const QByteArray& pw, const QByteArray& salt, int iters,
                                        int len) {
    // Tested before the buffer is made, so a zero or negative length is never used to size it.
    if (iters < 1 || len < 1) return std::nullopt;
    QByteArray out(len, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iters, EVP_sha256(), len,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return std::nullopt;
    return out;
}

bool ct_equal(const QByteArray& a, const QByteArray& b) {
    // The comparison below uses a's size for both arrays, so unequal lengths have to be turned
    // away first. Two empty arrays count as equal.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// Takes two digits per byte: "1f" is 1 * 16 + 15, so 31. The even length keeps s[i + 1] in range,
// and an empty string gives an empty array, not none.
std::optional<QByteArray> from_hex(const QString& s) {
    if (s.size() % 2) return std::nullopt;
    QByteArray out;
    out.reserve(s.size() / 2);
    for (qsizetype i = 0; i < s.size(); i += 2) {
        const int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.append(char(hi * 16 + lo));
    }
    return out;
}

QString to_hex(const QByteArray& b) {
    return QString::fromLatin1(b.toHex());
}

} // namespace rf
