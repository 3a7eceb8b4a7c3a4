#include "backup/backups.h"

#include "data/db.h"
#include "data/settings.h"
#include "data/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace rf {

namespace {

// One target folder. The first folder is created when missing; the second one never is, so a
// flash drive that is not plugged in does not turn into a folder on the computer's own disk.
bool copy_to(Db& d, const QString& dir, bool create, const QString& name, const QString& key,
             const QString& stamp) {
    try {
        if (create ? !QDir().mkpath(dir) : !QFileInfo(dir).isDir()) return false;
        save_copy(d, QDir(dir).filePath(name));
        _prune(dir);
        put(key, stamp);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QDateTime bk_now() {
    return BK_NOW ? BK_NOW() : QDateTime::currentDateTime();
}

QString backup_dir() {
    return DATA.isEmpty() ? QString() : QDir(DATA).filePath(QStringLiteral("backup"));
}

QString backup_name(const QDateTime& t) {
    return QStringLiteral("store_") + t.toString(QStringLiteral("yyyy-MM-dd_HH")) +
           QStringLiteral(".db");
}

void copy_db(Db& src, Db& dst) {
    const auto text = [](Db& d, const char* sql) {
        return one(d.qr(QString::fromLatin1(sql))).to_text().toLower();
    };
    const bool switch_mode = text(dst, "pragma journal_mode") == u"wal" &&
                             text(src, "pragma page_size") != text(dst, "pragma page_size");
    if (switch_mode) dst.qr(QStringLiteral("pragma journal_mode=delete"));
    try {
        src.backup_to(dst);
    } catch (...) {
        if (switch_mode) {
            try {
                dst.qr(QStringLiteral("pragma journal_mode=wal"));
            } catch (...) {
            }
        }
        throw;
    }
    if (switch_mode) dst.qr(QStringLiteral("pragma journal_mode=wal"));
}

bool auto_backup(bool force) {
    try {
        // A file that failed its health check must never replace the good copies.
        if (!DB_OK || !has_db() || DATA.isEmpty()) return false;
        Db& d = db();
        // Committing here would cut a transaction scope in half.
        if (d.tx_depth() > 0) return false;
        d.commit();
        if (!force && d.total_changes() == BK.changes) return true;

        const QDateTime now = bk_now();
        const QString name = backup_name(now);
        const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        bool all = copy_to(d, backup_dir(), true, name, QStringLiteral("last_backup"), stamp);
        const QString second = get(QStringLiteral("backup2")).value_or(QString()).trimmed();
        if (!second.isEmpty())
            all = copy_to(d, second, false, name, QStringLiteral("last_backup2"), stamp) && all;
        // The count now includes the stamps just written, so they do not cause a copy.
        if (all) BK.changes = d.total_changes();
        return all;
    } catch (...) {
        return false;
    }
}

void _prune(const QString& folder) {
    static const QRegularExpression re(
        QStringLiteral("^store_([0-9]{4}-[0-9]{2}-[0-9]{2})(?:_([0-9]{2}))?\\.db$"));
    const QDate today = bk_now().date();
    const QDir dir(folder);
    struct Copy {
        QString hour, name;
    };
    QMap<QString, QList<Copy>> by_date;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto m = re.match(name);
        if (!m.hasMatch()) continue;
        // A copy without an hour stands for the whole day and so comes after every hour.
        const QString hour = m.captured(2).isEmpty() ? QStringLiteral("99") : m.captured(2);
        by_date[m.captured(1)].append({hour, name});
    }
    for (auto it = by_date.begin(); it != by_date.end(); ++it) {
        const QDate date = QDate::fromString(it.key(), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) continue; // not a date we wrote: leave it alone
        const qint64 age = date.daysTo(today);
        if (age < 3) continue;
        QList<Copy>& copies = it.value();
        std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
            return a.hour != b.hour ? a.hour < b.hour : a.name < b.name;
        });
        const qsizetype keep = age >= 31 ? 0 : 1;
        for (qsizetype i = 0; i < copies.size() - keep; ++i)
            QFile::remove(dir.filePath(copies[i].name)); // a failure waits for a later run
    }
}

void bk_schedule() {
    QTimer::singleShot(BK_PERIOD_MS, [] { bk_tick(); });
}

void bk_tick() {
    auto_backup();
    bk_schedule();
}

void on_close(const std::function<void()>& end) {
    auto_backup(true);
    try {
        if (has_db()) db().qr(QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
    } catch (...) {
        // the program is ending; the log is written back at the next start anyway
    }
    if (end) end();
}

} // namespace rf
