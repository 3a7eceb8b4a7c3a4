#include "backup/restore.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "fixture.h"
#include "support/script_ask.h"

#include <QFile>
#include <sqlite3.h>

using namespace rf;
using namespace rf::test;

namespace {

const QString FAILED = QStringLiteral("الاسترجاع فشل");
const QString FAILED_TEXT = QStringLiteral("تعذّر استرجاع هذه النسخة:\n");
const QString STAMP = QStringLiteral("20260301_100500");

// A shop whose store.db the test damages before the start opens it again.
class Recover : public BackupStore {
  protected:
    void SetUp() override {
        BackupStore::SetUp();
        fill_shop(db(), 2000, 200, 50);
        close_db();
        make_shop_file(path(u"good.db"_qs), 4, 3, u"محل النور"_qs);
    }
    // The start's own opening, with the health check run beside the login as the program
    // does; true when it could not read the file.
    bool start() {
        open_and_check(true);
        finish_health_check();
        return !session().unreadable_reason.isEmpty();
    }
    QStringList kinds() const {
        QStringList k;
        for (const Asked& a : ask.asked)
            k << a.kind;
        return k;
    }
    // The database files of the data folder with their content.
    QMap<QString, QByteArray> files() const {
        QMap<QString, QByteArray> m;
        for (const QString& n : names(session().data_folder, u"store.db*"_qs))
            m[n] = read_all(QDir(session().data_folder).filePath(n));
        return m;
    }
    // A write-ahead log with changes not yet in store.db, as after a power cut.
    void leave_log() {
        Db d(session().database_path);
        sqlite3_db_config(d.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        d.qr(u"pragma journal_mode=wal"_qs);
        d.q(u"insert into products(code, name) values('late', 'بعد آخر نسخة')"_qs);
    }

    ScriptAsk ask;
};

// Each damage either stops the start (the recovery) or fails the health check (the owner's
// restore after login); either way the damaged data is kept and the shop works again.
TEST_F(Recover, DamagedFileIsSetAsideAndRefilledFromTheBackup) {
    struct Case {
        Damage how;
        bool with_log;
    };
    const Case cases[] = {
        {Damage::random_bytes, true}, {Damage::random_bytes, false}, {Damage::truncated, false},
        {Damage::truncated, true},    {Damage::middle_page, false},  {Damage::middle_page, true},
        {Damage::first_page, false},  {Damage::first_page, true},
    };
    int recovered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("damage %1, log %2").arg(int(c.how)).arg(c.with_log).toStdString());
        close_db();
        remove_db_files(session().database_path);
        for (const QString& n : names(session().data_folder, u"store.db.corrupt_*"_qs))
            QFile::remove(path(n));
        QDir(bdir()).removeRecursively();
        make_shop_file(session().database_path, 2000, 200);
        if (c.with_log) leave_log();
        QFile::remove(session().database_path + u"-shm"_qs);
        damage(session().database_path, c.how);
        ASSERT_EQ(QFile::exists(session().database_path + u"-wal"_qs), c.with_log);
        ask.asked.clear();
        ask.answers = {path(u"good.db"_qs), true};

