/*
 * Works out how much cash a drawer should hold, compares it with the cash counted, and stores,
 * lists and prints the result. A CloseScope says which rows belong to a close, ScopeFilter turns
 * it into SQL conditions with their arguments, and close_sums adds the rows up into a DaySums.
 * close_day checks the typed text, then sums and inserts in one transaction; for a shift the
 * insert also ends the session, so its rows must be summed under that session's number.
 * saved_close_sheet rebuilds the scope of an old close from its record and sums the rows again,
 * while the expected and counted cash stay as recorded.
 */
#include "till/day_close.h"

#include "data/ask.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/figures.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "ledger/shifts.h"

#include <QDate>

namespace rf {

namespace {

// The rows of one scope, narrowed to one user's when a user is chosen. A day's rows are told by
// their date, a session's by the session they carry; a shift closed before sessions existed by
// its invoices' numbers and the moment its payments and expenses were recorded.
// The queries write the invoice kind as "+kind": an index on the kind would walk every sale of
// the years past instead of the session's few rows or the day's.
struct ScopeFilter {
    // A reference, so the scope must outlive the filter. Each condition method has a twin that
    // supplies its arguments: the two must take the same branches in the same order, or values
    // land on the wrong question marks.
    const CloseScope& scope;
    QString user; // empty for everyone

    bool by_session() const { return scope.shift && !scope.by_span; }

