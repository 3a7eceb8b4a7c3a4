#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>

namespace rf::platform {

QString program_dir() { return QDir::cleanPath(QCoreApplication::applicationDirPath()); }

}  // namespace rf::platform
