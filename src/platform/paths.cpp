#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace rf::platform {

QString program_dir() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

QString local_app_data() {
    const QString from_environment = qEnvironmentVariable("LOCALAPPDATA");
    if (!from_environment.isEmpty()) return QDir::cleanPath(from_environment);
#ifdef Q_OS_WIN
    // the known folder the variable normally names; HOME means nothing on Windows
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
#else
    return QDir::home().filePath(QStringLiteral(".local/share"));
#endif
}

} // namespace rf::platform
