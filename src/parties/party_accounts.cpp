/*
 * Answers the account questions of the customers and suppliers pages with select queries on
 * parties, inv, items, products and pay, and turns the results into plain structs, texts and one
 * HTML page. A positive balance means a customer owes the shop, but for a supplier it means the
 * shop owes him, so the functions that name a direction take the kind. An opening balance is a pay
 * row under its own method with the sign reversed, and the code that reads pay either turns it
 * back or leaves it out. For a statement, account_statement replays the history into a Statement,
 * which statement_html prints with the help of the balance line and the warning.
 */
#include "parties/party_accounts.h"

#include "codes/names.h"
#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "parties/parties.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace rf {

namespace {

// A payment stored without a method, null or empty, reads as cash, so lists and labels have a
// method to show.
QString method_of(const Value& v) {
    return v.is_null() || v.to_text().isEmpty() ? CASH : v.to_text();
}

// Phones are written "0100 123 4567" or "0100-123-4567" and searched without the breaks.
QString without_breaks(QString s) {
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('-'));
    return s;
}

// Sales and purchases raise the balance by their unpaid part. account_statement takes whatever is
// not one of these two as a return and turns its signs round.
bool forward_kind(const QString& kind) {
    return kind == SALE || kind == BUY;
}

// The first of the pair is the kind that counts as plus, the second the one that counts as minus;
// party_profile binds them in that order.
std::pair<QString, QString> kinds_of(const QString& party_kind) {
    return party_kind == CUSTOMERS ? std::pair{SALE, SALES_RETURN}
                              : std::pair{BUY, PURCHASE_RETURN};
}

// A blank bound gives an empty string, which account_statement takes as no bound. Otherwise the
// day comes back as read_day writes it, because the bounds are compared as text with the stored
// dates.
QString checked_bound(const QString& typed) {
    if (typed.trimmed().isEmpty()) return {};
    const auto day = read_day(typed);
    if (!day) throw Refusal(QStringLiteral("التاريخ غير صحيح: اكتبه بالشكل 2026-01-31."));
    return *day;
}

// A missing figure leaves the cell blank, while a real zero is still printed as a figure.
QString amount_cell(const std::optional<double>& v) {
    return v ? format_money(*v) : QString();
}

} // namespace

std::vector<PartyEntry> list_parties(const QString& kind, const QString& search) {
    const QString folded = search_fold(search.trimmed());
    // The search loses its breaks just as the stored phones do: "0100-123" becomes "0100123" and
    // is found in "0100 123 4567", read as "01001234567".
    const QString phone_part = without_breaks(folded);
    // in the order a reader of Arabic expects: "ابراهيم" with "إبراهيم", before "احمد"
    std::vector<std::pair<QString, PartyEntry>> kept;
    for (const Row& r : q(QStringLiteral("select id, name, phone, note, bal from parties "
                                         "where kind=? order by id"),
                          {kind})) {
        PartyEntry e{r[0].to_int(), r[1].to_text(), r[2].to_text(), r[3].to_text(), r[4].to_real()};
        QString key = search_fold(e.name);
        // A party is dropped when neither its name nor its phone matches. The check for an empty
        // phone part matters: a search of just "-" leaves nothing after the breaks are removed,
        // and since every string contains the empty one, all phones would match.
        if (!folded.isEmpty() && !key.contains(folded) &&
            (phone_part.isEmpty() || !without_breaks(search_fold(e.phone)).contains(phone_part)))
            continue;
        kept.emplace_back(std::move(key), std::move(e));
    }
    // The rows arrive by id and the sort is stable, so parties with the same folded name stay in
    // the order they were added.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PartyEntry> out;
    out.reserve(kept.size());
    for (auto& k : kept)
        out.push_back(std::move(k.second));
    return out;
}

// The order rests on the id alone, so a renamed party changes in its place instead of moving, and
// two readings can be compared entry by entry.
PartyNames party_names_as_added(const QString& kind) {
    PartyNames names;
    for (const Row& r :
         q(QStringLiteral("select id, name from parties where kind=? order by id"), {kind}))
        names.emplace_back(r[0].to_int(), r[1].to_text());
    return names;
}

