// rafoun-sim: a random but realistic stream of shop operations on a data folder, each one a
// complete user action in one transaction, so that the process may be killed at any instant;
// and --check, which tells whether the books of a data folder still agree.
#include "check.h"
#include "data/session.h"
#include "ledger/labels.h"
#include "shopgen.h"

#include "till/day_close.h"
#include "backup/backups.h"
#include "data/db.h"
#include "data/settings.h"
#include "data/store.h"
#include "ledger/journal.h"
#include "platform/process.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <map>

using namespace rf;

namespace {

// An empty data is the one default that parse does not accept, so the folder must be named in both
// modes.
struct Options {
    QString data;
    std::uint64_t seed = 1;
    qint64 ops = 0; // 0: until killed
    bool check = false;
    bool quiet = false;
};

void usage() {
    std::fputs("usage: rafoun-sim --data FOLDER [--seed N] [--ops N] [--quiet]\n"
               "       rafoun-sim --check --data FOLDER\n"
               "Runs shop operations on FOLDER/store.db (a small shop is made when the folder\n"
               "has none): sales scanned by code, extra barcode and scale barcode, purchases,\n"
               "returns, voids, payments and their corrections, expenses, stock counts, day\n"
               "closes and backups. --ops 0 (the default) runs until the process is stopped.\n"
               "--check verifies the books and exits 1 with a report when they disagree.\n",
               stderr);
}

// Returns false on anything it doesn't know, and main then prints the usage and exits with 2. An
// option that needs a value but stands last, such as a closing --seed, matches no branch with
// has_value and ends up there too.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const bool has_value = i + 1 < argc;
        if (a == u"--check") {
            o.check = true;
        } else if (a == u"--quiet") {
            o.quiet = true;
        } else if (a == u"--data" && has_value) {
            o.data = QString::fromLocal8Bit(argv[++i]);
        } else if ((a == u"--seed" || a == u"--ops") && has_value) {
            bool ok = false;
            const qint64 v = QString::fromLocal8Bit(argv[++i]).toLongLong(&ok);
            // Text that is no number, or one too large for 64 bits, clears ok. Negatives are
            // refused as well: --seed -1 would otherwise turn into a huge unsigned seed, and --ops
            // -1 would run no operation at all.
            if (!ok || v < 0) return false;
            if (a == u"--seed")
                o.seed = std::uint64_t(v);
            else
                o.ops = v;
        } else {
            return false;
        }
    }
    return !o.data.isEmpty();
}

// Exits with 0 when the books agree, 1 when they disagree or can't be read, and 2 when there is no
// store to check, so a script can tell a mistyped folder from bad books.
int check(const Options& o) {
    const QString path = QDir(o.data).filePath(QStringLiteral("store.db"));
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "rafoun-sim: no store.db in %s\n", qPrintable(o.data));
        return 2;
    }
    // Both opening the file and running the checks can throw, so both stand inside the try; an
    // unreadable store then counts as a failed check.
    try {
        Db d(path);
        const sim::CheckReport r = sim::check_books(d);
        if (r.failures.isEmpty()) {
            std::printf("books agree: %s\n", qPrintable(r.summary));
            return 0;
        }
        std::printf("BOOKS DISAGREE in %s\n%s\n", qPrintable(path),
                    qPrintable(r.failures.join(QLatin1Char('\n'))));
        return 1;
    } catch (const DbError& e) {
        std::printf("BOOKS UNREADABLE in %s: %s\n", qPrintable(path), qPrintable(e.text));
        return 1;
    }
}

// A small shop to work on, made in one transaction so that a kill leaves either all of it
// or nothing.
void seed_shop(gen::Rng& rng) {
    // Since the shop is made in one transaction, finding any product means an earlier run finished
    // making it.
    if (one(q(QStringLiteral("select count(*) from products"))).to_int() > 0) return;
    // Must come before the first gen call and live until the last one returns, as its lifetime is
    // what joins them into one transaction.
    Tx tx;
    // main builds the catalogue from gen::cashier_names(2) as well; keep the two counts the same,
    // or the operations would work with other cashiers than the shop was set up with.
    gen::shop_settings(rng, {}, gen::cashier_names(2));
    gen::add_products(300, rng);
    gen::add_parties(40, 8, rng);
}

} // namespace

