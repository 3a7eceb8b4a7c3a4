#include "data/db.h"
#include "support/temp_store.h"

using namespace rf;
using rf::test::TempStore;

namespace {

using Db_ = TempStore;

TEST_F(Db_, ValuesComeBackAsSqliteTypedThem) {
    q("create table t(a, b, c, d)");
    q("insert into t values(?, ?, ?, ?)", {qint64(7), 1.5, "نص", Value()});
    const Row r = q("select a, b, c, d, 1500.0 from t").front();
    EXPECT_TRUE(r[0].is_int());
    EXPECT_TRUE(r[1].is_real());
    EXPECT_EQ(r[2].to_text(), u"نص");
    EXPECT_TRUE(r[3].is_null());
    EXPECT_TRUE(r[4].is_real());
}

TEST_F(Db_, ScopeCommitsOrRollsBackEverything) {
    q("create table t(a)");
    {
        Tx tx;
        qr("insert into t values(1)");
        qr("insert into t values(2)");
    }
    EXPECT_FALSE(db().in_tx());
    EXPECT_THROW(
        {
            Tx tx;
            qr("insert into t values(3)");
            qr("update t set a = a + 10");
            qr("insert into nowhere values(1)");
        },
        DbError);
    EXPECT_FALSE(db().in_tx());
    EXPECT_EQ(one(q("select group_concat(a) from t")).to_text(), u"1,2");
}

TEST_F(Db_, ErrorInsideScopeCarriesSqliteText) {
    try {
        Tx tx;
        qr("insert into nowhere values(1)");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text.contains(u"nowhere"));
    }
}

TEST_F(Db_, CommittingQueryInsideScopeIsRefused) {
    q("create table t(a)");
    {
        Tx tx;
        qr("insert into t values(1)");
        EXPECT_THROW(q("insert into t values(2)"), std::logic_error);
        EXPECT_TRUE(db().in_tx());
    }
    EXPECT_EQ(one(q("select count(*) from t")).to_int(), 1);
}

TEST_F(Db_, ChangingStatementOpensTransactionReadsDoNot) {
    q("create table t(a)");
    qr("select * from t");
    EXPECT_FALSE(db().in_tx());
    qr("insert into t values(1)");
    EXPECT_TRUE(db().in_tx());
    db().rollback();
    EXPECT_EQ(one(q("select count(*) from t")).to_int(), 0);
}

TEST_F(Db_, NestedScopesEndWithTheOuterOne) {
    q("create table t(a)");
    EXPECT_THROW(
        {
            Tx outer;
            {
                Tx inner;
                qr("insert into t values(1)");
            }
            EXPECT_TRUE(db().in_tx());
            throw DbError(QStringLiteral("later failure"));
        },
        DbError);
    EXPECT_EQ(one(q("select count(*) from t")).to_int(), 0);
}

}  // namespace
