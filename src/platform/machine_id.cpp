#include "platform/machine_id.h"

#include <QFile>
#include <QNetworkInterface>
#include <algorithm>
#include <optional>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace rf::platform {

namespace {

#ifdef Q_OS_WIN
QString system_id() {
    HKEY key = nullptr;
    // The 64-bit view: a 32-bit build would otherwise read the redirected key, which has no
    // MachineGuid.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return {};
    wchar_t buf[128] = {};
    DWORD type = 0;
    DWORD size = sizeof(buf) - sizeof(wchar_t);
    const LSTATUS rc =
        RegQueryValueExW(key, L"MachineGuid", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    QString id = QString::fromWCharArray(buf, int(size / sizeof(wchar_t)));
    while (id.endsWith(QChar(0)))
        id.chop(1);
    return id.trimmed();
}
#else
QString system_id() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            QString id = QString::fromLatin1(f.read(256)).trimmed();
            if (!id.isEmpty()) return id;
        }
    }
    return {};
}
#endif

// The lowest 48-bit address of a non-loopback interface, so the choice does not depend on the
// order the system lists its adapters in; burnt-in addresses before locally administered ones,
// which virtual and randomised adapters use.
QString hardware_id() {
    std::optional<quint64> best, best_local;
    for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
        if (nif.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
        const QStringList parts = nif.hardwareAddress().split(u':');
        if (parts.size() != 6) continue;
        quint64 v = 0;
        bool ok = true;
        for (const QString& p : parts) {
            bool b = false;
            v = (v << 8) | p.toUInt(&b, 16);
            ok = ok && b && p.size() == 2;
        }
        if (!ok || v == 0) continue;
        std::optional<quint64>& slot = ((v >> 40) & 0x02) ? best_local : best;
        slot = slot ? std::min(*slot, v) : v;
    }
    if (!best) best = best_local;
    return best ? QString::number(*best) : QString();
}

} // namespace

QString machine_id() {
    const QString id = system_id();
    return id.isEmpty() ? hardware_id() : id;
}

} // namespace rf::platform
