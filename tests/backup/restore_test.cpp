/*
 * Drives restore_backup from the file choice to the last message, checking both what the user was
 * shown and what became of the data. The fixture fills a live shop and keeps its dump in `before`.
 * A test queues its answers in `ask`, runs the restore, then reads the recorded boxes from
 * `ask.asked` and compares dumps. An unusable file must be turned down before the confirmation,
 * while a later failure must leave the old data in place. A test that changes the live shop has to
 * take `before` again.
 */
#include "backup/restore.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "fixture.h"
#include "support/script_ask.h"

#include <QFile>

using namespace rf;
using namespace rf::test;

namespace {

const QString INVALID = QStringLiteral("ملف غير صالح");
// The two openings tell the stages apart: this one belongs to a file refused before the
// confirmation, FAILED_TEXT to a restore that broke off after it.
const QString INVALID_TEXT = QStringLiteral("تعذّر استخدام هذا الملف كنسخة احتياطية.\n");
const QString FAILED_TEXT = QStringLiteral("فشل الاسترجاع، وبقيت البيانات الحالية كما هي.\n");
const QString DAMAGED = QStringLiteral("الملف تالف");
const QString NOT_OURS = QStringLiteral("هذا الملف ليس نسخة من برنامج رفون");

class Restore : public BackupStore {
  protected:
    void SetUp() override {
        BackupStore::SetUp();
        fill_shop(db(), 3, 2);
        put(u"shop"_qs, u"محل الأمل"_qs);
        load_settings();
        // Taken last, once the rows and the shop name are in, so that it matches the state each
        // restore starts from.
        before = dump(db());
    }
    // Restores `file`, answering yes to the confirmation.
    bool restore(const QString& file, bool yes = true) {
        // Answers are listed in the order of the questions: the file, then the confirmation.
        // Assigning replaces whatever an earlier refused file left unused.
        ask.answers = {file, yes};
        return restore_backup(ask, u"owner"_qs);
    }
    QStringList kinds() const {
        QStringList k;
        for (const Asked& a : ask.asked)
            k << a.kind;
        return k;
    }
    // The prefix keeps timed backups and the copies made before an upgrade out of the count.
    QStringList safety_copies() const { return names(bdir(), u"before_restore_*"_qs); }
    // The live data and everything of the backup folder are as they were.
    void expect_nothing_changed() {
        EXPECT_EQ(dump(db()), before);
        EXPECT_TRUE(safety_copies().isEmpty());
        EXPECT_EQ(session().shop_name, u"محل الأمل");
    }

    ScriptAsk ask;
    QString before;
};

TEST_F(Restore, OnlyTheOwnerRestores) {
    for (const QString& role : {KEEPER, CASHIER}) {
        ScriptAsk a;
        // A file and a yes stand ready, so a missing role check would get past the warning; the
        // single recorded box shows that the chooser did not even open.
        a.answers = {path(u"b.db"_qs), true};
        EXPECT_FALSE(restore_backup(a, role));
        ASSERT_EQ(a.asked.size(), 1);
        EXPECT_EQ(a.asked[0].kind, u"warn");
        EXPECT_EQ(a.asked[0].title, u"غير مسموح");
        EXPECT_EQ(a.asked[0].text, u"الاسترجاع لصاحب المحل فقط");
    }
}

struct BadFile {
    const char* what;
    // Writes the bad file at the given path; the missing-file case leaves this empty on purpose.
    std::function<void(const QString&)> make;
    QString reason; // empty: SQLite's own text
};

TEST_F(Restore, UnusableFileChangesNothing) {
    const QList<BadFile> cases = {
        {"text file", [](const QString& p) { write_all(p, "اسم,سعر\nشاي,5\n"); }, {}},
        {"random bytes", [](const QString& p) { write_all(p, random_bytes(20000)); }, {}},
        {"empty file", [](const QString& p) { write_all(p, ""); }, NOT_OURS},
        {"another program's database",
         [](const QString& p) {
             // Three of the table names match a shop's, but there is no inv table and the columns
             // differ, so sharing some names must not be enough.
             Db d(p);
             d.script(u"create table products(id, name); create table items(id);"_qs
                      "create table settings(k, v); insert into products values(1, 'x');");
         },
         NOT_OURS},
        {"backup with a garbage page",
         [](const QString& p) {
             make_shop_file(p, 3000, 50);
             damage(p, Damage::middle_page);
         },
         {}},
        {"backup whose index no longer matches its table",
         [](const QString& p) {
             // The pages themselves remain readable here; the mismatch shows up when index and
             // table are compared.
             make_shop_file(p, 30, 50);
             damage(p, Damage::stale_index);
         },
         DAMAGED},
        {"truncated backup",
         [](const QString& p) {
             make_shop_file(p, 3000, 50);
             damage(p, Damage::truncated);
         },
         {}},
        {"missing file", [](const QString&) {}, {}},
    };
    int i = 0;
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, such as bad1/b.db, so the listing taken below holds
        // nothing from the other cases.
        const QString file = path(QStringLiteral("bad%1/b.db").arg(++i));
        QDir().mkpath(QFileInfo(file).path());
        c.make(file);
        // For the missing file both snapshots are empty, so the comparisons at the end also prove
        // that the restore did not create it.
        const QByteArray bytes = read_all(file);
        const QStringList beside = names(QFileInfo(file).path());
        ask.asked.clear();
        EXPECT_FALSE(restore(file));
        EXPECT_EQ(kinds(), (QStringList{u"open_file"_qs, u"error"_qs}));
        EXPECT_EQ(ask.last().title, INVALID);
        EXPECT_TRUE(ask.last().text.startsWith(INVALID_TEXT)) << ask.last().text.toStdString();
        // Cuts off the fixed opening, leaving the reason to be compared alone.
        const QString reason = ask.last().text.mid(INVALID_TEXT.size());
        if (c.reason.isEmpty())
            EXPECT_FALSE(reason.isEmpty());
        else
            EXPECT_EQ(reason, c.reason);
        expect_nothing_changed();
        EXPECT_EQ(read_all(file), bytes);
        EXPECT_EQ(names(QFileInfo(file).path()), beside); // no log or journal left beside it
    }
}

