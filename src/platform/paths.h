#pragma once
// Folders the operating system decides.
#include <QString>

namespace rf::platform {

// The folder of the running executable.
QString program_dir();

}  // namespace rf::platform