        if (!start()) {
            // Opened, but the health check failed: no backup until the owner restores.
            EXPECT_FALSE(session().database_healthy);
            EXPECT_FALSE(auto_backup(true));
            ASSERT_TRUE(restore_backup(ask, u"owner"_qs));
            EXPECT_EQ(names(bdir()).size(), 1); // the safety copy of the damaged data
        } else {
            ++recovered;
            // As the failed start left them (its opening may have added a log and its index).
            const auto damaged = files();
            ASSERT_TRUE(recover_unreadable_db(ask, session().unreadable_reason));
            ASSERT_EQ(kinds(), (QStringList{u"error"_qs, u"open_file"_qs, u"yes_no"_qs, u"info"_qs}));
            EXPECT_EQ(ask.asked[0].title, u"قاعدة البيانات تالفة");
            EXPECT_EQ(ask.asked[0].text,
                      u"ملف البيانات تالف (ربما بسبب انقطاع الكهرباء أو مشكلة في القرص الصلب).\n\n"
                      u"اضغط موافق ثم اختر نسخة احتياطية سليمة. لن يُحذف الملف التالف، بل سيُحفظ "
                      u"جانباً.");
            EXPECT_EQ(ask.asked[1].title, u"اختر ملف النسخة الاحتياطية");
            EXPECT_EQ(ask.asked[2].title, u"تأكيد الاسترجاع");
            EXPECT_EQ(ask.asked[2].text,
                      u"هذه النسخة تحتوي على 4 صنف و3 فاتورة.\nهل تريد المتابعة؟");
            EXPECT_EQ(ask.asked[3].title, u"تم");
            EXPECT_EQ(ask.asked[3].text,
                      QStringLiteral(
                          "تم استرجاع النسخة. حُفظ الملف التالف بجانبها باسم store.db.corrupt_") +
                          STAMP);

            // The damaged files kept whole under one stamp.
            QMap<QString, QByteArray> aside;
            for (auto it = damaged.begin(); it != damaged.end(); ++it)
                aside[QString(it.key()).replace(u"store.db"_qs, u"store.db.corrupt_"_qs + STAMP)] =
                    it.value();
            if (c.with_log) {
                EXPECT_TRUE(aside.contains(u"store.db.corrupt_"_qs + STAMP + u"-wal"_qs));
            }
            EXPECT_EQ(names(session().data_folder, u"store.db.corrupt_*"_qs), aside.keys());
            for (auto it = aside.begin(); it != aside.end(); ++it)
                EXPECT_EQ(read_all(path(it.key())), it.value()) << it.key().toStdString();
            EXPECT_TRUE(session().unreadable_reason.isEmpty());
            EXPECT_EQ(session().backup_changes, -1);
        }
        EXPECT_TRUE(session().database_healthy);
        {
            Db good(path(u"good.db"_qs), true);
            EXPECT_EQ(dump(db()), dump(good));
        }
        // The start goes on with a working file, and backups are taken again.
        load_settings();
        EXPECT_EQ(session().shop_name, u"محل النور");
        EXPECT_TRUE(auto_backup(true));
    }
    EXPECT_GT(recovered, 0);
}

TEST_F(Recover, SecondInstanceHoldingTheLockIsToldAndNothingMoves) {
    {
        // A file the running program has not fully prepared (an older version still open):
        // this start must write, and waits for the other's lock.
        Db d(session().database_path);
        d.q(u"drop index ix_inv_ref"_qs);
    }
    Db other(session().database_path);
    other.qr(u"begin immediate"_qs);
    other.qr(u"insert into products(code) values('in the other window')"_qs);
    const auto before = files();
    ASSERT_TRUE(start()); // the one 10-second wait of these tests
    EXPECT_TRUE(session().unreadable_reason.contains(u"locked")) << session().unreadable_reason.toStdString();

    ask.answers = {path(u"good.db"_qs), true};
    EXPECT_FALSE(recover_unreadable_db(ask, session().unreadable_reason));
    ASSERT_EQ(kinds(), QStringList{u"error"_qs});
    EXPECT_EQ(ask.last().title, u"البرنامج شغّال");
    EXPECT_EQ(ask.last().text,
              u"قاعدة البيانات مفتوحة في نافذة أخرى للبرنامج. أغلقها ثم شغّل البرنامج من جديد.");
    close_db();
    EXPECT_EQ(files(), before);
    other.commit(); // the other window's work is whole
    EXPECT_EQ(
        one(other.qr(u"select count(*) from products where code = 'in the other window'"_qs)).to_int(),
        1);
}

TEST_F(Recover, OtherErrorsShowTheTextAndTheDataFolder) {
    remove_db_files(session().database_path);
    QDir().mkpath(session().database_path); // store.db is a folder: not damage, nothing to recover
    ASSERT_TRUE(start());
    const QString err = session().unreadable_reason;
    EXPECT_FALSE(recover_unreadable_db(ask, err));
    ASSERT_EQ(kinds(), QStringList{u"error"_qs});
    EXPECT_EQ(ask.last().title, u"خطأ في قاعدة البيانات");
    EXPECT_EQ(ask.last().text, QStringLiteral("مقدرتش أفتح قاعدة البيانات:\n") + err +
                                   QStringLiteral("\n\nمكان البيانات:\n") +
                                   QDir::toNativeSeparators(session().data_folder));
    EXPECT_TRUE(QFileInfo(session().database_path).isDir());
    EXPECT_TRUE(names(session().data_folder, u"*corrupt*"_qs).isEmpty());
}

