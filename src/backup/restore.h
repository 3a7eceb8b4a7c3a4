#pragma once
// Bringing a backup back: the owner's restore while the program runs, and the recovery of a
// store.db that cannot even be opened at start. Both check the chosen file thoroughly on a
// read-only opening before anything is replaced, and both keep what they replace.
#include <QString>
#include <functional>
#include <memory>

namespace rf {

struct Ask;
class Db;

// What the checks read from a backup file.
struct BackupInfo {
    qint64 products = 0;
    qint64 invoices = 0;
    QString latest; // the largest invoice date, or "-" when there are no invoices
};

// `file` opened read-only through a file URI, so that nothing can be written to it.
std::unique_ptr<Db> open_read_only(const QString& file);
// Full integrity check and the tables every shop file has; throws DbError with the reason.
BackupInfo check_backup(Db& src);

// Replaces the live data by a chosen backup after the owner's confirmation, keeping a
// "before_restore_" safety copy. `role` is the logged-in role; only the owner may restore.
// `retitle` runs after a successful replacement, before the final message (the window title
// shows the restored shop name). True when the data was replaced: the caller then rebuilds
// the main window 100 ms later so that every page reads the restored data.
bool restore_backup(Ask& ask, const QString& role, const std::function<void()>& retitle = {});

// At start, when preparing store.db failed with `err`. True with a working connection and
// DB_OK set; false when the program must end (another instance runs, an error that is not
// damage, the owner cancelled, or the recovery failed and everything was put back).
bool recover_unreadable_db(Ask& ask, const QString& err);

} // namespace rf
