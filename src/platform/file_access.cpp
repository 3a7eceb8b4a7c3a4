/*
 * Limits a file to the user running the process, and tests whether a file is limited that way. On
 * Windows both functions compare or set the file's access list using the user's SID from the
 * process token; elsewhere they use the owner, group and other permission bits. On Windows a
 * failure to get the SID or to read or set the list gives false.
 */
#include "platform/file_access.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <aclapi.h>
#include <windows.h>

#include <vector>
#endif

namespace rf::platform {

#ifdef Q_OS_WIN
namespace {

// The security identifier of the user this process runs as, in `buffer`.
PSID current_user(std::vector<BYTE>& buffer) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    // This first call is meant to fail: it only leaves the needed number of bytes in size, and the
    // second call fills the buffer.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    const bool ok = size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    // The SID lies inside buffer, so the caller must keep the buffer alive and unchanged while
    // using the pointer.
    return ok ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : nullptr;
}

std::wstring native(const QString& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString();
}

} // namespace

bool restrict_to_owner(const QString& path) {
    std::vector<BYTE> user_buffer;
    PSID user = current_user(user_buffer);
    if (!user) return false;
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(user);
    PACL acl = nullptr;
    // No existing list is passed in, so the new one holds the user's entry and nothing else.
    if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS) return false;
    std::wstring name = native(path);
    // protected: the folder's inherited entries (Users, Everyone) no longer apply
    const DWORD rc =
        SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
    return rc == ERROR_SUCCESS;
}

bool only_owner_can_read(const QString& path) {
    std::vector<BYTE> user_buffer;
    PSID user = current_user(user_buffer);
    if (!user) return false;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = native(path);
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // no list at all grants everyone everything
    bool only_user = dacl != nullptr;
    // Stops at the first allow entry that names another SID: with the user first and Users second,
    // the second comparison gives false.
    for (DWORD i = 0; only_user && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            only_user = false;
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // A deny entry grants nothing, so it does not count against the file.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        // The SID is stored in the entry itself, starting at SidStart, so that field's address
        // serves as the SID.
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        only_user = EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), user);
    }
    // dacl points into descriptor, so this waits until the loop is done and dacl is not freed
    // separately.
    LocalFree(descriptor);
    return only_user;
}
#else
bool restrict_to_owner(const QString& path) {
    // Replaces the whole set of permissions, which on Unix leaves mode 600.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool only_owner_can_read(const QString& path) {
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Mode 600 gives true and 640 gives false, because the group may read; a missing file gives
    // false.
    return QFile::exists(path) && !(QFile::permissions(path) & others);
}
#endif

} // namespace rf::platform
