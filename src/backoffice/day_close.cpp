/*
 * Works out how much cash a day should leave in the drawer and records a count against it. One
 * filter object gives the queries of day_sums both their condition text and their bound values, so
 * sales, returns, party payments and expenses are cut by the same day and user. summary_rows turns
 * those sums into labelled rows, and the expected figure stays unrounded until save_close stores
 * it.
 */
#include "backoffice/day_close.h"

#include "data/settings.h"
#include "ledger/figures.h"
#include "ledger/journal.h"
#include "ledger/money.h"

namespace rf {

namespace {

// A sum over one day, narrowed to one user's rows when a user is chosen. `usr` is the column
// that names who wrote the row.
struct DayFilter {
    QString date;
    QString user; // empty for everyone

    // With a user the text becomes "date=? and coalesce(usr, ?)=?", without one just "date=?". The
    // coalesce lets NO_USER be chosen like a name and find the rows whose user is null.
    QString where(const QString& date_col, const QString& usr_col) const {
        QString w = date_col + QStringLiteral("=?");
        if (!user.isEmpty())
            w += QStringLiteral(" and coalesce(") + usr_col + QStringLiteral(", ?)=?");
        return w;
    }
    // Values are bound by position, so their order must mirror where(): date, then NO_USER and the
    // user. `head` holds the values for placeholders that stand earlier in the statement.
    Args args(Args head = {}) const {
        head.push_back(date);
        if (!user.isEmpty()) {
            head.push_back(NO_USER);
            head.push_back(user);
        }
        return head;
    }
};

} // namespace

// Null users are folded into NO_USER here exactly as DayFilter does, so each name offered finds
// its invoices again.
QStringList close_users() {
    QStringList out{ALL_USERS};
    for (const Row& r :
         q(QStringLiteral("select distinct coalesce(usr, ?) from inv order by 1"), {NO_USER}))
        out << r[0].to_text();
    return out;
}

DaySums day_sums(const QString& date, const QString& user, double float_cash) {
    const DayFilter f{date.trimmed(), user == ALL_USERS ? QString() : user};
    DaySums s;
    const QString inv_w = f.where(QStringLiteral("date"), QStringLiteral("usr"));

    // Grouping is by the coalesced method: 70 under the cash method and 30 with none come back as
    // one cash row of 100.
    for (const Row& r : q(QStringLiteral("select coalesce(method, ?), coalesce(sum(paid), 0) "
                                         "from inv where kind='sale' and ") +
                              inv_w + QStringLiteral(" group by 1"),
                          f.args({CASH}))) {
        s.methods.append({r[0].to_text(), r[1].to_real()});
        s.paid += r[1].to_real();
        if (r[0].to_text() == CASH) s.cash_sales += r[1].to_real();
    }
    // An aggregate without "group by" returns one row even on a day with no sales, so taking row 0
    // holds and coalesce turns the null sums into 0.
    const Row t = q(QStringLiteral("select count(*), coalesce(sum(total), 0), "
                                   "coalesce(sum(tax), 0) from inv where kind='sale' and ") +
                        inv_w,
                    f.args())[0];
    s.sales = t[0].to_int();
    s.total = t[1].to_real();
    s.tax = t[2].to_real();

    for (const Row& r : q(QStringLiteral("select kind, coalesce(sum(paid), 0) from inv where "
                                         "kind in ('sret', 'buy', 'bret') and ") +
                              inv_w + QStringLiteral(" group by kind"),
                          f.args())) {
        // The query admits three kinds only, so the last branch can only be 'bret'. A kind without
        // rows keeps its 0.
        const QString k = r[0].to_text();
        (k == u"sret" ? s.sret_paid : k == u"buy" ? s.buy_paid : s.bret_recv) = r[1].to_real();
    }

    // a payment without a method was made in cash
    const Row p = q(QStringLiteral("select "
                                   "coalesce(sum(case when t.kind='c' and coalesce(p.method, ?)=? "
                                   "then p.amount end), 0), "
                                   "coalesce(sum(case when t.kind='c' and coalesce(p.method, ?)<>? "
                                   "then p.amount end), 0), "
                                   "coalesce(sum(case when t.kind='s' and coalesce(p.method, ?)=? "
                                   "then p.amount end), 0) "
                                   "from pay p join parties t on t.id=p.party "
                                   "where coalesce(p.method, '')<>? and ") +
                        f.where(QStringLiteral("p.date"), QStringLiteral("p.usr")),
                    f.args({CASH, CASH, CASH, CASH, CASH, CASH, OPENING_BALANCE}))[0];
    // Customer payments are split into cash and the rest; for suppliers only cash is summed.
    // Opening balance rows are left out of all three.
    s.cash_in = p[0].to_real();
    s.other_in = p[1].to_real();
    s.supp_cash = p[2].to_real();

    s.exp = one(q(QStringLiteral("select coalesce(sum(amount), 0) from expenses where ") +
                      f.where(QStringLiteral("date"), QStringLiteral("usr")),
                  f.args()))
                .to_real();

    // Float 100, cash sales 500, collected 50, refunds 20, purchases 200, suppliers 30 and
    // expenses 40 give 360. `other_in` stays out because it never reached the drawer.
    s.expected = float_cash + s.cash_sales + s.cash_in + s.bret_recv - s.sret_paid - s.buy_paid -
                 s.supp_cash - s.exp;
    return s;
}

std::vector<QPair<QString, Value>> summary_rows(const DaySums& s, const QString& date,
                                                bool profit) {
    std::vector<QPair<QString, Value>> rows;
    rows.push_back({QStringLiteral("عدد فواتير البيع"), Value(s.sales)});
    rows.push_back({QStringLiteral("إجمالي المبيعات"), Value(s.total)});
    if (TAX.on) rows.push_back({QStringLiteral("   منها ") + TAX.name, Value(s.tax)});
    // every method of the shop, also at 0; then methods since removed that the day still has
    auto paid_by = [&](const QString& m) {
        for (const auto& [name, v] : s.methods)
            if (name == m) return v;
        return 0.0;
    };
    for (const QString& m : METHODS)
        rows.push_back({QStringLiteral("   مدفوع ") + m, Value(paid_by(m))});
    for (const auto& [name, v] : s.methods)
        if (!METHODS.contains(name)) rows.push_back({QStringLiteral("   مدفوع ") + name, Value(v)});
    // Sales of 1000 with 900 paid leave 100 on credit.
    rows.push_back({QStringLiteral("   مبيعات آجلة (لم تُدفع بعد)"), Value(mr(s.total - s.paid))});
    rows.push_back({QStringLiteral("+ تحصيل من العملاء (نقداً)"), Value(s.cash_in)});
    rows.push_back({QStringLiteral("+ مرتجع مشتريات (مستلم)"), Value(s.bret_recv)});
    rows.push_back({QStringLiteral("- مرتجع مبيعات (مدفوع)"), Value(s.sret_paid)});
    rows.push_back({QStringLiteral("- مشتريات مدفوعة"), Value(s.buy_paid)});
    rows.push_back({QStringLiteral("- دفعات للموردين (نقداً)"), Value(s.supp_cash)});
    rows.push_back({QStringLiteral("- مصروفات"), Value(s.exp)});
    rows.push_back(
        {QStringLiteral("   تحصيل من العملاء بغير النقد (ليس في الصندوق)"), Value(s.other_in)});
    // These figures are asked for by date alone, so they cover the whole shop even when `s` was
    // narrowed to one user.
    if (profit) {
        const QString d = date.trimmed();
        const double gp = gross_profit(d, d);
        rows.push_back({QStringLiteral("ربح المبيعات (تقريبي)"), Value(gp)});
        rows.push_back({QStringLiteral("صافي الربح بعد المصروفات"), Value(gp - expenses(d, d))});
    }
    return rows;
}

qint64 save_close(const QString& date, const QString& who, double expected, double counted,
                  const QString& note, const QString& float_text) {
    // Rounded before the difference is taken, so the stored expected, counted and diff agree:
    // expected 150 and counted 148.5 store -1.5, a shortage.
    const double e = mr(expected);
    const QString ts = ledger_now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    Tx tx;
    qr(QStringLiteral("insert into closings(ts, date, who, expected, counted, diff, note) "
                      "values(?, ?, ?, ?, ?, ?, ?)"),
       {ts, date.trimmed(), who, e, counted, mr(counted - e), note});
    // Read before the settings insert below, which could change the last inserted id.
    const qint64 id = db().last_id();
    // the next close starts with the float counted now
    qr(QStringLiteral("insert or replace into settings(k, v) values('float', ?)"), {float_text});
    return id;
}

} // namespace rf
