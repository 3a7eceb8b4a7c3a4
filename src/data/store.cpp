#include "data/store.h"

#include "data/db.h"
#include "data/schema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace rf {

namespace {

bool writable_dir(const QString& dir) {
    // The folder's mode bits lie on some systems (and on Windows); trying is the only proof.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".probe_XXXXXX")));
    return probe.open();
}

void copy_tree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    const QDir src(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(src.relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target)) throw DbError(QStringLiteral("mkdir ") + target);
        } else {
            QDir().mkpath(QFileInfo(target).path());
            if (QFile::exists(target)) QFile::remove(target);
            if (!QFile::copy(path, target)) throw DbError(QStringLiteral("copy ") + path);
        }
    }
}

}  // namespace

QString _data_dir(const QString& base) {
    if (QFile::exists(QDir(base).filePath(QStringLiteral("portable.txt")))) return base;
    QString root = qEnvironmentVariable("LOCALAPPDATA");
    if (root.isEmpty()) root = QDir::home().filePath(QStringLiteral(".local/share"));
    const QString dir = QDir(root).filePath(QStringLiteral("Rafoun"));
    if (!QDir().mkpath(dir) || !writable_dir(dir)) return base;
    return QDir::cleanPath(dir);
}

void remove_db_files(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

void move_legacy() {
    const QString legacy = QDir(BASE).filePath(QStringLiteral("store.db"));
    if (QDir(DATA) == QDir(BASE) || QFile::exists(DB) || !QFile::exists(legacy)) return;
    try {
        {
            Db old(legacy);
            old.backup_to(DB);
        }
        const QString bk = QDir(BASE).filePath(QStringLiteral("backup"));
        if (QFileInfo(bk).isDir()) copy_tree(bk, QDir(DATA).filePath(QStringLiteral("backup")));
        MIGRATED = legacy;
    } catch (const std::exception&) {
        // A half-done move would make every later start skip it.
        remove_db_files(DB);
    }
}

void open_and_check() {
    DB_OK = false;
    UNREADABLE.clear();
    try {
        Db& d = open_db(DB);
        init_schema(d);
        const Value r = one(d.q(QStringLiteral("pragma quick_check")));
        DB_OK = r.is_text() && r.to_text() == u"ok";
    } catch (const DbError& e) {
        UNREADABLE = e.text;
    }
}

void open_store(const QString& base) {
    BASE = QDir::cleanPath(base);
    DATA = _data_dir(BASE);
    DB = QDir(DATA).filePath(QStringLiteral("store.db"));
    MIGRATED.clear();
    move_legacy();
    open_and_check();
}

}  // namespace rf
