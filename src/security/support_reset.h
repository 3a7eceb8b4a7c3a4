#pragma once
// The support reset: the owner sends this computer's device code and a one-time challenge to
// the support service, which answers with an Ed25519 signature over both. The program holds
// only the service's public key.
#include <QByteArray>
#include <QString>

namespace rf {

// The 32 characters a challenge is drawn from: 2-9 and A-Z without I and O.
inline constexpr char CHALLENGE_CHARS[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

// The support service's public key (32 bytes), fixed when the program is built.
QByteArray support_pubkey();
// The support service's chat number (international digits) fixed when the program is built;
// empty when the build named none.
QString built_in_support_phone();
// The device code of a machine identifier: 12 upper-case hexadecimal digits of a SHA-256, in
// three groups of four.
QString device_code(const QString& machine_id);
// This computer's device code.
QString machine_code();
// The stored challenge, made and stored when there is none (or it was emptied by a reset).
QString reset_nonce();
// The bytes the support service signs.
QByteArray reset_message(const QString& device, const QString& challenge);
// A support code as typed reduced to its characters: upper case, without dashes, white space
// or invisible direction marks that a chat program may add when it is copied.
QString norm_reset(const QString& typed);
// True only when `code` is well formed, carries `challenge` and its signature verifies for
// `device` with `pubkey`. Never throws.
bool parse_reset(const QString& code, const QString& challenge,
                 const QByteArray& pubkey = support_pubkey(),
                 const QString& device = machine_code());
// Ed25519 verification (no cofactor), refusing keys and signatures that do not decode.
// Never throws.
bool ed_verify(const QByteArray& pub, const QByteArray& msg, const QByteArray& sig);

} // namespace rf