TEST_F(Restore, CancelOrNoChangesNothing) {
    make_shop_file(path(u"b.db"_qs), 4, 3);
    EXPECT_FALSE(restore_backup(ask, u"owner"_qs)); // the file dialog closed
    EXPECT_EQ(kinds(), QStringList{u"open_file"_qs});
    EXPECT_FALSE(restore(path(u"b.db"_qs), false));
    // The list was not cleared in between: the first open_file is from the closed dialog, the
    // other two boxes from the restore answered with no.
    EXPECT_EQ(kinds(), (QStringList{u"open_file"_qs, u"open_file"_qs, u"yes_no"_qs}));
    expect_nothing_changed();
}

TEST_F(Restore, ReplacesTheDataAndKeepsASafetyCopy) {
    make_shop_file(path(u"b.db"_qs), 4, 3, u"محل النور"_qs);
    {
        Db b(path(u"b.db"_qs));
        // A setting that the live shop was not given, so the check on the currency's decimals
        // shows that settings were loaded again after the restore.
        b.q(u"insert into settings values('cur_dec', '3')"_qs);
        b.qr(u"pragma journal_mode=delete"_qs);
    }
    const QByteArray chosen = read_all(path(u"b.db"_qs));
    // With a backup already taken, the timed run at the end cannot succeed merely because there
    // had been none.
    ASSERT_TRUE(auto_backup(true));
    before = dump(db());
    session().database_healthy = false; // as if the health check had failed since
    // Stays -1 if the callback is not run; 2 means it ran after the chooser and the confirmation
    // but before the info box was recorded.
    qsizetype asked_at_retitle = -1;
    ask.answers = {path(u"b.db"_qs), true};
    ASSERT_TRUE(restore_backup(ask, u"owner"_qs, [&] { asked_at_retitle = ask.asked.size(); }));

    EXPECT_EQ(kinds(), (QStringList{u"open_file"_qs, u"yes_no"_qs, u"info"_qs}));
    EXPECT_EQ(ask.asked[0].title, u"اختر ملف النسخة الاحتياطية");
    EXPECT_EQ(ask.asked[1].title, u"تأكيد الاسترجاع");
    EXPECT_EQ(ask.asked[1].text,
              u"هذه النسخة تحتوي على 4 صنف و3 فاتورة (آخر فاتورة: 2026-01-03).\n\n"
              u"ستُستبدل كل البيانات الحالية بها. وستؤخذ نسخة أمان من البيانات الحالية أولاً.\n\n"
              u"هل تريد المتابعة؟");
    EXPECT_EQ(ask.asked[2].title, u"تم");
    EXPECT_EQ(ask.asked[2].text,
              u"تم استرجاع النسخة بنجاح.\n(حُفظت نسخة أمان من البيانات القديمة في مجلد backup)");
    EXPECT_EQ(asked_at_retitle, 2); // the title changes before the final message

    {
        Db b(path(u"b.db"_qs), true);
        EXPECT_EQ(dump(db()), dump(b));
    }
    // The chosen backup is a source to read from, so its bytes must be the same afterwards.
    EXPECT_EQ(read_all(path(u"b.db"_qs)), chosen);
    EXPECT_EQ(safety_copies(), QStringList{u"before_restore_20260301_100500.db"_qs});
    {
        Db s(in_bdir(u"before_restore_20260301_100500.db"_qs), true);
        EXPECT_EQ(dump(s), before);
    }
    EXPECT_EQ(session().shop_name, u"محل النور");
    EXPECT_EQ(session().currency.dec, 3);
    EXPECT_TRUE(session().database_healthy);
    // The chosen file was left in delete mode, and the live database must not take that over.
    EXPECT_EQ(one(q(u"pragma journal_mode"_qs)).to_text(), u"wal");

    // The next timed run copies the restored data although nothing changed since.
    now = now.addSecs(3600);
    EXPECT_TRUE(auto_backup());
    // One hour after 10:05 gives the suffix 11, and 4 products are the restored shop's, where the
    // old one had 3.
    EXPECT_EQ(products_in(in_bdir(u"store_2026-03-01_11.db"_qs)), 4);
}

