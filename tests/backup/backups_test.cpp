#include "backup/backups.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "fixture.h"
#include "ledger/money.h"

#include <QFile>
#include <QFileInfo>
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
    EXPECT_EQ(get(u"last_backup"_qs), u"2026-03-01 10:05");

    now = now.addSecs(3600);
    EXPECT_TRUE(auto_backup());
    bk_tick();
    EXPECT_EQ(names(bdir()), QStringList{HOUR10});

    put(u"nag_day"_qs, u"2026-03-01"_qs); // the reminder's own write is a change too
    EXPECT_TRUE(auto_backup());
    EXPECT_EQ(names(bdir()), (QStringList{HOUR10, HOUR11}));
    EXPECT_EQ(get(u"last_backup"_qs), u"2026-03-01 11:05");

    // The stamp written by that run does not make the next one copy.
    now = now.addSecs(3600);
    EXPECT_TRUE(auto_backup());
    EXPECT_EQ(names(bdir()).size(), 2);
}

TEST_F(Backups, ABackgroundCopyLeavesTheCounterFreeAndCopiesAgainWhatItMissed) {
    add_product(u"A"_qs);
    QDir().mkpath(path(u"usb"_qs));
    put(u"backup2"_qs, path(u"usb"_qs));
    std::optional<bool> result;
    backup_in_background(true, [&](bool all) { result = all; });
    EXPECT_TRUE(backup_running());
    add_product(u"B"_qs);           // the counter goes on writing meanwhile
    backup_in_background(true); // asked again: the copy under way is that one
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    EXPECT_TRUE(*result);
    EXPECT_FALSE(backup_running());
    EXPECT_EQ(names(bdir()), QStringList{HOUR10});
    EXPECT_EQ(names(path(u"usb"_qs)), QStringList{HOUR10}); // no ".tmp" left in either
    EXPECT_EQ(read_all(QDir(path(u"usb"_qs)).filePath(HOUR10)), read_all(in_bdir(HOUR10)));
    EXPECT_EQ(get(u"last_backup"_qs), u"2026-03-01 10:05");
    EXPECT_EQ(get(u"last_backup2"_qs), u"2026-03-01 10:05");
    {
        Db copy(in_bdir(HOUR10), true);
        EXPECT_EQ(one(copy.qr(u"pragma integrity_check"_qs)).to_text(), u"ok");
    }
    // "B" came after the copy began: the next timed run copies again
    now = now.addSecs(3600);
    ASSERT_TRUE(auto_backup());
    EXPECT_EQ(products_in(in_bdir(HOUR11)), 2);

    // a second folder that is gone: the local copy is made, the run is not complete
    put(u"backup2"_qs, path(u"gone"_qs));
    result.reset();
    backup_in_background(true, [&](bool all) { result = all; });
    wait_for_backup();
    EXPECT_EQ(result, false);
    EXPECT_EQ(get(u"last_backup2"_qs), u"2026-03-01 11:05");
    EXPECT_FALSE(QFileInfo::exists(path(u"gone"_qs)));
}

TEST_F(Backups, OneFilePerHourHoldingTheLaterStateOnItsOwn) {
    // What an interrupted run left: a half-written copy and its journal.
    QDir().mkpath(bdir());
    write_all(in_bdir(HOUR10 + u".tmp"_qs), random_bytes(8192));
    write_all(in_bdir(HOUR10 + u".tmp-journal"_qs), random_bytes(4096));
    add_product(u"A"_qs);
    ASSERT_TRUE(auto_backup());
    now = now.addSecs(600);
    add_product(u"B"_qs);
    ASSERT_TRUE(auto_backup());
    EXPECT_EQ(names(bdir()), QStringList{HOUR10}); // no ".tmp", no log beside it
    EXPECT_EQ(products_in(in_bdir(HOUR10)), 2);
    {
        Db copy(in_bdir(HOUR10), true);
        EXPECT_EQ(one(copy.qr(u"pragma journal_mode"_qs)).to_text(), u"delete");
        EXPECT_EQ(one(copy.qr(u"pragma integrity_check"_qs)).to_text(), u"ok");
    }
    EXPECT_EQ(names(bdir()), QStringList{HOUR10}); // reading it left nothing behind
}

