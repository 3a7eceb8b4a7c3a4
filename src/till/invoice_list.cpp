/*
 * Turns an invoice filter into SQL and reads totals, pages of rows and single invoices' lines from
 * it. Totals and pages build their condition with the same helper, so both describe the same
 * invoices. Saved and voided invoices live in separate tables, and the filter's voided flag picks
 * the table rather than adding a condition. Bounds are bound as given, so a typed filter should
 * pass through checked_filter first. The void question only gathers facts and warnings into text;
 * the voiding itself is not done here.
 */
#include "till/invoice_list.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/settings.h"
#include "ledger/cart.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "ledger/voids.h"

namespace rf {

namespace {

// Shown when an invoice names a party whose row is gone; it is bound as a query argument, never
// stored.
const QString DELETED_PARTY = QStringLiteral("(طرف محذوف)");

// The WHERE clause of a filter over the header table aliased `i` joined to parties `p`, with
// its arguments in order.
QString where_of(const InvoiceFilter& f, Args& args) {
    // Starting from "1" keeps the clause valid for an empty filter, and every further part can be
    // joined with "and". Each part pushes its arguments at once, so they stay in the order of the
    // question marks.
    QStringList parts{QStringLiteral("1")};
    if (!f.from.isEmpty()) {
        parts << QStringLiteral("i.date >= ?");
        args.push_back(f.from);
    }
    if (!f.to.isEmpty()) {
        parts << QStringLiteral("i.date <= ?");
        args.push_back(f.to);
    }
    if (!f.kind.isEmpty()) {
        parts << QStringLiteral("i.kind = ?");
        args.push_back(f.kind);
    }
    const QString typed = f.search.trimmed();
    if (!typed.isEmpty()) {
        // Digits of other scripts become ASCII so that a number typed as "١٢" finds invoice 12.
        // Other characters are kept, so "12a" does not convert and is searched only as text.
        QString digits;
        for (const QChar c : typed)
            digits += c.isDigit() ? QChar(u'0' + c.digitValue()) : c;
        bool number = false;
        const qint64 id = digits.toLongLong(&number);
        // instr, not like: a typed "%" or "_" is a character, not a pattern
        parts << QStringLiteral(
            "(i.id = ? or instr(coalesce(p.name, ''), ?) > 0 or instr(coalesce(i.usr, ''), ?) > 0 "
            "or instr(coalesce(i.method, ''), ?) > 0)");
        // A value is bound even when no number was typed, because the clause has four question
        // marks; -1 then stands for no invoice number. The text searches use what was typed, with
        // its digits unchanged.
        args.push_back(number ? id : qint64(-1));
        args.push_back(typed);
        args.push_back(typed);
        args.push_back(typed);
    }
    return parts.join(QStringLiteral(" and "));
}

// Both tables are read through the alias `i`, so the columns named in where_of have to exist in
// both.
QString table_of(const InvoiceFilter& f) {
    return f.voided ? QStringLiteral("inv_void") : QStringLiteral("inv");
}

// Blank input becomes an empty string, meaning no bound, and is not an error.
QString checked_day(const QString& typed) {
    if (typed.trimmed().isEmpty()) return {};
    const auto day = read_day(typed);
    if (!day) throw Refusal(QStringLiteral("التاريخ غير صحيح: اكتبه بالشكل 2026-01-31."));
    return *day;
}

} // namespace

InvoiceFilter checked_filter(InvoiceFilter f) {
    f.from = checked_day(f.from);
    f.to = checked_day(f.to);
    // The days are compared as text, which works because read_day has put both into the stored
    // form. Equal days are allowed and give a period of one day.
    if (!f.from.isEmpty() && !f.to.isEmpty() && f.from > f.to)
        throw Refusal(QStringLiteral("تاريخ البداية بعد تاريخ النهاية."));
    return f;
}

InvoiceTotals invoice_totals(const InvoiceFilter& f) {
    InvoiceTotals t;
    // Without a search the condition never mentions the party, so this path can leave out the
    // join.
    if (!f.voided && f.search.trimmed().isEmpty()) {
        // one kind at a time: each sum reads a range of ix_inv_kind_sums and nothing else
        for (const auto& [kind, label] : KINDS) {
            if (!f.kind.isEmpty() && f.kind != kind) continue;
            InvoiceFilter one_kind = f;
            one_kind.kind = kind;
            Args args;
            const QString where = where_of(one_kind, args);
            // An aggregate without "group by" returns one row even when nothing matches, so taking
            // [0] holds; the sums would then be null, hence the coalesce.
            const Row r = q(QStringLiteral("select count(*), coalesce(sum(i.total), 0), "
                                           "coalesce(sum(i.paid), 0) from inv i where ") +
                                where,
                            args)[0];
            // A kind without invoices gets no entry, just as the grouped query below gives no row
            // for it.
            if (r[0].to_int() == 0) continue;
            t.by_kind.insert(kind, {r[0].to_int(), r[1].to_real(), r[2].to_real()});
            t.count += r[0].to_int();
        }
        return t;
    }
    // Voided invoices or a search: the search may look at p.name, so parties are joined. The left
    // join keeps invoices that have no party or a deleted one.
    Args args;
    const QString where = where_of(f, args);
    for (const Row& r :
         q(QStringLiteral("select i.kind, count(*), coalesce(sum(i.total), 0), "
                          "coalesce(sum(i.paid), 0) from ") +
               table_of(f) + QStringLiteral(" i left join parties p on p.id = i.party where ") +
               where + QStringLiteral(" group by i.kind"),
           args)) {
        const KindTotals k{r[1].to_int(), r[2].to_real(), r[3].to_real()};
        t.by_kind.insert(r[0].to_text(), k);
        t.count += k.count;
    }
    return t;
}

// The arguments follow the text of the query: the two party labels in the select list, then the
// filter's, then limit and offset. A new question mark has to be added at the matching place. With
// 300 rows a page, offset 300 starts at the 301st newest invoice.
std::vector<InvoiceRow> invoice_page(const InvoiceFilter& f, int offset, int limit) {
    Args args{CASH, DELETED_PARTY};
    const QString where = where_of(f, args);
    args.push_back(qint64(limit));
    args.push_back(qint64(offset));
    // In SQL one null makes a whole || chain null, so each part of the void note is coalesced on
    // its own.
    const QString note =
        f.voided ? QStringLiteral("'ملغاة ' || coalesce(i.void_ts, '') || ' - ' || "
                                  "coalesce(i.void_by, '') || ': ' || coalesce(i.void_note, '')")
                 : QStringLiteral("coalesce(i.note, '')");
    std::vector<InvoiceRow> rows;
    for (const Row& r :
         q(QStringLiteral("select i.id, i.kind, substr(coalesce(i.ts, i.date), 1, 16), "
                          "case when i.party is null then ? when p.id is null then ? "
                          "else p.name end, i.total, i.paid, "
                          "coalesce(i.method, 'نقدي'), coalesce(i.usr, ''), ") +
               note + QStringLiteral(" from ") + table_of(f) +
               QStringLiteral(" i left join parties p on p.id = i.party where ") + where +
               QStringLiteral(" order by i.id desc limit ? offset ?"),
           args))
        rows.push_back({r[0].to_int(), r[1].to_text(), r[2].to_text(), r[3].to_text(),
                        r[4].to_real(), r[5].to_real(), r[6].to_text(), r[7].to_text(),
                        r[8].to_text()});
    return rows;
}

QString totals_text(const InvoiceTotals& t) {
    if (t.count == 0) return QStringLiteral("لا توجد فواتير في هذا الاختيار.");
    QStringList parts;
    // Walks KINDS rather than the map, whose own order would be alphabetical by kind. A kind
    // without an entry is skipped.
    for (const auto& [kind, label] : KINDS) {
        const auto it = t.by_kind.constFind(kind);
        if (it == t.by_kind.constEnd()) continue;
        parts << QStringLiteral("%1: %2 فاتورة بإجمالي %3")
                     .arg(label)
                     .arg(it->count)
                     .arg(format_money(it->total));
    }
    return parts.join(QStringLiteral("   |   "));
}

std::pair<QString, QString> quick_period(QuickPeriod p, const QDate& today) {
    const auto day = [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };
    switch (p) {
    case QuickPeriod::today:
        return {day(today), day(today)};
    // Qt numbers Monday 1 to Sunday 7, so Saturday gives (6 + 1) % 7 = 0, Sunday 8 % 7 = 1 and
    // Friday 6. On a Saturday the period is that single day.
    case QuickPeriod::week: {
        // the shop's week starts on Saturday
        const int since_saturday = (today.dayOfWeek() + 1) % 7;
        return {day(today.addDays(-since_saturday)), day(today)};
    }
    // Ends today, not on the last day of the month, like the week above.
    case QuickPeriod::month:
        return {day(QDate(today.year(), today.month(), 1)), day(today)};
    }
    return {};
}

// A line whose product was deleted is still listed, under a placeholder name. An id with no lines
// in the chosen table gives an empty list, not a refusal.
std::vector<InvoiceLineView> invoice_lines(qint64 id, bool voided) {
    std::vector<InvoiceLineView> lines;
    for (const Row& r : q(QStringLiteral("select coalesce(p.name, '(صنف محذوف)'), it.qty, it.price "
                                         "from ") +
                              (voided ? QStringLiteral("items_void") : QStringLiteral("items")) +
                              QStringLiteral(" it left join products p on p.id = it.prod "
                                             "where it.inv = ? order by it.id"),
                          {id}))
        lines.push_back({r[0].to_text(), r[1].to_real(), r[2].to_real()});
    return lines;
}

// Looks only among saved invoices, so one already voided is refused like one that never existed.
// The warnings below add to the text and do not block the void.
QString void_question(qint64 id) {
    const Rows h = q(QStringLiteral("select i.kind, i.date, case when i.party is null then ? "
                                    "when p.id is null then ? else p.name end, i.total "
                                    "from inv i left join parties p on p.id = i.party "
                                    "where i.id = ?"),
                     {CASH, DELETED_PARTY, id});
    if (h.empty()) throw Refusal(QStringLiteral("الفاتورة غير موجودة (ربما أُلغيت من قبل)."));
    const QString kind = h[0][0].to_text();
    // The four texts are filled in by a single arg call, so a party name that happens to contain
    // "%5" is not taken for a placeholder.
    QString text =
        QStringLiteral("إلغاء الفاتورة رقم %1 (%2) بتاريخ %3\nالطرف: %4 - الإجمالي: %5؟\n")
            .arg(id)
            .arg(kind_label(kind), h[0][1].to_text(), h[0][2].to_text(),
                 format_money(h[0][3].to_real(), true)) +
        QStringLiteral("ستُزال من المبيعات والتقارير ويُعكس أثرها على المخزون والحساب، "
                       "وستُحفظ في قائمة \"ملغاة\" برقمها (ولن يتكرر الرقم).");
    // voiding what brought stock in takes it out again
    if (!stock_out(kind)) {
        QStringList below_zero;
        // Lines are summed per product first: with 5 in stock and lines of 3 and 4, the result is
        // 5 - 7 = -2, though neither line alone would go below zero. The small tolerance keeps a
        // rounding remainder from being reported as negative stock.
        for (const Row& r : q(QStringLiteral("select p.name, p.qty - sum(it.qty) from items it "
                                             "join products p on p.id = it.prod where it.inv = ? "
                                             "group by it.prod having p.qty - sum(it.qty) < -1e-9 "
                                             "order by p.name"),
                              {id}))
            below_zero << r[0].to_text() + QStringLiteral(" (") + format_number(r[1].to_real()) +
                              QStringLiteral(")");
        // At most five names are spelled out; with seven products the text ends by saying there
        // are 2 more.
        if (!below_zero.isEmpty())
            text += QStringLiteral("\n\nتنبيه: سيصبح رصيد هذه الأصناف بالسالب: ") +
                    below_zero.mid(0, 5).join(QStringLiteral("، ")) +
                    (below_zero.size() > 5 ? QStringLiteral(" و%1 غيرها").arg(below_zero.size() - 5)
                                           : QString());
    }
    QStringList estimated;
    // Checked for every kind of invoice, unlike the stock warning above. Only products whose cost
    // cannot be put back exactly are named.
    for (const CostUndo& u : void_cost_plan(id))
        if (!u.exact) estimated << u.name;
    if (!estimated.isEmpty())
        text += QStringLiteral("\n\nتنبيه: حركة المخزون الخاصة بهذه الفاتورة غير مسجّلة لهذه "
                               "الأصناف (من إصدار قديم)، فلن ترجع تكلفتها بالضبط لما كانت: ") +
                estimated.mid(0, 5).join(QStringLiteral("، ")) +
                (estimated.size() > 5 ? QStringLiteral(" و%1 غيرها").arg(estimated.size() - 5)
                                      : QString());
    // Any closing recorded for the invoice's own date is enough for the warning, however many
    // there are.
    if (one(q(QStringLiteral("select count(*) from closings where date = ?"), {h[0][1]})).to_int() >
        0)
        text += QStringLiteral("\n\nتنبيه: يوم %1 تم قفله من قبل، والإلغاء سيغيّر أرقام ذلك اليوم.")
                    .arg(h[0][1].to_text());
    return text;
}

} // namespace rf
