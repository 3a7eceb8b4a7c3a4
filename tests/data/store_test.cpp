/*
 * Exercises a program start: choosing the data folder, bringing over a store.db found beside the
 * program, rebuilding an old layout, checking the kept figures and reporting a file that cannot be
 * used. Tests plant files in two temporary folders, call open_store and read the outcome from
 * session(), db() and the disk. Both accessors reach state shared by the whole process, so a test
 * that starts again closes an open database first, and TearDown closes whatever is left.
 */
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/store.h"
#include "data/summaries.h"

#include "support/qt_print.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rf;

namespace {

// A program folder and a per-user folder, both temporary.
class Start : public ::testing::Test {
  protected:
    // LOCALAPPDATA has to be set before open_store, which derives the data folder from it. Only
    // its parent is created here; the data folder itself is left to the start or to the test, so
    // that a test can plant files in it first.
    void SetUp() override {
        base = QDir(tmp.path()).filePath(QStringLiteral("prog"));
        local = QDir(tmp.path()).filePath(QStringLiteral("local"));
        QDir().mkpath(base);
        QDir().mkpath(local);
        old_env = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", local.toUtf8());
    }
    // The database is closed here because tmp is destroyed after TearDown, and Windows will not
    // delete a file that is still open.
    void TearDown() override {
        close_db();
        qputenv("LOCALAPPDATA", old_env);
    }
    // The expected folder is spelled out by hand instead of asking data_folder_for, so that a
    // wrong choice there makes the tests fail.
    QString data() const { return QDir(local).filePath(QStringLiteral("Rafoun")); }
    // A missing backup folder gives an empty list, so this also works before any backup exists.
    // Subfolders are not counted.
    QStringList backups() const {
        return QDir(data() + QStringLiteral("/backup")).entryList(QDir::Files);
    }
    // An old-style file: inv without AUTOINCREMENT and without the added columns.
    void write_old_file(const QString& path) {
        // The ids 3 and 7 leave gaps on purpose: a rebuild that numbered the rows afresh would
        // give 1 and 2 and be noticed.
        Db d(path);
        d.script(QStringLiteral(
            "create table inv(id integer primary key, kind text, date text, party integer,"
            " total real, disc real default 0, paid real default 0, note text);"
            "create table pay(id integer primary key, date text, party integer, amount real,"
            " note text);"
            "create table products(id integer primary key, code text unique, name text);"
            "insert into inv(id, kind, date, total) values(3, 'sale', '2025-01-01', 10),"
            " (7, 'buy', '2025-01-02', 20);"
            "insert into pay values(1, '2025-01-01', 1, 5, '');"));
    }

