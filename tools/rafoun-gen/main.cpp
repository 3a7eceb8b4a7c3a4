// rafoun-gen: makes a whole shop for trying and measuring the program: products with extra
// barcodes and scale products, customers, suppliers, and days of invoices, returns, payments,
// voids, expenses and day closes, all written through the program's own operations.
#include "shopgen.h"

#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "ledger/journal.h"
#include "platform/process.h"
#include "till/day_close.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

using namespace rf;
using namespace rf::gen;

namespace {

// What the command line can set. The defaults for products, days, lines, customers, suppliers and
// cashiers equal the --small branch in parse, so change both together.
struct Options {
    QString out;
    int products = 1000;
    int days = 91;
    qint64 lines = 27000;
    int customers = 150;
    int suppliers = 20;
    int cashiers = 2;
    std::uint64_t seed = 1;
    QDate end = QDate(2026, 11, 30);
    QString password;
    bool force = false;
};

// The defaults and preset sizes in this text are written by hand and must follow any change to
// Options or parse.
void usage() {
    std::fputs(
        "usage: rafoun-gen --out FOLDER [--small | --large] [options]\n"
        "Writes FOLDER/store.db: a consistent shop made through the program's own operations.\n"
        "  --small            1,000 products, three months (the default)\n"
        "  --large            100,000 products, a year, about 1,000,000 invoice lines\n"
        "  --products N       number of products\n"
        "  --days N           number of days of trading, ending on --end\n"
        "  --lines N          invoice lines to write over those days (about)\n"
        "  --customers N, --suppliers N, --cashiers N\n"
        "  --end YYYY-MM-DD   the last day (default 2026-11-30; 'today' for today)\n"
        "  --seed N           the same seed gives the same shop (default 1)\n"
        "  --password PW      sets the owner, storekeeper and cashier passwords (default: none,\n"
        "                     the program asks for them at its first start)\n"
        "  --force            replace an existing store.db in FOLDER\n",
        stderr);
}

// Fills o from left to right, so a later option wins: "--small --products 500" gives 500 products,
// the other way round gives 1000. Returns false for an unknown option, a missing --out or zero
// products, and throws std::invalid_argument for a missing or bad value. main answers both with
// the usage text and exit code 2.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option.
        auto value = [&]() -> QString {
            if (i + 1 >= argc) throw std::invalid_argument("missing value");
            return QString::fromLocal8Bit(argv[++i]);
        };
        // Refuses text that is not a whole number, a number too large for qint64, and negatives.
        // Zero passes, and callers that cannot use it deal with it themselves.
        auto number = [&]() -> qint64 {
            bool ok = false;
            const qint64 v = value().toLongLong(&ok);
            if (!ok || v < 0) throw std::invalid_argument("bad number");
            return v;
        };
        if (a == u"--small") {
            o.products = 1000, o.days = 91, o.lines = 27000, o.customers = 150, o.suppliers = 20,
            o.cashiers = 2;
        } else if (a == u"--large") {
            o.products = 100000, o.days = 365, o.lines = 1000000, o.customers = 5000,
            o.suppliers = 300, o.cashiers = 4;
        } else if (a == u"--out") {
            o.out = value();
        } else if (a == u"--products") {
            o.products = int(number());
        } else if (a == u"--days") {
            // At least one day, so --days 0 trades on the --end day alone.
            o.days = int(std::max<qint64>(1, number()));
        } else if (a == u"--lines") {
            o.lines = number();
        } else if (a == u"--customers") {
            o.customers = int(number());
        } else if (a == u"--suppliers") {
            o.suppliers = int(number());
        } else if (a == u"--cashiers") {
            o.cashiers = int(number());
        } else if (a == u"--seed") {
            o.seed = std::uint64_t(number());
        } else if (a == u"--end") {
            const QString v = value();
            o.end = v == u"today" ? QDate::currentDate()
                                  : QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
            // fromString gives an invalid date for another format and for days that do not exist,
            // such as 2026-02-30.
            if (!o.end.isValid()) throw std::invalid_argument("bad date");
        } else if (a == u"--password") {
            o.password = value();
        } else if (a == u"--force") {
            o.force = true;
        } else {
            return false;
        }
    }
    // Zero products is refused, while zero lines, customers, suppliers or cashiers are let
    // through.
    return !o.out.isEmpty() && o.products > 0;
}

// A progress line on stderr: rewritten in place on a terminal, a line now and then otherwise.
class Progress {
  public:
    Progress() : tty_(isatty(2)) { clock_.start(); }
    void show(const QString& text, bool force = false) {
        const qint64 ms = clock_.elapsed();
        // The loops call this far more often than anyone can read, so text that comes too soon is
        // dropped: within 250 ms on a terminal, within 10 seconds elsewhere, where each line stays
        // in the log. force is for lines that must appear.
        if (!force && ms - last_ < (tty_ ? 250 : 10000)) return;
        last_ = ms;
        const QByteArray line =
            QStringLiteral("[%1 s] %2").arg(double(ms) / 1000, 0, 'f', 1).arg(text).toUtf8();
        // \r goes back to the start of the line and \033[K clears it, so a shorter text leaves no
        // tail of a longer one.
        if (tty_)
            std::fprintf(stderr, "\r\033[K%s", line.constData());
        else
            std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
    }
    void done() {
        // The rewritten line has no newline of its own. Call this before printing anything else to
        // stderr, or the two run together.
        if (tty_) std::fputs("\n", stderr);
    }
    double seconds() const { return double(clock_.elapsed()) / 1000; }