TEST_F(Backups, OpenScopeIsNeitherCutNorCopied) {
    {
        Tx tx;
        qr(u"insert into products(code) values('X')"_qs);
        EXPECT_FALSE(auto_backup(true));
        EXPECT_TRUE(db().in_tx());
        qr(u"insert into products(code) values('Y')"_qs);
    }
    EXPECT_EQ(one(q(u"select count(*) from products"_qs)).to_int(), 2);
    EXPECT_TRUE(names(bdir()).isEmpty());
}

TEST_F(Backups, DamagedDatabaseNeverReplacesGoodCopies) {
    add_product(u"A"_qs);
    ASSERT_TRUE(auto_backup(true));
    const QByteArray good = read_all(in_bdir(HOUR10));
    session().database_healthy = false; // the start's health check failed
    add_product(u"B"_qs);
    EXPECT_FALSE(auto_backup(true));
    now = now.addSecs(3600);
    on_close();
    EXPECT_EQ(names(bdir()), QStringList{HOUR10});
    EXPECT_EQ(read_all(in_bdir(HOUR10)), good);
}

TEST_F(Backups, ClosingCopiesEvenWithoutChangeAndEmptiesTheLog) {
    ASSERT_TRUE(auto_backup(true));
    add_product(u"A"_qs);
    ASSERT_TRUE(auto_backup());
    now = now.addSecs(3600);
    int ended = 0;
    on_close([&] { ++ended; });
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(names(bdir()), (QStringList{HOUR10, HOUR11}));
    EXPECT_EQ(products_in(in_bdir(HOUR11)), 1);
    EXPECT_EQ(QFileInfo(session().database_path + u"-wal"_qs).size(), 0);
}