    QTemporaryDir tmp;
    QString base, local;
    QByteArray old_env;
};

QString columns(Db& d, const QString& table) {
    QStringList out;
    for (const Row& r : d.qr(QStringLiteral("pragma table_info(%1)").arg(table)))
        out << r[1].to_text() + u':' + r[2].to_text().toLower() + u'=' + r[4].to_text();
    return out.join(u' ');
}

TEST_F(Start, FreshFolderGetsTheWholeSchema) {
    open_store(base);
    ASSERT_TRUE(session().unreadable_reason.isEmpty()) << session().unreadable_reason.toStdString();
    EXPECT_TRUE(session().database_healthy);
    EXPECT_EQ(session().data_folder, data());
    EXPECT_TRUE(session().migrated_from.isEmpty());
    Db& d = db();
    EXPECT_EQ(one(d.q(QStringLiteral("pragma journal_mode"))).to_text(), u"wal");
    // The comparison covers column order, type and default, so a column added in another place
    // fails as well. A deliberate schema change needs the same change here.
    const char* want[][2] = {
        {"products", "id:integer= code:text= name:text= cat:text= unit:text= buy:real=0 "
                     "sell:real=0 minq:real=0 qty:real=0 lastbuy:real=0"},
        {"parties", "id:integer= kind:text= name:text= phone:text= note:text= bal:real=0"},
        {"inv", "id:integer= kind:text= date:text= party:integer= total:real= disc:real=0 "
                "paid:real=0 note:text= method:text='نقدي' usr:text= ts:text= recv:real=0 "
                "ref_inv:integer= tax:real=0 trate:real=0 shift:integer="},
        {"items", "id:integer= inv:integer= prod:integer= qty:real= price:real= cost:real=0"},
        {"inv_void", "id:integer= kind:text= date:text= party:integer= total:real= disc:real= "
                     "paid:real= note:text= method:text= usr:text= ts:text= recv:real= "
                     "ref_inv:integer= void_ts:text= void_by:text= void_note:text= tax:real= "
                     "trate:real="},
        {"items_void", "id:integer= inv:integer= prod:integer= qty:real= price:real= cost:real="},
        {"pay", "id:integer= date:text= party:integer= amount:real= note:text= usr:text= "
                "method:text='نقدي' ts:text= shift:integer="},
        {"expenses", "id:integer= date:text= cat:text= amount:real= note:text= usr:text= "
                     "ts:text= shift:integer="},
        {"settings", "k:text= v:text="},
        {"cashiers", "id:integer= name:text= pw:text="},
        {"held", "id:integer= ts:text= kind:text= label:text= data:text="},
        {"closings", "id:integer= ts:text= date:text= who:text= expected:real= counted:real= "
                     "diff:real= note:text= span_from:text= span_to:text= inv_after:integer= "
                     "inv_upto:integer= float_cash:real= shift:integer="},
        {"shifts", "id:integer= usr:text= counter:text= opened:text= closed:text="},
        {"barcodes", "code:text= prod:integer="},
        {"audit", "id:integer= ts:text= usr:text= action:text= ref:text= old:text= new:text= "
                  "note:text="},
        {"stock_moves", "id:integer= ts:text= usr:text= prod:integer= kind:text= ref:text= "
                        "qty_change:real= qty_after:real= note:text= cost_after:real="},
    };
    for (const auto& w : want)
        EXPECT_EQ(columns(d, QString::fromUtf8(w[0])), QString::fromUtf8(w[1])) << w[0];
    // The name filter leaves out SQLite's own tables, such as the sqlite_sequence that comes with
    // AUTOINCREMENT. Sixteen tables are spelled out above, so 19 means three more whose columns
    // are not compared.
    const Rows tables = d.q(QStringLiteral(
        "select count(*) from sqlite_master where type='table' and name not like 'sqlite_%'"));
    EXPECT_EQ(one(tables).to_int(), 19); // with the kept sales figures
    // The sorted names are compared as one string, so an extra index fails just like a missing
    // one. Indexes that SQLite makes itself for unique columns do not start with ix_ and stay out.
    QStringList ix;
    for (const Row& r : d.q(QStringLiteral(
             "select name from sqlite_master where type='index' and name like 'ix_%' order by 1")))
        ix << r[0].to_text();
    EXPECT_EQ(
        ix.join(u' '),
        u"ix_barcodes_code_nc ix_barcodes_prod ix_exp_date ix_exp_shift ix_inv_date "
        u"ix_inv_kind_date ix_inv_kind_sums ix_inv_party ix_inv_ref ix_inv_shift ix_items_inv "
        u"ix_items_prod ix_moves_prod ix_pay_date ix_pay_party ix_pay_shift ix_products_cat_name "
        u"ix_products_code_nc "
        u"ix_products_short");
    // A new file has nothing to rebuild, so no safety copy may appear.
    EXPECT_TRUE(backups().isEmpty());
}

// A tool wrote a day's figures wrong: a start with the check beside the login window finds it
// there and builds the figures again once the check is read; a start without it at once.
TEST_F(Start, KeptSalesFiguresThatDisagreeAreBuiltAgain) {
    open_store(base);
    q(QStringLiteral("insert into inv(kind, date, total) values('sale', '2026-01-05', 30)"));
    // Raises the day's figure from 30 to 35 behind the program's back, then closes the database so
    // that the next open_store is a real start.
    const auto damaged = [] {
        q(QStringLiteral("update day_sums set sales = sales + 5"));
        close_db();
    };
    const auto sales = [] { return one(q(QStringLiteral("select sales from day_sums"))).to_real(); };
    damaged();
    // The second argument puts the check off, so the wrong 35 can still be read until
    // finish_health_check takes in the result and the figure returns to 30.
    open_store(base, true);
    EXPECT_EQ(sales(), 35); // not compared before the login
    finish_health_check();
    EXPECT_TRUE(session().database_healthy);
    EXPECT_EQ(sales(), 30);
    // Damages the repaired figure again, 30 to 35. This start does not put the check off, so
    // open_store itself must return with 30 in place.
    damaged();
    open_store(base);
    EXPECT_EQ(sales(), 30);
    EXPECT_TRUE(summaries_agree(db()));
}

// Joins the SQL of the whole schema before and after a second start. A table rebuilt or an index
// added on the way would alter that text, and a rebuild would also leave a backup.
TEST_F(Start, SecondStartChangesNothing) {
    open_store(base);
    const QString schema1 =
        one(db().q(QStringLiteral("select group_concat(sql, ';') from sqlite_master"))).to_text();
    close_db();
    open_store(base);
    EXPECT_TRUE(session().database_healthy);
    EXPECT_EQ(
        one(db().q(QStringLiteral("select group_concat(sql, ';') from sqlite_master"))).to_text(),
        schema1);
    EXPECT_TRUE(backups().isEmpty());
}

TEST_F(Start, OldInvIsRebuiltOnceWithItsNumbers) {
    QDir().mkpath(data());
    write_old_file(QDir(data()).filePath(QStringLiteral("store.db")));
    open_store(base);
    ASSERT_TRUE(session().unreadable_reason.isEmpty()) << session().unreadable_reason.toStdString();
    const QStringList bk = backups();
    // ASSERT, because bk[0] is used below and would be out of range on an empty list.
    ASSERT_EQ(bk.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^before_migrate_\\d{8}_\\d{6}\\.db$"))
                    .match(bk[0])
                    .hasMatch());
    Db& d = db();
    EXPECT_EQ(one(d.q(QStringLiteral("select group_concat(id) from inv"))).to_text(), u"3,7");
    EXPECT_EQ(one(d.q(QStringLiteral("select tax + trate + recv from inv where id=3"))).to_real(),
              0);
    EXPECT_EQ(one(d.q(QStringLiteral("select method from pay"))).to_text(), u"نقدي");
    // The highest id carried over is 7, so the next invoice must get 8; starting again from 1
    // would mix new numbers with old ones.
    d.q(QStringLiteral("insert into inv(kind) values('sale')"));
    EXPECT_EQ(one(d.q(QStringLiteral("select max(id) from inv"))).to_int(), 8);
    // SQLite drops a table's indexes together with the table, so these must exist on inv after the
    // rebuild.
    for (const char* ix : {"ix_inv_date", "ix_inv_kind_date", "ix_inv_party", "ix_inv_ref"})
        EXPECT_EQ(one(d.q(QStringLiteral("select count(*) from sqlite_master where name=?"), {ix}))
                      .to_int(),
                  1)
            << ix;
    // a stand-alone file like every other copy: no write-ahead log to go with it
    Db copy(QDir(data()).filePath(QStringLiteral("backup/") + bk[0]), true);
    EXPECT_EQ(one(copy.qr(QStringLiteral("pragma journal_mode"))).to_text(), u"delete");
    close_db();
    // Another start must see the rebuilt inv as current. If it still took it for the old layout, a
    // second backup would appear.
    open_store(base);
    EXPECT_EQ(backups().size(), 1);
}

TEST_F(Start, LegacyFileMovesWithItsBackupTree) {
    write_old_file(QDir(base).filePath(QStringLiteral("store.db")));
    QDir().mkpath(base + QStringLiteral("/backup/sub"));
    QFile f(base + QStringLiteral("/backup/sub/a.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    // The target already has the same subfolder with a file of its own, so the copy must merge
    // into it: a.db arrives and keep.db stays.
    QDir().mkpath(data() + QStringLiteral("/backup/sub"));
    QFile g(data() + QStringLiteral("/backup/sub/keep.db"));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.close();

    open_store(base);
    EXPECT_EQ(session().migrated_from, QDir(base).filePath(QStringLiteral("store.db")));
    // The old database is copied, not moved away, so the original must still be beside the
    // program.
    EXPECT_TRUE(QFile::exists(session().migrated_from));
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/backup/sub/a.db")));
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/backup/sub/keep.db")));
    EXPECT_EQ(one(db().q(QStringLiteral("select count(*) from inv"))).to_int(), 2);
    close_db();
    open_store(base); // the data folder has its own file now: the legacy one is ignored
    EXPECT_TRUE(session().migrated_from.isEmpty());
}

TEST_F(Start, FailedLegacyMoveLeavesNoPartialFile) {
    QFile f(QDir(base).filePath(QStringLiteral("store.db")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x')); // not a database
    f.close();
    // move_legacy is called alone here, without open_store, so the folders and the target path it
    // works with are put into the session by hand.
    session().program_folder = base;
    session().data_folder = data_folder_for(base);
    session().database_path = QDir(session().data_folder).filePath(QStringLiteral("store.db"));
    session().migrated_from.clear();
    move_legacy();
    EXPECT_TRUE(session().migrated_from.isEmpty());
    EXPECT_FALSE(QFile::exists(session().database_path));
}

TEST_F(Start, AFailedMoveStopsTheStartAndTheNextStartTriesAgain) {
    const QString legacy = QDir(base).filePath(QStringLiteral("store.db"));
    QFile f(legacy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x')); // cannot be copied: not a database
    f.close();
    open_store(base);
    EXPECT_TRUE(session().legacy_move_failure.startsWith(u"تعذّر نقل بيانات البرنامج من:"))
        << session().legacy_move_failure.toStdString();
    EXPECT_TRUE(session().legacy_move_failure.contains(QDir::toNativeSeparators(legacy)));
    EXPECT_TRUE(session().migrated_from.isEmpty());
    EXPECT_FALSE(session().database_healthy);
    EXPECT_FALSE(has_db()); // no empty store.db that every later start would take for the shop
    // Hidden entries are listed too, so a leftover temporary file or an empty backup folder would
    // fail the test as surely as a store.db.
    EXPECT_EQ(QDir(data()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    // The failed attempt must leave the old file in place at its full 8192 bytes, since it may be
    // the shop's only copy.
    EXPECT_EQ(QFileInfo(legacy).size(), 8192);

    // Puts a real database under the same name and starts again with nothing reset by hand.
    // open_store itself has to clear the earlier failure message and complete the move.
    QFile::remove(legacy);
    write_old_file(legacy);
    open_store(base);
    EXPECT_TRUE(session().legacy_move_failure.isEmpty());
    EXPECT_EQ(session().migrated_from, legacy);
    EXPECT_TRUE(session().database_healthy);
    EXPECT_EQ(one(db().q(QStringLiteral("select count(*) from inv"))).to_int(), 2);
}

// Failing to copy old backups must not undo the move of the database itself, and it is not
// reported as a move failure. The blocking file also stands where the safety copy for the inv
// rebuild would go, yet the start must end healthy with invoices 3 and 7.
TEST_F(Start, ABackupFolderThatCannotBeCopiedKeepsTheMovedDatabase) {
    write_old_file(QDir(base).filePath(QStringLiteral("store.db")));
    QDir().mkpath(base + QStringLiteral("/backup"));
    QFile old_copy(base + QStringLiteral("/backup/store_2025-01-01_10.db"));
    ASSERT_TRUE(old_copy.open(QIODevice::WriteOnly));
    old_copy.close();
    QDir().mkpath(data());
    QFile blocker(data() + QStringLiteral("/backup")); // a file where the folder must go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    open_store(base);
    EXPECT_TRUE(session().legacy_move_failure.isEmpty()) << session().legacy_move_failure.toStdString();
    EXPECT_EQ(session().migrated_from, QDir(base).filePath(QStringLiteral("store.db")));
    EXPECT_TRUE(session().database_healthy);
    EXPECT_EQ(one(db().q(QStringLiteral("select group_concat(id) from inv"))).to_text(), u"3,7");
    EXPECT_FALSE(QFile::exists(session().database_path + QStringLiteral(".tmp")));
}

// An empty portable.txt beside the program is enough to make the program folder the data folder.
// The store.db there is then the live file and not one to bring over, so migrated_from stays
// empty, but its old layout is still rebuilt in place.
TEST_F(Start, PortableKeepsDataBesideTheProgram) {
    QFile f(QDir(base).filePath(QStringLiteral("portable.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    write_old_file(QDir(base).filePath(QStringLiteral("store.db")));
    open_store(base);
    EXPECT_EQ(session().data_folder, QDir::cleanPath(base));
    EXPECT_TRUE(session().migrated_from.isEmpty());
    EXPECT_FALSE(QDir(data()).exists());
    EXPECT_TRUE(QDir(base + QStringLiteral("/backup")).exists()); // the rebuild's safety copy
}

TEST_F(Start, DataFolderFallsBackToHomeThenProgram) {
    // With the variable gone, the choice must fall to the system's own per-user location. TearDown
    // puts the variable back.
    qunsetenv("LOCALAPPDATA");
#ifdef Q_OS_WIN
    // Windows' own Local AppData folder, whatever the variables say
    const QString system_folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_FALSE(system_folder.isEmpty());
    EXPECT_EQ(data_folder_for(base), QDir::cleanPath(system_folder + QStringLiteral("/Rafoun")));
#else
    // HOME is saved and restored by the test itself, because the fixture only looks after
    // LOCALAPPDATA.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", local.toUtf8());
    EXPECT_EQ(data_folder_for(base), QDir::cleanPath(local + QStringLiteral("/.local/share/Rafoun")));
#endif
    // a file where the folder should be: it cannot be created
    QFile f(local + QStringLiteral("/blocked"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // No folder can be made below a plain file, so the last resort is the program folder itself.
    qputenv("LOCALAPPDATA", (local + QStringLiteral("/blocked")).toUtf8());
    EXPECT_EQ(data_folder_for(base), base);
#ifndef Q_OS_WIN
    qputenv("HOME", home);
#endif
}

// The bad file lies directly in the data folder, so no move is involved. open_store must return
// normally and give its explanation in unreadable_reason, not in legacy_move_failure.
TEST_F(Start, GarbageFileIsReportedUnreadable) {
    QDir().mkpath(data());
    QFile f(QDir(data()).filePath(QStringLiteral("store.db")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
    f.close();
    open_store(base);
    EXPECT_FALSE(session().database_healthy);
    EXPECT_FALSE(session().unreadable_reason.isEmpty());
}

} // namespace

namespace {

TEST_F(Start, SecondInstanceBehindAWriteLockIsStopped) {
    open_store(base); // a current file
    close_db();
    // A second connection stands in for another running copy of the program. The immediate
    // transaction takes the write lock at once, without writing anything. In write-ahead mode
    // readers could still get in, so it is the start's need to write that runs into the lock.
    Db other(QDir(data()).filePath(QStringLiteral("store.db")));
    other.script(QStringLiteral("begin immediate"));
    open_store(base); // waits out the 10-second busy time-out
    EXPECT_FALSE(session().database_healthy);
    // Looks for the word from SQLite's own "database is locked" message, which tells a busy file
    // apart from a damaged one.
    EXPECT_TRUE(session().unreadable_reason.contains(u"locked")) << session().unreadable_reason.toStdString();
    // Gives the lock back before the fixture cleans up.
    other.rollback();
}

} // namespace
