/*
 * Turns off Qt's regular expression compiler on Windows, unless the environment already sets that
 * variable.
 */
#include "platform/process.h"

#include <QByteArray>
#include <QtGlobal>

namespace rf::platform {

void prepare_process() {
#ifdef Q_OS_WIN
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
#endif
}

} // namespace rf::platform
