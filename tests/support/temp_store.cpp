#include "support/temp_store.h"

#include "backup/backups.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"

namespace rf::test {

void TempStore::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // every test starts from a session of its own: the owner, the default settings
    session() = Session{};
    session().data_folder = dir.path();
    session().database_path = dir.filePath(QStringLiteral("store.db"));
    open_db(session().database_path);
    init_schema();
    load_settings();
}

void TempStore::TearDown() {
    wait_for_backup(); // a copy the test started in the background ends with the test
    close_db();
    session() = Session{};
}

QString dump(Db& d) {
    QString out;
    const Rows tables = d.qr(QStringLiteral(
        "select name from sqlite_master where type='table' order by name"));
    for (const Row& t : tables) {
        const QString name = t[0].to_text();
        out += QStringLiteral("## ") + name + QLatin1Char(0x0a);
        for (const Row& r : d.qr(QStringLiteral("select * from \"%1\" order by 1").arg(name))) {
            for (const Value& v : r) out += v.to_text() + u'|';
            out += u'\n';
        }
    }
    return out;
}

}  // namespace rf::test
