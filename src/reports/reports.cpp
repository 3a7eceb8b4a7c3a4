/*
 * Builds the shop's reports from the database and turns a finished one into CSV, XLSX or a
 * printable page. A builder runs its queries, fills a Report with captions, rows and the column
 * numbers that hold money or must stay text, and puts any summary rows last. The exporters find
 * those last rows through pinned, so a builder that adds one must count it there. Sums are added
 * up unrounded and rounded when shown. Builders that take a Period use its days as ISO text in the
 * queries, and checked_period is what refuses a bad one.
 */
#include "reports/reports.h"

#include "codes/codes.h"
#include "codes/names.h"
#include "data/ask.h"
#include "data/files.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "ledger/figures.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "reports/xlsx_write.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

namespace rf {

namespace {

// Both days go in through one arg call, so text from the first is not searched for a place for the
// second.
QString period_text(const Period& p) {
    return QStringLiteral("من %1 إلى %2").arg(p.from, p.to);
}

// Makes a row as wide as the report with a label and a few figures; cells not named keep an empty
// Value, which the exporters print as blank. Column numbers count from 0 and are not checked, so
// they must stay below columns. Figures become reals, so a count that should print without
// decimals has to be put in by the caller, as cashier_report does.
Row summary_row(int columns, int label_column, const QString& label,
                const QList<QPair<int, double>>& figures) {
    Row r(static_cast<size_t>(columns));
    r[size_t(label_column)] = Value(label);
    for (const auto& [column, v] : figures)
        r[size_t(column)] = Value(v);
    return r;
}

// The shortest decimal that reads back to the same value; a whole real keeps ".0".
QString csv_number(double v) {
    // Infinity and not-a-number have no decimal form a spreadsheet would read as a number, so the
    // field is left empty.
    if (!std::isfinite(v)) return {};
    char buffer[40];
    // Without a format or precision, to_chars gives the shortest text that round-trips, at most 24
    // characters for a double, so 40 is enough and the error code is not looked at. The text is
    // not zero-terminated; its length comes from the end pointer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    QString s = QString::fromLatin1(buffer, int(end - buffer));
    // 3 comes out as "3" and becomes "3.0", 0.1 stays as it is, and a form such as "1e+30" is
    // already a real and must not get a ".0" after its exponent.
    if (!s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
    return s;
}

// Turns one value into one CSV field. Numbers return before the formula check, so -5 stays a
// number and gets no apostrophe; what follows deals with text. The money flag matters for numbers
// alone, and text in a money column is treated like other text.
QString csv_field(const Value& v, bool money) {
    if (v.is_null()) return {};
    if (money && (v.is_int() || v.is_real())) return format_money(v.to_real(), false, false);
    if (v.is_int()) return QString::number(v.to_int());
    if (v.is_real()) return csv_number(v.to_real());
    QString t = v.to_text();
    // a spreadsheet runs such a cell as a formula: the apostrophe keeps it text
    static const QString formula_start = QStringLiteral("=+-@\t\r");
    // Done before the quoting below, so that the apostrophe ends up inside the quotes: =A1,B1
    // becomes '=A1,B1 and then "'=A1,B1". The other way round the field would start with a quote
    // and the check would miss it.
    if (!t.isEmpty() && formula_start.contains(t.front())) t.prepend(u'\'');
    // A comma, quote or line break would otherwise end the field or the row early. Quotes inside
    // are doubled, so 5" pipe becomes "5"" pipe".
    if (t.contains(u',') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r'))
        t = u'"' + QString(t).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return t;
}

// Captions take the same path as cell text, so a comma or a quote in one cannot shift the columns.
QString csv_caption(const QString& caption) {
    return csv_field(Value(caption), false);
}

} // namespace

QString negative_stock_warning(qint64 products) {
    return QStringLiteral("تنبيه: %1 صنف رصيده بالسالب، محسوب بالسالب في قيمة المخزون. راجع "
                          "جردها.")
        .arg(products);
}

// Turns two typed days into a Period or throws a Refusal with a message for the user. Both are
// read before they are compared, so a malformed day is reported as such and not as a wrong order.
Period checked_period(const QString& from, const QString& to) {
    const auto first = read_day(from);
    const auto last = read_day(to);
    if (!first || !last)
        throw Refusal(QStringLiteral("التاريخ غير صحيح: اكتبه بالشكل 2026-01-31."));
    // The same day twice is allowed and gives a period of one day, since the queries include both
    // ends.
    if (*first > *last) throw Refusal(QStringLiteral("تاريخ البداية بعد تاريخ النهاية."));
    return {*first, *last};
}

// Lists the products with their stock and its value at buying and selling price, closed by a total
// row. It reads the table twice, once for whole rows in id order and once for ids in display
// order, and joins the two in memory.
Report stock_report() {
    Report r;
    r.title = QStringLiteral("جرد المخزن");
    r.captions = {
        QStringLiteral("الكود"),       QStringLiteral("الصنف"),     QStringLiteral("التصنيف"),
        QStringLiteral("الرصيد"),      QStringLiteral("الوحدة"),    QStringLiteral("سعر الشراء"),
        QStringLiteral("قيمة الشراء"), QStringLiteral("سعر البيع"), QStringLiteral("قيمة البيع")};
    r.text_columns = {0};
    r.money_columns = {5, 6, 7, 8};
    double buy_value = 0, sell_value = 0;
    int negative = 0;
    // The rows in the table's order, then put in order of category and name as the index on
    // those two gives it: SQLite's sorter takes several times longer over 100,000 whole rows.
    // One snapshot for both reads.
    Tx snapshot;
    // The count just sizes the two vectors, so they do not grow and move their rows while a large
    // table is read.
    const auto products = size_t(one(qr(QStringLiteral("select count(*) from products"))).to_int());
    std::vector<qint64> ids;
    std::vector<Row> by_id;
    ids.reserve(products);
    by_id.reserve(products);
    // The order by id is required: the second read finds rows by binary search in ids, which works
    // on an ascending list alone.
    db().each(QStringLiteral("select id, code, name, cat, qty, unit, buy, qty * buy, sell, "
                             "qty * sell from products order by id"),
              {}, [&](const Row& row) {
                  // stock below zero counts as it stands: goods sold that the book does not
                  // hold yet
                  if (row[4].to_real() < 0) ++negative;
                  buy_value += row[7].to_real();
                  sell_value += row[9].to_real();
                  ids.push_back(row[0].to_int());
                  // The id is dropped here, so query column 1, the code, becomes report column 0
                  // and the indexes in text_columns and money_columns fit. ids and by_id grow
                  // together: the same position in both means the same product.
                  by_id.emplace_back(row.begin() + 1, row.end());
              });
    r.rows.reserve(by_id.size() + 1);
    db().each(QStringLiteral("select id from products order by cat, name"), {},
              [&](const Row& row) {
                  // The result is used without a check for a miss, which holds because both reads
                  // see one snapshot and so the same ids. Each id comes once, so its row can be
                  // moved out instead of copied.
                  const auto at = std::lower_bound(ids.begin(), ids.end(), row[0].to_int());
                  r.rows.push_back(std::move(by_id[size_t(at - ids.begin())]));
              });
    r.rows.push_back(
        summary_row(9, 1, QStringLiteral("الإجمالي"), {{6, round_money(buy_value)}, {8, round_money(sell_value)}}));
    // The number of rows at the end that are totals. report_xlsx makes them bold and report_html
    // gives them the total style.
    r.pinned = 1;
    if (negative > 0) r.warning = negative_stock_warning(negative);
    return r;
}

// Lists products that have come down to their reorder level, by name. It adds no summary row.
Report low_report() {
    Report r;
    r.title = QStringLiteral("أصناف تحت حد الطلب");
    r.captions = {QStringLiteral("الكود"), QStringLiteral("الصنف"), QStringLiteral("الرصيد"),
                  QStringLiteral("حد الطلب")};
    r.text_columns = {0};
    // The level itself counts: with a level of 5, a stock of 5 is listed and 6 is not. A product
    // with both at 0 is listed too.
    r.rows = q(QStringLiteral(
        "select code, name, qty, minq from products where qty <= minq order by name"));
    return r;
}

// Lists the sales and returns of the period one by one, then the profit on sales, the expenses and
// the net profit. Returns count as negative: a sale of 100 that cost 60 and a return of 30 that
// cost 18 give sales 70, cost 42 and profit 28; expenses of 10 leave 18. Tax and sales without a
// cost may follow as further rows.
Report profit_report(const Period& p) {
    Report r;
    r.title = QStringLiteral("المبيعات والأرباح (بعد المرتجعات والمصروفات)");
    r.period = period_text(p);
    r.captions = {QStringLiteral("رقم"),      QStringLiteral("التاريخ"), QStringLiteral("البيان"),
                  QStringLiteral("المبيعات"), QStringLiteral("التكلفة"), QStringLiteral("الربح")};
    r.money_columns = {3, 4, 5};
    double sales = 0, cost = 0, profit = 0, tax = 0, no_cost = 0;
    // A year holds a quarter of a million invoices: rows are read one at a time, and the
    // statement of each ("بيع - نقدي" for most) is made once per kind and party.
    QHash<QString, Value> sale_texts, return_texts;
    // Sales and returns have a hash each because the same party needs a different text in the two.
    // The Value is built at the first meeting with a party and returned from the hash afterwards.
    const auto statement = [&](bool sale, const QString& party) {
        auto& texts = sale ? sale_texts : return_texts;
        auto it = texts.find(party);
        if (it == texts.end())
            it = texts.insert(party, Value((sale ? QStringLiteral("بيع - ")
                                                 : QStringLiteral("مرتجع - ")) +
                                           party));
        return *it;
    };
    // each invoice's sums and its lines' cost as kept beside it, in the order of the day
    db().each(QStringLiteral("select s.id, s.date, s.kind, case when s.party is null then ? "
                             "when p.id is null then '(طرف محذوف)' else p.name end, s.sales, "
                             "s.tax, s.cost, s.no_cost from inv_sums s "
                             "left join parties p on p.id = s.party "
                             "where s.date between ? and ? and s.kind in ('sale', 'sret') "
                             "order by s.date, s.id"),
              {CASH, p.from, p.to}, [&](const Row& row) {
                  // The query lets in two kinds, so whatever is not a sale is a return and takes
                  // the minus sign in the sums below.
                  const bool sale = row[2].to_text() == SALE;
                  const double sign = sale ? 1 : -1;
                  const double s = sign * row[4].to_real(), c = sign * row[6].to_real();
                  // The first placeholder in the query is the word for invoices without a party; a
                  // party that is set but no longer found gets the fixed text for a deleted one,
                  // so its invoice still counts.
                  r.rows.push_back({row[0], row[1], statement(sale, row[3].to_text()), Value(s),
                                    Value(c), Value(s - c)});
                  sales += s;
                  cost += c;
                  profit += s - c;
                  tax += sign * row[5].to_real();
                  no_cost += sign * row[7].to_real();
              });
    const double spent = expenses(p.from, p.to);
    r.rows.push_back(summary_row(6, 2, QStringLiteral("إجمالي ربح المبيعات"),
                                 {{3, round_money(sales)}, {4, round_money(cost)}, {5, round_money(profit)}}));
    // Expenses are shown negative so that the last column adds up downwards: 28, -10, 18.
    r.rows.push_back(summary_row(6, 2, QStringLiteral("المصروفات"), {{5, -spent}}));
    r.rows.push_back(summary_row(6, 2, QStringLiteral("صافي الربح"), {{5, round_money(profit - spent)}}));
    // The three rows just added. Each optional row below raises the count by one; without that,
    // the first summary row would be printed as an ordinary line.
    r.pinned = 3;
    // tax collected in the period is shown even after tax was switched off
    if (session().tax.on || std::abs(round_money(tax)) > money_tolerance()) {
        r.rows.push_back(summary_row(
            6, 2, session().tax.name + QStringLiteral(" المحصّلة (غير داخلة في الربح)"), {{5, round_money(tax)}}));
        ++r.pinned;
    }
    // Compared by size, since returns can bring the sum below zero. These sales are already inside
    // the figures above, so the row explains part of them and must not be added again.
    if (std::abs(round_money(no_cost)) > money_tolerance()) {
        r.rows.push_back(
            summary_row(6, 2, QStringLiteral("منها مبيعات أصناف بلا تكلفة مسجّلة (حُسبت ربحاً كاملاً)"),
                        {{3, round_money(no_cost)}}));
        ++r.pinned;
        r.warning = QStringLiteral("تنبيه: بعض المبيعات أصنافها بلا سعر شراء مسجّل، فحُسبت ربحاً "
                                   "كاملاً. سجّل سعر الشراء لتصحّ الأرباح.");
    }
    return r;
}

// Lists the parties of one kind that have an open balance, largest first. The kind goes to the
// query as given, and the title is the suppliers' one for anything but CUSTOMERS.
Report balances_report(const QString& kind) {
    Report r;
    r.title = kind == CUSTOMERS ? QStringLiteral("أرصدة العملاء (لنا)")
                           : QStringLiteral("أرصدة الموردين (علينا)");
    r.captions = {QStringLiteral("الاسم"), QStringLiteral("الهاتف"), QStringLiteral("الرصيد")};
    r.text_columns = {1};
    r.money_columns = {2};
    // Leftovers of rounding within the tolerance are hidden. The test is on the absolute value, so
    // balances in the other direction stay in, sort to the end and lower the total: 100 and -30
    // give 70.
    r.rows = q(QStringLiteral("select name, phone, bal from parties where kind = ? and "
                              "abs(bal) > ? order by bal desc"),
               {kind, money_tolerance()});
    double total = 0;
    for (const Row& row : r.rows)
        total += row[2].to_real();
    r.rows.push_back(summary_row(3, 0, QStringLiteral("الإجمالي"), {{2, round_money(total)}}));
    r.pinned = 1;
    return r;
}

// Ranks products by quantity sold less quantity returned and keeps the first 30. The period is cut
// into whole months, read from month_sold, and the loose days around them, read from the invoice
// lines; the parts are added up per product in one map.
Report top_report(const Period& p) {
    Report r;
    r.title = QStringLiteral("الأصناف الأكثر مبيعاً");
    r.period = period_text(p);
    r.captions = {QStringLiteral("الصنف"), QStringLiteral("الكمية"), QStringLiteral("القيمة")};
    r.money_columns = {2};
    // What came back in the period was not sold. Whole months are read from the figures kept
    // per month and product; the days before the first and after the last whole month from
    // the lines themselves.
    const QDate first = QDate::fromString(p.from, Qt::ISODate);
    const QDate last = QDate::fromString(p.to, Qt::ISODate);
    QDate whole_from(first.year(), first.month(), 1);
    // A period starting on the 1st keeps that month whole; any other start leaves it to the line
    // query. For 2026-01-15 to 2026-03-10 the whole part begins on 2026-02-01.
    if (whole_from < first) whole_from = whole_from.addMonths(1);
    QDate whole_to(last.year(), last.month(), last.daysInMonth());
    // The same at the other end: 2026-03-31 lies after 2026-03-10, so the whole part ends on the
    // day before 1 March, 2026-02-28. January 15 to 31 and March 1 to 10 are then read as lines.
    if (whole_to > last) whole_to = QDate(last.year(), last.month(), 1).addDays(-1);
    const auto day = [](const QDate& d) { return d.toString(Qt::ISODate); };

    struct Sold {
        double qty = 0, value = 0;
    };
    std::unordered_map<qint64, Sold> sold;
    // Adds to what is there, so a product met in the loose days and in a whole month ends with one
    // sum. Rows must come as product, quantity, value.
    const auto add = [&sold](const Rows& rows) {
        for (const Row& row : rows) {
            Sold& s = sold[row[0].to_int()];
            s.qty += row[1].to_real();
            s.value += row[2].to_real();
        }
    };
    // Both days are included, so the callers must pass ranges that do not touch the whole months,
    // or sales would count twice. Returns subtract both quantity and value. Lines without a
    // product are gathered under id 0.
    const auto add_lines = [&add](const QString& from, const QString& to) {
        add(q(QStringLiteral("select coalesce(i.prod, 0), "
                             "sum(case v.kind when 'sale' then i.qty else -i.qty end), "
                             "sum(case v.kind when 'sale' then 1 else -1 end * i.qty * i.price) "
                             "from items i join inv v on v.id = i.inv "
                             "where v.kind in ('sale', 'sret') and v.date between ? and ? "
                             "group by 1"),
              {from, to}));
    };
    // Without a full month inside the period the bounds cross: 2026-01-15 to 2026-02-10 gives
    // 2026-02-01 and 2026-01-31. The whole period is then read from the lines.
    if (whole_from.isValid() && whole_to.isValid() && whole_from < whole_to) {
        if (first < whole_from) add_lines(p.from, day(whole_from.addDays(-1)));
        add(q(QStringLiteral("select prod, qty, value from month_sold where month between ? and ?"),
              {whole_from.toString(QStringLiteral("yyyy-MM")),
               whole_to.toString(QStringLiteral("yyyy-MM"))}));
        if (whole_to < last) add_lines(day(whole_to.addDays(1)), p.to);
    } else {
        add_lines(p.from, p.to);
    }
    std::vector<std::pair<qint64, Sold>> best;
    // The small margin drops products whose sales and returns cancel out but leave a trace in
    // floating point, as 0.1 + 0.2 - 0.3 does.
    for (const auto& entry : sold)
        if (entry.second.qty > 1e-9) best.push_back(entry); // sold, not only returned
    // partial_sort needs a middle that lies within the list, so with fewer than 30 products the
    // count is the list's own size. An empty list gives 0 and a report without rows.
    const size_t shown = std::min<size_t>(best.size(), 30);
    // the most sold first; equal quantities in the order the products were entered
    std::partial_sort(best.begin(), best.begin() + qsizetype(shown), best.end(),
                      [](const auto& a, const auto& b) {
                          return a.second.qty != b.second.qty ? a.second.qty > b.second.qty
                                                               : a.first < b.first;
                      });
    best.resize(shown);
    // Names are looked up after the cut, so there are at most 30 queries. An id that gives no
    // name, such as the 0 for lines without a product, gets the text for a deleted one.
    for (const auto& [prod, s] : best) {
        const Value name =
            one(q(QStringLiteral("select name from products where id = ?"), {prod}));
        r.rows.push_back({name.is_null() ? Value(QStringLiteral("(صنف محذوف)")) : name,
                          Value(s.qty), Value(s.value)});
    }
    return r;
}

Report audit_report() {
    Report r;
    r.title = QStringLiteral("سجل التدقيق (آخر 500 عملية)");
    r.captions = {QStringLiteral("م"),       QStringLiteral("الوقت"),  QStringLiteral("المستخدم"),
                  QStringLiteral("العملية"), QStringLiteral("المرجع"), QStringLiteral("قبل"),
                  QStringLiteral("بعد"),     QStringLiteral("ملاحظات")};
    // Sorted by id and not by time, so the limit keeps the 500 entries with the highest ids,
    // highest first.
    r.rows = q(QStringLiteral("select id, ts, usr, action, ref, old, new, note from audit "
                              "order by id desc limit 500"));
    return r;
}

// Shows the latest stock movements, highest id first. The left join keeps the movements of
// products that have since been deleted.
Report moves_report() {
    Report r;
    r.title = QStringLiteral("حركة المخزون (آخر 500 حركة)");
    r.captions = {
        QStringLiteral("م"),       QStringLiteral("الوقت"),       QStringLiteral("المستخدم"),
        QStringLiteral("الصنف"),   QStringLiteral("النوع"),       QStringLiteral("المرجع"),
        QStringLiteral("التغيير"), QStringLiteral("الرصيد بعده"), QStringLiteral("ملاحظات")};
    r.rows =
        q(QStringLiteral("select m.id, m.ts, m.usr, coalesce(p.name, '(صنف محذوف)'), m.kind, "
                         "m.ref, m.qty_change, m.qty_after, m.note from stock_moves m "
                         "left join products p on p.id = m.prod order by m.id desc limit 500"));
    // The stored kind is replaced in place by its label, so the column number here must follow the
    // order of the select.
    for (Row& row : r.rows)
        row[4] = Value(label_of(MOVE_KINDS, row[4].to_text()));
    return r;
}

// Gives a line per day with sales, returns, profit, expenses, tax and invoices, merged from two
// queries through a map keyed by the date. ISO dates sort as text in day order, so the map also
// puts the lines in order. A day with neither sales, returns nor expenses has no line.
Report daily_report(const Period& p) {
    Report r;
    r.title = QStringLiteral("الملخص اليومي");
    r.period = period_text(p);
    r.captions = {QStringLiteral("اليوم"),        QStringLiteral("المبيعات"),
                  QStringLiteral("المرتجعات"),    QStringLiteral("صافي المبيعات"),
                  QStringLiteral("الربح"),        QStringLiteral("المصروفات"),
                  QStringLiteral("صافي الربح"),   QStringLiteral("الضريبة"),
                  QStringLiteral("عدد الفواتير"), QStringLiteral("متوسط الفاتورة")};
    r.money_columns = {1, 2, 3, 4, 5, 6, 7, 9};
    std::map<QString, std::vector<double>> days; // sales, returns, profit, expenses, tax, count
    for (const Row& row :
         q(QStringLiteral("select date, kind, sum(sales), sum(tax), sum(cost), sum(invoices) "
                          "from day_sums where kind in ('sale', 'sret') and date between ? and ? "
                          "group by date, kind"),
           {p.from, p.to})) {
        auto& d = days[row[0].to_text()];
        // A day may be met up to three times: sales, returns and expenses. The first meeting makes
        // six zeros; later ones find the size right and keep the values.
        d.resize(6, 0);
        const bool sale = row[1].to_text() == SALE;
        const double sign = sale ? 1 : -1;
        (sale ? d[0] : d[1]) += row[2].to_real();
        // Sales less cost, added for a sale and taken off for a return. Returns themselves are
        // kept positive in d[1] and subtracted when the line is written.
        d[2] += sign * (row[2].to_real() - row[4].to_real());
        d[4] += sign * row[3].to_real();
        if (sale) d[5] += double(row[5].to_int());
    }
    for (const Row& row : q(QStringLiteral("select date, sum(amount) from expenses where date "
                                           "between ? and ? group by date"),
                            {p.from, p.to})) {
        // This can create a day that had no sales; its line then shows zero sales, a negative net
        // profit and an empty average.
        auto& d = days[row[0].to_text()];
        d.resize(6, 0);
        d[3] += row[1].to_real();
    }
    std::vector<double> total(6, 0);
    for (const auto& [day, d] : days) {
        for (size_t i = 0; i < 6; ++i)
            total[i] += d[i];
        // The average is sales before returns over the number of sales: 300 in 3 invoices with a
        // return of 50 gives net sales of 250 and an average of 100. With no sales the cell is
        // left empty instead of dividing by zero.
        r.rows.push_back({Value(day), Value(round_money(d[0])), Value(round_money(d[1])), Value(round_money(d[0] - d[1])),
                          Value(round_money(d[2])), Value(round_money(d[3])), Value(round_money(d[2] - d[3])), Value(round_money(d[4])),
                          Value(qint64(d[5])), d[5] > 0 ? Value(round_money(d[0] / d[5])) : Value()});
    }
    // The total is made from the unrounded sums, so it may differ slightly from the rounded lines
    // added up. Its average is total sales over total invoices, not a mean of the daily averages.
    r.rows.push_back({Value(QStringLiteral("الإجمالي")), Value(round_money(total[0])), Value(round_money(total[1])),
                      Value(round_money(total[0] - total[1])), Value(round_money(total[2])), Value(round_money(total[3])),
                      Value(round_money(total[2] - total[3])), Value(round_money(total[4])), Value(qint64(total[5])),
                      total[5] > 0 ? Value(round_money(total[0] / total[5])) : Value()});
    r.pinned = 1;
    return r;
}

// Splits the period's sales by user and payment method, with one closing total. It reads the daily
// sums and not the invoices.
Report cashier_report(const Period& p) {
    Report r;
    r.title = QStringLiteral("المبيعات حسب الكاشير وطريقة الدفع");
    r.period = period_text(p);
    // sales and returns without tax, as every other sales figure: the columns add up to the
    // sales report; the tax and the money collected stand beside them
    r.captions = {QStringLiteral("الكاشير"),      QStringLiteral("طريقة الدفع"),
                  QStringLiteral("عدد الفواتير"), QStringLiteral("المبيعات"),
                  QStringLiteral("المرتجعات"),    QStringLiteral("صافي المبيعات"),
                  QStringLiteral("الضريبة"),      QStringLiteral("المحصّل")};
    r.money_columns = {3, 4, 5, 6, 7};
    // the user and the method are kept with the stored words for none
    const Rows rows = q(
        QStringLiteral("select usr, method, "
                       "coalesce(sum(case when kind = 'sale' then invoices end), 0), "
                       "coalesce(sum(case when kind = 'sale' then sales end), 0), "
                       "coalesce(sum(case when kind = 'sret' then sales end), 0), "
                       "coalesce(sum(case kind when 'sale' then 1 else -1 end * tax), 0), "
                       "coalesce(sum(case when kind = 'sale' then paid end), 0) from day_sums "
                       "where kind in ('sale', 'sret') and date between ? and ? group by 1, 2 "
                       "order by 1, 2"),
        {p.from, p.to});
    qint64 count = 0;
    double sales = 0, back = 0, tax = 0, paid = 0;
    for (const Row& row : rows) {
        const double s = row[3].to_real(), b = row[4].to_real();
        r.rows.push_back({row[0], row[1], row[2], Value(round_money(s)), Value(round_money(b)), Value(round_money(s - b)),
                          Value(round_money(row[5].to_real())), Value(round_money(row[6].to_real()))});
        count += row[2].to_int();
        sales += s;
        back += b;
        tax += row[5].to_real();
        paid += row[6].to_real();
    }
    Row total = summary_row(
        8, 0, QStringLiteral("الإجمالي"),
        {{3, round_money(sales)}, {4, round_money(back)}, {5, round_money(sales - back)}, {6, round_money(tax)}, {7, round_money(paid)}});
    // Set apart from the other figures to keep it an integer: through summary_row it would be a
    // real and the CSV would show 12.0 where the lines above show 12.
    total[2] = Value(count);
    r.rows.push_back(total);
    r.pinned = 1;
    return r;
}

// Sums sales, returns and their tax by tax rate. Sales tax of 140 and returns tax of 14 at one
// rate leave a net of 126.
Report tax_report(const Period& p) {
    Report r;
    r.title = QStringLiteral("تقرير الضريبة حسب النسبة");
    r.period = period_text(p);
    r.captions = {QStringLiteral("النسبة %"),        QStringLiteral("المبيعات قبل الضريبة"),
                  QStringLiteral("ضريبة المبيعات"),  QStringLiteral("المرتجعات قبل الضريبة"),
                  QStringLiteral("ضريبة المرتجعات"), QStringLiteral("صافي الضريبة")};
    r.money_columns = {1, 2, 3, 4, 5};
    double totals[5] = {0, 0, 0, 0, 0};
    for (const Row& row :
         q(QStringLiteral(
               "select trate, "
               "coalesce(sum(case when kind = 'sale' then sales end), 0), "
               "coalesce(sum(case when kind = 'sale' then tax end), 0), "
               "coalesce(sum(case when kind = 'sret' then sales end), 0), "
               "coalesce(sum(case when kind = 'sret' then tax end), 0) from day_sums "
               "where kind in ('sale', 'sret') and date between ? and ? group by 1 order by 1"),
           {p.from, p.to})) {
        const double net = row[2].to_real() - row[4].to_real();
        r.rows.push_back({row[0], Value(round_money(row[1].to_real())), Value(round_money(row[2].to_real())),
                          Value(round_money(row[3].to_real())), Value(round_money(row[4].to_real())),
                          Value(round_money(net))});
        // The four query sums sit one column to the right of their totals because column 0 is the
        // rate. The fifth total gathers the net, which the query does not return.
        for (int i = 0; i < 4; ++i)
            totals[i] += row[i + 1].to_real();
        totals[4] += net;
    }
    r.rows.push_back(summary_row(6, 0, QStringLiteral("الإجمالي"),
                                 {{1, round_money(totals[0])},
                                  {2, round_money(totals[1])},
                                  {3, round_money(totals[2])},
                                  {4, round_money(totals[3])},
                                  {5, round_money(totals[4])}}));
    r.pinned = 1;
    return r;
}

// Shows one product's movements in the period with a running balance between an opening and a
// closing row. An unknown code throws a Refusal, which must come before the product is read: the
// [0] below relies on a row being there.
Report stock_card_report(const QString& code, const Period& p) {
    const Found f = find_code(clean_code(code));
    if (!f.found()) throw Refusal(QStringLiteral("لا يوجد صنف بالكود \"%1\".").arg(code.trimmed()));
    const Row product =
        q(QStringLiteral("select name, qty, unit from products where id = ?"), {f.prod.id})[0];
    Report r;
    r.title = QStringLiteral("كارت الصنف: ") + product[0].to_text();
    r.period = period_text(p);
    r.captions = {QStringLiteral("الوقت"),  QStringLiteral("النوع"),  QStringLiteral("المرجع"),
                  QStringLiteral("الكمية"), QStringLiteral("الرصيد"), QStringLiteral("المستخدم"),
                  QStringLiteral("ملاحظة")};
    // movement times are "yyyy-MM-dd HH:mm:ss": a day's last movement sorts below "yyyy-MM-dd~"
    const QString end = p.to + QStringLiteral("~");
    // There is no upper limit here on purpose: movements after the period's end are part of
    // today's quantity too and must be taken off to get back to its start.
    const double after_start =
        one(q(QStringLiteral("select coalesce(sum(qty_change), 0) from stock_moves "
                             "where prod = ? and ts >= ?"),
              {f.prod.id, p.from}))
            .to_real();
    // Worked backwards from the present stock: with 12 now and changes of +5 and -3 since the
    // start, the opening balance is 12 - 2 = 10.
    const double opening = product[1].to_real() - after_start;
    r.rows.push_back(summary_row(7, 1, QStringLiteral("رصيد أول المدة"), {{4, opening}}));
    double balance = opening;
    for (const Row& m : q(QStringLiteral("select ts, kind, ref, qty_change, usr, note from "
                                         "stock_moves where prod = ? and ts >= ? and ts < ? "
                                         "order by id"),
                          {f.prod.id, p.from, end})) {
        balance += m[3].to_real();
        r.rows.push_back({m[0], Value(label_of(MOVE_KINDS, m[1].to_text())), m[2], m[3],
                          Value(balance), m[4], m[5]});
    }
    r.rows.push_back(summary_row(7, 1, QStringLiteral("رصيد آخر المدة"), {{4, balance}}));
    // Counts the closing row alone. The opening row is at the top, and the exporters mark rows
    // from the end.
    r.pinned = 1;
    return r;
}

// Writes captions and rows, summary rows included; title, period and warning are left out so that
// the first line is the header.
QByteArray report_csv(const Report& r) {
    QStringList lines;
    QStringList head;
    for (const QString& c : r.captions)
        head << csv_caption(c);
    lines << head.join(u',');
    for (const Row& row : r.rows) {
        QStringList cells;
        for (int c = 0; c < int(row.size()); ++c)
            cells << csv_field(row[size_t(c)], r.money_columns.contains(c));
        lines << cells.join(u',');
    }
    // The three leading bytes are the UTF-8 byte order mark, by which Excel recognises the
    // encoding; without it Arabic text may open garbled. Lines end in CR LF, the last one too.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// Lays the report out as one sheet: shop name and title, period and warning if there are any, a
// blank row, the captions, then the rows.
QByteArray report_xlsx(const Report& r) {
    XlsxSheet sheet;
    sheet.name = r.title;
    sheet.text_columns = r.text_columns;
    sheet.money_columns = r.money_columns;
    sheet.money_decimals = session().currency.dec;
    sheet.rows.push_back({XlsxCell::of_text(session().shop_name + QStringLiteral(" - ") + r.title, true)});
    if (!r.period.isEmpty()) sheet.rows.push_back({XlsxCell::of_text(r.period)});
    if (!r.warning.isEmpty()) sheet.rows.push_back({XlsxCell::of_text(r.warning)});
    sheet.rows.emplace_back();
    std::vector<XlsxCell> head;
    for (const QString& c : r.captions)
        head.push_back(XlsxCell::of_text(c, true));
    sheet.rows.push_back(std::move(head));
    // With 12 rows and 2 pinned this is 10, so rows 10 and 11 are bold. With none pinned it equals
    // the row count and no row is.
    const int first_total = int(r.rows.size()) - r.pinned;
    for (int i = 0; i < int(r.rows.size()); ++i) {
        std::vector<XlsxCell> cells;
        // Numbers go in as numbers so the sheet can calculate with them, except in text columns,
        // where a code or a phone number must keep its form.
        for (int c = 0; c < int(r.rows[size_t(i)].size()); ++c) {
            const Value& v = r.rows[size_t(i)][size_t(c)];
            XlsxCell cell;
            if (v.is_null())
                cell = {};
            else if ((v.is_int() || v.is_real()) && !r.text_columns.contains(c))
                cell = XlsxCell::of_number(v.to_real());
            else
                cell = XlsxCell::of_text(v.to_text());
            // Set after the cell is chosen, because each branch above assigns the whole cell and
            // would wipe it.
            cell.bold = i >= first_total;
            cells.push_back(cell);
        }
        sheet.rows.push_back(std::move(cells));
    }
    // Widths follow the captions and not the contents, with 12 as the least: a caption of 5
    // characters gives 12, one of 20 gives 24.
    for (int c = 0; c < r.captions.size(); ++c)
        sheet.widths << std::max(12.0, double(r.captions[c].size()) + 4);
    return xlsx_bytes(sheet);
}

// Builds a complete right-to-left page that opens the print dialog once loaded. Names and notes
// from the database pass through esc before they join the markup, and a new piece of text should
// do the same.
QString report_html(const Report& r) {
    const auto esc = [](const QString& t) { return html_line(t); };
    QString head;
    for (const QString& c : r.captions)
        head += QStringLiteral("<th>") + esc(c) + QStringLiteral("</th>");
    QString body;
    const int first_total = int(r.rows.size()) - r.pinned;
    for (int i = 0; i < int(r.rows.size()); ++i) {
        body += i >= first_total ? QStringLiteral("<tr class='total'>") : QStringLiteral("<tr>");
        // Numeric cells get their own class, which sets them left to right so that a minus sign
        // stays in front of its digits on the right-to-left page.
        for (const Value& v : r.rows[size_t(i)])
            body += (v.is_int() || v.is_real() ? QStringLiteral("<td class='n'>")
                                               : QStringLiteral("<td>")) +
                    esc(format_cell(v)) + QStringLiteral("</td>");
        body += QStringLiteral("</tr>");
    }
    // The seven texts go in with a single arg call, which fills the places in one pass. With
    // chained calls, a product name containing %2 would be taken for a place and replaced.
    return QStringLiteral(
               "<!doctype html><html dir='rtl' lang='ar'><head><meta charset='utf-8'>"
               "<title>%1</title><style>"
               "@page{size:A4;margin:12mm 10mm 14mm;"
               "@bottom-center{content:'صفحة ' counter(page) ' من ' counter(pages);"
               "font-size:9pt;color:#555}}"
               "body{font-family:Tahoma,'Segoe UI',Arial,sans-serif;font-size:9.5pt;color:#111}"
               "h1{font-size:15pt;margin:0}h2{font-size:12.5pt;margin:3px 0}"
               ".meta{color:#444;margin:2px 0}.warn{color:#c1121f}"
               "table{width:100%;border-collapse:collapse;margin-top:6px}"
               "thead{display:table-header-group}tr{page-break-inside:avoid}"
               "th,td{border:1px solid #999;padding:2px 4px;text-align:right}"
               "th{background:#e8edf5}td.n{direction:ltr;text-align:left;white-space:nowrap}"
               "tr.total td{font-weight:bold;background:#f4f4f4}"
               "</style></head><body onload=\"window.print()\">"
               "<h1>%2</h1><h2>%1</h2>%3<div class='meta'>طُبع في: %4</div>%5"
               "<table><thead><tr>%6</tr></thead><tbody>%7</tbody></table></body></html>")
        .arg(esc(r.title), esc(session().shop_name),
             r.period.isEmpty() ? QString()
                                : QStringLiteral("<div class='meta'>الفترة: ") + esc(r.period) +
                                      QStringLiteral("</div>"),
             ledger_now().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
             r.warning.isEmpty()
                 ? QString()
                 : QStringLiteral("<div class='warn'>") + esc(r.warning) + QStringLiteral("</div>"),
             head, body);
}

// The name changes by day alone, so a second backup on the same day is offered the name of the
// first.
QString manual_backup_name() {
    return QStringLiteral("backup_") + today() + QStringLiteral(".db");
}

// Copies the database file to a place the user chose. The target is checked before anything is
// opened or written, because a copy put over the program's own data would destroy what it is meant
// to protect.
void manual_backup(const QString& source, const QString& target, WorkProgress* progress) {
    if (is_file_of_database(target, source))
        throw Refusal(QStringLiteral("هذا ملف بيانات البرنامج نفسه. اختر اسماً أو مجلداً آخر "
                                     "للنسخة."));
    // one consistent state of the file, while the counter goes on writing
    Db reader(source, true);
    // written beside the target, checked, then renamed over it: an older backup at that
    // place survives any failure
    save_copy(reader, target, true, progress);
}

} // namespace rf
