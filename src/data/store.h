#pragma once
// Where the shop's data lives and the start-up steps that open it.
#include <QString>
#include <functional>

namespace rf {

class WorkProgress;

class Db;

// The data folder for a program folder `base`; creates it when missing.
QString data_folder_for(const QString& base);

// Copies a legacy store.db beside the program into the data folder, then its backup folder.
// The database goes in under a temporary name and gets its own only when complete; when it
// cannot be copied MOVE_FAILED says why and nothing is left that would stop the next start
// from trying again. A backup folder that cannot be copied does not undo the database.
void move_legacy();

// Start-up steps of the data store: data folder, legacy move, open, schema, quick check.
// Sets BASE, DATA, DB, MIGRATED, MOVE_FAILED, DB_OK, UNREADABLE; never throws. After a failed
// move nothing is opened: an empty store.db would hide the shop's data for good.
// `check_in_background` leaves the health check of the whole file (most of the start's time
// on a large shop) running on its own read-only connection; finish_health_check then sets
// DB_OK, or UNREADABLE when the check could not read the file.
void open_store(const QString& base, bool check_in_background = false);

// Opens the connection on DB and prepares it; sets DB_OK or UNREADABLE (see open_store).
void open_and_check(bool check_in_background = false);
// Waits for a health check left running and records its result; nothing when none runs.
void finish_health_check();

// Removes a database file with its write-ahead log and shared-memory files.
void remove_db_files(const QString& path);

// Replaces `to` by `from` in one step: a reader never sees a half-written file under `to`.
void rename_over(const QString& from, const QString& to);

// A complete copy of `d` in `file` (written in place; removed again when it fails). The copy
// leaves write-ahead logging, so that it is one file that opens anywhere, even read-only.
void write_copy(Db& d, const QString& file, WorkProgress* progress = nullptr);

// write_copy into `file` + ".tmp", renamed to `file` only when complete; with `verify` (every
// backup) only when it is also proved whole: the source passed quick_check in the very state
// copied (checked beside the copy, on its own connection and thread; the finished copy itself
// when that state cannot be shared), and every page read back from the file is the page written.
// Otherwise DbError ("النسخة لم تنجح في فحص السلامة" and why) and the older file at `file` stays.
// Safety copies of data that may be damaged are not verified: they keep whatever there is. With
// `progress`, the copy reports its pages and can be stopped; a stopped copy leaves no file behind.
void save_copy(Db& d, const QString& file, bool verify = false, WorkProgress* progress = nullptr);

// Called with the name of every verified copy once it is written and before it is checked:
// tests damage the copy here, as a failing disk or a flash drive pulled out would.
inline std::function<void(const QString& written)> COPY_WRITTEN;

} // namespace rf
