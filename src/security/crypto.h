#pragma once
// Thin, checked wrappers over OpenSSL's libcrypto: hashing, key derivation, random bytes,
// constant-time comparison and strict hexadecimal. Nothing here is hand-rolled.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_pkey_ctx_st EVP_PKEY_CTX;

namespace rf {

struct EvpDeleter {
    void operator()(EVP_MD_CTX* p) const;
    void operator()(EVP_PKEY* p) const;
    void operator()(EVP_PKEY_CTX* p) const;
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, EvpDeleter>;
using PKey = std::unique_ptr<EVP_PKEY, EvpDeleter>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, EvpDeleter>;

// Raises std::runtime_error when the system's secure random source fails.
QByteArray random_bytes(int n);
QByteArray sha256(const QByteArray& data);
QByteArray sha512(const QByteArray& data);
// PBKDF2 with HMAC-SHA-256; none when OpenSSL refuses the parameters.
std::optional<QByteArray> pbkdf2_sha256(const QByteArray& pw, const QByteArray& salt, int iters,
                                        int len);
// Equal lengths compared without an early exit; the length itself is not secret.
bool ct_equal(const QByteArray& a, const QByteArray& b);
// Strict: an even number of hexadecimal digits (either case) and nothing else.
std::optional<QByteArray> from_hex(const QString& s);
QString to_hex(const QByteArray& b); // lower case

} // namespace rf
