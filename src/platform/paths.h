#pragma once
// Folders the operating system decides.
#include <QString>

namespace rf::platform {

// The folder of the running executable.
QString program_dir();

// The per-user local application-data folder: LOCALAPPDATA when set; otherwise Windows' own
// Local AppData folder there, and ~/.local/share elsewhere.
QString local_app_data();

// The user's Documents folder (Windows' known folder; on Linux the home's Documents, or the
// home itself when there is none): where a file dialog starts when nothing better is known.
QString documents_folder();

// Whether file dialogs are the system's own: on Windows, where its users know that dialog and it
// speaks their language; elsewhere Qt's, given Arabic captions.
bool system_file_dialogs();

} // namespace rf::platform
