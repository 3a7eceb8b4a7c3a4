#pragma once
// Base32 of RFC 4648 (alphabet A-Z, 2-7), as the support codes carry their signature.
#include <QByteArray>
#include <QString>
#include <optional>

namespace rf {

QString b32encode(const QByteArray& data, bool pad = true);
// Upper-case alphabet only; the padding "=" may be left out. None for any other character,
// a misplaced "=" or a length no encoder produces.
std::optional<QByteArray> b32decode(const QString& text);

} // namespace rf
