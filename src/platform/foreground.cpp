/*
 * Passes a native window handle to SetForegroundWindow on Windows; a zero handle is ignored.
 */
#include "platform/foreground.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace rf::platform {

void bring_to_front(quintptr window) {
#ifdef Q_OS_WIN
    if (window) SetForegroundWindow(reinterpret_cast<HWND>(window));
#else
    Q_UNUSED(window);
#endif
}

} // namespace rf::platform
