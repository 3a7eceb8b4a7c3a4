/*
 * Turns the guide's markup into lines ready to draw, keeps the sections one role may read, and
 * finds a section by typed text or by page key. The constructor filters GUIDE by the role's letter
 * first and renders afterwards, because a link is kept only when its target is in the finished
 * list of titles. Sections, titles, rendered lines, shown text and folded text are parallel lists,
 * so one index means the same section in each, and search and section_for_page return that index.
 */
#include "data/session.h"
#include "help/guide.h"

#include <QHash>

namespace rf {

namespace {

// The offsets 2 and 3 in with_bold count on this mark being two characters long.
const QString BOLD_MARK = QStringLiteral("**");

// A tip, warning, step or normal line: the **runs** bold, shortest pairs first; a "**" without
// a partner, or with nothing between, stays as written.
GuideLine with_bold(LineKind kind, const QString& line) {
    GuideLine out;
    out.kind = kind;
    qsizetype from = 0;
    while (from < line.size()) {
        const qsizetype open = line.indexOf(BOLD_MARK, from);
        // Searching from open + 3 leaves at least one character between the marks. "a **b** c"
        // gives open 2 and close 5, so the run is "b" and the text becomes "a b c".
        const qsizetype close = open < 0 ? -1 : line.indexOf(BOLD_MARK, open + 3);
        if (close < 0) {
            out.text += line.mid(from);
            break;
        }
        out.text += line.mid(from, open - from);
        const QString run = line.mid(open + 2, close - open - 2);
        // The start is taken before the run is appended, so it counts places in the text without
        // marks: {2, 1} in the example above.
        out.bold.append({out.text.size(), run.size()});
        out.text += run;
        from = close + 2;
    }
    return out;
}

bool is_step(const QString& line) {
    qsizetype digits = 0;
    while (digits < line.size() && line[digits] >= u'0' && line[digits] <= u'9')
        ++digits;
    // The size check comes before the index, so a line of digits alone is a normal line. Only 0 to
    // 9 count as digits, and no space is needed after the bracket.
    return digits > 0 && digits < line.size() && line[digits] == u')';
}

} // namespace

QString guide_key(const QString& nav_key) {
    for (const GuideKey& k : GUIDE_KEYS)
        if (nav_key == QStringView(k.nav_key)) return QStringLiteral("F%1").arg(k.number);
    return {};
}

QChar role_letter(const QString& role) {
    if (role == KEEPER) return u'k';
    if (role == CASHIER) return u'c';
    return u'o';
}

QList<GuideLine> render_body(const QString& body, const QStringList& readable) {
    QList<GuideLine> out;
    for (const QString& raw : body.split(u'\n')) {
        // Trimming also takes the space that ends a bare "## " or ">> ", so such a line no longer
        // matches its mark and is shown as normal text.
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(u"## ")) {
            out.append({LineKind::heading, line.mid(3).trimmed(), {}, {}});
        } else if (line.startsWith(u">> ")) {
            const QString rest = line.mid(3);
            // Only the first bar divides, so a caption may hold more of them; without a caption
            // the target's title is shown.
            const qsizetype bar = rest.indexOf(u'|');
            const QString target = (bar < 0 ? rest : rest.left(bar)).trimmed();
            QString caption = bar < 0 ? QString() : rest.mid(bar + 1).trimmed();
            if (caption.isEmpty()) caption = target;
            if (!readable.contains(target)) continue; // a section this reader cannot open
            out.append({LineKind::link, QStringLiteral("←  ") + caption, {}, target});
        } else if (line.startsWith(u"★ ")) {
            // The whole line is passed on, so the sign stays in the shown text, as a step keeps
            // its number.
            out.append(with_bold(LineKind::tip, line));
        } else if (line.startsWith(u"⚠ ")) {
            out.append(with_bold(LineKind::warning, line));
        } else if (is_step(line)) {
            out.append(with_bold(LineKind::step, line));
        } else {
            out.append(with_bold(LineKind::normal, line));
        }
    }
    return out;
}

Guide::Guide(const QString& role) {
    const QChar letter = role_letter(role);
    for (const GuideSection& s : GUIDE)
        if (s.roles.contains(letter)) {
            sections_.append(s);
            titles_.append(s.title);
        }
    for (const GuideSection& s : std::as_const(sections_)) {
        lines_.append(render_body(s.body, titles_));
        QString text = s.title;
        for (const GuideLine& l : std::as_const(lines_.last()))
            text += u'\n' + l.text;
        shown_.append(text);
        // Folded once here, so each search folds only what was typed.
        folded_.append(search_fold(text));
    }
}

QList<qsizetype> Guide::search(const QString& typed) const {
    const QString needle = search_fold(typed.trimmed());
    QList<qsizetype> found;
    for (qsizetype i = 0; i < sections_.size(); ++i)
        if (needle.isEmpty() || folded_[i].contains(needle)) found.append(i);
    return found;
}

qsizetype Guide::section_for_page(const QString& nav_key, bool simple_sale) const {
    // in order of preference: a cashier on the products page reads about scanning and prices
    static const QHash<QString, QStringList> by_page = {
        {QStringLiteral("dash"), {QStringLiteral("لوحة التحكم")}},
        {QStringLiteral("sale"), {QStringLiteral("فاتورة بيع")}},
        {QStringLiteral("buy"), {QStringLiteral("فاتورة شراء")}},
        {QStringLiteral("sret"), {QStringLiteral("مرتجع مبيعات")}},
        {QStringLiteral("bret"), {QStringLiteral("مرتجع مشتريات")}},
        {QStringLiteral("prod"), {QStringLiteral("الأصناف"), QStringLiteral("الباركود والملصقات")}},
        {QStringLiteral("cust"), {QStringLiteral("العملاء والموردين")}},
        {QStringLiteral("supp"), {QStringLiteral("العملاء والموردين")}},
        {QStringLiteral("exp"), {QStringLiteral("المصروفات")}},
        {QStringLiteral("close"), {QStringLiteral("قفل اليوم / الوردية")}},
        {QStringLiteral("invs"), {QStringLiteral("سجل الفواتير")}},
        {QStringLiteral("rep"), {QStringLiteral("التقارير")}},
    };
    QStringList wanted = by_page.value(nav_key);
    // Put in front, not in place of the others: a role without this section still gets the
    // ordinary sale section.
    if (nav_key == u"sale" && simple_sale) wanted.prepend(QStringLiteral("وضع الكاشير المبسّط"));
    for (const QString& title : std::as_const(wanted))
        if (const qsizetype i = index_of(title); i >= 0) return i;
    return -1;
}

} // namespace rf
