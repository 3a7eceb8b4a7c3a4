// rafoun-support: the support service's side of the owner's password reset.
//
//   rafoun-support keygen <key-file>                       new key pair; prints the public key
//   rafoun-support pubkey <key-file>                       prints the public key again
//   rafoun-support sign <device-code> <challenge> <key-file>   prints the support code
//
// The private key file stays with the support service; the program is built with the public
// key (CMake setting RAFOUN_SUPPORT_PUBKEY).
#include "platform/file_access.h"
#include "platform/process.h"
#include "security/base32.h"
#include "security/crypto.h"
#include "security/support_reset.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <optional>

namespace {

using namespace rf;

// Lets unique_ptr free a BIO on every return path; unique_ptr does not call it for a null pointer.
struct BioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

// Returns the exit code 1, so that callers can write "return fail(...)". Messages go to stderr,
// which leaves stdout to the key or code printed by out.
int fail(const QString& msg) {
    std::fprintf(stderr, "rafoun-support: %s\n", msg.toLocal8Bit().constData());
    return 1;
}

void out(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
}

int usage() {
    std::fprintf(stderr, "usage:\n"
                         "  rafoun-support keygen <key-file>\n"
                         "  rafoun-support pubkey <key-file>\n"
                         "  rafoun-support sign <device-code> <challenge> <key-file>\n");
    return 2;
}

// What was pasted from the shop's message, without the direction marks and spaces the
// message carries, in upper case.
QString clean(const QString& s) {
    // Direction marks such as U+200F are in the category Other_Format, not spaces, hence the two
    // tests. A mark followed by "ab12 cd34" becomes "AB12CD34".
    QString r;
    for (QChar c : s.toUpper())
        if (!c.isSpace() && c.category() != QChar::Other_Format) r += c;
    return r;
}

// Hyphens may be present or not: "ab12cd34ef56" and "AB12-CD34-EF56" both give "AB12-CD34-EF56".
// The grouping matters because this text goes into the signed message, where a different spelling
// would give a different signature.
std::optional<QString> device_arg(const QString& s) {
    const QString hex = clean(s).remove(u'-');
    if (hex.size() != 12 || !from_hex(hex)) return std::nullopt;
    return hex.mid(0, 4) + u'-' + hex.mid(4, 4) + u'-' + hex.mid(8, 4);
}

std::optional<QString> challenge_arg(const QString& s) {
    const QString c = clean(s);
    if (c.size() != 8) return std::nullopt;
    // The range test has to come before the narrowing to char: U+0141 would be cut to 0x41 and
    // pass as the letter A.
    for (QChar ch : c)
        if (ch.unicode() > 0x7f || !QByteArray(CHALLENGE_CHARS).contains(char(ch.unicode())))
            return std::nullopt;
    return c;
}

// len goes in as the size of the buffer and comes back as the number of bytes written. An Ed25519
// public key has 32; anything else gives an empty array.
QByteArray raw_public(EVP_PKEY* key) {
    unsigned char buf[32];
    size_t len = sizeof buf;
    if (EVP_PKEY_get_raw_public_key(key, buf, &len) != 1 || len != 32) return {};
    return QByteArray(reinterpret_cast<const char*>(buf), 32);
}

// Returns null with err filled in, or the key with err untouched.
PKey read_key(const QString& path, QString& err) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return nullptr;
    }
    QByteArray pem = f.readAll();
    // The BIO reads pem in place without copying it, so pem must stay alive and unchanged until
    // the key has been parsed.
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    PKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // Wiped before the result is looked at, so that the text of the file is cleared whether or not
    // it held a usable key.
    OPENSSL_cleanse(pem.data(), size_t(pem.size()));
    // A PEM file may just as well hold an RSA or other key, which parses without error and is
    // turned away here.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        err = QStringLiteral("%1 is not an Ed25519 private key file").arg(path);
        return nullptr;
    }
    return key;
}

// Only a note: signing goes on and still exits with 0.
void note_if_foreign(const QByteArray& pub) {
    if (pub != support_pubkey())
        std::fprintf(stderr, "note: this is not the key this build of the program accepts "
                             "(RAFOUN_SUPPORT_PUBKEY)\n");
}

