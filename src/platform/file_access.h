#pragma once
// Who may read a file: for secrets such as a private key, only the user who made it.
#include <QString>

namespace rf::platform {

// Leaves the current user alone with access to the file: on Windows a protected access list
// with that user only (mode bits mean nothing there), elsewhere owner read and write.
bool restrict_to_owner(const QString& path);

// True when nobody but the current user is granted access to read the file.
bool only_owner_can_read(const QString& path);

} // namespace rf::platform
