/*
 * Drives the failed-login counter through its functions and through the JSON it keeps in the
 * login_guard setting. Each key there holds a pair: the number of failures and the second at which
 * its lock ends, 0 when none is set. lock_fail adds to the count and returns it, lock_left gives
 * the seconds remaining, and lock_clear drops the key. The tests end a lock by rewriting its
 * stored time instead of waiting.
 */
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "security/passwords.h"
#include "support/temp_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace rf;

namespace {

class Lockout : public test::TempStore {
  protected:
    QJsonObject record() {
        return QJsonDocument::fromJson(
                   get(QStringLiteral("login_guard")).value_or(QString()).toUtf8())
            .object();
    }
    // Lets the running lock of `key` end, as if its time had passed.
    void expire(const QString& key) {
        // The key needs an entry already, since a[1] is assigned in place. The count in a[0] is
        // kept, so the next failure goes on from it.
        QJsonObject o = record();
        QJsonArray a = o[key].toArray();
        a[1] = double(QDateTime::currentSecsSinceEpoch() - 1);
        o[key] = a;
        put(QStringLiteral("login_guard"), QString::fromUtf8(QJsonDocument(o).toJson()));
    }
};

} // namespace

TEST_F(Lockout, EveryFifthFailureLocksForADoublingTimeUpToAnHour) {
    const QString key = QStringLiteral("owner");
    // The lock doubles at each fifth failure: 300, 600, 1200, 2400. The 25th would give 4800 and
    // is held at 3600.
    const std::map<int, int> locks = {{5, 300},   {10, 600},  {15, 1200},
                                      {20, 2400}, {25, 3600}, {30, 3600}};
    for (int i = 1; i <= 30; ++i) {
        ASSERT_EQ(lock_fail(key), i);
        const int left = lock_left(key);
        if (auto it = locks.find(i); it != locks.end()) {
            // Whole seconds, truncated: a fresh lock reads one second short.
            EXPECT_LE(left, it->second - 1) << i;
            EXPECT_GE(left, it->second - 5) << i;
            // Without this the lock would still be running at the next failure, where 0 seconds
            // are expected.
            expire(key);
            EXPECT_EQ(lock_left(key), 0);
        } else {
            EXPECT_EQ(left, 0) << "failure " << i << " does not lock";
        }
        // Position within the run of five: failure 5 gives 4 % 5 + 1 = 5, and failure 6 gives 5 %
        // 5 + 1 = 1.
        EXPECT_EQ(fail_step(i), (i - 1) % 5 + 1);
    }
    // Time alone never resets the count.
    EXPECT_EQ(lock_fail(key), 31);
    EXPECT_EQ(fail_step(31), 1);
}

TEST_F(Lockout, MinutesLeftMessage) {
    // Minutes are secs / 60 + 1 in whole numbers: 299 gives 4 + 1 = 5, and so does 240, while 239
    // gives 4. A fresh 300-second lock reads at most 299, so it shows 5 and not 6.
    for (const auto& [secs, minutes] : std::vector<std::pair<int, int>>{
             {299, 5}, {240, 5}, {239, 4}, {60, 2}, {59, 1}, {1, 1}, {3599, 60}})
        EXPECT_EQ(lockout_message(secs),
                  QStringLiteral("محاولات خاطئة كثيرة. جرّب بعد %1 دقيقة.").arg(minutes))
            << secs;

    for (int i = 0; i < 5; ++i)
        lock_fail(QStringLiteral("reset"));
    EXPECT_EQ(lockout_message(lock_left(QStringLiteral("reset"))),
              QStringLiteral("محاولات خاطئة كثيرة. جرّب بعد 5 دقيقة."));
}

TEST_F(Lockout, ASuccessForgetsTheKey) {
    for (int i = 0; i < 4; ++i)
        lock_fail(QStringLiteral("owner"));
    lock_fail(QStringLiteral("keeper"));
    lock_clear(QStringLiteral("owner"));
    EXPECT_FALSE(record().contains(QStringLiteral("owner")));
    EXPECT_TRUE(record().contains(QStringLiteral("keeper")));
    // Had the four failures been kept, this would be the fifth and the step 5.
    EXPECT_EQ(fail_step(lock_fail(QStringLiteral("owner"))), 1);
}

