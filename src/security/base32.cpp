/*
 * Converts between bytes and base32 text through a small bit buffer: encoding shifts in 8 bits and
 * takes out 5, decoding does the reverse. Decoding checks the whole text first, so its bit loop
 * can assume valid characters.
 */
#include "security/base32.h"

namespace rf {

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int value_of(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'2' && c <= u'7') return c - u'2' + 26;
    return -1;
}

} // namespace

QString b32encode(const QByteArray& data, bool pad) {
    QString out;
    quint32 buf = 0;
    int bits = 0;
    for (char ch : data) {
        buf = (buf << 8) | quint8(ch);
        bits += 8;
        // At most 4 bits wait from the previous byte, so no more than 12 count at once; older ones
        // shift out of the top of buf unused.
        while (bits >= 5) {
            bits -= 5;
            out += QLatin1Char(ALPHABET[(buf >> bits) & 31]);
        }
    }
    // Fills the last character with zero bits on the right. The single byte 0x66 gives 01100 and
    // 110, the latter becoming 11000, so "MY" before padding.
    if (bits > 0) out += QLatin1Char(ALPHABET[(buf << (5 - bits)) & 31]);
    if (pad)
        while (out.size() % 8)
            out += u'=';
    return out;
}

std::optional<QByteArray> b32decode(const QString& text) {
    QString s = text;
    while (s.size() % 8)
        s += u'=';
    qsizetype body = s.indexOf(u'=');
    if (body < 0) body = s.size();
    // Every "=" must sit at the end, and the last group can only end in 0, 2, 4, 5 or 7
    // characters.
    for (qsizetype i = 0; i < body; ++i)
        if (value_of(s[i].unicode()) < 0) return std::nullopt;
    for (qsizetype i = body; i < s.size(); ++i)
        if (s[i] != u'=') return std::nullopt;
    const int tail = int(body % 8);
    // One character holds 5 bits, less than a byte. Tails of 3 and 6 cannot occur either: one byte
    // takes 2 characters, two take 4, three take 5 and four take 7. Eight or more "=" would be a
    // whole group of padding.
    if (s.size() - body >= 8 || tail == 1 || tail == 3 || tail == 6) return std::nullopt;

    QByteArray out;
    out.reserve(body * 5 / 8);
    quint32 buf = 0;
    int bits = 0;
    // Bits left at the end that do not fill a byte are dropped: "MY" carries 10 bits and gives one
    // byte.
    for (qsizetype i = 0; i < body; ++i) {
        buf = (buf << 5) | quint32(value_of(s[i].unicode()));
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buf >> bits) & 0xff));
        }
    }
    return out;
}

} // namespace rf
