#pragma once
#include <QString>

namespace rf {

class Db;

// The create statements of every table and index, each "if not exists".
extern const QString SCHEMA;

// Brings any file, new or written by an older version, to the current schema.
void init_schema(Db& d);
void init_schema();
// Rebuilds an `inv` made without AUTOINCREMENT; true when it did. `backup_dir` gets the
// safety copy.
bool _migrate_inv(Db& d, const QString& backup_dir);

}  // namespace rf