TEST_F(Lockout, ClearingAnUnknownKeyWritesNothing) {
    lock_clear(QStringLiteral("owner"));
    EXPECT_FALSE(get(QStringLiteral("login_guard")));
}

TEST_F(Lockout, KeysAreCountedApart) {
    for (int i = 0; i < 5; ++i)
        lock_fail(QStringLiteral("owner"));
    EXPECT_GT(lock_left(QStringLiteral("owner")), 0);
    EXPECT_EQ(lock_left(QStringLiteral("keeper")), 0);
    EXPECT_EQ(lock_left(cashier_lock_key(QStringLiteral("أحمد"))), 0);

    lock_fail(cashier_lock_key(QStringLiteral("أحمد")));
    lock_fail(cashier_lock_key(QStringLiteral(" أحمد "))); // the name is trimmed
    EXPECT_EQ(lock_fail(cashier_lock_key(QStringLiteral("سارة"))), 1);
    // Third for this name: the padded spelling above joined the same entry, and the other
    // cashier's failure did not.
    EXPECT_EQ(lock_fail(cashier_lock_key(QStringLiteral("أحمد"))), 3);
}

TEST_F(Lockout, RecordIsAsciiJsonWithEscapedNames) {
    lock_fail(cashier_lock_key(QStringLiteral("أحمد")));
    const QString raw = get(QStringLiteral("login_guard")).value_or(QString());
    for (QChar c : raw)
        EXPECT_LT(c.unicode(), 0x80) << raw.toStdString();
    EXPECT_TRUE(raw.contains(QStringLiteral("\"cashier:\\u0623\\u062d\\u0645\\u062f\"")))
        << raw.toStdString();
    // Parsing turns the escapes back into letters, so the lookup uses the plain name. The pair
    // means one failure and no lock.
    const QJsonArray entry = record()[QStringLiteral("cashier:أحمد")].toArray();
    EXPECT_EQ(entry, (QJsonArray{1, 0}));

    // A record written earlier is read as it is, and other members are kept on writing.
    put(QStringLiteral("login_guard"),
        QStringLiteral("{\"owner\": [7, 0], \"cashier:\\u0633\\u0627\\u0631\\u0629\": [2, 0]}"));
    // Writing the owner's entry must leave the cashier's 2 in place for the next line to reach 3.
    EXPECT_EQ(lock_fail(QStringLiteral("owner")), 8);
    EXPECT_EQ(lock_fail(cashier_lock_key(QStringLiteral("سارة"))), 3);
}

TEST_F(Lockout, UnreadableRecordCountsAsEmptyAndIsOverwritten) {
    for (const QString& bad : {QStringLiteral("{not json"), QStringLiteral("[1, 2]"),
                               QStringLiteral("{\"owner\": \"x\"}")}) {
        // put replaces the whole setting, so the count left by the previous case does not carry
        // over.
        put(QStringLiteral("login_guard"), bad);
        EXPECT_EQ(lock_left(QStringLiteral("owner")), 0) << bad.toStdString();
        EXPECT_EQ(lock_fail(QStringLiteral("owner")), 1) << bad.toStdString();
        EXPECT_EQ(record()[QStringLiteral("owner")].toArray(), (QJsonArray{1, 0}))
            << bad.toStdString();
    }
}

TEST_F(Lockout, LockSurvivesARestart) {
    for (int i = 0; i < 5; ++i)
        lock_fail(QStringLiteral("owner"));
    close_db();
    open_db(session().database_path);
    // The lock is 300 seconds long; the margin allows for the time taken to reopen the store.
    EXPECT_GT(lock_left(QStringLiteral("owner")), 290);
    // A failure during a running lock still counts.
    EXPECT_EQ(lock_fail(QStringLiteral("owner")), 6);
}
