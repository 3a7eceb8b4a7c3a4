#include "backup/backups.h"

#include "data/db.h"
#include "data/page_checksums.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "ledger/money.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace rf {

namespace {

// Which folders got their copy.
struct Outcome {
    bool local = false;
    bool second = false;
    QString local_error;  // why the backup folder did not get its copy
    QString second_error; // why the second folder did not get its copy
};

QString reason(const std::exception& e) {
    if (const auto* db_error = dynamic_cast<const DbError*>(&e)) return db_error->text;
    return QString::fromLocal8Bit(e.what());
}

// What a backup starts from, taken on the interface thread.
struct Plan {
    QString name, stamp, local_dir, second_dir;
    qint64 changes_at_start = 0;
};

// The copy into `backup` (created when missing), then the second folder from that finished
// file, so a slow flash drive or network folder reads one plain file instead of holding the
// database open. The second folder is never created: a flash drive that is not plugged in
// must not turn into a folder on the computer's own disk. Never throws.
Outcome copy_everywhere(Db& source, const Plan& plan) {
    Outcome out;
    const QString local = QDir(plan.local_dir).filePath(plan.name);
    try {
        if (!QDir().mkpath(plan.local_dir))
            throw DbError(QStringLiteral("تعذّر إنشاء مجلد النسخ: ") +
                          QDir::toNativeSeparators(plan.local_dir));
        save_copy(source, local, true);
        // older copies go only once this one was read back whole
        prune_backups(plan.local_dir);
        out.local = true;
    } catch (const std::exception& e) {
        out.local_error = reason(e);
    } catch (...) {
        out.local_error = QStringLiteral("خطأ غير معروف");
    }
    if (plan.second_dir.isEmpty()) return out;
    try {
        if (!QFileInfo(plan.second_dir).isDir()) {
            out.second_error = QStringLiteral("المجلد غير موجود أو غير متصل: ") +
                               QDir::toNativeSeparators(plan.second_dir);
            return out;
        }
        const QString target = QDir(plan.second_dir).filePath(plan.name);
        if (out.local)
            copy_file(local, target, true);
        else
            save_copy(source, target, true);
        prune_backups(plan.second_dir);
        out.second = true;
    } catch (const std::exception& e) {
        out.second_error = reason(e);
    }
    return out;
}

// The plan of a backup now, or none when no copy may be made (a file that failed its health
// check, an open transaction scope) or none is needed.
std::optional<Plan> plan_backup(bool force, bool& nothing_to_do) {
    nothing_to_do = false;
    // A file that failed its health check must never replace the good copies.
    if (!session().database_healthy || !has_db() || session().data_folder.isEmpty()) return std::nullopt;
    Db& d = db();
    // Committing here would cut a transaction scope in half.
    if (d.tx_depth() > 0) return std::nullopt;
    d.commit();
    if (!force && d.total_changes() == session().backup_changes) {
        nothing_to_do = true;
        return std::nullopt;
    }
    const QDateTime now = backup_clock_now();
    return Plan{backup_name(now), now.toString(QStringLiteral("yyyy-MM-dd HH:mm")), backup_dir(),
                get(QStringLiteral("backup2")).value_or(QString()).trimmed(), d.total_changes()};
}

// The stamps of the folders that got their copy, and the count a later run compares with.
bool record(const Plan& plan, const Outcome& out) {
    Db& d = db();
    const bool changed_meanwhile = d.total_changes() != plan.changes_at_start;
    if (out.local) {
        put(QStringLiteral("last_backup"), plan.stamp);
        q(QStringLiteral("delete from settings where k='backup_failure'"));
    } else {
        put(QStringLiteral("backup_failure"), plan.stamp + u'|' + out.local_error);
    }
    if (out.second) {
        put(QStringLiteral("last_backup2"), plan.stamp);
        q(QStringLiteral("delete from settings where k='backup2_failure'"));
    } else if (!plan.second_dir.isEmpty()) {
        // the reminder tells the owner the same day
        put(QStringLiteral("backup2_failure"), plan.stamp + u'|' + out.second_error);
    }
    const bool all = out.local && (plan.second_dir.isEmpty() || out.second);
    // The count includes the stamps just written, so they do not cause a copy; a change made
    // while a background copy ran is not in that copy, so it does.
    if (all) session().backup_changes = changed_meanwhile ? plan.changes_at_start : d.total_changes();
    if (BACKUP_ENDED) BACKUP_ENDED();
    return all;
}

// The one background copy that may run.
struct Running {
    Plan plan;
    std::thread worker;
    std::atomic<bool> finished{false};
    Outcome outcome; // written by the worker before `finished`
    std::function<void(bool)> done;
};
std::unique_ptr<Running> running;

// Joins the ended worker and writes what it did: stamps, the change count, the caller's `done`.
void conclude() {
    if (running->worker.joinable()) running->worker.join();
    const std::unique_ptr<Running> ended = std::move(running);
    bool all = false;
    try {
        all = has_db() && db().tx_depth() == 0 && record(ended->plan, ended->outcome);
    } catch (...) {
    }
    if (ended->done) ended->done(all);
}

void finish_background_backup() {
    if (!running || !running->finished) return;
    if (has_db() && db().tx_depth() > 0) {
        // an operation is half-way: the stamps wait until it ends
        QTimer::singleShot(200, [] { finish_background_backup(); });
        return;
    }
    conclude();
}

} // namespace

