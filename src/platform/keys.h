#pragma once
// Which physical key a keyboard event came from, whatever letter the layout puts on it.
#include <QtGlobal>

namespace rf::platform {

// The Windows virtual-key code of the physical A, C, V or X key (65, 67, 86, 88) that produced
// an event with these native codes, or 0 for any other key. Windows reports the virtual key
// itself; X11 reports the key code of the key's position, whatever the layout.
int ctrl_letter(quint32 native_scan_code, quint32 native_virtual_key);

} // namespace rf::platform
