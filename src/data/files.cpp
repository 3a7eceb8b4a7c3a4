/*
 * Saves bytes as a whole file, after refusing any path that names the open database or one of its
 * companions. Both paths are resolved before the comparison, so a relative spelling of an existing
 * database file is recognised too.
 */
#include "data/files.h"

#include "data/ask.h"
#include "data/db.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace rf {

namespace {

QString canonical_or_absolute(const QString& path) {
    const QFileInfo info(path);
    // Empty for a file that does not exist yet, the usual case for a new save, hence the absolute
    // path.
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

} // namespace

QString file_name_part(const QString& text) {
    static const QRegularExpression refused(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    // "a/b: c" becomes "a b c": simplified() also trims both ends.
    return QString(text).replace(refused, QStringLiteral(" ")).simplified();
}

bool is_live_database_file(const QString& path) {
    if (!has_db() || db().path().isEmpty()) return false;
    return is_file_of_database(path, db().path());
}

bool is_file_of_database(const QString& path, const QString& database) {
    const QString live = canonical_or_absolute(database);
    const QString target = canonical_or_absolute(path);
    const Qt::CaseSensitivity cs =
#ifdef Q_OS_WIN
        Qt::CaseInsensitive;
#else
        Qt::CaseSensitive;
#endif
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (target.compare(live + QLatin1String(suffix), cs) == 0) return true;
    return false;
}

void write_file_safely(const QString& path, const QByteArray& bytes) {
    if (is_live_database_file(path))
        throw Refusal(QStringLiteral("لا يمكن الحفظ فوق ملف بيانات البرنامج نفسه \"%1\". اختر "
                                     "اسماً آخر.")
                          .arg(QDir::toNativeSeparators(path)));
    QSaveFile f(path);
    // The order matters: a short write skips commit(), and QSaveFile then drops its temporary
    // file, leaving the older one untouched.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw Refusal(QStringLiteral("لم يُحفظ الملف \"%1\": %2.\nإذا كان مفتوحاً في برنامج آخر "
                                     "فأغلقه، أو اختر مجلداً آخر.")
                          .arg(QDir::toNativeSeparators(path), f.errorString()));
}

} // namespace rf
