// The simulator is killed at random moments; after every kill the books must still agree.
#include "tools.h"

#include "data/db.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

using namespace rf;
using rf::test::books;
using rf::test::run_tool;

namespace {

// More kills for a longer soak: RAFOUN_CRASH_KILLS=300.
int kills() {
    const int n = qEnvironmentVariableIntValue("RAFOUN_CRASH_KILLS");
    return n > 0 ? n : 30;
}

TEST(Crash, BooksAgreeAfterEveryKill) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("shop"));
    std::mt19937 rng(20261216);
    // How long the simulator takes to start and open its file: the kills fall after that. A
    // few milliseconds on Linux; Windows programs under Wine take about a second.
    qint64 start_ms = -1;
    for (int k = 0; k < kills(); ++k) {
        QProcess sim;
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(QStringLiteral(RAFOUN_SIM),
                  {QStringLiteral("--data"), data, QStringLiteral("--seed"), QString::number(k + 1),
                   QStringLiteral("--quiet")});
        ASSERT_TRUE(sim.waitForStarted()) << "kill " << k;
        if (start_ms < 0) {
            // the first run makes the shop: its file appears once the simulator is at work
            QElapsedTimer starting;
            starting.start();
            const QString file = QDir(data).filePath(QStringLiteral("store.db"));
            while (!QFile::exists(file) && starting.elapsed() < 60000)
                QThread::msleep(5);
            ASSERT_TRUE(QFile::exists(file)) << "the simulator made no shop";
            start_ms = starting.elapsed();
        }
        // anywhere from opening the file to the middle of a run of operations
        QThread::msleep(start_ms + 20 + rng() % 480);
        ASSERT_EQ(sim.state(), QProcess::Running) << "the simulator ended by itself at kill " << k;
        sim.kill(); // SIGKILL: no handler, no cleanup
        ASSERT_TRUE(sim.waitForFinished());
        const auto r = books(data);
        ASSERT_EQ(r.code, 0) << "after kill " << k << ":\n" << r.out.toStdString();
        // a copy under its final name is whole, even when the kill came in the middle of one
        const QDir backups(QDir(data).filePath(QStringLiteral("backup")));
        for (const QString& f : backups.entryList({QStringLiteral("store_*.db")}, QDir::Files)) {
            Db copy(backups.filePath(f), true);
            ASSERT_EQ(one(copy.qr(QStringLiteral("pragma integrity_check"))).to_text(), u"ok"_qs)
                << f.toStdString() << " after kill " << k;
        }
    }
    // the runs did work, and it survived them
    Db d(QDir(data).filePath(QStringLiteral("store.db")));
    EXPECT_GT(one(d.qr(QStringLiteral("select count(*) from inv"))).to_int(), kills());
    EXPECT_GT(one(d.qr(QStringLiteral("select count(*) from inv_void"))).to_int(), 0);
    EXPECT_FALSE(QDir(QDir(data).filePath(QStringLiteral("backup")))
                     .entryList({QStringLiteral("store_*.db")}, QDir::Files)
                     .isEmpty());
}

// The check must see each kind of broken book, not only pass healthy ones.
TEST(Crash, CheckReportsBrokenBooks) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base"));
    const auto made = run_tool(QStringLiteral(RAFOUN_SIM),
                               {QStringLiteral("--data"), base, QStringLiteral("--ops"),
                                QStringLiteral("150"), QStringLiteral("--quiet")});
    ASSERT_EQ(made.code, 0) << made.out.toStdString();
    ASSERT_EQ(books(base).code, 0);

    struct Case {
        const char* name;
        const char* sql;
        const char* says;
    };
    const Case cases[] = {
        {"stock changed without a movement",
         "update products set qty=qty+1 where id=(select min(prod) from stock_moves)",
         "stock differs from the sum of its movements"},
        {"movement without its stock change",
         "insert into stock_moves(ts, usr, prod, kind, ref, qty_change, qty_after, note) "
         "select ts, usr, prod, kind, ref, 2, qty_after, note from stock_moves "
         "order by id desc limit 1",
         "stock differs from the sum of its movements"},
        {"last quantity after disagrees",
         "update stock_moves set qty_after=qty_after+5 where id=(select max(id) from stock_moves)",
         "last movement's quantity after"},
        {"balance without its invoice",
         "update parties set bal=bal+10 where id=(select min(id) from parties)",
         "balance differs from invoices less payments"},
        {"payment without its balance change", "delete from pay where id=(select min(id) from pay)",
         "balance differs from invoices less payments"},
        {"invoice without lines",
         "delete from items where inv=(select min(id) from inv where party is null)",
         "invoice without lines"},
        {"a day's kept sales figure changed", "update day_sums set sales = sales + 1",
         "kept sales figures disagree with the invoices"},
        {"a month's kept quantity of a product changed",
         "update month_sold set qty = qty * 3 where (month, prod) = "
         "(select month, prod from month_sold order by lines desc limit 1)",
         "kept sales figures disagree with the invoices"},
        {"number both posted and voided",
         "insert into inv_void(id, kind, date, total, paid) select id, kind, date, total, paid "
         "from inv where id=(select max(id) from inv)",
         "number both posted and voided"},
        {"a cashier's sale moved out of his session",
         "update inv set shift=null where id=(select max(id) from inv where shift is not null)",
         "in no session of his"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_'));
        QDir().mkpath(folder);
        {
            Db src(QDir(base).filePath(QStringLiteral("store.db")));
            src.backup_to(QDir(folder).filePath(QStringLiteral("store.db")));
        }
        {
            Db d(QDir(folder).filePath(QStringLiteral("store.db")));
            d.q(QString::fromUtf8(c.sql));
            ASSERT_GT(d.total_changes(), 0);
        }
        const auto r = books(folder);
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.says))) << r.out.toStdString();
    }
}

} // namespace
