#pragma once
#include <QString>
#include <QtGlobal>

namespace rf {

class Db;

// The create statements of every table and index, each "if not exists".
extern const QString SCHEMA;

// Brings any file, new or written by an older version, to the current schema. Every file
// opened or content restored passes here, so it also counts a new generation of content.
// The kept sales figures are built when missing; `compare_kept_figures` also compares them
// with the invoices (a tenth of a second on a million lines), which a start leaves to its
// health check beside the login window.
void init_schema(Db& d, bool compare_kept_figures = true);
void init_schema();
// Goes up each time init_schema runs: whoever keeps tables in memory reads them all again.
quint64 content_generation();
// Rebuilds an `inv` made without AUTOINCREMENT; true when it did. `backup_dir` gets the
// safety copy.
bool migrate_old_invoices(Db& d, const QString& backup_dir);

}  // namespace rf
