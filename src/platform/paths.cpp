/*
 * Asks Qt and the environment for the system's folders and returns them as clean paths.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace rf::platform {

QString program_dir() {
    // Qt can tell this folder only once the application object exists.
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

QString local_app_data() {
    // Read on every platform, so a set variable wins outside Windows too.
    const QString from_environment = qEnvironmentVariable("LOCALAPPDATA");
    if (!from_environment.isEmpty()) return QDir::cleanPath(from_environment);
#ifdef Q_OS_WIN
    // the known folder the variable normally names; HOME means nothing on Windows
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
#else
    return QDir::home().filePath(QStringLiteral(".local/share"));
#endif
}

QString documents_folder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may name a folder that was never created; then the home folder is used.
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return QDir::cleanPath(documents);
    return QDir::cleanPath(QDir::homePath());
}

bool system_file_dialogs() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

} // namespace rf::platform