TEST_F(Restore, EmptyBackupShowsADashAndKeepsTheShopName) {
    // A null name leaves the setting out and an empty one stores a blank; both must end with the
    // old shop name in the session.
    for (const QString& shop : {QString(), QStringLiteral("")}) {
        const QString file = path(shop.isNull() ? u"none.db"_qs : u"empty.db"_qs);
        make_shop_file(file, 0, 0, shop);
        ask.asked.clear();
        ASSERT_TRUE(restore(file));
        EXPECT_TRUE(
            ask.asked[1].text.startsWith(u"هذه النسخة تحتوي على 0 صنف و0 فاتورة (آخر فاتورة: -)."));
        EXPECT_EQ(session().shop_name, u"محل الأمل");
        // Safety copies are named to the second, so the next restore needs a later time to get a
        // name of its own.
        now = now.addSecs(1);
    }
}

TEST_F(Restore, EightRestoresKeepTheFiveNewestSafetyCopies) {
    make_shop_file(path(u"b.db"_qs), 2, 1);
    QDir().mkpath(bdir());
    // Older than all the safety copies made below but with another prefix, so clearing out old
    // ones must pass it by.
    write_all(in_bdir(u"before_migrate_20200101_000000.db"_qs), "x");
    QStringList stamps;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(restore(path(u"b.db"_qs)));
        stamps << u"before_restore_"_qs + now.toString(u"yyyyMMdd_HHmmss"_qs) + u".db"_qs;
        now = now.addSecs(61);
    }
    // Names sort by time, so dropping the first 3 of 8 leaves the five newest, from 10:08:03 to
    // 10:12:07.
    EXPECT_EQ(safety_copies(), stamps.mid(3));
    EXPECT_TRUE(QFile::exists(in_bdir(u"before_migrate_20200101_000000.db"_qs)));
}

TEST_F(Restore, OlderVersionsBackupIsUpgraded) {
    {
        Db old(path(u"old.db"_qs));
        // These tables lack tax, trate and lastbuy, and no index is created on inv. The page size
        // has to come before the first table, because SQLite fixes it when the file is first
        // written.
        old.script(QStringLiteral(
            "pragma page_size=1024;"
            "create table products(id integer primary key, code text unique, name text, cat text,"
            " unit text, buy real default 0, sell real default 0, minq real default 0,"
            " qty real default 0);"
            "create table inv(id integer primary key, kind text, date text, party integer,"
            " total real, disc real default 0, paid real default 0, note text);"
            "create table items(id integer primary key, inv integer, prod integer, qty real,"
            " price real);"
            "create table settings(k text primary key, v text);"
            "create table pay(id integer primary key, date text, party integer, amount real,"
            " note text);"
            "insert into products(id, code, name) values(1, 'P1', 'شاي');"
            "insert into inv(id, kind, date, total) values(3, 'sale', '2024-05-01', 10),"
            " (7, 'sale', '2024-05-02', 20);"));
    }
    ASSERT_TRUE(restore(path(u"old.db"_qs)));
    // Ids 3 and 7 make two invoices, so the figure has to be a count and not the highest id.
    EXPECT_TRUE(ask.asked[1].text.contains(u"1 صنف و2 فاتورة (آخر فاتورة: 2024-05-02)"));
    EXPECT_EQ(names(bdir(), u"before_migrate_*"_qs).size(), 1);
    // Naming both columns makes the query fail if the upgrade left either of them out.
    EXPECT_EQ(one(q(u"select tax + trate from inv where id = 3"_qs)).to_real(), 0);
    EXPECT_EQ(one(q(u"select count(*) from pragma_table_info('products') where name = 'lastbuy'"_qs))
                  .to_int(),
              1);
    q(u"insert into inv(kind, date, total) values('sale', '2026-03-01', 5)"_qs);
    // The restored invoices keep their ids, so a new one follows 7.
    EXPECT_EQ(one(q(u"select max(id) from inv"_qs)).to_int(), 8);
    EXPECT_EQ(one(q(u"select count(*) from sqlite_master where type = 'index' and tbl_name = 'inv'"_qs))
                  .to_int(),
              6);
    EXPECT_EQ(one(q(u"pragma integrity_check"_qs)).to_text(), u"ok");
}

