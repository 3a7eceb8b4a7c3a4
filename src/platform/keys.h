#pragma once
// Which physical key a keyboard event came from, whatever letter the layout puts on it.
#include <QChar>
#include <QtGlobal>

namespace rf::platform {

// The Windows virtual-key code of the physical A, C, V or X key (65, 67, 86, 88) that produced
// an event with these native codes, or 0 for any other key. Windows reports the virtual key
// itself; X11 reports the key code of the key's position, whatever the layout.
int ctrl_letter(quint32 native_scan_code, quint32 native_virtual_key);

// What the physical key of an event with these native codes types on a US layout, with or
// without Shift: a keyboard-style scanner sends the keys that type its code there. Null for a
// key that types nothing there or that is not a key of a PC keyboard's typing block or keypad.
QChar us_layout_char(quint32 native_scan_code, quint32 native_virtual_key, bool shift);

} // namespace rf::platform
