/*
 * Checks the database layer: values, transactions, worker threads and the wording of errors. The
 * free functions q and qr act on the connection that db() returns for the current thread. A change
 * made with q is committed at once, while one made with qr leaves a transaction open until a
 * commit or rollback. Tx holds such a transaction for a scope and rolls it back when an exception
 * leaves the scope.
 */
#include "data/db.h"
#include "support/temp_store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <functional>
#include <thread>
#include <sqlite3.h>

using namespace rf;
using rf::test::TempStore;

namespace {

using Db_ = TempStore;

TEST_F(Db_, ValuesComeBackAsSqliteTypedThem) {
    q(u"create table t(a, b, c, d)"_qs);
    q(u"insert into t values(?, ?, ?, ?)"_qs, {qint64(7), 1.5, "نص", Value()});
    // The literal 1500.0 has no fraction but must still come back as a real, not as an integer.
    const Row r = q(u"select a, b, c, d, 1500.0 from t"_qs).front();
    EXPECT_TRUE(r[0].is_int());
    EXPECT_TRUE(r[1].is_real());
    EXPECT_EQ(r[2].to_text(), u"نص");
    EXPECT_TRUE(r[3].is_null());
    EXPECT_TRUE(r[4].is_real());
}

TEST_F(Db_, AWorkerReadsOnItsOwnConnectionAndALongReadStopsWhenAsked) {
    q(u"create table t(a)"_qs);
    q(u"insert into t values(1)"_qs);
    // Another connection sees only committed rows, so the row has to be committed before the
    // worker counts it.
    db().commit();
    std::atomic<bool> stop{false};
    qint64 seen = 0;
    bool same_connection = true, stopped = false;
    // The path is captured while still in this thread. Inside the worker, db() stands for the
    // worker's own connection.
    std::thread worker([&, path = db().path()] {
        Db reader(path, true);
        // While this object lives, db() and q in this thread use the reader.
        const WorkerConnection use(reader);
        same_connection = &db() == &reader;
        seen = one(q(u"select count(*) from t"_qs)).to_int();
        reader.set_stop_check([&stop] { return stop.load(); });
        // Set only after the count above has been read, because from here on the check would stop
        // any statement that runs long enough.
        stop = true;
        try { // a read that would run for minutes
            // The recursion has no end condition, so only the stop check can end it.
            q(u"with recursive n(i) as (select 1 union all select i + 1 from n) "
              "select count(*) from n"_qs);
        } catch (const DbError& e) {
            stopped = e.code == SQLITE_INTERRUPT;
        }
    });
    // The plain variables are written by the worker and are read only after the join, which makes
    // that access free of a race.
    worker.join();
    EXPECT_TRUE(same_connection);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(stopped);
    // this thread still has the shop's connection
    EXPECT_NE(db().path(), QString());
    EXPECT_EQ(one(q(u"select count(*) from t"_qs)).to_int(), 1);
}

TEST_F(Db_, ScopeCommitsOrRollsBackEverything) {
    q(u"create table t(a)"_qs);
    {
        Tx tx;
        qr(u"insert into t values(1)"_qs);
        qr(u"insert into t values(2)"_qs);
    }
    EXPECT_FALSE(db().in_tx());
    // The failing statement throws out of the block, and leaving it destroys tx, which undoes the
    // insert and the update before it. Had the update survived, the values would be 11, 12 and 13
    // instead of 1 and 2.
    EXPECT_THROW(
        {
            Tx tx;
            qr(u"insert into t values(3)"_qs);
            qr(u"update t set a = a + 10"_qs);
            qr(u"insert into nowhere values(1)"_qs);
        },
        DbError);
    EXPECT_FALSE(db().in_tx());
    EXPECT_EQ(one(q(u"select group_concat(a) from t"_qs)).to_text(), u"1,2");
}

TEST_F(Db_, ErrorInsideScopeCarriesSqliteText) {
    try {
        Tx tx;
        qr(u"insert into nowhere values(1)"_qs);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text.contains(u"nowhere"));
    }
}

TEST_F(Db_, CommittingQueryInsideScopeIsRefused) {
    q(u"create table t(a)"_qs);
    {
        Tx tx;
        qr(u"insert into t values(1)"_qs);
        // q would commit and so end the scope early. It throws a logic_error, which the handlers
        // for DbError do not catch, and leaves the transaction open. Only the first row is there
        // at the end.
        EXPECT_THROW(q(u"insert into t values(2)"_qs), std::logic_error);
        EXPECT_TRUE(db().in_tx());
    }
    EXPECT_EQ(one(q(u"select count(*) from t"_qs)).to_int(), 1);
}

TEST_F(Db_, ChangingStatementOpensTransactionReadsDoNot) {
    q(u"create table t(a)"_qs);
    qr(u"select * from t"_qs);
    EXPECT_FALSE(db().in_tx());
    // The open transaction comes from this insert alone, and the rollback below takes the row away
    // again.
    qr(u"insert into t values(1)"_qs);
    EXPECT_TRUE(db().in_tx());
    db().rollback();
    EXPECT_EQ(one(q(u"select count(*) from t"_qs)).to_int(), 0);
}