TEST_F(Recover, CancelNoOrAnUnusableBackupTouchesNothing) {
    damage(session().database_path, Damage::random_bytes);
    ASSERT_TRUE(start());
    const auto before = files();
    write_all(path(u"notes.txt"_qs), "ليست قاعدة بيانات");
    {
        Db d(path(u"other.db"_qs));
        d.script(u"create table products(id); create table settings(k, v);"_qs);
    }
    make_shop_file(path(u"bad.db"_qs), 30, 10);
    damage(path(u"bad.db"_qs), Damage::stale_index);
    struct Case {
        const char* what;
        std::deque<QVariant> answers;
        QStringList kinds;
        QString reason; // of the failure box; empty when there is none
    };
    const QList<Case> cases = {
        {"file dialog closed", {}, {u"error"_qs, u"open_file"_qs}, {}},
        {"no at the question", {path(u"good.db"_qs), false}, {u"error"_qs, u"open_file"_qs, u"yes_no"_qs}, {}},
        {"damaged backup", {path(u"bad.db"_qs), true}, {u"error"_qs, u"open_file"_qs, u"error"_qs}, u"الملف تالف"_qs},
        {"another program's file",
         {path(u"other.db"_qs), true},
         {u"error"_qs, u"open_file"_qs, u"error"_qs},
         u"هذا الملف ليس نسخة من برنامج رفون"_qs},
        {"not a database", {path(u"notes.txt"_qs), true}, {u"error"_qs, u"open_file"_qs, u"error"_qs}, u"*"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptAsk a;
        a.answers = c.answers;
        EXPECT_FALSE(recover_unreadable_db(a, session().unreadable_reason));
        QStringList k;
        for (const Asked& x : a.asked)
            k << x.kind;
        EXPECT_EQ(k, c.kinds);
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(a.last().title, FAILED);
            EXPECT_TRUE(a.last().text.startsWith(FAILED_TEXT));
            if (c.reason != u"*") {
                EXPECT_EQ(a.last().text, FAILED_TEXT + c.reason);
            }
        }
        EXPECT_EQ(files(), before);
    }
}

TEST_F(Recover, FailureAfterTheMovePutsEverythingBack) {
    // The data folder on a disk with room for the damaged files, not for the backup's content.
    const QString disk = path(u"disk"_qs);
    Mount small(disk, 1536);
    if (!small.ok) GTEST_SKIP() << NO_SMALL_DISK;
    session().data_folder = disk;
    session().database_path = QDir(disk).filePath(u"store.db"_qs);
    make_shop_file(session().database_path, 500, 50);
    leave_log();
    QFile::remove(session().database_path + u"-shm"_qs);
    damage(session().database_path, Damage::random_bytes);
    ASSERT_TRUE(QFile::exists(session().database_path + u"-wal"_qs));
    make_shop_file(path(u"big.db"_qs), 6000, 100, u"محل النور"_qs, 200);
    ASSERT_TRUE(start());
    const auto before = files();

    ask.answers = {path(u"big.db"_qs), true};
    EXPECT_FALSE(recover_unreadable_db(ask, session().unreadable_reason));
    EXPECT_EQ(kinds(), (QStringList{u"error"_qs, u"open_file"_qs, u"yes_no"_qs, u"error"_qs}));
    EXPECT_EQ(ask.last().title, FAILED);
    EXPECT_TRUE(ask.last().text.startsWith(FAILED_TEXT)) << ask.last().text.toStdString();
    EXPECT_FALSE(has_db());
    EXPECT_EQ(files(), before); // the damaged pair under its own names, no partial store.db
}

} // namespace
