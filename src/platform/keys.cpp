#include "platform/keys.h"

namespace rf::platform {

int ctrl_letter(quint32 native_scan_code, quint32 native_virtual_key) {
#ifdef Q_OS_WIN
    Q_UNUSED(native_scan_code);
    switch (native_virtual_key) {
    case 65:
    case 67:
    case 86:
    case 88:
        return int(native_virtual_key);
    default:
        return 0;
    }
#else
    Q_UNUSED(native_virtual_key);
    // X11 key codes of the A, C, V and X positions on a PC keyboard (evdev numbering).
    switch (native_scan_code) {
    case 38:
        return 65;
    case 54:
        return 67;
    case 55:
        return 86;
    case 53:
        return 88;
    default:
        return 0;
    }
#endif
}

} // namespace rf::platform
