#pragma once
// Shops, damaged files and small disks for the backup tests.
#include "data/db.h"

#include <QByteArray>
#include <QString>

namespace rf::test {

// Adds `products` more products and `invoices` sale invoices (one line each, dated from
// 2026-01-01 on) in one transaction; `pad` characters of name make a file as big as needed.
void fill_shop(Db& d, int products, int invoices, int pad = 10);

// A complete shop file at `path`: the current schema and the given rows; `shop` is written
// when not null.
void make_shop_file(const QString& path, int products, int invoices, const QString& shop = {},
                    int pad = 10);

QByteArray read_all(const QString& path);
void write_all(const QString& path, const QByteArray& bytes);
QByteArray random_bytes(qsizetype n);

// Ways a database file gets damaged. `stale_index`: an index that no longer matches its table,
// which only the full integrity check finds.
enum class Damage { truncated, random_bytes, middle_page, first_page, stale_index };
void damage(const QString& path, Damage how);

// Names in a folder matching a wildcard, sorted.
QStringList names(const QString& dir, const QString& pattern = QStringLiteral("*"));

// A tmpfs mounted on `dir` for the life of the object: a small disk that fills, or a
// write-protected one. `ok` is false where mounting is not permitted (not root, not Linux).
inline constexpr const char* NO_SMALL_DISK =
    "a small disk needs a tmpfs mounted as root on Linux, which is not possible here";
class Mount {
  public:
    Mount(const QString& dir, qint64 size_kb, bool read_only = false);
    ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool ok = false;

  private:
    QString dir_;
};

} // namespace rf::test
