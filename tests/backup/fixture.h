#pragma once
// A live store with a clock the test sets, and backups enabled as after a healthy start.
#include "backup/backups.h"
#include "data/session.h"
#include "data/store.h"
#include "files.h"
#include "support/temp_store.h"

#include <QDir>

namespace rf::test {

class BackupStore : public TempStore {
  protected:
    void SetUp() override {
        TempStore::SetUp();
        session().database_healthy = true;
        session().backup_changes = -1;
        BACKUP_CLOCK = [this] { return now; };
    }
    void TearDown() override {
        wait_for_backup(); // before the clock it may read goes
        BACKUP_CLOCK = {};
        session().backup_changes = -1;
        session().database_healthy = false;
        TempStore::TearDown();
    }
    QString bdir() const { return backup_dir(); }
    QString in_bdir(const QString& name) const { return QDir(bdir()).filePath(name); }
    // Rows of products in a database file, read on its own.
    static qint64 products_in(const QString& file) {
        Db d(file, true);
        return one(d.qr(QStringLiteral("select count(*) from products"))).to_int();
    }
    void add_product(const QString& code) {
        q(QStringLiteral("insert into products(code, name) values(?, ?)"), {code, code});
    }

    QDateTime now{QDate(2026, 3, 1), QTime(10, 5)};
};

} // namespace rf::test
