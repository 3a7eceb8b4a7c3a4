/*
 * Keeps the program's one Session, built on the first call and shared by reference afterwards.
 */
#include "data/session.h"

#include <QDir>

namespace rf {

QString default_print_folder() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("rafoun_print"));
}

Session& session() {
    static Session current;
    return current;
}

} // namespace rf
