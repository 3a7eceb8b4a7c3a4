#pragma once
// Where the shop's data lives and the start-up steps that open it.
#include <QString>

namespace rf {

inline QString BASE;        // the program folder
inline QString DATA;        // the data folder
inline QString DB;          // store.db in DATA
inline QString MIGRATED;    // legacy file copied in during this start, or empty
inline bool DB_OK = false;  // the quick check (or the last restore) found the file healthy
inline QString UNREADABLE;  // error text of a failed schema preparation

// The data folder for a program folder `base`; creates it when missing.
QString _data_dir(const QString& base);

// Copies a legacy store.db beside the program into the data folder. Silent on failure,
// and a partial copy is removed so that the next start tries again.
void move_legacy();

// Start-up steps of the data store: data folder, legacy move, open, schema, quick check.
// Sets BASE, DATA, DB, MIGRATED, DB_OK, UNREADABLE; never throws.
void open_store(const QString& base);

// Opens the connection on DB and prepares it; sets DB_OK or UNREADABLE.
void open_and_check();

// Removes a database file with its write-ahead log and shared-memory files.
void remove_db_files(const QString& path);

}  // namespace rf