  private:
    bool tty_;
    QElapsedTimer clock_;
    // Far enough in the past that the first show prints at once: at 0 ms the difference is
    // 1,000,000, above both limits.
    qint64 last_ = -1000000;
};

// The C locale gives the same ASCII digits on every machine and by default no group separators:
// 27000 stays "27000".
QString count(qint64 n) {
    return QLocale::c().toString(n);
}

} // namespace

// Exit codes: 0 when the shop is made, 2 for a wrong command line, 1 for a folder that cannot be
// made, an existing store without --force, a database error or a refusal.
int main(int argc, char** argv) {
    rf::platform::prepare_process();
    Options o;
    try {
        if (!parse(argc, argv, o)) {
            usage();
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rafoun-gen: %s\n", e.what());
        usage();
        return 2;
    }
    if (!QDir().mkpath(o.out)) {
        std::fprintf(stderr, "rafoun-gen: cannot create %s\n", qPrintable(o.out));
        return 1;
    }
    // The session is shared with the program's own code, so both paths are set before the database
    // is opened.
    session().data_folder = QDir(o.out).absolutePath();
    session().database_path = QDir(session().data_folder).filePath(QStringLiteral("store.db"));
    if (QFile::exists(session().database_path)) {
        if (!o.force) {
            std::fprintf(stderr, "rafoun-gen: %s exists (use --force to replace it)\n",
                         qPrintable(session().database_path));
            return 1;
        }
        remove_db_files(session().database_path);
    }

    Progress progress;
    // One generator feeds the settings, products, parties, day weights and daily work in turn. An
    // extra draw anywhere shifts all later ones, so the same seed would then give another shop.
    Rng rng(o.seed);
    ToolAsk ask;
    ask.owner_pw = o.password;
    try {
        Db& d = open_db(session().database_path);
        init_schema(d);
        // Nobody's data yet: a lost write only means generating again. Restored before the end.
        d.qr(QStringLiteral("pragma synchronous=OFF"));
        // A negative size is in KiB, so this is a 128 MiB page cache for the long run of writes.
        d.qr(QStringLiteral("pragma cache_size=-131072"));

        // The products and their opening stock are entered the evening before the first day.
        const QDate first = o.end.addDays(1 - o.days);
        QDateTime now(first.addDays(-1), QTime(18, 0));
        // Holds now by reference, so each later assignment to now moves the ledger's clock. It has
        // to be cleared before now goes out of scope.
        LEDGER_NOW = [&now] { return now; };

        const QStringList cashiers = cashier_names(o.cashiers);
        {
            Tx tx;
            shop_settings(rng, o.password, cashiers);
        }
        load_settings();
        add_products(o.products, rng, [&](int k) {
            progress.show(QStringLiteral("products %1/%2").arg(count(k), count(o.products)));
        });
        add_parties(o.customers, o.suppliers, rng);
        // Read after the products and parties are entered, since the activity below works from
        // this catalogue.
        Catalogue cat = load_catalogue(cashiers);
        Activity act(rng, cat, ask);

        // Busier at the end of the week; the lines are spread over the days by these weights.
        std::vector<double> weight(size_t(o.days));
        for (int i = 0; i < o.days; ++i) {
            const int dow = first.addDays(i).dayOfWeek();
            // Qt counts Monday as 1, so 5 is Friday and 4 is Thursday. The random factor keeps
            // equal weekdays from looking alike.
            weight[size_t(i)] = (dow == 5 ? 1.3 : dow == 4 ? 1.15 : 1.0) * rng.range(0.85, 1.15);
        }
        double weight_left = 0;
        for (double w : weight)
            weight_left += w;

        qint64 lines_done = 0, invoices = 0;
        int lines = 0;
        for (int i = 0; i < o.days; ++i) {
            const QDate day = first.addDays(i);
            const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
            // The day's share of the lines still to write, so a day that runs over is made up for
            // by the rest. With 300 lines over three equal days the first gets 100; if it writes
            // 130, the second gets 170 / 2 = 85. Once the total is passed the target is negative
            // and the day has no sales.
            const qint64 target =
                qint64(double(o.lines - lines_done) * weight[size_t(i)] / weight_left);
            // Taken off only after the target is worked out: the day's own weight belongs in the
            // divisor, which leaves the last day with about all that remains.
            weight_left -= weight[size_t(i)];
            // the shop opens at 09:00 and the day's work spreads until about 22:30
            const QDateTime open(day, QTime(9, 0));
            qint64 today = 0;
            // Sets the ledger's clock to a fraction of the 13.5 hours from 09:00: 0.5 is 15:45 and
            // 1 is 22:30, before the closings at 22:40.
            auto at = [&](double frac) { now = open.addSecs(qint64(frac * 13.5 * 3600)); };
            at(0);

            act.day_users.clear();
            const QStringList shift = cat.cashiers;
            // Up to two cashiers a day, moving on by one each day: of four, day 0 has the first
            // and second, day 3 the fourth and first. With no cashiers the loop does not run, so
            // there is no division by zero.
            for (int c = 0; c < std::min<int>(2, int(shift.size())); ++c)
                act.day_users << shift[(i + c) % shift.size()];
            if (day.day() == 1 || i == 0) act.expense(true);
            for (int k = 1 + rng.below(3); k > 0; --k) {
                // The operations report their lines through this variable. Without the reset, one
                // that leaves it alone would have the previous count added again.
                lines = 0;
                if (act.purchase(lines)) ++invoices;
                today += lines;
            }
            // Purchase lines already count towards the target, so a small target can be used up
            // before the first sale. The share of the target reached also sets the time of day,
            // which therefore moves forward with the lines written.
            while (today < target) {
                at(double(today) / double(std::max<qint64>(target, 1)));
                lines = 0;
                if (act.sale(lines)) ++invoices;
                // One draw picks at most one extra operation after the sale. The limits are
                // cumulative: 0.023 to 0.027 is a void in 0.4% of rounds, and from 0.091 up,
                // nearly 91%, nothing is added. Widening one band means moving all the limits
                // after it.
                const double r = rng.unit();
                if (r < 0.02) {
                    if (act.sales_return(lines)) ++invoices;
                } else if (r < 0.023) {
                    if (act.purchase_return(lines)) ++invoices;
                } else if (r < 0.027) {
                    act.void_recent();
                } else if (r < 0.057) {
                    act.customer_payment();
                } else if (r < 0.067) {
                    act.supplier_payment();
                } else if (r < 0.071) {
                    act.fix_payment();
                } else if (r < 0.086) {
                    act.expense(false);
                } else if (r < 0.091) {
                    act.stock_count();
                }
                today += lines;
                progress.show(
                    QStringLiteral("day %1/%2 %3  lines %4/%5  invoices %6")
                        .arg(i + 1)
                        .arg(o.days)
                        .arg(date, count(lines_done + today), count(o.lines), count(invoices)));
            }
            lines_done += today;
            // the evening: each cashier's shift, then the whole day
            now = QDateTime(day, QTime(22, 40));
            for (const QString& u : act.day_users)
                act.close_day(date, u);
            now = QDateTime(day, QTime(22, 55));
            act.close_day(date, ALL_USERS);
        }
        // The function refers to now, which ends with this block, so nothing may call it after
        // that.
        LEDGER_NOW = {};
        session().role = OWNER;
        session().user_name.clear();
        progress.show(QStringLiteral("writing the file back"), true);

        // Full syncing comes back before the checkpoint, so that moving the write-ahead log into
        // store.db is itself synced to disk. TRUNCATE then leaves the log empty and the shop whole
        // in the one file.
        d.qr(QStringLiteral("pragma synchronous=FULL"));
        d.qr(QStringLiteral("pragma cache_size=-2000"));
        d.q(QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
        // A table name cannot be bound as a parameter, so it is joined into the SQL. Pass only
        // names written in the code, as below.
        const auto n = [&](const char* table) {
            return count(
                one(d.q(QStringLiteral("select count(*) from ") + QLatin1String(table))).to_int());
        };
        // Each arg call fills the lowest markers left: the seconds take %1, the nine counts %2 to
        // %10, then %11 and %12. Keep the order of the calls when adding a figure.
        const QString summary =
            QStringLiteral("done in %1 s: %2 products, %3 extra barcodes, %4 parties, %5 invoices "
                           "(%6 lines), %7 voided, %8 payments, %9 expenses, %10 closings, "
                           "%11 stock movements; %12 refused operations")
                .arg(progress.seconds(), 0, 'f', 1)
                .arg(n("products"), n("barcodes"), n("parties"), n("inv"), n("items"),
                     n("inv_void"), n("pay"), n("expenses"), n("closings"))
                .arg(n("stock_moves"))
                .arg(ask.refusals);
        progress.show(summary, true);
        progress.done();
        close_db();
    } catch (const DbError& e) {
        // Ends the progress line so the error starts on its own. The partly filled store.db stays
        // in the folder, so the next run there needs --force.
        progress.done();
        std::fprintf(stderr, "rafoun-gen: database error: %s\n", qPrintable(e.text));
        return 1;
    } catch (const Refusal& e) {
        progress.done();
        std::fprintf(stderr, "rafoun-gen: refused: %s\n", qPrintable(e.msg));
        return 1;
    }
    return 0;
}