TEST_F(Db_, NestedScopesEndWithTheOuterOne) {
    q(u"create table t(a)"_qs);
    // The inner scope ends normally but must not commit, since the failure that follows has to
    // undo its row too.
    EXPECT_THROW(
        {
            Tx outer;
            {
                Tx inner;
                qr(u"insert into t values(1)"_qs);
            }
            EXPECT_TRUE(db().in_tx());
            throw DbError(QStringLiteral("later failure"));
        },
        DbError);
    EXPECT_EQ(one(q(u"select count(*) from t"_qs)).to_int(), 0);
}

// SQLite's own failures, caught as the screens catch them, and what a person is told.
TEST_F(Db_, FailuresAreExplainedInArabicWithSqlitesTextLast) {
    q(u"create table t(a)"_qs);
    // A file full of the letter z has no SQLite header, so it fails when first read.
    const QString garbage = path(u"garbage.db"_qs);
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'z'));
    }
    // A folder with a database name makes the opening itself fail.
    QDir().mkpath(path(u"a_folder.db"_qs));
    const struct {
        const char* name;
        std::function<void()> fail;
        QString cause; // a phrase of the Arabic explanation
    } real[] = {
        {"a full disk",
         [] {
             // The file may not grow beyond its present pages, so a text of 20000 characters finds
             // no room, just as on a full disk.
             const qint64 pages = one(q(u"pragma page_count"_qs)).to_int();
             q(QStringLiteral("pragma max_page_count = %1").arg(pages));
             q(u"insert into t values(?)"_qs, {QString(20000, u'x')});
         },
         u"ممتلئ. وفّر مساحة"_qs},
        {"a file opened read-only",
         [this] {
             Db reader(path(u"store.db"_qs), true);
             reader.q(u"insert into t values(1)"_qs);
         },
         u"للقراءة فقط"_qs},
        {"a connection that may not write",
         [] {
             q(u"pragma query_only = 1"_qs);
             q(u"insert into t values(1)"_qs);
         },
         u"للقراءة فقط"_qs},
        {"another program holding the file",
         [this] {
             // The first connection holds the write lock until it is destroyed at the end of the
             // function. With a busy timeout of 0 the second gives up at once instead of waiting.
             Db other(path(u"store.db"_qs));
             other.qr(u"begin immediate"_qs);
             Db mine(path(u"store.db"_qs));
             mine.q(u"pragma busy_timeout = 0"_qs);
             mine.q(u"insert into t values(1)"_qs);
         },
         u"مشغول الآن ببرنامج آخر"_qs},
        {"a file that is not a database",
         [&garbage] { Db(garbage).q(u"select count(*) from sqlite_master"_qs); }, u"تالف"_qs},
        {"a folder where the file should be", [this] { Db(path(u"a_folder.db"_qs)).q(u"select 1"_qs); },
         u"تعذّر فتح ملف البيانات"_qs},
    };
    for (const auto& c : real) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
            ADD_FAILURE() << "no failure";
        } catch (const DbError& e) {
            const QString shown = explain_db_error(e);
            // The message ends with SQLite's own text in brackets for support. It is cut off
            // below, so that the part meant for the shop can be checked to hold no Latin letters.
            const QString support = QStringLiteral("\n(للدعم الفني: ") + e.text + u')';
            EXPECT_TRUE(shown.endsWith(support)) << shown.toStdString();
            const QString arabic = shown.chopped(support.size());
            EXPECT_TRUE(arabic.contains(c.cause)) << shown.toStdString();
            EXPECT_FALSE(arabic.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                << shown.toStdString();
        }
        // The cases share the connection of the fixture, so the limits that two of them set are
        // lifted after each one, or the next would fail for the wrong reason.
        q(u"pragma query_only = 0"_qs);
        q(u"pragma max_page_count = 1073741823"_qs);
    }
    // None of the refused inserts left a row behind.
    EXPECT_EQ(one(q(u"select count(*) from t"_qs)).to_int(), 0);

    // causes SQLite reports that a test cannot bring about on purpose
    const struct {
        // Several of these are extended codes, which keep the general code in their lowest byte:
        // SQLITE_IOERR_WRITE is 778 = 3 × 256 + 10, and 10 is SQLITE_IOERR. They must get the
        // explanation of their general cause. A broken constraint gets the general message.
        int code;
        QString cause;
    } codes[] = {
        {SQLITE_CORRUPT, u"استرجاع نسخة احتياطية"_qs},
        {SQLITE_IOERR_WRITE, u"تعذّرت القراءة من القرص أو الكتابة عليه"_qs},
        {SQLITE_IOERR_FSYNC, u"تعذّرت القراءة من القرص أو الكتابة عليه"_qs},
        {SQLITE_READONLY_DBMOVED, u"للقراءة فقط"_qs},
        {SQLITE_LOCKED, u"مشغول الآن ببرنامج آخر"_qs},
        {SQLITE_CONSTRAINT_UNIQUE, u"حدث خطأ في قاعدة البيانات"_qs},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(c.code);
        const QString shown = explain_db_error(DbError(u"english text"_qs, c.code));
        EXPECT_TRUE(shown.contains(c.cause)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(u"\n(للدعم الفني: english text)")) << shown.toStdString();
    }
    // a failure this program words itself is shown as worded
    EXPECT_EQ(explain_db_error(DbError(u"النسخة لم تنجح في فحص السلامة"_qs)),
              u"النسخة لم تنجح في فحص السلامة");
}

}  // namespace
