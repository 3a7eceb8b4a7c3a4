#include "data/summaries.h"

#include "data/db.h"
#include "data/settings.h"

#include <QHash>
#include <cmath>
#include <optional>

namespace rf {

namespace {

// Raised whenever a table or trigger below changes: a file built by another version of them
// is built again.
constexpr int SUMMARIES_VERSION = 2;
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
    trigger("sums_inv_update", "update on inv",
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

    struct Day {
        qint64 invoices = 0;
        double total = 0, tax = 0;
    };
    QHash<QString, Day> days;
    for (const Row& r :
         d.qr(QStringLiteral("select date, kind, sum(invoices), sum(sales) + sum(tax), sum(tax) "
                             "from day_sums group by date, kind")))
        days.insert(r[0].to_text() + u'|' + r[1].to_text(),
                    {r[2].to_int(), r[3].to_real(), r[4].to_real()});
    qsizetype seen = 0;
    for (const Row& r : d.qr(QStringLiteral("select kind, date, count(*), "
                                            "coalesce(sum(total), 0), coalesce(sum(tax), 0) "
                                            "from inv group by kind, date"))) {
        const QString key = r[1].to_text() + u'|' + r[0].to_text();
        const auto day = days.constFind(key);
        if (day == days.constEnd() || day->invoices != r[2].to_int() ||
            !close_enough(day->total, r[3].to_real()) || !close_enough(day->tax, r[4].to_real()))
            return disagree(QStringLiteral("day ") + key);
        ++seen;
    }
    if (seen != days.size()) return disagree(QStringLiteral("days"));

    const Row lines = d.qr(QStringLiteral(
        "select (select count(*) from items), (select coalesce(sum(lines), 0) from inv_sums), "
        "(select coalesce(sum(lines), 0) from inv_sums where kind in ('sale', 'sret')), "
        "(select coalesce(sum(lines), 0) from month_sold)"))[0];
    if (lines[0].to_int() != lines[1].to_int() + *loose)
        return disagree(QStringLiteral("lines"));
    if (lines[2].to_int() != lines[3].to_int()) return disagree(QStringLiteral("months"));
    return true;
}

bool keep_summaries(Db& d, bool compare_figures) {
    if (compare_figures ? summaries_agree(d) : loose_lines_kept(d, nullptr).has_value())
        return false;
    rebuild_summaries(d);
    return true;
}

} // namespace rf