TEST_F(Backups, TheOwnerReadsWhenTheLastGoodCopyWasTakenAndIsWarnedOnlyWhenNoneOrOld) {
    const QDateTime at(QDate(2026, 3, 4), QTime(10, 5));
    const auto stamp = [&](qint64 minutes_before) {
        return at.addSecs(-60 * minutes_before).toString(u"yyyy-MM-dd HH:mm"_qs);
    };
    const struct {
        std::optional<QString> last;
        std::optional<QString> failed;
        QString says;
        Tone tone;
    } cases[] = {
        {std::nullopt, std::nullopt, u"لم تُؤخذ نسخة احتياطية بعد"_qs, Tone::bad},
        {stamp(0), std::nullopt, u"(الآن)"_qs, Tone::good},
        {stamp(5), std::nullopt, u"(منذ 5 دقائق)"_qs, Tone::good},
        {stamp(125), std::nullopt, u"(منذ ساعتين)"_qs, Tone::good},
        {stamp(71 * 60), std::nullopt, u"(منذ يومين)"_qs, Tone::good},
        {stamp(80 * 60), std::nullopt, u"(منذ 3 أيام)"_qs, Tone::caution},
        {stamp(30 * 24 * 60), std::nullopt, u"(منذ 30 يوماً)"_qs, Tone::caution},
        {stamp(5), stamp(1), u"⚠ فشلت نسخة"_qs, Tone::bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        const BackupLine line = backup_status_line({c.last, c.failed, {}}, at);
        EXPECT_TRUE(line.text.contains(c.says)) << line.text.toStdString();
        EXPECT_EQ(line.tone, c.tone);
        if (c.last) {
            EXPECT_TRUE(line.text.contains(left_to_right(*c.last))); // read as written
        }
    }

    // A shop file copied in has no stamp: the newest copy in the folder tells the time.
    ASSERT_TRUE(auto_backup(true));
    q(u"delete from settings where k='last_backup'"_qs);
    const auto status = backup_status();
    ASSERT_TRUE(status.last_verified);
    EXPECT_EQ(*status.last_verified,
              QFileInfo(in_bdir(HOUR10)).lastModified().toString(u"yyyy-MM-dd HH:mm"_qs));
}

struct Day {
    int days_ago;
    QStringList hours; // "" is a copy without an hour
    QStringList kept;
};

TEST_F(Backups, RetentionKeepsHoursThenDaysThenNothing) {
    const QList<Day> days = {
        {0, {u"08"_qs, u"13"_qs, u"23"_qs}, {u"08"_qs, u"13"_qs, u"23"_qs}},
        {1, {u"00"_qs, u"12"_qs}, {u"00"_qs, u"12"_qs}},
        {2, {u"05"_qs, u"22"_qs}, {u"05"_qs, u"22"_qs}},
        {3, {u"09"_qs, u"17"_qs, u"21"_qs}, {u"21"_qs}},
        {10, {u"08"_qs, u"19"_qs, u""_qs}, {u""_qs}},
        {30, {u"10"_qs, u"11"_qs}, {u"11"_qs}},
        {31, {u"10"_qs, u"23"_qs, u""_qs}, {}},
        {45, {u""_qs}, {}},
        {-1, {u"10"_qs}, {u"10"_qs}}, // a clock set back: keep
    };
    const QStringList others = {
        u"store_2026-13-01_10.db"_qs,
        u"store_2020-02-30.db"_qs,
        u"store_2020-01-01_10.db.tmp"_qs,
        u"store_2020-01-01_1.db"_qs,
        u"store_2020-01-01_10.DB"_qs,
        u"before_restore_20200101_000000.db"_qs,
        u"before_migrate_20200101_000000.db"_qs,
        u"notes.txt"_qs,
    };
    // Today's real date, and two fixed ones whose month back crosses a short February.
    for (const QDate today : {QDate::currentDate(), QDate(2026, 3, 1), QDate(2024, 3, 1)}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        now = QDateTime(today, QTime(12, 0));
        const QString day_folder = path(today.toString(Qt::ISODate));
        QDir().mkpath(day_folder);
        QStringList want = others;
        for (const Day& d : days) {
            const QString date = today.addDays(-d.days_ago).toString(Qt::ISODate);
            const auto name = [&](const QString& h) {
                return u"store_"_qs + date + (h.isEmpty() ? u""_qs : u"_"_qs + h) + u".db"_qs;
            };
            for (const QString& h : d.hours)
                write_all(QDir(day_folder).filePath(name(h)), "x");
            for (const QString& h : d.kept)
                want << name(h);
        }
        for (const QString& o : others)
            write_all(QDir(day_folder).filePath(o), "x");
        prune_backups(day_folder);
        want.sort();
        EXPECT_EQ(names(day_folder), want);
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
        {"drive unplugged", [](const QDir& r, auto&) { return r.filePath(u"usb/E"_qs); }},
        {"parent is a file",
         [](const QDir& r, auto&) {
             write_all(r.filePath(u"blocker"_qs), "x");
             return r.filePath(u"blocker/copies"_qs);
         }},
        {"write-protected",
         [](const QDir& r, auto& m) {
             m = std::make_unique<Mount>(r.filePath(u"ro"_qs), 1024, true);
             return m->ok ? r.filePath(u"ro"_qs) : QString();
         }},
        {"disk fills during the copy",
         [](const QDir& r, auto& m) {
             m = std::make_unique<Mount>(r.filePath(u"small"_qs), 256);
             return m->ok ? r.filePath(u"small"_qs) : QString();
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
        session().backup_changes = -1;
        put(u"backup2"_qs, u"  "_qs + second + u" "_qs);
        put(u"last_backup"_qs, u"2026-02-20 09:00"_qs);
        put(u"last_backup2"_qs, u"2026-02-20 09:00"_qs);
        const QString before = dump(db());

        EXPECT_FALSE(auto_backup(true));
        EXPECT_EQ(names(bdir()), QStringList{HOUR10});
        EXPECT_EQ(get(u"last_backup"_qs), u"2026-03-01 10:05");
        EXPECT_EQ(get(u"last_backup2"_qs), u"2026-02-20 09:00");
        EXPECT_TRUE(names(second).isEmpty());

        // Nothing changed since, yet the next timed run copies again.
        now = now.addSecs(3600);
        EXPECT_FALSE(auto_backup());
        EXPECT_EQ(names(bdir()), (QStringList{HOUR10, HOUR11}));
        EXPECT_TRUE(names(second).isEmpty());

        EXPECT_EQ(one(q(u"pragma integrity_check"_qs)).to_text(), u"ok");
        // the failure and its reason are kept for the owner's reminder
        const QString failure = get(u"backup2_failure"_qs).value_or(QString());
        EXPECT_TRUE(failure.startsWith(u"2026-03-01 11:05|")) << failure.toStdString();
        EXPECT_GT(failure.size(), 17);
        q(u"delete from settings where k='backup2_failure'"_qs);
        QString after = dump(db());
        EXPECT_EQ(after.remove(QRegularExpression(u"last_backup\\|[^|]*\\|"_qs)),
                  QString(before).remove(QRegularExpression(u"last_backup\\|[^|]*\\|"_qs)));
    }
    EXPECT_FALSE(QFileInfo::exists(path(u"usb"_qs))); // the unplugged drive was not re-created
}

TEST_F(Backups, PluggedDriveCompletesTheNextRun) {
    put(u"backup2"_qs, path(u"usb"_qs));
    EXPECT_FALSE(auto_backup(true));
    QDir().mkpath(path(u"usb"_qs));
    now = now.addSecs(600);
    EXPECT_TRUE(auto_backup());
    EXPECT_EQ(names(path(u"usb"_qs)), QStringList{HOUR10});
    EXPECT_EQ(get(u"last_backup2"_qs), u"2026-03-01 10:15");
    now = now.addSecs(3600);
    EXPECT_TRUE(auto_backup());
    EXPECT_EQ(names(path(u"usb"_qs)), QStringList{HOUR10});
}

TEST_F(Backups, FirstFolderUnwritableSecondStillGetsItsCopy) {
    write_all(bdir(), "not a folder");
    QDir().mkpath(path(u"usb"_qs));
    put(u"backup2"_qs, path(u"usb"_qs));
    EXPECT_FALSE(auto_backup(true));
    EXPECT_EQ(names(path(u"usb"_qs)), QStringList{HOUR10});
    EXPECT_EQ(get(u"last_backup"_qs), std::nullopt);
    EXPECT_EQ(get(u"last_backup2"_qs), u"2026-03-01 10:05");
    EXPECT_EQ(read_all(bdir()), "not a folder");
}

TEST_F(Backups, DiskFillingKeepsTheHoursEarlierCopy) {
    Mount small(bdir(), 512);
    if (!small.ok) GTEST_SKIP() << NO_SMALL_DISK;
    add_product(u"A"_qs);
    ASSERT_TRUE(auto_backup(true));
    fill_shop(db(), 4000, 20, 100);
    const QString before = dump(db());
    now = now.addSecs(1800);
    EXPECT_FALSE(auto_backup());
    EXPECT_EQ(names(bdir()), QStringList{HOUR10}); // the partial ".tmp" is gone
    EXPECT_EQ(products_in(in_bdir(HOUR10)), 1);
    EXPECT_EQ(get(u"last_backup"_qs), u"2026-03-01 10:05");
    // only the failure was written, for the owner to see
    EXPECT_TRUE(get(u"backup_failure"_qs));
    q(u"delete from settings where k='backup_failure'"_qs);
    EXPECT_EQ(dump(db()), before);
    EXPECT_FALSE(auto_backup()); // tried again at the next run
    EXPECT_TRUE(get(u"backup_failure"_qs)->startsWith(u"2026-03-01 10:35|"));
}

// A copy damaged between its writing and its check (a failing disk, a drive pulled out) never
// takes the place of a good one, lets retention delete nothing, and is told to the owner.
TEST_F(Backups, ADamagedCopyNeverReplacesAGoodOneAndIsTold) {
    QDir().mkpath(path(u"usb"_qs));
    put(u"backup2"_qs, path(u"usb"_qs));
    add_product(u"A"_qs);
    ASSERT_TRUE(auto_backup(true));
    // copies of an older day that retention thins to one once a copy succeeds
    for (const QString& folder : {bdir(), path(u"usb"_qs)})
        for (const char* old : {"store_2026-02-20_09.db", "store_2026-02-20_10.db"})
            QFile::copy(QDir(folder).filePath(HOUR10), QDir(folder).filePath(QLatin1String(old)));
    const struct {
        const char* name;
        Damage how;
        QString folder; // whose copy is damaged
    } cases[] = {
        {"header of the local copy", Damage::first_page, bdir()},
        {"a page in the middle of the local copy", Damage::middle_page, bdir()},
        {"the second folder's copy", Damage::first_page, path(u"usb"_qs)},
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
        EXPECT_TRUE(backup_status_line(status).text.contains(u"⚠ فشلت نسخة"));
        EXPECT_EQ(backup_status_line(status).tone, Tone::bad);
    }
    // the next good copy mends it: the failure is gone and retention runs again
    now = now.addSecs(60);
    EXPECT_TRUE(auto_backup(true));
    EXPECT_FALSE(backup_status().failed_at);
    EXPECT_EQ(names(bdir()), (QStringList{u"store_2026-02-20_10.db"_qs, HOUR10}));
    EXPECT_GT(products_in(in_bdir(HOUR10)), 1);
}

} // namespace
