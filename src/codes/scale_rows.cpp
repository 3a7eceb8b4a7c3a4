/*
 * Turns the rows typed in the scale grid into ScaleRule values and back, and shows what those
 * rules do to a code. rows_of fills the grid from loaded rules, and read_scale_rows goes the other
 * way, stopping at the first bad row with its message. Its rules then serve scale_example, which
 * builds a code, and try_scale_code, which takes one apart and looks up its product. Every rule
 * must fit the 12 digits that stand before the check digit of a 13-digit barcode.
 */
#include "codes/scale_rows.h"

#include "codes/codes.h"
#include "ledger/labels.h"
#include "ledger/money.h"

#include <cmath>

namespace rf {

namespace {

const QString PREFIXES_20_29 = QStringLiteral("20,21,22,23,24,25,26,27,28,29");

// Empty text is refused, so a blank length never passes for the number zero.
bool ascii_digits(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// A whole number of at most nine digits (any script); none otherwise.
std::optional<int> whole(const QString& text) {
    const QString t = with_ascii_digits(text.trimmed());
    // Nine digits reach 999,999,999 at most, which fits an int, so toInt cannot overflow.
    if (!ascii_digits(t) || t.size() > 9) return std::nullopt;
    return t.toInt();
}

} // namespace

const QList<ScalePreset>& scale_presets() {
    // Built on the first call and kept, so the returned reference stays valid. Each layout fills
    // the 12 digits exactly: 2+5+5, 2+4+6, 2+5+5 and 1+6+5.
    static const QList<ScalePreset> presets = {
        {QStringLiteral("وزن بالجرام - كود الصنف 5 أرقام (الأشهر)"),
         {PREFIXES_20_29, u"5"_qs, u"5"_qs, QLatin1Char('w'), 3}},
        {QStringLiteral("وزن بالجرام - كود الصنف 4 أرقام"),
         {PREFIXES_20_29, u"4"_qs, u"6"_qs, QLatin1Char('w'), 3}},
        {QStringLiteral("سعر مدمج بالقروش - كود الصنف 5 أرقام"),
         {PREFIXES_20_29, u"5"_qs, u"5"_qs, QLatin1Char('p'), 2}},
        {QStringLiteral("بادئة 2 فقط - كود الصنف 6 أرقام ووزن 5"),
         {u"2"_qs, u"6"_qs, u"5"_qs, QLatin1Char('w'), 3}},
    };
    return presets;
}

ScaleRows rows_of(const std::vector<ScaleRule>& rules) {
    ScaleRows rows;
    // Rules beyond the third are not shown. Unfilled rows keep their empty prefixes, which
    // read_scale_rows skips.
    for (size_t i = 0; i < std::min<size_t>(rules.size(), rows.size()); ++i) {
        const ScaleRule& r = rules[i];
        rows[i] = {r.prefixes.join(u','), QString::number(r.code_len), QString::number(r.val_len),
                   r.mode, r.dec};
    }
    return rows;
}

std::variant<std::vector<ScaleRule>, QString> read_scale_rows(const ScaleRows& rows) {
    std::vector<ScaleRule> rules;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ScaleRow& row = rows[i];
        // Counts grid rows from 1, skipped ones included, so a message names the row the owner
        // sees.
        const int number = int(i) + 1;
        QStringList prefixes;
        // Empty pieces are dropped: "20,,21," gives 20 and 21.
        for (const QString& piece : with_ascii_digits(row.prefixes).split(u','))
            if (!piece.trimmed().isEmpty()) prefixes << piece.trimmed();
        // Must come before the length checks, so that an unused row with odd lengths raises no
        // error.
        if (prefixes.isEmpty()) continue;
        const auto code_len = whole(row.code_len);
        const auto val_len = whole(row.val_len);
        if (!code_len || !val_len || row.dec < 0 || row.dec > 4)
            return QStringLiteral("السطر %1: خانات الكود والقيمة لازم تكون أرقام").arg(number);
        for (const QString& p : prefixes)
            if (!ascii_digits(p))
                return QStringLiteral("السطر %1: البادئات أرقام فقط ومفصولة بفاصلة").arg(number);
        // Each prefix is measured on its own, so one long prefix fails the row. Lengths 6 and 5
        // fit after "2" (12 digits) but not after "20" (13).
        bool fits = *code_len >= 1 && *code_len <= 8 && *val_len >= 1 && *val_len <= 8;
        for (const QString& p : prefixes)
            fits = fits && p.size() + *code_len + *val_len <= 12;
        if (!fits)
            return QStringLiteral("السطر %1: البادئة + خانات الكود + خانات القيمة لازم متزيدش "
                                  "عن 12 رقم")
                .arg(number);
        rules.push_back({prefixes, *code_len, *val_len,
                         row.mode == u'p' ? QLatin1Char('p') : QLatin1Char('w'), row.dec});
    }
    return rules;
}

QStringList unusual_prefixes(const std::vector<ScaleRule>& rules) {
    QStringList out;
    for (const ScaleRule& r : rules)
        for (const QString& p : r.prefixes) {
            // Comes down to "02" or anything starting with 2, so "2" and "215" pass while "62" is
            // reported.
            const bool usual = p == u"02" || p == u"2" || (p.size() >= 2 && p.startsWith(u'2'));
            if (!usual && !out.contains(p)) out << p;
        }
    return out;
}

QString scale_example(const ScaleRule& rule) {
    const QString code = QStringLiteral("123").rightJustified(rule.code_len, u'0');
    // Scales the amount by the rule's decimals: 1.25 with 3 decimals is 1250, padded to "01250"
    // for five digits. With prefix 20 and a five-digit code this gives 200012301250, whose check
    // digit is 6.
    const double value = (rule.mode == u'p' ? 12.5 : 1.25) * std::pow(10.0, rule.dec);
    const QString digits = fixed(value, 0, false).rightJustified(rule.val_len, u'0');
    const QString d12 = (rule.prefixes.value(0) + code + digits).left(12).leftJustified(12, u'0');
    return d12 + ean13_check(d12);
}

QString try_scale_code(const QString& typed, const std::vector<ScaleRule>& rules) {
    const QString code = with_ascii_digits(typed.trimmed());
    const auto reading = parse_scale(code, rules);
    if (!reading)
        return QStringLiteral("مش باركود ميزان بالإعدادات دي (لازم 13 رقم ويبدأ بإحدى البادئات)");
    // Tested only once the layout matched, so a mistyped digit gets its own message with the right
    // ending.
    if (ean13_check(code.left(12)) != code.mid(12))
        return QStringLiteral("رقم التحقق (آخر رقم) غلط: الباركود ده اتكتب أو اتقرا غلط. الصحيح "
                              "آخره %1")
            .arg(ean13_check(code.left(12)));
    QString text = QStringLiteral("كود الصنف في الباركود: ") + reading->plu +
                   QStringLiteral("   |   ") +
                   (reading->mode == u'p'
                        ? QStringLiteral("المبلغ: ") + format_number(reading->val)
                        : QStringLiteral("الوزن: ") + format_number(reading->val) + QStringLiteral(" كيلو"));
    // exactly what scanning does, where a product's own code or extra barcode comes first
    const Found f = find_code(code, SALE, Scale{true, rules});
    // A direct match replaces the scale reading altogether, so the text built so far is dropped.
    if (f.via == Via::code || f.via == Via::barcode)
        return QStringLiteral("الكود ده مسجّل لصنف بعينه (") + f.prod.name +
               QStringLiteral(")، فالبيع هيقراه كود عادي مش باركود ميزان.");
    if (!f.found()) return text + u'\n' + QStringLiteral("مفيش صنف مسجّل بالكود ده");
    text += u'\n' + QStringLiteral("الصنف: ") + f.prod.name + QStringLiteral("   |   سعره ") +
            format_number(f.price) + QStringLiteral("   |   ");
    if (f.fault == ScaleFault::zero_price) return text + QStringLiteral("سعر الصنف صفر");
    // Must stay ahead of the lines below, which dereference the quantity.
    if (!f.qty) return text + QStringLiteral("الكمية صفر");
    const QString unit = f.prod.unit.trimmed().isEmpty() ? QStringLiteral("كيلو") : f.prod.unit;
    return text + QStringLiteral("الكمية: ") + format_number(*f.qty) + u' ' + unit +
           QStringLiteral("   |   إجمالي السعر: ") + format_number(*f.qty * f.price);
}

} // namespace rf