int main(int argc, char** argv) {
    rf::platform::prepare_process();
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    // Branches off before the folder is created and the session filled, so a check creates no
    // folder and uses a connection of its own.
    if (o.check) return check(o);

    if (!QDir().mkpath(o.data)) {
        std::fprintf(stderr, "rafoun-sim: cannot create %s\n", qPrintable(o.data));
        return 2;
    }
    // The paths have to be in the session before open_and_check, which takes no arguments and
    // leaves its outcome in the session too.
    session().data_folder = QDir(o.data).absolutePath();
    session().database_path = QDir(session().data_folder).filePath(QStringLiteral("store.db"));
    open_and_check();
    if (!session().unreadable_reason.isEmpty() || !session().database_healthy) {
        std::fprintf(
            stderr, "rafoun-sim: %s is not healthy: %s\n", qPrintable(session().database_path),
            qPrintable(session().unreadable_reason.isEmpty() ? QStringLiteral("quick_check failed") : session().unreadable_reason));
        return 1;
    }
    // One generator serves both the making of the shop and the operations. On a folder that
    // already has products seed_shop returns before drawing anything, so the same seed can give
    // another stream there than on a new folder.
    gen::Rng rng(o.seed);
    gen::ToolAsk ask;
    std::map<QString, qint64> done;
    try {
        // The order matters: the settings and the catalogue are loaded from a shop that must
        // already have been made.
        seed_shop(rng);
        load_settings();
        gen::Catalogue cat = gen::load_catalogue(gen::cashier_names(2));
        gen::Activity act(rng, cat, ask);
        // let returns, voids and corrections find something of earlier runs too
        for (const Row& r :
             q(QStringLiteral("select id, kind from inv order by id desc limit 300")))
            (r[1].to_text() == SALE  ? act.recent_sales
             : r[1].to_text() == BUY ? act.recent_buys
                                        : act.recent_invoices)
                .push_front(r[0].to_int());
        // The query gives the newest first and push_front turns that round, so each list ends with
        // its newest. No operation has run yet, so recent_sales holds only ids from the store.
        // They go behind the other kinds: sales 7 and 9 with a return 8 give 8, 7, 9.
        for (qint64 id : act.recent_sales)
            act.recent_invoices.push_back(id);
        for (const Row& r : q(QStringLiteral("select id from pay order by id desc limit 100")))
            act.recent_payments.push_front(r[0].to_int());
        if (!o.quiet) std::fprintf(stderr, "rafoun-sim: working on %s\n", qPrintable(session().database_path));

        int lines = 0;
        // n counts attempts, not stored operations, so --ops 100 may store fewer than 100.
        for (qint64 n = 0; o.ops == 0 || n < o.ops; ++n) {
            const int r = rng.below(100);
            const char* what = "";
            bool stored = false;
            // The bounds are cumulative, so an operation's share is its bound less the one before:
            // 50 in 100 for sales, 56 - 50 = 6 for purchases, and the 6 from 94 up for day closes.
            // Changing one bound also changes the share of the next branch.
            if (r < 50) {
                what = "sale", stored = act.sale(lines);
            } else if (r < 56) {
                what = "purchase", stored = act.purchase(lines);
            } else if (r < 62) {
                what = "sales return", stored = act.sales_return(lines);
            } else if (r < 64) {
                what = "purchase return", stored = act.purchase_return(lines);
            } else if (r < 68) {
                what = "void", stored = act.void_recent();
            } else if (r < 74) {
                what = "customer payment", stored = act.customer_payment();
            } else if (r < 77) {
                what = "supplier payment", stored = act.supplier_payment();
            } else if (r < 81) {
                what = "payment correction", stored = act.fix_payment();
            } else if (r < 86) {
                what = "expense", stored = act.expense(rng.chance(0.05));
            } else if (r < 91) {
                what = "stock count", stored = act.stock_count();
            } else if (r < 94) {
                what = "backup", stored = auto_backup(true);
            } else {
                // Read anew for each close, so a run that goes past midnight closes the new day.
                const QString today = ledger_now().date().toString(QStringLiteral("yyyy-MM-dd"));
                what = "day close";
                stored = act.close_day(today, rng.chance(0.5) ? ALL_USERS : rng.pick(cat.cashiers));
            }
            // An operation that stored nothing is left out of the tally and the loop goes on; a
            // DbError, by contrast, ends the run.
            if (stored) ++done[QString::fromLatin1(what)];
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "rafoun-sim: database error: %s\n", qPrintable(e.text));
        return 1;
    }
    if (!o.quiet) {
        QStringList parts;
        for (const auto& [k, v] : done)
            parts << QStringLiteral("%1 %2").arg(v).arg(k);
        std::fprintf(stderr, "rafoun-sim: %s; %d refused\n",
                     qPrintable(parts.join(QStringLiteral(", "))), ask.refusals);
    }
    // Reached only in a run with a set number of operations; with --ops 0 the loop ends only
    // through an exception or the end of the process.
    close_db();
    return 0;
}
