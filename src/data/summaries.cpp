#include "data/summaries.h"

#include "data/db.h"
#include "data/settings.h"

#include <QMap>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace rf {

namespace {

// Raised whenever a table or trigger below changes: a file built by another version of them
// is built again.
constexpr int SUMMARIES_VERSION = 3;
const QString STAMP_KEY = QStringLiteral("sales_sums");

const QString TABLES = QStringLiteral(R"(
create table if not exists inv_sums(date text not null, id integer not null, kind text,
  party integer, usr text, method text, trate real, sales real, tax real, paid real, cost real,
  no_cost real, lines integer, primary key(date, id)) without rowid;
create table if not exists day_sums(date text not null, kind text not null, usr text not null,
  method text not null, trate real not null, invoices integer, sales real, tax real, paid real,
  cost real, no_cost real, primary key(date, kind, usr, method, trate)) without rowid;
create table if not exists month_sold(month text not null, prod integer not null, qty real,
  value real, lines integer, primary key(month, prod)) without rowid;
)");

const char* const NAMES[] = {"inv_sums",          "day_sums",          "month_sold",
                             "sums_inv_insert",   "sums_inv_delete",   "sums_inv_update",
                             "sums_items_insert", "sums_items_delete", "sums_items_update",
                             "sums_day_insert",   "sums_day_delete",   "sums_day_update"};

// What an invoice's lines add up to: their cost, their sales without a recorded cost, their
// count. Summed by the statement shape the reports always used, so each invoice's cost is the
// same figure to the last bit.
QString line_figures(const QString& invoice_number) {
    return QStringLiteral("select coalesce(sum(qty * cost), 0), "
                          "coalesce(sum(case when coalesce(cost, 0) = 0 then qty * price end), 0), "
                          "count(*) from items where inv = %1")
        .arg(invoice_number);
}

// An invoice's row from its own columns (INV) and the sums of its lines.
const QString INVOICE_ROW = QStringLiteral(
    "insert or replace into inv_sums(date, id, kind, party, usr, method, trate, sales, tax, "
    "paid, cost, no_cost, lines) select coalesce(INV.date, ''), INV.id, INV.kind, INV.party, "
    "INV.usr, INV.method, INV.trate, INV.total - coalesce(INV.tax, 0), coalesce(INV.tax, 0), "
    "coalesce(INV.paid, 0), sums.* from (%1) sums;")
                                .arg(line_figures(QStringLiteral("INV.id")));

const QString LINE_SUMS =
    QStringLiteral("update inv_sums set (cost, no_cost, lines) = (%1) "
                   "where date = (select coalesce(date, '') from inv where id = ID) and id = ID;")
        .arg(line_figures(QStringLiteral("ID")));

// What a line (LINE) of an invoice (V) adds to its month's sold figures, times SIGN: sales
// count up, returns down, other kinds not at all.
const QString MONTH_ADD = QStringLiteral(
    "insert into month_sold(month, prod, qty, value, lines) "
    "select coalesce(substr(V.date, 1, 7), ''), coalesce(LINE.prod, 0), "
    "SIGN coalesce(case V.kind when 'sale' then LINE.qty else -LINE.qty end, 0), "
    "SIGN coalesce(case V.kind when 'sale' then 1 else -1 end * LINE.qty * LINE.price, 0), "
    "SIGN 1 FROM where V.kind in ('sale', 'sret') "
    "on conflict(month, prod) do update set qty = qty + excluded.qty, "
    "value = value + excluded.value, lines = lines + excluded.lines;");

const QString MONTH_CLEAN = QStringLiteral(
    "delete from month_sold where month = coalesce(substr(V.date, 1, 7), '') and prod in "
    "(select coalesce(LINE.prod, 0) FROM) and lines <= 0;");

// A line inserted or deleted: V is the invoice looked up by its number.
QString month_for_line(const QString& line, const QString& sign) {
    const QString from = QStringLiteral("from inv v where v.id = %1.inv and").arg(line);
    QString add = MONTH_ADD;
    add.replace(QStringLiteral("FROM where"), from)
        .replace(QStringLiteral("LINE."), line + u'.')
        .replace(QStringLiteral("V."), QStringLiteral("v."))
        .replace(QStringLiteral("SIGN "), sign);
    return add;
}

QString month_clean_for_line(const QString& line) {
    return QStringLiteral(
               "delete from month_sold where month = (select coalesce(substr(date, 1, 7), '') "
               "from inv where id = %1.inv) and prod = coalesce(%1.prod, 0) and lines <= 0;")
        .arg(line);
}

// Every line of an invoice (V is new or old): when the invoice comes or goes after its lines.
QString month_for_invoice(const QString& invoice, const QString& sign) {
    QString add = MONTH_ADD;
    add.replace(QStringLiteral("FROM where"),
                QStringLiteral("from items i where i.inv = %1.id and").arg(invoice))
        .replace(QStringLiteral("LINE."), QStringLiteral("i."))
        .replace(QStringLiteral("V."), invoice + u'.')
        .replace(QStringLiteral("SIGN "), sign);
    return add;
}

QString month_clean_for_invoice(const QString& invoice) {
    QString clean = MONTH_CLEAN;
    clean.replace(QStringLiteral("FROM"),
                  QStringLiteral("from items i where i.inv = %1.id").arg(invoice))
        .replace(QStringLiteral("LINE."), QStringLiteral("i."))
        .replace(QStringLiteral("V."), invoice + u'.');
    return clean;
}

QString invoice_row(const QString& invoice) {
    return QString(INVOICE_ROW).replace(QStringLiteral("INV."), invoice + u'.');
}

QString line_sums(const QString& invoice_number) {
    return QString(LINE_SUMS).replace(QStringLiteral("ID"), invoice_number);
}

// An invoice row (R is new or old) added to or taken from its day's figures.
QString day_add(const QString& row, const QString& sign) {
    return QStringLiteral(
               "insert into day_sums(date, kind, usr, method, trate, invoices, sales, tax, paid, "
               "cost, no_cost) values(%1.date, coalesce(%1.kind, ''), coalesce(%1.usr, '%3'), "
               "coalesce(%1.method, '%4'), coalesce(%1.trate, 0), %2 1, %2 coalesce(%1.sales, 0), "
               "%2 %1.tax, %2 %1.paid, %2 %1.cost, %2 %1.no_cost) "
               "on conflict(date, kind, usr, method, trate) do update set "
               "invoices = invoices + excluded.invoices, sales = sales + excluded.sales, "
               "tax = tax + excluded.tax, paid = paid + excluded.paid, "
               "cost = cost + excluded.cost, no_cost = no_cost + excluded.no_cost;")
        .arg(row, sign, NO_USER, CASH);
}

// A line's cost added to or taken from its invoice's day, where the invoice itself was
// counted: the day's figures follow each line without waiting for the invoice's whole cost.
QString day_line(const QString& line, const QString& sign) {
    return QStringLiteral(
               "update day_sums set cost = cost %2 coalesce(%1.qty * %1.cost, 0), "
               "no_cost = no_cost %2 coalesce(case when coalesce(%1.cost, 0) = 0 then "
               "%1.qty * %1.price end, 0) "
               "from inv v where v.id = %1.inv and day_sums.date = coalesce(v.date, '') and "
               "day_sums.kind = coalesce(v.kind, '') and day_sums.usr = coalesce(v.usr, '%3') and "
               "day_sums.method = coalesce(v.method, '%4') and "
               "day_sums.trate = coalesce(v.trate, 0);")
        .arg(line, sign, NO_USER, CASH);
}

QString day_clean(const QString& row) {
    return QStringLiteral("delete from day_sums where date = %1.date and "
                          "kind = coalesce(%1.kind, '') and usr = coalesce(%1.usr, '%2') and "
                          "method = coalesce(%1.method, '%3') and trate = coalesce(%1.trate, 0) "
                          "and invoices <= 0;")
        .arg(row, NO_USER, CASH);
}

const QString PLUS = QStringLiteral("+");
const QString MINUS = QStringLiteral("-");

QString triggers() {
    const QString n = QStringLiteral("new"), o = QStringLiteral("old");
    QString t;
    const auto trigger = [&t](const char* name, const char* when, const QString& body) {
        t += QStringLiteral("create trigger if not exists %1 after %2 begin\n%3\nend;\n")
                 .arg(QLatin1String(name), QLatin1String(when), body);
    };
    trigger("sums_inv_insert", "insert on inv", invoice_row(n) + month_for_invoice(n, PLUS));
    trigger("sums_inv_delete", "delete on inv",
            QStringLiteral("delete from inv_sums where date = coalesce(old.date, '') and "
                           "id = old.id;") +
                month_for_invoice(o, MINUS) + month_clean_for_invoice(o));
    // an invoice's till session and its notes are in no kept figure
    trigger("sums_inv_update",
            "update of id, kind, date, party, total, paid, method, usr, tax, trate on inv",
            QStringLiteral("delete from inv_sums where date = coalesce(old.date, '') and "
                           "id = old.id;") +
                invoice_row(n) + month_for_invoice(o, MINUS) + month_for_invoice(n, PLUS) +
                month_clean_for_invoice(o));
    trigger("sums_items_insert", "insert on items",
            line_sums(QStringLiteral("new.inv")) + day_line(n, PLUS) + month_for_line(n, PLUS));
    trigger("sums_items_delete", "delete on items",
            line_sums(QStringLiteral("old.inv")) + day_line(o, MINUS) + month_for_line(o, MINUS) +
                month_clean_for_line(o));
    trigger("sums_items_update", "update on items",
            month_for_line(o, MINUS) + month_for_line(n, PLUS) + month_clean_for_line(o) +
                line_sums(QStringLiteral("old.inv")) + line_sums(QStringLiteral("new.inv")) +
                day_line(o, MINUS) + day_line(n, PLUS));
    trigger("sums_day_insert", "insert on inv_sums", day_add(n, PLUS));
    trigger("sums_day_delete", "delete on inv_sums", day_add(o, MINUS) + day_clean(o));
    // the lines' cost reaches the day through the lines' own triggers above
    trigger("sums_day_update", "update of date, kind, usr, method, trate, sales, tax, paid on inv_sums",
            day_add(o, MINUS) + day_add(n, PLUS) + day_clean(o));
    return t;
}

QString stamp(qint64 loose_lines) {
    return QStringLiteral("%1 %2").arg(SUMMARIES_VERSION).arg(loose_lines);
}

bool close_enough(double a, double b) {
    return std::abs(a - b) <= 0.005 + 1e-9 * std::abs(a);
}

} // namespace

