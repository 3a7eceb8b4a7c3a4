#include "platform/dpi.h"

#include <QtGlobal>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace rf::platform {

void dpi_aware() {
#ifdef Q_OS_WIN
    // shcore.dll exists from Windows 8.1 on; looked up at run time so older systems still start.
    // Qt may already have declared an awareness of its own, and then the call fails harmlessly.
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        using Fn = HRESULT(WINAPI*)(int);
        // through the generic function pointer type, the one cast the compiler takes as intended
        const auto found = reinterpret_cast<void (*)()>(GetProcAddress(shcore, "SetProcessDpiAwareness"));
        if (auto fn = reinterpret_cast<Fn>(found))
            fn(1); // PROCESS_SYSTEM_DPI_AWARE
        FreeLibrary(shcore);
    }
#endif
}

} // namespace rf::platform
