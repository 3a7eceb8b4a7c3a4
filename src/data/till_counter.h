#pragma once
#include <QString>

namespace rf {

// The counter (till) this program stands at: a cashier's session belongs to one. The shop has
// one counter for now.
inline const QString THIS_COUNTER = QStringLiteral("1");

} // namespace rf
