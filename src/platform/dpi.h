#pragma once
// Screen scaling facts the operating system decides.

namespace rf::platform {

// Declares the process aware of the system's DPI, so that Windows does not stretch its windows
// as a bitmap. Any failure, including the call's absence, is ignored; elsewhere it does nothing.
void dpi_aware();

} // namespace rf::platform