TEST_F(Restore, FailedSafetyCopyStopsBeforeTheLiveData) {
    make_shop_file(path(u"b.db"_qs), 4, 3, u"محل النور"_qs);
    write_all(bdir(), "not a folder"); // the backup folder cannot be made
    EXPECT_FALSE(restore(path(u"b.db"_qs)));
    EXPECT_EQ(ask.last().kind, u"error");
    EXPECT_EQ(ask.last().title, u"خطأ");
    EXPECT_TRUE(ask.last().text.startsWith(FAILED_TEXT)) << ask.last().text.toStdString();
    // The path must be free again, because Mount makes a folder there.
    QFile::remove(bdir());

    fill_shop(db(), 3000, 10, 100); // more than the small disk below holds
    // The live shop has just grown, so the dump from SetUp no longer describes it.
    before = dump(db());
    // The padding alone outgrows this disk: 3000 names of 100 two-byte letters take about 600 KB
    // against 256.
    Mount small(bdir(), 256);
    if (!small.ok) GTEST_SKIP() << NO_SMALL_DISK;
    ask.asked.clear();
    EXPECT_FALSE(restore(path(u"b.db"_qs)));
    EXPECT_EQ(ask.last().title, u"خطأ");
    EXPECT_TRUE(ask.last().text.startsWith(FAILED_TEXT));
    expect_nothing_changed();
    EXPECT_TRUE(names(bdir()).isEmpty()); // no partial safety copy
}

TEST_F(Restore, BackupThatCannotBePreparedIsUndone) {
    // Passes every check, yet the schema cannot be prepared on it: the old data goes back in.
    {
        Db odd(path(u"odd.db"_qs));
        odd.script(u"create table products(id integer primary key, code text);"_qs
                   "create table inv(id integer primary key, date text);"
                   "create table items(id integer primary key);"
                   "create table settings(k text primary key, v text);"
                   "insert into settings values('shop', 'غريب');");
    }
    EXPECT_FALSE(restore(path(u"odd.db"_qs)));
    EXPECT_EQ(ask.last().title, u"خطأ");
    EXPECT_TRUE(ask.last().text.startsWith(FAILED_TEXT)) << ask.last().text.toStdString();
    EXPECT_EQ(dump(db()), before);
    // The odd file carries another shop name, which would show here if its settings had stayed
    // loaded after the undo.
    EXPECT_EQ(session().shop_name, u"محل الأمل");
    EXPECT_TRUE(session().database_healthy);
    EXPECT_EQ(one(q(u"pragma integrity_check"_qs)).to_text(), u"ok");
    EXPECT_EQ(one(q(u"pragma journal_mode"_qs)).to_text(), u"wal");
}

TEST_F(Restore, DiskFillingDuringTheReplacementLeavesTheLiveData) {
    // The data folder on a disk with room for the shop and its safety copy, not for the
    // much bigger backup.
    close_db();
    const QString disk = path(u"disk"_qs);
    Mount small(disk, 1024);
    if (!small.ok) GTEST_SKIP() << NO_SMALL_DISK;
    // The session must point at the small disk before the database is opened, so that the live
    // file is created there and the replacement runs out of room.
    session().data_folder = disk;
    session().database_path = QDir(disk).filePath(u"store.db"_qs);
    open_db(session().database_path);
    init_schema();
    fill_shop(db(), 3, 2);
    put(u"shop"_qs, u"محل الأمل"_qs);
    // This is a new database, not the one from SetUp, so it needs a dump of its own.
    before = dump(db());
    // Written outside the small disk. Its names alone take about 2.4 MB (6000 of 200 two-byte
    // letters), well over the 1024 KB available.
    make_shop_file(path(u"big.db"_qs), 6000, 100, u"محل النور"_qs, 200);

    EXPECT_FALSE(restore(path(u"big.db"_qs)));
    EXPECT_EQ(ask.last().title, u"خطأ");
    EXPECT_TRUE(ask.last().text.startsWith(FAILED_TEXT)) << ask.last().text.toStdString();
    EXPECT_EQ(dump(db()), before);
    EXPECT_EQ(one(q(u"pragma integrity_check"_qs)).to_text(), u"ok");
    EXPECT_EQ(session().shop_name, u"محل الأمل");
    EXPECT_EQ(safety_copies().size(), 1); // it failed after the safety copy, not before
    // Closes the database while its disk is still mounted; `small` unmounts it when the test
    // returns.
    close_db();
}

} // namespace