QString drop_summary_triggers_sql() {
    QString sql;
    for (const char* name : NAMES)
        if (QLatin1String(name).startsWith(QLatin1String("sums_")))
            sql += QStringLiteral("drop trigger if exists %1;").arg(QLatin1String(name));
    return sql;
}

void rebuild_summaries(Db& d) {
    Tx tx(d);
    for (const QString& drop : drop_summary_triggers_sql().split(u';', Qt::SkipEmptyParts))
        d.qr(drop);
    for (const char* name : NAMES)
        if (!QLatin1String(name).startsWith(QLatin1String("sums_")))
            d.qr(QStringLiteral("drop table if exists ") + QLatin1String(name));
    d.script(TABLES);
    // each invoice's lines summed by the statement the triggers run, so the same figure
    d.qr(QStringLiteral(
        "insert into inv_sums(date, id, kind, party, usr, method, trate, sales, tax, paid, cost, "
        "no_cost, lines) select coalesce(v.date, ''), v.id, v.kind, v.party, v.usr, v.method, "
        "v.trate, v.total - coalesce(v.tax, 0), coalesce(v.tax, 0), coalesce(v.paid, 0), "
        "(select coalesce(sum(qty * cost), 0) from items where inv = v.id), "
        "(select coalesce(sum(case when coalesce(cost, 0) = 0 then qty * price end), 0) "
        "from items where inv = v.id), (select count(*) from items where inv = v.id) from inv v"));
    d.qr(QStringLiteral(
             "insert into day_sums(date, kind, usr, method, trate, invoices, sales, tax, paid, "
             "cost, no_cost) select date, coalesce(kind, ''), coalesce(usr, '%1'), "
             "coalesce(method, '%2'), coalesce(trate, 0), count(*), sum(coalesce(sales, 0)), "
             "sum(tax), sum(paid), sum(cost), sum(no_cost) from inv_sums group by 1, 2, 3, 4, 5")
             .arg(NO_USER, CASH));
    d.qr(QStringLiteral(
        "insert into month_sold(month, prod, qty, value, lines) "
        "select coalesce(substr(v.date, 1, 7), ''), coalesce(i.prod, 0), "
        "sum(coalesce(case v.kind when 'sale' then i.qty else -i.qty end, 0)), "
        "sum(coalesce(case v.kind when 'sale' then 1 else -1 end * i.qty * i.price, 0)), "
        "count(*) from items i join inv v on v.id = i.inv where v.kind in ('sale', 'sret') "
        "group by 1, 2"));
    d.script(triggers());
    // lines of no invoice (older files may have some) are in no kept figure
    const qint64 loose =
        one(d.qr(QStringLiteral("select (select count(*) from items) - "
                                "(select coalesce(sum(lines), 0) from inv_sums)")))
            .to_int();
    d.qr(QStringLiteral("insert or replace into settings(k, v) values(?, ?)"),
         {STAMP_KEY, stamp(loose)});
}