// Each name is folded once into a key paired with its index, rather than again at every
// comparison. The list is taken by value, so its strings can be moved out at the end; each index
// occurs once, so no name is moved twice.
PartyNames in_folded_name_order(PartyNames names) {
    std::vector<std::pair<QString, size_t>> keys;
    keys.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        keys.emplace_back(search_fold(names[i].second), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    PartyNames sorted;
    sorted.reserve(names.size());
    for (const auto& k : keys)
        sorted.push_back(std::move(names[k.second]));
    return sorted;
}

QString balance_with_direction(const QString& kind, double balance) {
    // This comes before the direction is chosen, so that a leftover within the tolerance is not
    // shown as a debt either way.
    if (settled(balance)) return format_money(0.0);
    // what a customer owes and what a supplier was paid in advance are both owed to the shop
    const bool owes_shop = (balance > 0) == (kind == CUSTOMERS);
    // The word carries the direction, so the figure goes without its sign. A customer at 150 gets
    // "عليه", a supplier at 150 gets "له", and a supplier at -200, paid in advance, gets 200 with
    // "عليه".
    return format_money(std::abs(round_money(balance))) +
           (owes_shop ? QStringLiteral(" عليه") : QStringLiteral(" له"));
}

// This text, the hint and the refusal below must all describe the sign that read_opening_balance
// returns: plus for what a customer owes or what a supplier is owed, minus for the reverse.
// Changing the meaning in one place would have people type balances the wrong way round.
QString opening_balance_question(const QString& kind) {
    return kind == CUSTOMERS ? QStringLiteral("الرصيد الافتتاحي الصحيح: موجب إذا كان المبلغ على العميل "
                                         "لك، وبالسالب إذا كان له عندك:")
                        : QStringLiteral("الرصيد الافتتاحي الصحيح: موجب إذا كان المبلغ عليك "
                                         "للمورد، وبالسالب إذا كان لك عنده:");
}

QString opening_balance_hint(const QString& kind) {
    return kind == CUSTOMERS ? QStringLiteral("ما على العميل من قبل البرنامج (من الدفتر). اكتبه "
                                         "بالسالب إذا كان له عندك.")
                        : QStringLiteral("ما عليك للمورد من قبل البرنامج (من الدفتر). اكتبه "
                                         "بالسالب إذا كان لك عنده.");
}

QString opening_balance_refusal(const QString& kind) {
    return kind == CUSTOMERS ? QStringLiteral("اكتب الرصيد الافتتاحي رقماً بدون فاصل الآلاف: مثلاً "
                                         "1500 إذا كان المبلغ على العميل، أو بالسالب مثل -200 "
                                         "إذا كان له عندك، أو اتركه فارغاً.")
                        : QStringLiteral("اكتب الرصيد الافتتاحي رقماً بدون فاصل الآلاف: مثلاً "
                                         "1500 إذا كان المبلغ عليك للمورد، أو بالسالب مثل -200 "
                                         "إذا كان لك عنده، أو اتركه فارغاً.");
}

std::optional<double> read_opening_balance(const QString& text) {
    QString figure = text.trimmed();
    if (figure.isEmpty()) return 0.0;
    // The sign is taken off first, as a hyphen or as the true minus sign U+2212, so the checks
    // below see only the size of the figure.
    const bool negative = figure.startsWith(u'-') || figure.startsWith(QChar(0x2212));
    // The second trim allows a blank after the sign: "- 200" leaves "200" and ends as -200.
    if (negative) figure = figure.mid(1).trimmed();
    // Asked before the figure is read, because "1,250" could mean either 1250 or 1.25; refusing it
    // keeps a wrong guess out of the balance.
    if (ambiguous_thousands(figure)) return std::nullopt;
    // The limit is applied to the figure without its sign, so it holds equally for both
    // directions.
    const auto v = typed_figure(figure, MAX_AMOUNT);
    if (!v) return std::nullopt;
    return negative ? -*v : *v;
}

PartyTotals party_totals(const QString& kind) {
    // Balances within the tolerance count on neither side. An aggregate query without grouping
    // gives one row even when no party matches, so the first row exists, and coalesce turns the
    // null sums into 0.
    const Row r = q(QStringLiteral("select coalesce(sum(case when bal>? then bal end), 0), "
                                   "coalesce(sum(case when bal<? then -bal end), 0) "
                                   "from parties where kind=?"),
                    {money_tolerance(), -money_tolerance(), kind})[0];
    const double positive = round_money(r[0].to_real()), negative = round_money(r[1].to_real());
    // The sides change places for suppliers. Suppliers at 500 and -120 give positive 500 and
    // negative 120, so 120 is owed to the shop and 500 is owed by it.
    return kind == CUSTOMERS ? PartyTotals{positive, negative} : PartyTotals{negative, positive};
}

std::vector<PaymentEntry> party_payments(qint64 party) {
    std::vector<PaymentEntry> out;
    for (const Row& r : q(QStringLiteral("select id, date, amount, method, usr, note from pay "
                                         "where party=? order by id desc"),
                          {party})) {
        // A pay amount lowers the balance, so an opening balance of 1500 is stored as -1500; the
        // sign is turned back here to show the balance it set.
        const bool opening = r[3].to_text() == OPENING_BALANCE;
        out.push_back({r[0].to_int(), r[1].to_text(), opening ? -r[2].to_real() : r[2].to_real(),
                       method_of(r[3]), r[4].to_text(), r[5].to_text(), opening});
    }
    return out;
}

std::optional<PartyProfile> party_profile(qint64 party) {
    const Rows p =
        q(QStringLiteral("select kind, name, phone, note, bal from parties where id=?"), {party});
    if (p.empty()) return std::nullopt;
    PartyProfile pr;
    pr.id = party;
    pr.kind = p[0][0].to_text();
    pr.name = p[0][1].to_text();
    pr.phone = p[0][2].to_text();
    pr.note = p[0][3].to_text();
    pr.balance = round_money(p[0][4].to_real());
    const auto [forward, back] = kinds_of(pr.kind);

    // Returns are subtracted from both sums but still counted as invoices: a sale of 1000 and a
    // return of 200 give a net total of 800 over 2 invoices.
    const Row f = q(QStringLiteral("select count(*), "
                                   "coalesce(sum(case when kind=? then total else -total end), 0), "
                                   "coalesce(sum(case when kind=? then paid else -paid end), 0) "
                                   "from inv where party=? and kind in (?, ?)"),
                    {forward, forward, party, forward, back})[0];
    pr.invoices = f[0].to_int();
    pr.net_total = round_money(f[1].to_real());
    pr.net_paid = round_money(f[2].to_real());
    // Opening balances are left out because no money was paid. The coalesce is needed for payments
    // without a method: null<>? is not true in SQL and would drop them from the sum.
    pr.payments = round_money(one(q(QStringLiteral("select coalesce(sum(amount), 0) from pay "
                                          "where party=? and coalesce(method, '')<>?"),
                           {party, OPENING_BALANCE}))
                         .to_real());
    // The later of the last invoice and the last payment. An opening balance is not a dealing, so
    // a party that has nothing else shows "-".
    const QString last =
        one(q(QStringLiteral("select max(d) from (select max(date) d from inv where party=? "
                             "union all select max(date) from pay where party=? and "
                             "coalesce(method, '')<>?)"),
              {party, party, OPENING_BALANCE}))
            .to_text();
    pr.last_dealing = last.isEmpty() ? QStringLiteral("-") : last;

    // Grouped by product id, so two products with the same name stay apart, and the left join
    // keeps lines whose product was deleted. Returned goods are subtracted: 5 sold and 2 returned
    // at 10 give a quantity of 3 and a value of 30. The value comes from the item lines, not from
    // the invoice totals.
    for (const Row& r :
         q(QStringLiteral("select coalesce(pr.name, '(صنف محذوف)'), "
                          "sum(case when i.kind=? then it.qty else -it.qty end), "
                          "sum(case when i.kind=? then it.qty*it.price else -it.qty*it.price "
                          "end) v, max(i.date) from inv i join items it on it.inv=i.id "
                          "left join products pr on pr.id=it.prod "
                          "where i.party=? and i.kind in (?, ?) group by it.prod "
                          "order by v desc"),
           {forward, forward, party, forward, back}))
        pr.products.push_back({r[0].to_text(), r[1].to_real(), r[2].to_real(), r[3].to_text()});

    // AccountEvent has no id, so the row's number travels beside it until the sort is done, to
    // order events of the same day.
    struct Keyed {
        AccountEvent event;
        qint64 number;
    };
    // Either query alone may have to fill the whole list, so each is read up to the limit. With
    // 300 from each, 600 events are merged and sorted, and the resize keeps the first 300.
    std::vector<Keyed> events;
    for (const Row& r :
         q(QStringLiteral("select id, kind, date, total, paid from inv where party=? "
                          "order by id desc limit ?"),
           {party, PROFILE_EVENTS})) {
        // Figures stay as stored here, so a return is told apart by its label and not by a minus
        // as in account_statement.
        const double total = r[3].to_real(), paid = r[4].to_real();
        events.push_back(
            {{r[2].to_text(), kind_label(r[1].to_text()) + QStringLiteral(" #") + r[0].to_text(),
              total, paid, total - paid},
             r[0].to_int()});
    }
    for (const Row& r : q(QStringLiteral("select id, date, amount, method from pay where party=? "
                                         "order by id desc limit ?"),
                          {party, PROFILE_EVENTS})) {
        // An opening balance has nothing paid, so its whole amount stands as total and remaining:
        // a stored -1500 shows 1500 in both. A plain payment fills only the paid column.
        if (r[3].to_text() == OPENING_BALANCE)
            events.push_back(
                {{r[1].to_text(), OPENING_BALANCE, -r[2].to_real(), std::nullopt, -r[2].to_real()},
                 r[0].to_int()});
        else
            events.push_back({{r[1].to_text(), QStringLiteral("دفعة - ") + method_of(r[3]),
                               std::nullopt, r[2].to_real(), std::nullopt},
                              r[0].to_int()});
    }
    std::stable_sort(events.begin(), events.end(), [](const Keyed& a, const Keyed& b) {
        if (a.event.date != b.event.date) return a.event.date > b.event.date;
        return a.number > b.number;
    });
    if (events.size() > size_t(PROFILE_EVENTS)) events.resize(size_t(PROFILE_EVENTS));
    for (Keyed& k : events)
        pr.events.push_back(std::move(k.event));
    return pr;
}

Statement account_statement(qint64 party, const QString& from_typed, const QString& to_typed) {
    Statement s;
    s.party = party;
    // Both bounds are checked before the party is read, so a mistyped date is refused first. They
    // can be compared as text because a year-month-day form sorts by day.
    s.from = checked_bound(from_typed);
    s.to = checked_bound(to_typed);
    if (!s.from.isEmpty() && !s.to.isEmpty() && s.from > s.to)
        throw Refusal(QStringLiteral("تاريخ البداية بعد تاريخ النهاية."));
    const Rows p =
        q(QStringLiteral("select kind, name, phone, bal from parties where id=?"), {party});
    if (p.empty()) throw Refusal(QStringLiteral("الطرف غير موجود."));
    s.kind = p[0][0].to_text();
    s.name = p[0][1].to_text();
    s.phone = p[0][2].to_text();
    s.stored = p[0][3].to_real();

    struct Event {
        StatementLine line;
        int group; // opening balances, then invoices, then payments, on the same day
        qint64 id;
    };
    std::vector<Event> events;
    for (const Row& r : q(QStringLiteral("select id, kind, date, total, paid, note from inv "
                                         "where party=?"),
                          {party})) {
        const QString kind = r[1].to_text();
        const double sign = forward_kind(kind) ? 1 : -1;
        const double total = r[3].to_real(), paid = r[4].to_real();
        StatementLine l;
        l.date = r[2].to_text();
        l.label = (sign > 0 ? QStringLiteral("فاتورة ") : QString()) + kind_label(kind) +
                  QStringLiteral(" #") + r[0].to_text();
        l.total = sign * total;
        l.paid = sign * paid;
        // What an invoice leaves unpaid moves the balance. A sale of 1000 with 300 paid adds 700;
        // a return of 200 with 50 paid back takes off 150.
        l.effect = sign * (total - paid);
        l.note = r[5].to_text();
        l.is_return = sign < 0;
        events.push_back({l, 1, r[0].to_int()});
    }
    for (const Row& r : q(QStringLiteral("select id, date, amount, method, note from pay "
                                         "where party=?"),
                          {party})) {
        const bool opening = r[3].to_text() == OPENING_BALANCE;
        StatementLine l;
        l.date = r[1].to_text();
        l.label = opening ? OPENING_BALANCE : QStringLiteral("دفعة - ") + method_of(r[3]);
        // The paid column stays blank for an opening balance, since no money moved; only its
        // effect is shown.
        if (!opening) l.paid = r[2].to_real();
        // One rule serves both kinds of row: a payment of 400 gives -400, and an opening balance
        // stored as -1500 gives 1500.
        l.effect = -r[2].to_real();
        l.note = r[4].to_text();
        events.push_back({l, opening ? 0 : 2, r[0].to_int()});
    }
    // The order is part of the result, because each line prints the running balance after it.
    // Date, group and id together fix the place of events on the same day, so the same history
    // gives the same statement each time.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.line.date != b.line.date) return a.line.date < b.line.date;
        if (a.group != b.group) return a.group < b.group;
        return a.id < b.id;
    });
    // The sum starts from zero at the first event even when the period begins later. With 700 in
    // January and -200 in February, a statement from 2026-02-01 opens at 700 and its line stands
    // at 500. Rounding at each step keeps small binary fractions from piling up.
    double running = 0;
    for (Event& e : events) {
        running = round_money(running + e.line.effect);
        const QString& day = e.line.date;
        if (!s.from.isEmpty() && day < s.from) {
            // Each earlier event overwrites this, so the last one before the period leaves the
            // opening balance; without any it stays 0.
            s.opening = running;
        } else if (s.to.isEmpty() || day <= s.to) {
            // The balance is set before the line is moved away. day refers into that same line, so
            // it must not be read after the move.
            e.line.balance = running;
            s.lines.push_back(std::move(e.line));
        }
    }
    // Events after the end of the period are not listed but were still added, so this covers the
    // whole history and can be compared with the stored balance.
    s.history = running;
    // A period without events closes at the balance it opened with.
    s.closing = s.lines.empty() ? s.opening : s.lines.back().balance;
    return s;
}

