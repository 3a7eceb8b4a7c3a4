#include "data/schema.h"

#include "data/db.h"
#include "data/session.h"
#include "data/till_counter.h"
#include "ledger/labels.h"
#include "data/store.h"
#include "data/summaries.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace rf {

namespace {

const QString INV_COLS = QStringLiteral(
    "id integer primary key autoincrement, kind text, date text, party integer, total real, "
    "disc real default 0, paid real default 0, note text, method text default 'نقدي', "
    "usr text, ts text, recv real default 0, ref_inv integer, tax real default 0, "
    "trate real default 0, shift integer");

struct Addition {
    const char* table;
    const char* column;
    const char* decl;
};

// Columns that older files lack; tried one by one at every start.
const Addition ADDITIONS[] = {
    {"inv", "method", "text default 'نقدي'"},
    {"inv", "usr", "text"},
    {"inv", "ts", "text"},
    {"inv", "recv", "real default 0"},
    {"inv", "ref_inv", "integer"},
    {"inv", "tax", "real default 0"},
    {"inv", "trate", "real default 0"},
    {"items", "cost", "real default 0"},
    {"inv_void", "tax", "real"},
    {"inv_void", "trate", "real"},
    {"products", "lastbuy", "real default 0"},
    {"pay", "usr", "text"},
    {"pay", "method", "text default 'نقدي'"},
    {"expenses", "usr", "text"},
    // when a payment or an expense was recorded: a cashier's shift runs past midnight
    {"pay", "ts", "text"},
    {"expenses", "ts", "text"},
    // what a shift's close covered, so it prints again as it was
    {"closings", "span_from", "text"},
    {"closings", "span_to", "text"},
    {"closings", "inv_after", "integer"},
    {"closings", "inv_upto", "integer"},
    {"closings", "float_cash", "real"},
    // the cashier's till session a record belongs to, and the session a close ended
    {"inv", "shift", "integer"},
    {"pay", "shift", "integer"},
    {"expenses", "shift", "integer"},
    {"closings", "shift", "integer"},
    // the cost a hand edit set, kept where a void's replay of the product's history reads it
    {"stock_moves", "cost_after", "real"},
};

const char* const INV_KEEP[] = {"id",   "kind", "date",    "party",  "total",
                                "disc", "paid", "note",    "method", "usr",
                                "ts",   "recv", "ref_inv", "tax",    "trate", "shift"};

// A number once given is never given again, voided ones included. A file whose `inv` was
// rebuilt, or restored from an older version, may count only up to its highest posted number
// while a higher one sits in inv_void; the next invoice would take that number back. Two
// primary-key lookups, so it runs at every start.
void raise_inv_counter(Db& d) {
    Tx tx(d);
    d.qr(QStringLiteral(
        "insert into sqlite_sequence(name, seq) select 'inv', 0 where not exists "
        "(select 1 from sqlite_sequence where name = 'inv') and exists (select 1 from inv_void)"));
    d.qr(QStringLiteral("update sqlite_sequence set seq = (select max(id) from inv_void) "
                        "where name = 'inv' and seq < (select max(id) from inv_void)"));
}

bool table_exists(Db& d, const QString& name) {
    return !d.qr(QStringLiteral("select 1 from sqlite_master where type='table' and name=?"),
                 {name})
                .empty();
}

// A file from before till sessions: each cashier's records since his last close go into one
// open session of his, so his next close covers them once. The last close is his latest shift
// close when he has one; a close of an older version (which recorded only its day and the time
// it was saved) counts from the moment it was saved, so sales the same evening after it are not
// lost; with no close of his, what came after the last close of everyone; with none, all.
void gather_open_sessions(Db& d, const QString& counter) {
    Tx tx(d);
    // the cashiers with an account, and whoever else recorded as neither the owner nor the
    // storekeeper (a cashier whose account was removed, a file written by a tool)
    const Rows cashiers = d.qr(
        QStringLiteral("select name from cashiers union select usr from (select usr from inv "
                       "union select usr from pay union select usr from expenses) "
                       "where usr is not null and usr not in (?, ?)"),
        {label_of(WHO, OWNER), label_of(WHO, KEEPER)});
    for (const Row& cashier : cashiers) {
        const QString name = cashier[0].to_text();
        Rows last = d.qr(QStringLiteral("select ts, date, span_to, inv_upto from closings "
                                        "where who=? order by inv_upto is not null desc, id desc "
                                        "limit 1"),
                         {name});
        if (last.empty())
            last = d.qr(QStringLiteral("select ts, date, null, null from closings where who=? "
                                       "order by id desc limit 1"),
                        {QStringLiteral("الكل")});
        // the records after that close: invoices by number when the close kept it, else by
        // the minute they were saved; payments and expenses by the moment they were recorded;
        // rows of versions that kept no time by their day
        QString inv_after = QStringLiteral("1");
        QString rec_after = QStringLiteral("1");
        Args inv_args, rec_args;
        if (!last.empty()) {
            const Row& c = last[0];
            const QString day = c[1].to_text();
            if (!c[3].is_null()) {
                inv_after = QStringLiteral("id>?");
                inv_args = {c[3]};
                rec_after = QStringLiteral("(ts>? or (ts is null and date>?))");
                rec_args = {c[2].to_text(), day};
            } else {
                const QString saved = c[0].to_text().left(16);
                inv_after = QStringLiteral("(substr(ts, 1, 16)>? or (ts is null and date>?))");
                inv_args = {saved, day};
                rec_after = inv_after;
                rec_args = inv_args;
            }
        }
        const QString inv_where = QStringLiteral(" where usr=? and shift is null and ") + inv_after;
        const QString rec_where = QStringLiteral(" where usr=? and shift is null and ") + rec_after;
        const auto joined = [](std::initializer_list<Args> parts) {
            Args out;
            for (const Args& a : parts)
                out.insert(out.end(), a.begin(), a.end());
            return out;
        };
        const Args inv_with_name = joined({{name}, inv_args});
        const Args rec_with_name = joined({{name}, rec_args});
        const Row first = d.qr(QStringLiteral("select count(*), min(t) from (select ts t from inv") +
                                   inv_where + QStringLiteral(" union all select ts from pay") +
                                   rec_where + QStringLiteral(" union all select ts from expenses") +
                                   rec_where + QStringLiteral(")"),
                               joined({inv_with_name, rec_with_name, rec_with_name}))[0];
        if (first[0].to_int() == 0) continue;
        d.qr(QStringLiteral("insert into shifts(usr, counter, opened) values(?, ?, ?)"),
             {name, counter,
              first[1].is_null() ? QDateTime::currentDateTime().toString(
                                       QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                 : first[1].to_text()});
        const Args new_session{d.last_id()};
        const Args inv_set = joined({new_session, inv_with_name});
        const Args rec_set = joined({new_session, rec_with_name});
        d.qr(QStringLiteral("update inv set shift=?") + inv_where, inv_set);
        d.qr(QStringLiteral("update pay set shift=?") + rec_where, rec_set);
        d.qr(QStringLiteral("update expenses set shift=?") + rec_where, rec_set);
    }
}

} // namespace

const QString SCHEMA = QStringLiteral(R"(
create table if not exists products(id integer primary key, code text unique, name text, cat text,
  unit text, buy real default 0, sell real default 0, minq real default 0, qty real default 0,
  lastbuy real default 0);
create table if not exists parties(id integer primary key, kind text, name text, phone text,
  note text, bal real default 0);
create table if not exists inv(%1);
create table if not exists items(id integer primary key, inv integer, prod integer, qty real,
  price real, cost real default 0);
create table if not exists inv_void(id integer primary key, kind text, date text, party integer,
  total real, disc real, paid real, note text, method text, usr text, ts text, recv real,
  ref_inv integer, void_ts text, void_by text, void_note text, tax real, trate real);
create table if not exists items_void(id integer primary key, inv integer, prod integer,
  qty real, price real, cost real);
create table if not exists pay(id integer primary key, date text, party integer, amount real,
  note text);
create table if not exists expenses(id integer primary key, date text, cat text, amount real,
  note text);
create table if not exists settings(k text primary key, v text);
create table if not exists cashiers(id integer primary key, name text unique, pw text);
create table if not exists held(id integer primary key, ts text, kind text, label text, data text);
create table if not exists closings(id integer primary key, ts text, date text, who text,
  expected real, counted real, diff real, note text);
create table if not exists shifts(id integer primary key autoincrement, usr text not null,
  counter text not null, opened text not null, closed text);
create table if not exists barcodes(code text primary key, prod integer);
create table if not exists audit(id integer primary key autoincrement, ts text, usr text,
  action text, ref text, old text, new text, note text);
create table if not exists stock_moves(id integer primary key autoincrement, ts text, usr text,
  prod integer, kind text, ref text, qty_change real, qty_after real, note text);
create index if not exists ix_items_inv on items(inv);
create index if not exists ix_items_prod on items(prod);
create index if not exists ix_inv_date on inv(date);
create index if not exists ix_inv_kind_date on inv(kind, date);
create index if not exists ix_inv_party on inv(party);
create index if not exists ix_pay_party on pay(party);
create index if not exists ix_pay_date on pay(date);
create index if not exists ix_exp_date on expenses(date);
create index if not exists ix_barcodes_prod on barcodes(prod);
create index if not exists ix_moves_prod on stock_moves(prod);
)")
                           .arg(INV_COLS);

bool migrate_old_invoices(Db& d, const QString& backup_dir) {
    const Value sql = one(
        d.qr(QStringLiteral("select sql from sqlite_master where type='table' and name='inv'")));
    if (sql.is_null() || sql.to_text().contains(u"autoincrement", Qt::CaseInsensitive))
        return false;

    // Safety copy first, a stand-alone file like every backup; its failure must not stop the
    // upgrade.
    try {
        QDir().mkpath(backup_dir);
        const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss");
        save_copy(d,
                  QDir(backup_dir)
                      .filePath(QStringLiteral("before_migrate_") + stamp + QStringLiteral(".db")));
    } catch (const DbError&) {
    }

    QStringList have;
    for (const Row& r : d.qr(QStringLiteral("pragma table_info(inv)")))
        have << r[1].to_text();
    QStringList keep;
    for (const char* c : INV_KEEP)
        if (have.contains(QLatin1String(c))) keep << QLatin1String(c);
    const QString cols = keep.join(u", ");
    try {
        d.script(QStringLiteral("begin; ") + drop_summary_triggers_sql() +
                 QStringLiteral("drop table if exists inv_new; create table inv_new(%1); "
                                "insert into inv_new(%2) select %2 from inv; drop table inv; "
                                "alter table inv_new rename to inv; commit;")
                     .arg(INV_COLS, cols));
    } catch (const DbError&) {
        try {
            d.rollback();
        } catch (const DbError&) {
        }
        return false;
    }
    return true;
}

namespace {
quint64 generation = 0;
} // namespace

quint64 content_generation() {
    return generation;
}

void init_schema(Db& d, bool compare_kept_figures) {
    ++generation;
    d.commit();
    const bool had_sessions = table_exists(d, QStringLiteral("shifts"));
    try {
        d.qr(QStringLiteral("pragma journal_mode=WAL"));
    } catch (const DbError&) {
    }
    d.qr(QStringLiteral("pragma synchronous=FULL"));
    d.script(SCHEMA);
    for (const Addition& a : ADDITIONS) {
        try {
            d.script(QStringLiteral("alter table %1 add column %2 %3")
                         .arg(QLatin1String(a.table), QLatin1String(a.column),
                              QString::fromUtf8(a.decl)));
        } catch (const DbError&) {
            // the column exists already (or the table is odd): leave it as it is
        }
    }
    d.commit();
    const QString bdir = session().data_folder.isEmpty()
                             ? QFileInfo(d.path()).dir().filePath(QStringLiteral("backup"))
                             : QDir(session().data_folder).filePath(QStringLiteral("backup"));
    if (migrate_old_invoices(d, bdir)) d.script(SCHEMA);
    raise_inv_counter(d);
    d.script(QStringLiteral("create index if not exists ix_inv_ref on inv(ref_inv)"));
    // A cashier has one open session at a counter; a close sums its session's rows.
    d.script(QStringLiteral(
        "create unique index if not exists ux_shifts_open on shifts(usr, counter) "
        "where closed is null;"
        "create index if not exists ix_inv_shift on inv(shift) where shift is not null;"
        "create index if not exists ix_pay_shift on pay(shift) where shift is not null;"
        "create index if not exists ix_exp_shift on expenses(shift) where shift is not null"));

    // Scanned codes match ignoring ASCII letter case (NOCASE); without these a scan reads the
    // whole product and barcode tables. Older versions read a file with extra indexes as usual.
    d.script(QStringLiteral(
        "create index if not exists ix_products_code_nc on products(code collate nocase);"
        "create index if not exists ix_barcodes_code_nc on barcodes(code collate nocase)"));
    // Sales, profit and the register's totals of a kind over a period read these indexes alone,
    // not the rows with their notes and times: an invoice's sums and its lines' quantities,
    // costs and prices; the products at or below their re-order level. A file whose line index
    // has the invoice number only gets the wider one once (seconds on a million lines). A file
    // with odd tables goes without them: slower, never refused.
    try {
        d.script(QStringLiteral(
            "create index if not exists ix_inv_kind_sums on inv(kind, date, total, paid, tax);"
            "create index if not exists ix_products_short on products(minq - qty) "
            "where qty <= minq;"
            // the stock list's order, untouched by the counter's changes of stock
            "create index if not exists ix_products_cat_name on products(cat, name)"));
        if (one(d.qr(QStringLiteral("select count(*) from pragma_index_info('ix_items_inv')")))
                .to_int() == 1)
            d.script(QStringLiteral("begin; drop index ix_items_inv; create index ix_items_inv on "
                                    "items(inv, qty, cost, price); commit"));
    } catch (const DbError&) {
        if (d.in_tx()) d.rollback();
    }
    // Reports read figures kept per invoice, day and month; a file from an older version, a
    // restored copy or one a tool wrote without them gets them built here.
    keep_summaries(d, compare_kept_figures);
    // after the kept figures' triggers are current: moving a row into a session changes none
    // of them, and they do not run for it
    if (!had_sessions) gather_open_sessions(d, THIS_COUNTER);
    // On a file whose schema is already current nothing above writes, so in WAL mode a second
    // copy of the program holding no lock would pass unnoticed; taking the write lock once
    // makes it wait out the busy time-out behind a running instance that is writing.
    d.script(QStringLiteral("begin immediate; commit"));
}

void init_schema() {
    init_schema(db());
}

} // namespace rf
