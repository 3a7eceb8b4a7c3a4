#pragma once
// A text that identifies this computer and stays the same across starts.
#include <QString>

namespace rf::platform {

// Windows: the registry's MachineGuid (64-bit view, also from a 32-bit build). Linux:
// /etc/machine-id. Elsewhere, or when that cannot be read: the decimal text of a 48-bit network
// hardware address. Empty only when none of these exists.
QString machine_id();

} // namespace rf::platform