QString statement_balance_line(const Statement& s) {
    // Takes the stored balance, not the closing one, so the line tells how the party stands now
    // whatever period was asked for.
    const QString text = balance_text(s.kind, s.stored, false).text;
    const bool named = s.kind == CUSTOMERS && !settled(s.stored);
    return QStringLiteral("الرصيد الحالي: ") + (named ? QStringLiteral("العميل ") : QString()) +
           text;
}

QString statement_warning(const Statement& s) {
    // The difference is rounded before it is compared, so a binary fraction left by the
    // subtraction cannot raise the warning by itself.
    if (std::abs(round_money(s.history - s.stored)) <= money_tolerance()) return {};
    return QStringLiteral("تنبيه: مجموع الحركات (%1) مختلف عن الرصيد المسجّل (%2).")
        .arg(format_money(s.history), format_money(s.stored));
}

QString statement_html(const Statement& s, bool print) {
    // Names, labels, notes and the shop's texts go through this before they enter the page. The
    // finished rows do not, as their own tags would then show up as text.
    const auto esc = [](const QString& t) { return html_line(t); };
    const QString period =
        QStringLiteral("الفترة: ") +
        (s.from.isEmpty() ? QStringLiteral("من البداية") : QStringLiteral("من ") + s.from) +
        (s.to.isEmpty() ? QStringLiteral(" حتى اليوم") : QStringLiteral(" إلى ") + s.to);
    QString rows;
    // The opening row is printed even when the period has no lines; without a start its date cell
    // is blank.
    rows += QStringLiteral("<tr class='open'><td>%1</td><td>رصيد أول المدة</td><td></td><td></td>"
                           "<td></td><td class='n'>%2</td><td></td></tr>")
                .arg(esc(s.from), format_money(s.opening));
    for (const StatementLine& l : s.lines)
        rows += QStringLiteral("<tr%1><td>%2</td><td>%3</td><td class='n'>%4</td>"
                               "<td class='n'>%5</td><td class='n'>%6</td><td class='n'>%7</td>"
                               "<td>%8</td></tr>")
                    .arg(l.is_return ? QStringLiteral(" class='ret'") : QString(), esc(l.date),
                         esc(l.label), amount_cell(l.total), amount_cell(l.paid), format_money(l.effect),
                         format_money(l.balance), esc(l.note));
    const QString warning = statement_warning(s);
    // All values go in with a single arg call, so a "%1" inside a name or a note is not taken for
    // a placeholder, as it could be with chained calls. A percent sign followed by a digit in the
    // styles would be taken for one; "100%;" is left alone. The header group setting repeats the
    // column titles on each printed page, and %2 holds the onload attribute when printing is asked
    // for.
    return QStringLiteral(
               "<!doctype html><html dir='rtl' lang='ar'><head><meta charset='utf-8'>"
               "<title>%1</title><style>"
               "@page{size:A4;margin:12mm}"
               "body{font-family:Tahoma,'Segoe UI',Arial,sans-serif;font-size:10.5pt;color:#111}"
               "h1{font-size:16pt;margin:0}h2{font-size:13pt;margin:4px 0}"
               ".meta{color:#444;margin:2px 0}"
               "table{width:100%;border-collapse:collapse;margin-top:8px}"
               "thead{display:table-header-group}tr{page-break-inside:avoid}"
               "th,td{border:1px solid #999;padding:3px 5px;text-align:right}"
               "th{background:#e8edf5}td.n{direction:ltr;text-align:left;white-space:nowrap}"
               "tr.ret td{color:#c1121f}tr.open td{font-weight:bold;background:#f6f6f6}"
               ".bal{font-weight:bold;font-size:12pt;margin-top:10px}.warn{color:#c1121f}"
               "</style></head><body%2>"
               "<h1>%3</h1><h2>%1</h2><div class='meta'>%4</div><div class='meta'>%5</div>"
               "<div class='meta'>طُبع في: %6</div>"
               "<table><thead><tr><th>التاريخ</th><th>البيان</th><th>الإجمالي</th>"
               "<th>المدفوع</th><th>الأثر على الرصيد</th><th>الرصيد</th><th>ملاحظات</th></tr>"
               "</thead><tbody>%7</tbody></table>"
               "<div class='bal'>الرصيد في آخر الفترة: %8 %9</div>"
               "<div class='bal'>%10</div>%11</body></html>")
        .arg(esc((s.kind == CUSTOMERS ? QStringLiteral("كشف حساب عميل - ")
                                 : QStringLiteral("كشف حساب مورد - ")) +
                 s.name),
             print ? QStringLiteral(" onload=\"window.print()\"") : QString(), esc(session().shop_name),
             s.phone.isEmpty() ? QString() : QStringLiteral("الهاتف: ") + esc(s.phone), esc(period),
             ledger_now().toString(QStringLiteral("yyyy-MM-dd HH:mm")), rows, format_money(s.closing),
             esc(session().currency.sym), esc(statement_balance_line(s)),
             warning.isEmpty()
                 ? QString()
                 : QStringLiteral("<div class='warn'>") + esc(warning) + QStringLiteral("</div>"));
}

} // namespace rf