namespace {

// The lines of no invoice counted when the figures were built, or nothing when a table or
// trigger is missing or the figures were kept by another version of them.
std::optional<qint64> loose_lines_kept(Db& d, QString* why) {
    const auto disagree = [why](const QString& what) {
        if (why) *why = what;
        return std::nullopt;
    };
    QStringList names;
    for (const char* name : NAMES)
        names << QLatin1String(name);
    const qint64 present =
        one(d.qr(QStringLiteral("select count(*) from sqlite_master where name in (%1)")
                     .arg(QStringLiteral("'") + names.join(QStringLiteral("', '")) +
                          QStringLiteral("'"))))
            .to_int();
    if (present != qint64(names.size())) return disagree(QStringLiteral("missing"));
    const QStringList kept =
        one(d.qr(QStringLiteral("select v from settings where k = ?"), {STAMP_KEY}))
            .to_text()
            .split(u' ');
    if (kept.size() != 2 || kept[0] != QString::number(SUMMARIES_VERSION))
        return disagree(QStringLiteral("version"));
    return kept[1].toLongLong();
}

// The comparison reads each side once, grouped by day or month, into digests: how many rows
// (or lines) there are, the sum of their keys' hashes, and for each figure its sum and its sum
// weighted by a number drawn from the row's key. A changed value moves a sum; a row or a value
// moved to another key (a line to another product, a method swapped between two invoices of a
// day, a party changed) moves the hashes or the weighted sums. Counts and hashes must be equal;
// sums only close, since the two sides add the same values in another order.

constexpr quint64 FNV_OFFSET = 14695981039346656037ULL;
constexpr quint64 FNV_PRIME = 1099511628211ULL;
constexpr int MOST_FIGURES = 8;

// Spreads every bit of a number over the whole of it (the finish of splitmix64).
quint64 mixed(quint64 h) {
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

// Adds a value to a running hash. Numbers by value: a rate kept as 15.0 beside an invoice's 15,
// or a key's 0 beside 0.0, hash alike; texts by their bytes and length.
quint64 hash_value(quint64 h, sqlite3_value* v) {
    enum : quint64 { NUMBER = 1, REAL = 2, TEXT = 3, BLOB = 4, NOTHING = 5 };
    quint64 kind = NOTHING, payload = 0;
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_INTEGER) {
        kind = NUMBER;
        payload = quint64(sqlite3_value_int64(v));
    } else if (type == SQLITE_FLOAT) {
        const double real = sqlite3_value_double(v);
        if (real == std::trunc(real) && std::abs(real) < 9e18) {
            kind = NUMBER;
            payload = quint64(qint64(real));
        } else {
            kind = REAL;
            std::memcpy(&payload, &real, sizeof payload);
        }
    } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        const auto* bytes = static_cast<const unsigned char*>(
            type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v))
                                : sqlite3_value_blob(v));
        const int size = sqlite3_value_bytes(v);
        kind = type == SQLITE_TEXT ? TEXT : BLOB;
        payload = FNV_OFFSET ^ quint64(size);
        for (int i = 0; i < size; ++i)
            payload = (payload ^ bytes[i]) * FNV_PRIME;
    }
    return mixed(h ^ mixed(payload + kind * 0x9e3779b97f4a7c15ULL));
}

