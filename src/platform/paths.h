#pragma once
// Folders the operating system decides.
#include <QString>

namespace rf::platform {

// The folder of the running executable.
QString program_dir();

// The per-user local application-data folder: LOCALAPPDATA when set; otherwise Windows' own
// Local AppData folder there, and ~/.local/share elsewhere.
QString local_app_data();

} // namespace rf::platform
