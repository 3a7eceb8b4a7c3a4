#pragma once
// Whether a Windows test program runs under Wine rather than Windows, for the few checks where
// Wine itself falls short (each says how). Always false elsewhere.
#include <QtGlobal>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace rf::test {

inline bool under_wine() {
#ifdef Q_OS_WIN
    // Wine's ntdll exports its version; Windows' does not
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

} // namespace rf::test