// sums_key(a, b, ...): one 64-bit hash of several columns, for keys of more than one.
void key_function(sqlite3_context* c, int argc, sqlite3_value** argv) {
    quint64 h = FNV_OFFSET;
    for (int i = 0; i < argc; ++i)
        h = hash_value(h, argv[i]);
    sqlite3_result_int64(c, sqlite3_int64(h));
}

// What one group (a day, a month) adds up to.
struct GroupSums {
    qint64 count = 0;
    quint64 keys = 0; // wraps around: only equality matters
    std::array<double, MOST_FIGURES> sums{}, weighted{};
};

struct Groups {
    std::map<QByteArray, GroupSums> by_name;
    QByteArray last_name; // rows come day by day: most rows go where the one before went
    GroupSums* last = nullptr;
    int figures = 0;
};

// What SQLite keeps for the aggregate between calls (zeroed at first): our groups, made on the
// first row.
struct GroupsSlot {
    Groups* groups;
};

// sums_digest(group, count, key, figure, ...): for each group (a day, a month) the count,
// count × hash(key), and each figure alone and times a weight in [1, 2) drawn from the key; a
// row may stand for `count` rows (an invoice's lines, a day's invoices). It groups the rows
// itself as they come, so a million lines read in the table's order need no sorting, and one
// call a row does what a dozen sums would.
void digest_step(sqlite3_context* c, int argc, sqlite3_value** argv) noexcept {
    if (argc < 3 || argc > 3 + MOST_FIGURES) {
        sqlite3_result_error(c, "sums_digest takes a group, a count, a key and up to 8 figures",
                             -1);
        return;
    }
    auto* slot = static_cast<GroupsSlot*>(sqlite3_aggregate_context(c, sizeof(GroupsSlot)));
    try {
        if (!slot) throw std::bad_alloc();
        if (!slot->groups) slot->groups = new Groups;
        Groups& g = *slot->groups;
        const auto* name = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const QByteArrayView group(name ? name : "", name ? sqlite3_value_bytes(argv[0]) : 0);
        if (!g.last || g.last_name != group) {
            g.last_name = group.toByteArray();
            g.last = &g.by_name[g.last_name];
        }
        GroupSums& sums = *g.last;
        const qint64 count = sqlite3_value_int64(argv[1]);
        const quint64 key = hash_value(FNV_OFFSET, argv[2]);
        const double weight = 1 + double(key >> 11) * 0x1p-53;
        sums.count += count;
        sums.keys += quint64(count) * key;
        g.figures = argc - 3;
        for (int i = 0; i < g.figures; ++i) {
            const double figure = sqlite3_value_double(argv[i + 3]);
            sums.sums[size_t(i)] += figure;
            sums.weighted[size_t(i)] += figure * weight;
        }
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(c);
    }
}

