/*
 * Supplies the clock and user name stamped on records, and writes the stock movement and audit
 * lines that accompany a change. Stock and cost movements share one insert, which reads the
 * product's quantity back from the database, so callers update the product first and log
 * afterwards. The cost helpers here give posting the new average after a purchase and the cost to
 * put on returned goods.
 */
#include "ledger/journal.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "ledger/labels.h"
#include "ledger/money.h"

#include <QDateTime>

namespace rf {

QString who_name() {
    // Only a cashier is recorded by his own name; other roles, and a cashier without a name, get
    // the role's label from WHO. A role missing there gives an empty text.
    if (session().role == CASHIER && !session().user_name.isEmpty()) return session().user_name;
    for (const auto& [k, v] : WHO)
        if (k == session().role) return v;
    return {};
}

QDateTime ledger_now() {
    return LEDGER_NOW ? LEDGER_NOW() : QDateTime::currentDateTime();
}

QString now_ts() {
    return ledger_now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString today() {
    return ledger_now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QString> read_day(const QString& text) {
    // The digits are collected into up to three numbers, with the width of each kept beside it,
    // because the value alone cannot tell "05" from "5".
    QList<int> parts{0};
    QList<int> widths{0};
    for (const QChar c : text.trimmed()) {
        if (c.isDigit()) {
            // Stopping at four digits also keeps the int from overflowing on a long scanned code.
            if (++widths.back() > 4) return std::nullopt;
            parts.back() = parts.back() * 10 + c.digitValue();
        } else if ((c == u'-' || c == u'/' || c == u'.') && widths.back() > 0 && parts.size() < 3) {
            parts << 0;
            widths << 0;
        } else {
            return std::nullopt;
        }
    }
    // The year needs four digits, month and day one or two: "2026/1/5" has widths 4, 1, 1 and is
    // stored as 2026-01-05, while "5/1/2026" is refused.
    if (parts.size() != 3 || widths[0] != 4 || widths[1] == 0 || widths[1] > 2 || widths[2] == 0 ||
        widths[2] > 2)
        return std::nullopt;
    const QDate day(parts[0], parts[1], parts[2]);
    if (!day.isValid() || day.year() < 2000 || day.year() > 2099) return std::nullopt;
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

void insert_move(qint64 pid, const QString& kind, double delta, const QString& ref,
                 const QString& note, const Value& cost_after) {
    // qty_after is whatever the product holds now, so calling this before the stock update would
    // log the old quantity as the new one.
    const Value after = one(qr(QStringLiteral("select qty from products where id=?"), {pid}));
    qr(QStringLiteral("insert into stock_moves(ts, usr, prod, kind, ref, qty_change, qty_after,"
                      " note, cost_after) values(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
       {now_ts(), who_name(), pid, kind, ref, delta, after, note, cost_after});
}

} // namespace

void move(qint64 pid, const QString& kind, double delta, const QString& ref, const QString& note) {
    insert_move(pid, kind, delta, ref, note, Value());
}

void cost_move(qint64 pid, double old_cost, double new_cost, const QString& how) {
    QString note = QStringLiteral("تعديل سعر الشراء من %1 إلى %2")
                       .arg(format_number(old_cost), format_number(new_cost));
    if (!how.isEmpty()) note += QStringLiteral(" (") + how + QStringLiteral(")");
    insert_move(pid, COST_MOVE, 0, {}, note, new_cost);
}

void audit(const QString& action, const QString& ref, const QString& old, const QString& new_,
           const QString& note) {
    qr(QStringLiteral("insert into audit(ts, usr, action, ref, old, new, note)"
                      " values(?, ?, ?, ?, ?, ?, ?)"),
       {now_ts(), who_name(), action, ref, old, new_, note});
}

void audit_now(const QString& action, const QString& ref, const QString& old, const QString& new_,
               const QString& note) noexcept {
    // Exceptions must be swallowed here: one leaving a noexcept function would end the program.
    try {
        Tx tx;
        audit(action, ref, old, new_, note);
    } catch (...) {
    }
}

QString cart_text(const Cart& cart) {
    QStringList parts;
    for (const CartLine& l : cart)
        parts << l.name + QStringLiteral(" × ") + format_number(l.qty) + QStringLiteral(" @ ") + format_number(l.price);
    // The text is cut at 600 characters, so a long cart may lose its last lines.
    return parts.join(QStringLiteral(" | ")).left(600);
}

double avg_cost(double old_q, double old_b, double n, double eff) {
    // With no stock or no earlier cost there is nothing to average, and the new cost stands alone.
    // Otherwise 10 units at 5 plus 10 at 7 give (50 + 70) / 20 = 6.
    if (old_q <= 0 || old_b <= 0 || n <= 0) return round_to_digits(eff, 4);
    return round_to_digits((old_q * old_b + n * eff) / (old_q + n), 4);
}

void adjust_stock(qint64 pid, double new_qty, const QString& why) {
    Tx tx;
    const Rows r = qr(QStringLiteral("select name, qty from products where id=?"), {pid});
    // Thrown before anything is written, so an unknown product leaves no movement or audit line.
    if (r.empty()) throw Refusal(QStringLiteral("الصنف غير موجود."));
    const QString name = r[0][0].to_text();
    // The old quantity must be read before the update, since both the movement's difference and
    // the audit line need it: a count of 8 against a stored 10 logs -2.
    const double old = r[0][1].to_real();
    qr(QStringLiteral("update products set qty=? where id=?"), {new_qty, pid});
    move(pid, QStringLiteral("adjust"), new_qty - old, {}, why);
    audit(QStringLiteral("جرد / تسوية رصيد"),
          QStringLiteral("صنف #") + QString::number(pid) + QStringLiteral(" - ") + name,
          format_number(old, false), format_number(new_qty, false), why);
}

// Looks for the cost from the most specific source to the least: the named original sale, the
// party's latest sale of the product, the latest sale to anyone, then the fallback. A later query
// runs only when the earlier ones found no row, so an original sale that lacks the product still
// falls through to the others.
double sale_cost(qint64 pid, std::optional<qint64> party, double fallback,
                 std::optional<qint64> original_id) {
    Rows r;
    if (original_id)
        r = qr(QStringLiteral("select cost from items where inv=? and prod=? order by id limit 1"),
               {*original_id, pid});
    if (r.empty() && party)
        r = qr(QStringLiteral("select i.cost from items i join inv v on v.id=i.inv where "
                              "i.prod=? and v.kind='sale' and v.party=? order by v.id desc, "
                              "i.id limit 1"),
               {pid, *party});
    if (r.empty())
        r = qr(QStringLiteral("select i.cost from items i join inv v on v.id=i.inv where "
                              "i.prod=? and v.kind='sale' order by v.id desc, i.id limit 1"),
               {pid});
    return r.empty() ? fallback : r[0][0].to_real();
}

} // namespace rf
