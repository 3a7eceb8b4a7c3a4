#pragma once
// Taking the keyboard back for the program's own window.
#include <QtGlobal>

namespace rf::platform {

// Asks the system to make the native window `window` (a QWidget's winId) the foreground window
// again, so the keyboard and the scanner type into it. Windows only lets the program that had
// the last input do so, which is the counter's case right after it started a print; elsewhere
// the toolkit's own activation is enough and this does nothing.
void bring_to_front(quintptr window);

} // namespace rf::platform
