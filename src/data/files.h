#pragma once
// Files the shop saves for people (templates, statements, exports): written whole or not at all.
#include <QByteArray>
#include <QString>

namespace rf {

// Whether `path` is the shop's open database or one of its companion files (-wal, -shm,
// -journal): saving anything there would destroy the shop's data.
bool is_live_database_file(const QString& path);
// Whether `path` is the file `database` or its journal, log or shared memory.
bool is_file_of_database(const QString& path, const QString& database);

// A title or a name as part of a suggested file name: the characters Windows refuses in file
// names (\ / : * ? " < > | and controls) become spaces, and runs of spaces one.
QString file_name_part(const QString& text);

// Writes `bytes` to `path` through a temporary file renamed on success, so an older file at
// that place survives a failure; throws Refusal with the reason when the file cannot be written
// (open in another program, a read-only folder) or when `path` is the live database.
void write_file_safely(const QString& path, const QByteArray& bytes);

} // namespace rf
