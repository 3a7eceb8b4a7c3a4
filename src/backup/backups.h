#pragma once
// Automatic copies of store.db: at start, about every ten minutes when something changed, and
// at exit; into `backup` of the data folder and, when the owner chose one, a second folder.
#include "data/tone.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace rf {

class Db;

inline constexpr int BACKUP_PERIOD_MS = 600'000;

// The clock of backups, safety copies and retention. Empty means the system's local time;
// tests set a fixed time.
inline std::function<QDateTime()> BACKUP_CLOCK;
QDateTime backup_clock_now();

// `backup` in the data folder.
QString backup_dir();
// "store_" + date and hour + ".db": every copy of one hour shares the name.
QString backup_name(const QDateTime& t);

// Takes a copy now when the data changed since the last complete one (always when `force`).
// True when every folder got its copy, or nothing had changed. Never throws. Waits for a
// background copy first. Blocks for as long as the copy takes: for the exit and for tests.
bool auto_backup(bool force = false);

// The same copy made on a worker thread with its own read-only connection, so the counter
// never waits for it: a consistent state of the file, one stand-alone file per hour, retention,
// and a failed copy never replaces a good one. The second folder is copied from the finished
// local file. The stamps and the change count are written on the interface thread when it
// ends, and then `done` gets what auto_backup would have returned. At most one runs: asking
// again meanwhile does nothing.
void backup_in_background(bool force = false, std::function<void(bool)> done = {});
bool backup_running();
// True once the worker of the running copy is done (its result not yet written).
bool backup_finished();
// Waits for a background copy to end and writes what it did.
void wait_for_backup();

// Copies a plain file to `to` under a temporary name, renamed into place only when complete
// (with `verify`, only when `from` is a database file and the copy, read back, holds every page
// of it as read: for copies of a backup that was itself proved whole).
void copy_file(const QString& from, const QString& to, bool verify = false);

// Told on the interface thread whenever a backup ended, automatic or by hand, so what shows the
// time of the last one reads it again. Set by the main window.
inline std::function<void()> BACKUP_ENDED;
// A copy the owner saved by hand, read back whole: it counts as the last backup too.
void record_manual_backup();

// What the owner is told about backups: the last copy that was read back whole, and the
// newest failure that no good copy of its folder has followed since (stamps "YYYY-MM-DD HH:MM").
struct BackupStatus {
    std::optional<QString> last_verified;
    std::optional<QString> failed_at;
    QString failure_reason;
};
// The stamps as stored; with no stamp (a shop file copied in or restored), the time of the newest
// copy in the backup folder.
BackupStatus backup_status();
// Older than this, the last good copy is worth a word to the owner.
inline constexpr int BACKUP_STALE_HOURS = 72;
struct BackupLine {
    QString text; // "آخر نسخة احتياطية سليمة 2026-12-17 21:30 (منذ 5 دقائق)", and any failure
    Tone tone;    // good while recent; caution when old; bad when none was taken or one failed
};
BackupLine backup_status_line(const BackupStatus& s, const QDateTime& now = backup_clock_now());

// Retention in one folder: every hour of today and the BK_HOURLY_DAYS days before, the last
// copy of each day up to BK_DAILY_DAYS days old, nothing older. Other files are left alone.
inline constexpr int BK_HOURLY_DAYS = 2;
inline constexpr int BK_DAILY_DAYS = 30;
void prune_backups(const QString& folder);

// The timed run: a background backup when needed, then the next run BK_PERIOD_MS later.
void bk_tick();
// Schedules the first timed run BK_PERIOD_MS from now.
void bk_schedule();

// The exit handler's data part: forced backup (after any background one), then the
// write-ahead log written back and truncated. `end` (destroying the main window) runs last.
void on_close(const std::function<void()>& end = {});

// Replaces the whole content of `dst` by `src` with SQLite's online backup, also when the two
// files use different page sizes (a write-ahead-log destination cannot change its own).
void copy_db(Db& src, Db& dst);

} // namespace rf