// A line a group: its name in hexadecimal (any bytes), then its sums, every figure to the last
// bit; null when no row came. SQLite calls this also when the statement stops early, so the
// groups are always freed here.
void digest_final(sqlite3_context* c) noexcept {
    auto* slot = static_cast<GroupsSlot*>(sqlite3_aggregate_context(c, 0));
    const std::unique_ptr<Groups> g(slot ? std::exchange(slot->groups, nullptr) : nullptr);
    if (!g) {
        sqlite3_result_null(c);
        return;
    }
    try {
        QByteArray text;
        for (const auto& [name, sums] : g->by_name) {
            text += name.toHex() + ' ' + QByteArray::number(sums.count) + ' ' +
                    QByteArray::number(sums.keys);
            for (size_t i = 0; i < size_t(g->figures); ++i)
                text += ' ' + QByteArray::number(sums.sums[i], 'g', 17) + ' ' +
                        QByteArray::number(sums.weighted[i], 'g', 17);
            text += '\n';
        }
        sqlite3_result_text(c, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(c);
    }
}

// Once per connection: the start's comparison runs on a reader of its own.
void add_digest_functions(Db& d) {
    if (one(d.qr(QStringLiteral(
                "select count(*) from pragma_function_list where name = 'sums_digest'")))
            .to_int() > 0)
        return;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    if (sqlite3_create_function_v2(d.handle(), "sums_key", -1, flags, nullptr, key_function,
                                   nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(d.handle(), "sums_digest", -1, flags, nullptr, nullptr,
                                   digest_step, digest_final, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(d.handle())),
                      sqlite3_extended_errcode(d.handle()));
}

struct Digest {
    qint64 count = 0;
    quint64 keys = 0;
    std::vector<double> sums, weighted;
};

using Digests = QMap<QString, Digest>; // by day or month

// A return's lines count in the month's lines like a sale's, and take their quantity and value
// off.
void add(Digest& to, const Digest& from, double sign = 1) {
    to.count += from.count;
    to.keys += from.keys;
    to.sums.resize(std::max(to.sums.size(), from.sums.size()));
    to.weighted.resize(to.sums.size());
    for (size_t i = 0; i < from.sums.size(); ++i) {
        to.sums[i] += sign * from.sums[i];
        to.weighted[i] += sign * from.weighted[i];
    }
}

// The groups of one sums_digest.
Digests read_digests(const Value& text) {
    Digests out;
    for (QStringView line : text.text_view().split(u'\n', Qt::SkipEmptyParts)) {
        const QList<QStringView> parts = line.split(u' ');
        if (parts.size() < 3) continue;
        Digest group;
        group.count = parts[1].toLongLong();
        group.keys = parts[2].toULongLong();
        for (qsizetype i = 3; i + 1 < parts.size(); i += 2) {
            group.sums.push_back(parts[i].toDouble());
            group.weighted.push_back(parts[i + 1].toDouble());
        }
        // names that are not UTF-8 may come out alike: both sides add them up alike
        add(out[QString::fromUtf8(QByteArray::fromHex(parts[0].toLatin1()))], group);
    }
    return out;
}

// The month a day's lines are kept under: its first seven characters, as substr(date, 1, 7).
QString month_of(const QString& day) {
    qsizetype end = 0;
    for (int characters = 0; characters < 7 && end < day.size(); ++characters)
        end += day[end].isHighSurrogate() && end + 1 < day.size() ? 2 : 1;
    return day.left(end);
}

// What a kept table's digest holds, in the words `why` uses.
struct Kept {
    QString table, counted, keyed;
    QStringList figures;
};

QString differs(const Kept& what, const Digest& kept, const Digest& invoices) {
    if (kept.count != invoices.count) return what.counted;
    if (kept.keys != invoices.keys) return what.keyed;
    const auto at = [](const std::vector<double>& sums, qsizetype i) {
        return size_t(i) < sums.size() ? sums[size_t(i)] : 0.0;
    };
    for (qsizetype i = 0; i < what.figures.size(); ++i) {
        if (!close_enough(at(kept.sums, i), at(invoices.sums, i))) return what.figures[i];
        if (!close_enough(at(kept.weighted, i), at(invoices.weighted, i)))
            return what.figures[i] + QStringLiteral(" by ") + what.keyed;
    }
    return {};
}

// The first day or month where the kept digest and the invoices' differ, or an empty text.
QString first_difference(const Kept& what, const Digests& kept, const Digests& invoices) {
    for (const Digests* side : {&kept, &invoices})
        for (auto day = side->cbegin(); day != side->cend(); ++day) {
            const QString figure = differs(what, kept.value(day.key()), invoices.value(day.key()));
            if (!figure.isEmpty())
                return QStringLiteral("%1 %2: %3").arg(what.table, day.key(), figure);
        }
    return {};
}

} // namespace

bool summaries_agree(Db& d, QString* why) {
    const auto disagree = [why](const QString& what) {
        if (why) *why = what;
        return false;
    };
    // one snapshot: a sale saved between two of the reads below is no disagreement
    Tx snapshot(d);
    const std::optional<qint64> loose = loose_lines_kept(d, why);
    if (!loose) return false;
    add_digest_functions(d);

    // Each invoice's row against the invoice and its lines; each day's split against the
    // invoices' rows, which are themselves checked; each month's products against the lines.
    const QString split_key = QStringLiteral("sums_key(coalesce(kind, ''), coalesce(usr, '%1'), "
                                             "coalesce(method, '%2'), coalesce(trate, 0))")
                                  .arg(NO_USER, CASH);
    const Row kept =
        d.qr(QStringLiteral("select sums_digest(date, 1, sums_key(id, kind, party, "
                            "usr, method, trate), sales, tax, paid), "
                            "sums_digest(date, lines, id, cost, no_cost), "
                            "sums_digest(date, 1, %1, sales, tax, paid, cost, no_cost) "
                            "from inv_sums")
                 .arg(split_key))[0];
    const Value kept_splits = one(d.qr(
        QStringLiteral("select sums_digest(date, invoices, sums_key(kind, usr, method, trate), "
                       "sales, tax, paid, cost, no_cost) from day_sums")));
    const Value kept_sold = one(
        d.qr(QStringLiteral("select sums_digest(month, lines, prod, qty, value) from month_sold")));
    const Value invoices = one(d.qr(
        QStringLiteral("select sums_digest(date, 1, sums_key(id, kind, party, usr, method, trate), "
                       "total - coalesce(tax, 0), coalesce(tax, 0), coalesce(paid, 0)) from inv")));
    // The lines in the table's order, each with its invoice: far cheaper than each invoice's
    // lines through their index, which reaches every line's product by a search of its own.
    // What they add to the months is read by day, sales apart from returns, and put together
    // below: cutting a million dates to months and signing each line would cost more.
    const Row lines =
        d.qr(QStringLiteral("select sums_digest(v.date, 1, i.inv, i.qty * i.cost, "
                            "case when coalesce(i.cost, 0) = 0 then i.qty * i.price end), "
                            "sums_digest(v.date, 1, coalesce(i.prod, 0), i.qty, i.qty * i.price) "
                            "filter (where v.kind = 'sale'), "
                            "sums_digest(v.date, 1, coalesce(i.prod, 0), i.qty, i.qty * i.price) "
                            "filter (where v.kind = 'sret') "
                            "from items i cross join inv v on v.id = i.inv"))[0];

    Digests sold;
    for (const auto& [days, sign] : {std::pair(read_digests(lines[1]), 1.0),
                                     std::pair(read_digests(lines[2]), -1.0)})
        for (auto day = days.cbegin(); day != days.cend(); ++day)
            add(sold[month_of(day.key())], day.value(), sign);

    const QString invoice_keys = QStringLiteral("an invoice's kind, party, user, method or rate");
    const QString difference[] = {
        first_difference({QStringLiteral("inv_sums"),
                          QStringLiteral("invoices"),
                          invoice_keys,
                          {QStringLiteral("sales"), QStringLiteral("tax"), QStringLiteral("paid")}},
                         read_digests(kept[0]), read_digests(invoices)),
        first_difference({QStringLiteral("inv_sums"),
                          QStringLiteral("lines"),
                          QStringLiteral("the invoice of a line"),
                          {QStringLiteral("cost"), QStringLiteral("sales without a cost")}},
                         read_digests(kept[1]), read_digests(lines[0])),
        first_difference({QStringLiteral("day_sums"),
                          QStringLiteral("invoices"),
                          QStringLiteral("kind, user, method or rate"),
                          {QStringLiteral("sales"), QStringLiteral("tax"), QStringLiteral("paid"),
                           QStringLiteral("cost"), QStringLiteral("sales without a cost")}},
                         read_digests(kept_splits), read_digests(kept[2])),
        first_difference({QStringLiteral("month_sold"),
                          QStringLiteral("lines"),
                          QStringLiteral("product"),
                          {QStringLiteral("quantity"), QStringLiteral("value")}},
                         read_digests(kept_sold), sold),
    };
    for (const QString& found : difference)
        if (!found.isEmpty()) return disagree(found);

    // lines of no invoice are in no kept figure: as many as when they were built
    const qint64 outside =
        one(d.qr(QStringLiteral("select (select count(*) from items) - "
                                "(select coalesce(sum(lines), 0) from inv_sums)")))
            .to_int();
    if (outside != *loose) return disagree(QStringLiteral("lines of no invoice"));
    return true;
}

bool keep_summaries(Db& d, bool compare_figures) {
    if (compare_figures ? summaries_agree(d) : loose_lines_kept(d, nullptr).has_value())
        return false;
    rebuild_summaries(d);
    return true;
}

} // namespace rf
