#include "backup/backups.h"
#include "data/settings.h"
#include "data/store.h"
#include "fixture.h"

#include <QFile>
#include <QTest>
#include <cstdio>
#include <functional>

using namespace rf;
using namespace rf::test;

namespace {

using Backups = BackupStore;

const QString HOUR10 = QStringLiteral("store_2026-03-01_10.db");
const QString HOUR11 = QStringLiteral("store_2026-03-01_11.db");

TEST_F(Backups, TimedRunCopiesOnlyAfterAChange) {
    ASSERT_TRUE(auto_backup(true)); // the forced copy at start
    EXPECT_EQ(names(bdir()), QStringList{HOUR10});
    EXPECT_EQ(get("last_backup"), u"2026-03-01 10:05");

    now = now.addSecs(3600);
    EXPECT_TRUE(auto_backup());
    bk_tick();
    EXPECT_EQ(names(bdir()), QStringList{HOUR10});

    put("nag_day", "2026-03-01"); // the reminder's own write is a change too
    EXPECT_TRUE(auto_backup());
    EXPECT_EQ(names(bdir()), (QStringList{HOUR10, HOUR11}));
    EXPECT_EQ(get("last_backup"), u"2026-03-01 11:05");

    // The stamp written by that run does not make the next one copy.
    now = now.addSecs(3600);
    EXPECT_TRUE(auto_backup());
    EXPECT_EQ(names(bdir()).size(), 2);
}

TEST_F(Backups, ABackgroundCopyLeavesTheCounterFreeAndCopiesAgainWhatItMissed) {
    add_product("A");
    QDir().mkpath(path("usb"));
    put("backup2", path("usb"));
    std::optional<bool> result;
    backup_in_background(true, [&](bool all) { result = all; });
    EXPECT_TRUE(backup_running());
    add_product("B");           // the counter goes on writing meanwhile
    backup_in_background(true); // asked again: the copy under way is that one
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    EXPECT_TRUE(*result);
    EXPECT_FALSE(backup_running());
    EXPECT_EQ(names(bdir()), QStringList{HOUR10});
    EXPECT_EQ(names(path("usb")), QStringList{HOUR10}); // no ".tmp" left in either
    EXPECT_EQ(read_all(QDir(path("usb")).filePath(HOUR10)), read_all(in_bdir(HOUR10)));
    EXPECT_EQ(get("last_backup"), u"2026-03-01 10:05");
    EXPECT_EQ(get("last_backup2"), u"2026-03-01 10:05");
    {
        Db copy(in_bdir(HOUR10), true);
        EXPECT_EQ(one(copy.qr("pragma integrity_check")).to_text(), u"ok");
    }
    // "B" came after the copy began: the next timed run copies again
    now = now.addSecs(3600);
    ASSERT_TRUE(auto_backup());
    EXPECT_EQ(products_in(in_bdir(HOUR11)), 2);

    // a second folder that is gone: the local copy is made, the run is not complete
    put("backup2", path("gone"));
    result.reset();
    backup_in_background(true, [&](bool all) { result = all; });
    wait_for_backup();
    EXPECT_EQ(result, false);
    EXPECT_EQ(get("last_backup2"), u"2026-03-01 11:05");
    EXPECT_FALSE(QFileInfo::exists(path("gone")));
}

TEST_F(Backups, OneFilePerHourHoldingTheLaterStateOnItsOwn) {
    // What an interrupted run left: a half-written copy and its journal.
    QDir().mkpath(bdir());
    write_all(in_bdir(HOUR10 + ".tmp"), random_bytes(8192));
    write_all(in_bdir(HOUR10 + ".tmp-journal"), random_bytes(4096));
    add_product("A");
    ASSERT_TRUE(auto_backup());
    now = now.addSecs(600);
    add_product("B");
    ASSERT_TRUE(auto_backup());
    EXPECT_EQ(names(bdir()), QStringList{HOUR10}); // no ".tmp", no log beside it
    EXPECT_EQ(products_in(in_bdir(HOUR10)), 2);
    {
        Db copy(in_bdir(HOUR10), true);
        EXPECT_EQ(one(copy.qr("pragma journal_mode")).to_text(), u"delete");
        EXPECT_EQ(one(copy.qr("pragma integrity_check")).to_text(), u"ok");
    }
    EXPECT_EQ(names(bdir()), QStringList{HOUR10}); // reading it left nothing behind
}

TEST_F(Backups, OpenScopeIsNeitherCutNorCopied) {
    {
        Tx tx;
        qr("insert into products(code) values('X')");
        EXPECT_FALSE(auto_backup(true));
        EXPECT_TRUE(db().in_tx());
        qr("insert into products(code) values('Y')");
    }
    EXPECT_EQ(one(q("select count(*) from products")).to_int(), 2);
    EXPECT_TRUE(names(bdir()).isEmpty());
}

TEST_F(Backups, DamagedDatabaseNeverReplacesGoodCopies) {
    add_product("A");
    ASSERT_TRUE(auto_backup(true));
    const QByteArray good = read_all(in_bdir(HOUR10));
    DB_OK = false; // the start's health check failed
    add_product("B");
    EXPECT_FALSE(auto_backup(true));
    now = now.addSecs(3600);
    on_close();
    EXPECT_EQ(names(bdir()), QStringList{HOUR10});
    EXPECT_EQ(read_all(in_bdir(HOUR10)), good);
}

TEST_F(Backups, ClosingCopiesEvenWithoutChangeAndEmptiesTheLog) {
    ASSERT_TRUE(auto_backup(true));
    add_product("A");
    ASSERT_TRUE(auto_backup());
    now = now.addSecs(3600);
    int ended = 0;
    on_close([&] { ++ended; });
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(names(bdir()), (QStringList{HOUR10, HOUR11}));
    EXPECT_EQ(products_in(in_bdir(HOUR11)), 1);
    EXPECT_EQ(QFileInfo(DB + "-wal").size(), 0);
}

struct Day {
    int days_ago;
    QStringList hours; // "" is a copy without an hour
    QStringList kept;
};

TEST_F(Backups, RetentionKeepsHoursThenDaysThenNothing) {
    const QList<Day> days = {
        {0, {"08", "13", "23"}, {"08", "13", "23"}},
        {1, {"00", "12"}, {"00", "12"}},
        {2, {"05", "22"}, {"05", "22"}},
        {3, {"09", "17", "21"}, {"21"}},
        {10, {"08", "19", ""}, {""}},
        {30, {"10", "11"}, {"11"}},
        {31, {"10", "23", ""}, {}},
        {45, {""}, {}},
        {-1, {"10"}, {"10"}}, // a clock set back: keep
    };
    const QStringList others = {
        "store_2026-13-01_10.db",
        "store_2020-02-30.db",
        "store_2020-01-01_10.db.tmp",
        "store_2020-01-01_1.db",
        "store_2020-01-01_10.DB",
        "before_restore_20200101_000000.db",
        "before_migrate_20200101_000000.db",
        "notes.txt",
    };
    // Today's real date, and two fixed ones whose month back crosses a short February.
    for (const QDate today : {QDate::currentDate(), QDate(2026, 3, 1), QDate(2024, 3, 1)}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        now = QDateTime(today, QTime(12, 0));
        const QString dir = path(today.toString(Qt::ISODate));
        QDir().mkpath(dir);
        QStringList want = others;
        for (const Day& d : days) {
            const QString date = today.addDays(-d.days_ago).toString(Qt::ISODate);
            const auto name = [&](const QString& h) {
                return "store_" + date + (h.isEmpty() ? "" : "_" + h) + ".db";
            };
            for (const QString& h : d.hours)
                write_all(QDir(dir).filePath(name(h)), "x");
            for (const QString& h : d.kept)
                want << name(h);
        }
        for (const QString& o : others)
            write_all(QDir(dir).filePath(o), "x");
        _prune(dir);
        want.sort();
        EXPECT_EQ(names(dir), want);
    }
}

// A second folder that cannot take the copy, made by `setup`; empty when this machine cannot
// make it.
// A second folder that cannot take the copy, made under `root` by `setup`; empty when this
// machine cannot make it.
struct BadSecond {
    const char* what;
    std::function<QString(const QDir& root, std::unique_ptr<Mount>&)> setup;
};

TEST_F(Backups, SecondFolderFailsFirstStillCopiedAndRetried) {
    const QList<BadSecond> cases = {
        {"drive unplugged", [](const QDir& r, auto&) { return r.filePath("usb/E"); }},
        {"parent is a file",
         [](const QDir& r, auto&) {
             write_all(r.filePath("blocker"), "x");
             return r.filePath("blocker/copies");
         }},
        {"write-protected",
         [](const QDir& r, auto& m) {
             m = std::make_unique<Mount>(r.filePath("ro"), 1024, true);
             return m->ok ? r.filePath("ro") : QString();
         }},
        {"disk fills during the copy",
         [](const QDir& r, auto& m) {
             m = std::make_unique<Mount>(r.filePath("small"), 256);
             return m->ok ? r.filePath("small") : QString();
         }},
    };
    fill_shop(db(), 3000, 20, 100); // about a megabyte, more than the small disk holds
    for (const BadSecond& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Mount> mount;
        const QString second = c.setup(QDir(dir.path()), mount);
        if (second.isEmpty()) {
            std::printf("[  SKIPPED ] %s: mounting a disk is not permitted here\n", c.what);
            continue;
        }
        remove_db_files(in_bdir(HOUR10));
        remove_db_files(in_bdir(HOUR11));
        now = QDateTime(QDate(2026, 3, 1), QTime(10, 5));
        BK = {};
        put("backup2", "  " + second + " ");
        put("last_backup", "2026-02-20 09:00");
        put("last_backup2", "2026-02-20 09:00");
        const QString before = dump(db());

        EXPECT_FALSE(auto_backup(true));
        EXPECT_EQ(names(bdir()), QStringList{HOUR10});
        EXPECT_EQ(get("last_backup"), u"2026-03-01 10:05");
        EXPECT_EQ(get("last_backup2"), u"2026-02-20 09:00");
        EXPECT_TRUE(names(second).isEmpty());

        // Nothing changed since, yet the next timed run copies again.
        now = now.addSecs(3600);
        EXPECT_FALSE(auto_backup());
        EXPECT_EQ(names(bdir()), (QStringList{HOUR10, HOUR11}));
        EXPECT_TRUE(names(second).isEmpty());

        EXPECT_EQ(one(q("pragma integrity_check")).to_text(), u"ok");
        // the failure and its reason are kept for the owner's reminder
        const QString failure = get("backup2_failure").value_or(QString());
        EXPECT_TRUE(failure.startsWith(u"2026-03-01 11:05|")) << failure.toStdString();
        EXPECT_GT(failure.size(), 17);
        q("delete from settings where k='backup2_failure'");
        QString after = dump(db());
        EXPECT_EQ(after.remove(QRegularExpression("last_backup\\|[^|]*\\|")),
                  QString(before).remove(QRegularExpression("last_backup\\|[^|]*\\|")));
    }
    EXPECT_FALSE(QFileInfo::exists(path("usb"))); // the unplugged drive was not re-created
}

TEST_F(Backups, PluggedDriveCompletesTheNextRun) {
    put("backup2", path("usb"));
    EXPECT_FALSE(auto_backup(true));
    QDir().mkpath(path("usb"));
    now = now.addSecs(600);
    EXPECT_TRUE(auto_backup());
    EXPECT_EQ(names(path("usb")), QStringList{HOUR10});
    EXPECT_EQ(get("last_backup2"), u"2026-03-01 10:15");
    now = now.addSecs(3600);
    EXPECT_TRUE(auto_backup());
    EXPECT_EQ(names(path("usb")), QStringList{HOUR10});
}

TEST_F(Backups, FirstFolderUnwritableSecondStillGetsItsCopy) {
    write_all(bdir(), "not a folder");
    QDir().mkpath(path("usb"));
    put("backup2", path("usb"));
    EXPECT_FALSE(auto_backup(true));
    EXPECT_EQ(names(path("usb")), QStringList{HOUR10});
    EXPECT_EQ(get("last_backup"), std::nullopt);
    EXPECT_EQ(get("last_backup2"), u"2026-03-01 10:05");
    EXPECT_EQ(read_all(bdir()), "not a folder");
}

TEST_F(Backups, DiskFillingKeepsTheHoursEarlierCopy) {
    Mount small(bdir(), 512);
    if (!small.ok) GTEST_SKIP() << NO_SMALL_DISK;
    add_product("A");
    ASSERT_TRUE(auto_backup(true));
    fill_shop(db(), 4000, 20, 100);
    const QString before = dump(db());
    now = now.addSecs(1800);
    EXPECT_FALSE(auto_backup());
    EXPECT_EQ(names(bdir()), QStringList{HOUR10}); // the partial ".tmp" is gone
    EXPECT_EQ(products_in(in_bdir(HOUR10)), 1);
    EXPECT_EQ(get("last_backup"), u"2026-03-01 10:05");
    // only the failure was written, for the owner to see
    EXPECT_TRUE(get("backup_failure"));
    q("delete from settings where k='backup_failure'");
    EXPECT_EQ(dump(db()), before);
    EXPECT_FALSE(auto_backup()); // tried again at the next run
    EXPECT_TRUE(get("backup_failure")->startsWith(u"2026-03-01 10:35|"));
}

// A copy damaged between its writing and its check (a failing disk, a drive pulled out) never
// takes the place of a good one, lets retention delete nothing, and is told to the owner.
TEST_F(Backups, ADamagedCopyNeverReplacesAGoodOneAndIsTold) {
    QDir().mkpath(path("usb"));
    put("backup2", path("usb"));
    add_product("A");
    ASSERT_TRUE(auto_backup(true));
    // copies of an older day that retention thins to one once a copy succeeds
    for (const QString& folder : {bdir(), path("usb")})
        for (const char* old : {"store_2026-02-20_09.db", "store_2026-02-20_10.db"})
            QFile::copy(QDir(folder).filePath(HOUR10), QDir(folder).filePath(QLatin1String(old)));
    const struct {
        const char* name;
        Damage how;
        QString folder; // whose copy is damaged
    } cases[] = {
        {"header of the local copy", Damage::first_page, bdir()},
        {"a page in the middle of the local copy", Damage::middle_page, bdir()},
        {"the second folder's copy", Damage::first_page, path("usb")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill_shop(db(), 300, 50); // enough pages for one in the middle
        now = now.addSecs(60);
        const QStringList before = names(c.folder);
        const QString folder_copy = QDir(c.folder).filePath(HOUR10);
        const qint64 good = products_in(folder_copy);
        COPY_WRITTEN = [&](const QString& written) {
            if (written.startsWith(c.folder)) damage(written, c.how);
        };
        EXPECT_FALSE(auto_backup(true));
        COPY_WRITTEN = {};
        EXPECT_EQ(products_in(folder_copy), good); // the good copy of this hour, untouched
        EXPECT_EQ(names(c.folder), before);        // nothing pruned, no ".tmp" left
        const BackupStatus status = backup_status();
        EXPECT_EQ(status.failed_at, now.toString(u"yyyy-MM-dd HH:mm"_qs));
        EXPECT_TRUE(status.failure_reason.startsWith(u"النسخة لم تنجح في فحص السلامة"))
            << status.failure_reason.toStdString();
        EXPECT_EQ(status.last_verified, c.folder == bdir() ? u"2026-03-01 10:05"_qs
                                                           : now.toString(u"yyyy-MM-dd HH:mm"_qs));
        EXPECT_TRUE(backup_status_line(status).contains(u"⚠ فشلت نسخة"));
    }
    // the next good copy mends it: the failure is gone and retention runs again
    now = now.addSecs(60);
    EXPECT_TRUE(auto_backup(true));
    EXPECT_FALSE(backup_status().failed_at);
    EXPECT_EQ(names(bdir()), (QStringList{u"store_2026-02-20_10.db"_qs, HOUR10}));
    EXPECT_GT(products_in(in_bdir(HOUR10)), 1);
}

} // namespace