int keygen(const QString& path) {
    PKeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        return fail(QStringLiteral("key generation failed"));
    PKey key(raw);

    // Encoded in memory first, so no file is created unless the key could be generated and
    // encoded. No cipher is given, so the PEM text is not encrypted.
    Bio mem(BIO_new(BIO_s_mem()));
    if (!mem ||
        PEM_write_bio_PrivateKey(mem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return fail(QStringLiteral("cannot encode the key"));
    // data points into the BIO's own buffer. It is valid only while mem lives, and wiping it
    // clears the BIO's content.
    char* data = nullptr;
    const long len = BIO_get_mem_data(mem.get(), &data);

    // Never over an existing key: that would lock out every shop built with the old one.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("cannot create %1 (it must not exist yet): %2")
                        .arg(path, f.errorString()));
    // Mode bits do not reach Windows' access lists: close the file to others before the secret
    // goes in.
    if (!rf::platform::restrict_to_owner(path)) {
        f.close();
        // A file left behind would make the next attempt fail, since NewOnly refuses an existing
        // one.
        f.remove();
        OPENSSL_cleanse(data, size_t(len));
        return fail(QStringLiteral("cannot make %1 readable by its owner alone").arg(path));
    }
    // QFile buffers, so a full disk may show only at the flush. Both results are needed before
    // data is wiped.
    const bool written = f.write(data, len) == len && f.flush();
    OPENSSL_cleanse(data, size_t(len));
    f.close();
    if (!written) {
        f.remove();
        return fail(QStringLiteral("cannot write %1").arg(path));
    }
    // Printed only once the private key is in its file, so a public key on stdout has a stored
    // private half.
    out(to_hex(raw_public(key.get())));
    return 0;
}

// Derives the public key from the private one, so it prints the same text keygen gave for that
// file.
int pubkey(const QString& path) {
    QString err;
    const PKey key = read_key(path, err);
    if (!key) return fail(err);
    out(to_hex(raw_public(key.get())));
    return 0;
}

// Both codes are checked before the key file is opened, so a typing error is reported without
// reading the private key.
int sign(const QString& device_in, const QString& challenge_in, const QString& path) {
    const auto device = device_arg(device_in);
    if (!device) return fail(QStringLiteral("the device code is 12 hexadecimal digits"));
    const auto challenge = challenge_arg(challenge_in);
    if (!challenge)
        return fail(QStringLiteral("the challenge is 8 characters of 2-9 and A-Z without I, O"));
    QString err;
    const PKey key = read_key(path, err);
    if (!key) return fail(err);

    const QByteArray msg = reset_message(*device, *challenge);
    MdCtx ctx(EVP_MD_CTX_new());
    unsigned char sig[64];
    size_t len = sizeof sig;
    // No digest is named because Ed25519 does its own hashing; OpenSSL also requires the whole
    // message in a single EVP_DigestSign call for it.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &len,
                       reinterpret_cast<const unsigned char*>(msg.constData()),
                       size_t(msg.size())) != 1 ||
        len != 64)
        return fail(QStringLiteral("signing failed"));
    const QByteArray signature(reinterpret_cast<const char*>(sig), 64);
    const QByteArray pub = raw_public(key.get());
    // Checks the signature against the public half before anything is printed, so a code that
    // would not verify is never handed out.
    if (!ed_verify(pub, msg, signature))
        return fail(QStringLiteral("the signature does not verify"));
    note_if_foreign(pub);
    // The letter R and the eight characters of the challenge come first, so the encoded signature
    // starts at the tenth character.
    out(u'R' + *challenge + b32encode(signature, false));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    rf::platform::prepare_process();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The number of arguments must match exactly; a sign without its key file, for example, gets
    // the usage and exit code 2.
    if (args.size() == 2 && args[0] == u"keygen") return keygen(args[1]);
    if (args.size() == 2 && args[0] == u"pubkey") return pubkey(args[1]);
    if (args.size() == 4 && args[0] == u"sign") return sign(args[1], args[2], args[3]);
    return usage();
}