    // Rows recorded without a user count under the NO_USER name, so choosing that name finds them.
    // An empty user adds neither the condition nor its two arguments.
    QString user_where(const QString& usr_col) const {
        return user.isEmpty()
                   ? QString()
                   : QStringLiteral(" and coalesce(") + usr_col + QStringLiteral(", ?)=?");
    }
    void user_args(Args& a) const {
        if (user.isEmpty()) return;
        a.push_back(NO_USER);
        a.push_back(user);
    }
    QString invoices() const {
        // A session's rows are told by its number alone; the user is not tested again.
        if (by_session()) return QStringLiteral("shift=?");
        // The span leaves out its lower end and takes in its upper one: inv_after 40 and inv_upto
        // 55 select invoices 41 to 55. Without inv_upto it runs on to the newest invoice.
        QString w = scope.by_span ? QStringLiteral("id>?") : QStringLiteral("date=?");
        if (scope.by_span && scope.inv_upto) w += QStringLiteral(" and id<=?");
        return w + user_where(QStringLiteral("usr"));
    }
    // `a` carries the arguments of question marks that stand earlier in the query, such as those
    // in the select list. The scope's own are added after them.
    Args invoice_args(Args a = {}) const {
        if (by_session()) {
            a.push_back(scope.session);
            return a;
        }
        if (scope.by_span) {
            a.push_back(scope.inv_after);
            if (scope.inv_upto) a.push_back(*scope.inv_upto);
        } else {
            a.push_back(scope.date);
        }
        user_args(a);
        return a;
    }
    // payments and expenses, through the table's alias ("p." or "")
    QString records(const QString& alias) const {
        if (by_session()) return alias + QStringLiteral("shift=?");
        if (!scope.by_span)
            return alias + QStringLiteral("date=?") + user_where(alias + QStringLiteral("usr"));
        // Times are compared as text, so a bare day works as a start: "2026-01-05 08:00" sorts
        // after "2026-01-05" and is inside. An empty `to` leaves the span open at its end. Rows
        // without a time fall back to their date.
        QString w = QStringLiteral("((") + alias + QStringLiteral("ts>?");
        if (!scope.to.isEmpty()) w += QStringLiteral(" and ") + alias + QStringLiteral("ts<=?");
        w += QStringLiteral(") or (") + alias + QStringLiteral("ts is null and ") + alias +
             QStringLiteral("date>=?))");
        return w + user_where(alias + QStringLiteral("usr"));
    }
    Args record_args(Args a = {}) const {
        if (by_session()) {
            a.push_back(scope.session);
            return a;
        }
        if (!scope.by_span) {
            a.push_back(scope.date);
        } else {
            a.push_back(scope.from);
            // "~" sorts after every digit, so no date reaches it and the condition on undated rows
            // becomes false. The question mark stays in the query either way and still needs its
            // value. Ten characters is the length of a day without a time.
            if (!scope.to.isEmpty()) a.push_back(scope.to);
            // rows without a time belong to a shift only when it starts at a day
            a.push_back(scope.from.size() == 10 ? scope.from : QStringLiteral("~"));
        }
        user_args(a);
        return a;
    }
};

QString minutes(const QString& ts) {
    // Keeps "2026-01-05 09:30" of "2026-01-05 09:30:12"; a shorter text comes back whole.
    return ts.left(16);
}

// A shift of an earlier version that starts at a day is shown from its first record; one after
// a close, from it.
QString first_record(const CloseScope& scope) {
    // A start longer than a bare day already holds a time, so no query is needed.
    if (scope.from.size() != 10) return minutes(scope.from);
    const ScopeFilter f{scope, scope.user};
    // The arguments nest from the inside out: the invoices' first, then those of pay, then those
    // of expenses, matching the order of the three selects. min() skips rows without a time, so
    // the result is null when nothing in the scope has one.
    const Value first = one(
        qr(QStringLiteral("select min(t) from (select min(ts) t from inv where ") + f.invoices() +
              QStringLiteral(" union all select min(ts) from pay where ") + f.records(QString()) +
              QStringLiteral(" union all select min(ts) from expenses where ") +
              f.records(QString()) + QStringLiteral(")"),
          f.record_args(f.record_args(f.invoice_args()))));
    // With no timed record the shift is shown from its own end, or from now while it is open.
    return first.is_null() ? minutes(scope.to.isEmpty() ? now_ts() : scope.to)
                           : minutes(first.to_text());
}

} // namespace

QStringList close_users() {
    // The choice for everyone stands first; the names after it come from invoices, so a user with
    // only payments or expenses is not listed.
    QStringList out{ALL_USERS};
    for (const Row& r :
         q(QStringLiteral("select distinct coalesce(usr, ?) from inv order by 1"), {NO_USER}))
        out << r[0].to_text();
    return out;
}

QString CloseScope::span_text() const {
    if (!shift) return {};
    // Session 0 means the cashier has no open session. A scope by span carries no session number
    // either, so it is let through to show its times.
    if (!by_span && session == 0) return QStringLiteral("لا حركة فيها بعد");
    return QStringLiteral("من %1 إلى %2").arg(left_to_right(span_from), left_to_right(span_to));
}

// An empty user means everyone. The date is only trimmed here, so callers must hand over a valid
// one.
CloseScope day_scope(const QString& date, const QString& user) {
    CloseScope s;
    s.date = date.trimmed();
    s.user = user.isEmpty() ? ALL_USERS : user;
    return s;
}

CloseScope shift_scope(const QString& user) {
    CloseScope s;
    s.shift = true;
    s.user = user;
    // The close is dated today even when the session was opened yesterday; span_from keeps the
    // real beginning.
    s.date = today();
    s.span_to = minutes(now_ts());
    // Only looks for a session and opens none, so showing a shift changes nothing. insert_close
    // opens one if it has to.
    if (const auto open = open_session(user)) {
        s.session = open->id;
        s.span_from = minutes(open->opened);
    } else {
        s.span_from = s.span_to; // nothing recorded since his last close
    }
    return s;
}

DaySums close_sums(const CloseScope& scope, double float_cash) {
    // The label for everyone becomes an empty user, which switches the user condition off; passed
    // on as it is, it would be matched as a user's name.
    const ScopeFilter f{scope, scope.user == ALL_USERS ? QString() : scope.user};
    DaySums s;
    const QString inv_w = f.invoices();

    // Sales are grouped by method, and one without a method counts as cash. CASH goes in first
    // because its question mark stands in the select list, before the condition.
    for (const Row& r : qr(QStringLiteral("select coalesce(method, ?), coalesce(sum(paid), 0) "
                                         "from inv where +kind='sale' and ") +
                              inv_w + QStringLiteral(" group by 1"),
                          f.invoice_args({CASH}))) {
        s.methods.append({r[0].to_text(), r[1].to_real()});
        // Money paid by every method counts as paid, so that summary_rows can find what is still
        // owed. Only the cash part goes into the expected drawer.
        s.paid += r[1].to_real();
        if (r[0].to_text() == CASH) s.cash_sales += r[1].to_real();
    }
    const Row t = qr(QStringLiteral("select count(*), coalesce(sum(total), 0), "
                                   "coalesce(sum(tax), 0) from inv where +kind='sale' and ") +
                        inv_w,
                    f.invoice_args())[0];
    // A sum without grouping gives one row even when no invoice matches, so row 0 exists and holds
    // zeros.
    s.sales = t[0].to_int();
    s.total = t[1].to_real();
    s.tax = t[2].to_real();

    for (const Row& r : qr(QStringLiteral("select kind, coalesce(sum(paid), 0) from inv where "
                                         "+kind in ('sret', 'buy', 'bret') and ") +
                              inv_w + QStringLiteral(" group by +kind"),
                          f.invoice_args())) {
        // A kind with no invoices gives no row, and its field keeps its starting value. The
        // amounts are not split by method: all that was paid counts in the expected cash.
        const QString k = r[0].to_text();
        (k == SALES_RETURN ? s.sret_paid : k == BUY ? s.buy_paid : s.bret_recv) = r[1].to_real();
    }

    // a payment without a method was made in cash
    const Row p = qr(QStringLiteral("select "
                                   "coalesce(sum(case when t.kind='c' and coalesce(p.method, ?)=? "
                                   "then p.amount end), 0), "
                                   "coalesce(sum(case when t.kind='c' and coalesce(p.method, ?)<>? "
                                   "then p.amount end), 0), "
                                   "coalesce(sum(case when t.kind='s' and coalesce(p.method, ?)=? "
                                   "then p.amount end), 0) "
                                   "from pay p join parties t on t.id=p.party "
                                   "where coalesce(p.method, '')<>? and ") +
                        f.records(QStringLiteral("p.")),
                    f.record_args({CASH, CASH, CASH, CASH, CASH, CASH, OPENING_BALANCE}))[0];
    // The first two sums split customers' payments into cash and other methods; the third takes
    // suppliers' cash payments only. Opening balances are left out of all three. The six CASH
    // arguments fill the pairs in the select list, and OPENING_BALANCE fills the condition.
    s.cash_in = p[0].to_real();
    s.other_in = p[1].to_real();
    s.supp_cash = p[2].to_real();

    // The join above drops payments whose party has been deleted. They are counted here so the
    // summary can show them, but they stay out of the expected cash because they can no longer be
    // told as a customer's or a supplier's.
    const Row orphans = qr(QStringLiteral("select count(*), coalesce(sum(p.amount), 0) from pay p "
                                         "where not exists (select 1 from parties t where "
                                         "t.id=p.party) and coalesce(p.method, ?)=? and ") +
                              f.records(QStringLiteral("p.")),
                          f.record_args({CASH, CASH}))[0];
    s.orphan_count = orphans[0].to_int();
    s.orphan_cash = orphans[1].to_real();

    s.exp = one(qr(QStringLiteral("select coalesce(sum(amount), 0) from expenses where ") +
                      f.records(QString()),
                  f.record_args()))
                .to_real();

    // With a float of 200, cash sales 1500, collections 300, purchase returns 0, sales returns
    // 100, purchases 400, suppliers 50 and expenses 150, the drawer should hold 1300. Collections
    // by other methods take no part.
    s.expected = float_cash + s.cash_sales + s.cash_in + s.bret_recv - s.sret_paid - s.buy_paid -
                 s.supp_cash - s.exp;
    return s;
}

DaySums day_sums(const QString& date, const QString& user, double float_cash) {
    return close_sums(day_scope(date, user), float_cash);
}

std::vector<QPair<QString, Value>> summary_rows(const DaySums& s, const QString& date,
                                                bool profit) {
    // Rows marked + or - are the ones that move the expected cash; the indented ones explain or
    // add detail. The float has no row, so the signed rows and cash sales alone do not add up to
    // the expected cash when there is one.
    std::vector<QPair<QString, Value>> rows;
    // The count goes in as a whole number so that cell_text prints it without decimals.
    rows.push_back({QStringLiteral("عدد فواتير البيع"), Value(s.sales)});
    rows.push_back({QStringLiteral("إجمالي المبيعات"), Value(s.total)});
    if (session().tax.on) rows.push_back({QStringLiteral("   منها ") + session().tax.name, Value(s.tax)});
    // every method of the shop, also at 0; then methods since removed that the day still has
    auto paid_by = [&](const QString& m) {
        for (const auto& [name, v] : s.methods)
            if (name == m) return v;
        return 0.0;
    };
    for (const QString& m : session().methods)
        rows.push_back({QStringLiteral("   مدفوع ") + m, Value(paid_by(m))});
    // Without these rows, money taken by a method since removed would count in the total paid and
    // show nowhere.
    for (const auto& [name, v] : s.methods)
        if (!session().methods.contains(name)) rows.push_back({QStringLiteral("   مدفوع ") + name, Value(v)});
    // Sales of 1800 with 1500 paid leave 300 on credit. Rounding removes the tail that subtracting
    // doubles can leave.
    rows.push_back({QStringLiteral("   مبيعات آجلة (لم تُدفع بعد)"), Value(round_money(s.total - s.paid))});
    rows.push_back({QStringLiteral("+ تحصيل من العملاء (نقداً)"), Value(s.cash_in)});
    rows.push_back({QStringLiteral("+ مرتجع مشتريات (مستلم)"), Value(s.bret_recv)});
    rows.push_back({QStringLiteral("- مرتجع مبيعات (مدفوع)"), Value(s.sret_paid)});
    rows.push_back({QStringLiteral("- مشتريات مدفوعة"), Value(s.buy_paid)});
    rows.push_back({QStringLiteral("- دفعات للموردين (نقداً)"), Value(s.supp_cash)});
    rows.push_back({QStringLiteral("- مصروفات"), Value(s.exp)});
    rows.push_back(
        {QStringLiteral("   تحصيل من العملاء بغير النقد (ليس في الصندوق)"), Value(s.other_in)});
    if (s.orphan_count > 0)
        rows.push_back({QStringLiteral("   دفعات نقدية لأطراف محذوفة (غير محسوبة في المفروض)"),
                        Value(s.orphan_cash)});
    // Profit is figured from the date alone, for all users. Callers must pass false for one user's
    // close or a shift, or the figures would cover more than the rows above them.
    if (profit) {
        const QString d = date.trimmed();
        const double gp = gross_profit(d, d);
        rows.push_back({QStringLiteral("ربح المبيعات (تقريبي)"), Value(gp)});
        rows.push_back({QStringLiteral("صافي الربح بعد المصروفات"), Value(gp - expenses(d, d))});
    }
    return rows;
}

namespace {

// Writes one close inside the caller's transaction; a session's close ends the session (one
// with nothing in it is opened to be closed when the cashier had none).
qint64 insert_close(const CloseScope& scope, double expected, double counted,
                    const QString& note, const QString& float_text) {
    // save_close may hand over an unrounded figure. Rounding it first makes the stored difference
    // agree with the stored expected cash.
    const double e = round_money(expected);
    const QString ts = ledger_now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // These stay null for a day's close. saved_close_sheet relies on a null shift to tell a day
    // from a session.
    Value span_from, span_to, till;
    if (scope.shift) {
        till = scope.session ? scope.session : session_to_record_in(scope.user).id;
        // Read back from the table because the session may have been opened by the line above, in
        // which case the scope knows nothing of its start.
        span_from = one(qr(QStringLiteral("select opened from shifts where id=?"), {till}));
        span_to = now_ts();
        // whatever he records from now on opens his next session
        qr(QStringLiteral("update shifts set closed=? where id=?"), {span_to, till});
    }
    // The columns inv_after and inv_upto are not filled, so this close is later read by its
    // session or its day. An expected 1300 and a counted 1250.5 store a difference of -49.5.
    qr(QStringLiteral("insert into closings(ts, date, who, expected, counted, diff, note, "
                      "float_cash, span_from, span_to, shift) "
                      "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
       {ts, scope.date, scope.user, e, counted, round_money(counted - e), note, num(float_text),
        span_from, span_to, till});
    // Taken before the next statement, because that is an insert too and could replace the last
    // id.
    const qint64 id = db().last_id();
    // the next close starts with the float counted now
    qr(QStringLiteral("insert or replace into settings(k, v) values('float', ?)"), {float_text});
    return id;
}

} // namespace

// Stores the expected cash it is given without summing again, so the caller must have worked it
// out for the same scope. The close, the end of the session and the new float are kept or dropped
// together.
qint64 save_close(const CloseScope& scope, double expected, double counted, const QString& note,
                  const QString& float_text) {
    Tx tx;
    return insert_close(scope, expected, counted, note, float_text);
}

// Text passes unchanged and whole numbers print plain, so 12 invoices show as "12"; other values
// are written as money.
QString cell_text(const Value& v) {
    if (v.is_text()) return v.to_text();
    if (v.is_int()) return QString::number(v.to_int());
    return format_money(v);
}

std::optional<double> read_cash(const QString& text) {
    // Text whose separator could be read in two ways is refused instead of guessed, since a wrong
    // reading would be stored as counted cash.
    if (ambiguous_thousands(text)) return std::nullopt;
    return typed_figure(text, MAX_AMOUNT);
}

DiffText diff_text(double diff) {
    // Differences within the money tolerance count as exact. Beyond it the word carries the sign:
    // -49.5 is shown as a shortage of 49.5.
    const double d = round_money(diff);
    if (std::abs(d) <= money_tolerance()) return {QStringLiteral("مضبوط ✔"), Tone::good};
    if (d > 0) return {QStringLiteral("زيادة ") + format_money(d), Tone::caution};
    return {QStringLiteral("عجز ") + format_money(-d), Tone::bad};
}

CloseResult close_day(const QString& date, const QString& user, const QString& float_text,
                      const QString& counted_text, const QString& note) {
    CloseResult r;
    // The role decides the scope: for a cashier the date and user arguments are ignored, and the
    // date is not even checked.
    const bool cashier = session().role == CASHIER;
    std::optional<QString> day;
    if (!cashier) {
        day = read_day(date);
        if (!day) throw Refusal(QStringLiteral("التاريخ غير صحيح: اكتبه بالشكل 2026-01-31."));
    }
    // An empty float means 0, but an empty count is refused below: a drawer nobody counted must
    // not be stored as holding nothing.
    const auto float_cash =
        float_text.trimmed().isEmpty() ? std::optional<double>(0.0) : read_cash(float_text);
    if (!float_cash)
        throw Refusal(QStringLiteral("اكتب عهدة أول اليوم رقماً بدون فاصل الآلاف، مثلاً 200."));
    if (counted_text.trimmed().isEmpty())
        throw Refusal(QStringLiteral("اكتب العدّ الفعلي للنقد الموجود في الصندوق أولاً."));
    const auto counted = read_cash(counted_text);
    if (!counted)
        throw Refusal(QStringLiteral("اكتب العدّ الفعلي رقماً بدون فاصل الآلاف، مثلاً 1250.5"));
    // Everything typed has been checked by now, so a refusal above leaves nothing written. The
    // sums and the insert share this transaction.
    Tx tx;
    // a cashier closes his own session, which may have begun the day before
    const CloseScope scope = cashier ? shift_scope(who_name()) : day_scope(*day, user);
    r.date = scope.date;
    r.who = scope.user;
    r.span = scope.span_text();
    // Summed afresh here and not taken from the screen, so records made since it was drawn are
    // included. This must come before insert_close, which ends the session.
    r.expected = round_money(close_sums(scope, *float_cash).expected);
    r.counted = round_money(*counted);
    // Taken from the two rounded figures, so the three numbers agree on paper.
    r.diff = round_money(r.counted - r.expected);
    r.id = insert_close(scope, r.expected, r.counted, note, float_text.trimmed());
    return r;
}

QString close_html(const CloseSheet& sheet, const QString& paper) {
    // Names, labels and notes go through this, so a "<" in a shop's name cannot break the page.
    const auto esc = [](const QString& t) { return html_line(t); };
    const bool a4 = paper == u"a4";
    // Any paper other than "a4" and "58" gets the 76mm width.
    const QString width = a4 ? QStringLiteral("180mm")
                             : (paper == u"58" ? QStringLiteral("54mm") : QStringLiteral("76mm"));
    QString rows;
    for (const auto& [label, value] : sheet.rows)
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                    .arg(esc(label), esc(cell_text(value)));
    // All twelve values go in with one arg call, which replaces the markers in a single pass. With
    // chained calls, a "%2" inside a shop's name would be filled by a later value. Printing starts
    // as soon as the page loads.
    return QStringLiteral(
               "<!doctype html><html dir='rtl' lang='ar'><head><meta charset='utf-8'>"
               "<title>%1</title><style>@page{size:%2;margin:%3}"
               "body{font-family:Tahoma,Arial,sans-serif;margin:0;width:%4;font-size:%5}"
               "table{width:100%;border-collapse:collapse}"
               "td{border-bottom:1px dashed #999;padding:4px 2px}"
               "td:nth-child(2){text-align:left;font-weight:bold;direction:ltr;white-space:nowrap}"
               "h3,h4{margin:6px 0}</style></head><body onload=\"window.print()\">"
               "<h3>%1</h3><p>المستخدم: %6</p>%7%12<table>%8</table>"
               "<h4>المفروض في الصندوق: %9</h4><h4>العدّ الفعلي: %10</h4><p>%11</p>"
               "</body></html>")
        .arg(esc(session().shop_name + QStringLiteral(" - قفل ") + sheet.date),
             a4 ? QStringLiteral("A4") : width + QStringLiteral(" auto"),
             a4 ? QStringLiteral("15mm") : QStringLiteral("2mm"), width,
             a4 ? QStringLiteral("11pt") : QStringLiteral("9pt"), esc(sheet.who),
             sheet.printed_at.isEmpty()
                 ? QString()
                 : QStringLiteral("<p>نسخة مطبوعة في %1</p>").arg(esc(sheet.printed_at)),
             rows, format_money(sheet.expected), esc(sheet.counted), esc(sheet.diff),
             sheet.span.isEmpty() ? QString()
                                  : QStringLiteral("<p>الوردية: %1</p>").arg(esc(sheet.span)));
}

// The rows are summed from the records as they stand now, so an invoice changed after the close
// changes them, while the recorded expected, counted and difference do not move.
CloseSheet saved_close_sheet(qint64 closing_id, bool profit) {
    const Rows c = q(QStringLiteral("select date, who, expected, counted, diff, span_from, "
                                    "span_to, inv_after, inv_upto, float_cash, shift "
                                    "from closings where id=?"),
                     {closing_id});
    if (c.empty()) throw Refusal(QStringLiteral("هذا القفل غير موجود."));
    CloseSheet sheet;
    sheet.date = c[0][0].to_text();
    sheet.who = c[0][1].to_text();
    sheet.expected = c[0][2].to_real();
    sheet.counted = format_money(c[0][3].to_real());
    sheet.diff = diff_text(c[0][4].to_real()).text;
    // Starts as a day's close. A session number turns it into a session; failing that, a last
    // invoice number turns it into a span; with neither it stays a day.
    CloseScope scope = day_scope(sheet.date, sheet.who);
    if (!c[0][10].is_null()) {
        scope.shift = true;
        scope.session = c[0][10].to_int();
        scope.span_from = minutes(c[0][5].to_text());
        scope.span_to = minutes(c[0][6].to_text());
        sheet.span = scope.span_text();
    } else if (!c[0][8].is_null()) {
        scope.shift = true;
        scope.by_span = true;
        scope.from = c[0][5].to_text();
        scope.to = c[0][6].to_text();
        scope.inv_after = c[0][7].to_int();
        scope.inv_upto = c[0][8].to_int();
        // Must follow the lines that fill the span's ends and invoice numbers, since first_record
        // searches with them.
        scope.span_from = first_record(scope);
        scope.span_to = minutes(scope.to);
        sheet.span = scope.span_text();
    }
    // closes of older versions kept no float: it is what the recorded expected cash holds
    // beyond the movements as they read now
    const double float_cash =
        c[0][9].is_null() ? sheet.expected - close_sums(scope, 0).expected : c[0][9].to_real();
    // Profit is added only for a whole day's close of all users, because it is figured by date for
    // everyone.
    sheet.rows = summary_rows(close_sums(scope, float_cash), sheet.date,
                              profit && !scope.shift && sheet.who == ALL_USERS);
    // A filled time makes close_html print the line that marks the sheet as a copy.
    sheet.printed_at = ledger_now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return sheet;
}

Rows closings_history(const QString& who, int limit) {
    // An empty name lists everyone's closes, which is why it is bound twice. Newest come first, so
    // the limit cuts off the oldest.
    return q(QStringLiteral("select id, date, who, expected, counted, diff, ts from closings "
                            "where ? = '' or who = ? order by id desc limit ?"),
             {who, who, qint64(limit)});
}

} // namespace rf