void copy_file(const QString& from, const QString& to, bool verify) {
    const QString tmp = to + QStringLiteral(".tmp");
    QFile::remove(tmp);
    const QString failed = QStringLiteral("تعذّر النسخ إلى ") + QDir::toNativeSeparators(to);
    try {
        if (!verify) {
            if (!QFile::copy(from, tmp)) throw DbError(failed);
        } else {
            // `from` is a copy that was just proved whole: the same pages, read back, prove
            // this one
            std::optional<PageChecksums> read;
            try {
                read.emplace(copy_database_file(from, tmp));
            } catch (const DbError& e) {
                throw DbError(failed + QStringLiteral(": ") + e.text);
            }
            if (COPY_WRITTEN) COPY_WRITTEN(tmp);
            read->verify_file(tmp);
        }
        rename_over(tmp, to);
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
}

void record_manual_backup() {
    put(QStringLiteral("last_manual_backup"),
        backup_clock_now().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    if (BACKUP_ENDED) BACKUP_ENDED();
}

BackupStatus backup_status() {
    BackupStatus s;
    s.last_verified = get(QStringLiteral("last_backup"));
    // a copy saved by hand since is the newer backup (the stamps sort as they read)
    if (const auto by_hand = get(QStringLiteral("last_manual_backup"));
        by_hand && (!s.last_verified || *by_hand > *s.last_verified))
        s.last_verified = by_hand;
    if (!s.last_verified && !backup_dir().isEmpty()) {
        // copies are renamed into place only once they passed their check
        const QFileInfoList copies =
            QDir(backup_dir()).entryInfoList({QStringLiteral("store_*.db")}, QDir::Files, QDir::Time);
        if (!copies.isEmpty())
            s.last_verified = copies.first().lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    // a failure counts until its folder gets a good copy again
    const auto unmended = [](const QString& failure_key, const QString& success_key) {
        const auto failure = get(failure_key);
        if (!failure) return std::optional<QString>();
        const auto success = get(success_key);
        if (success && *success > failure->section(u'|', 0, 0)) return std::optional<QString>();
        return failure;
    };
    for (const auto& failure :
         {unmended(QStringLiteral("backup_failure"), QStringLiteral("last_backup")),
          unmended(QStringLiteral("backup2_failure"), QStringLiteral("last_backup2"))}) {
        if (!failure) continue;
        const QString when = failure->section(u'|', 0, 0);
        if (s.failed_at && *s.failed_at >= when) continue;
        s.failed_at = when;
        s.failure_reason = failure->section(u'|', 1);
    }
    return s;
}

namespace {

// "منذ 5 دقائق": Arabic counts with the dual and the plural of three to ten.
QString time_ago(qint64 minutes) {
    const auto counted = [](qint64 n, const char* one, const char* two, const char* few,
                            const char* many) {
        if (n == 1) return QString::fromUtf8(one);
        if (n == 2) return QString::fromUtf8(two);
        return QString::number(n) + u' ' + QString::fromUtf8(n <= 10 ? few : many);
    };
    if (minutes < 1) return QStringLiteral("الآن");
    QString span;
    if (minutes < 60)
        span = counted(minutes, "دقيقة", "دقيقتين", "دقائق", "دقيقة");
    else if (minutes < 48 * 60)
        span = counted(minutes / 60, "ساعة", "ساعتين", "ساعات", "ساعة");
    else
        span = counted(minutes / (24 * 60), "يوم", "يومين", "أيام", "يوماً");
    return QStringLiteral("منذ ") + span;
}

} // namespace

BackupLine backup_status_line(const BackupStatus& s, const QDateTime& now) {
    BackupLine line{QStringLiteral("لم تُؤخذ نسخة احتياطية بعد"), Tone::bad};
    if (s.last_verified) {
        const QDateTime taken = QDateTime::fromString(*s.last_verified, QStringLiteral("yyyy-MM-dd HH:mm"));
        line.text = QStringLiteral("آخر نسخة احتياطية سليمة ") + left_to_right(*s.last_verified);
        line.tone = Tone::good;
        if (taken.isValid()) {
            const qint64 minutes = std::max<qint64>(0, taken.secsTo(now) / 60);
            line.text += QStringLiteral(" (") + time_ago(minutes) + u')';
            if (minutes >= qint64(BACKUP_STALE_HOURS) * 60) line.tone = Tone::caution;
        }
    }
    if (s.failed_at) {
        line.text += QStringLiteral("   |   ⚠ فشلت نسخة ") + left_to_right(*s.failed_at);
        line.tone = Tone::bad;
    }
    return line;
}

QDateTime backup_clock_now() {
    return BACKUP_CLOCK ? BACKUP_CLOCK() : QDateTime::currentDateTime();
}

QString backup_dir() {
    return session().data_folder.isEmpty() ? QString() : QDir(session().data_folder).filePath(QStringLiteral("backup"));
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
        wait_for_backup();
        bool nothing_to_do = false;
        const auto plan = plan_backup(force, nothing_to_do);
        if (!plan) return nothing_to_do;
        return record(*plan, copy_everywhere(db(), *plan));
    } catch (...) {
        return false;
    }
}

void backup_in_background(bool force, std::function<void(bool)> done) {
    if (running) return; // the copy under way is the one asked for
    std::optional<Plan> plan;
    bool nothing_to_do = false;
    try {
        plan = plan_backup(force, nothing_to_do);
    } catch (...) {
    }
    if (!plan) {
        if (done) done(nothing_to_do);
        return;
    }
    running = std::make_unique<Running>();
    running->plan = *plan;
    running->done = std::move(done);
    Running* job = running.get();
    const QString source = db().path();
    job->worker = std::thread([job, source] {
        try {
            // its own connection: it reads one consistent state of the file while the counter
            // goes on writing
            Db reader(source, true);
            job->outcome = copy_everywhere(reader, job->plan);
        } catch (...) {
        }
        job->finished = true;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { finish_background_backup(); }, Qt::QueuedConnection);
    });
}

bool backup_running() {
    return running != nullptr;
}

bool backup_finished() {
    return running && running->finished;
}

void wait_for_backup() {
    if (running) conclude();
}

void prune_backups(const QString& folder) {
    static const QRegularExpression re(
        QStringLiteral("^store_([0-9]{4}-[0-9]{2}-[0-9]{2})(?:_([0-9]{2}))?\\.db$"));
    const QDate today = backup_clock_now().date();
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
        if (age <= BK_HOURLY_DAYS) continue;
        QList<Copy>& copies = it.value();
        std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
            return a.hour != b.hour ? a.hour < b.hour : a.name < b.name;
        });
        const qsizetype keep = age > BK_DAILY_DAYS ? 0 : 1;
        for (qsizetype i = 0; i < copies.size() - keep; ++i)
            QFile::remove(dir.filePath(copies[i].name)); // a failure waits for a later run
    }
}

void bk_schedule() {
    QTimer::singleShot(BACKUP_PERIOD_MS, [] { bk_tick(); });
}

void bk_tick() {
    backup_in_background();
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
