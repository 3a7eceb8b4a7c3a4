/*
 * Builds a printable HTML page of Code 128 labels and answers the questions that come before
 * printing: how many labels each product gets, whether the bars come out too thin, and which codes
 * cannot be drawn. The functions share no changing state of their own; the chosen options travel
 * through the `label_options` setting, and the shop name and currency come from the session. The
 * cap on the number of labels is applied in label_counts alone, while labels_html repeats each
 * label as often as its item says.
 */
#include "codes/label_sheet.h"

#include "codes/code128.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/money.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace rf {

// The name is also the stored key: label_options accepts a saved size only when it equals one of
// these names exactly, so renaming an entry sends users who had chosen it back to the default.
const QList<LabelSize> LABEL_SIZES = {
    {QStringLiteral("صغير 4 × 2.5 سم"), 4, 2.5},
    {QStringLiteral("متوسط 5 × 3 سم"), 5, 3},
    {QStringLiteral("كبير 6 × 4 سم"), 6, 4},
    {QStringLiteral("شريط 3.5 × 2 سم"), 3.5, 2},
};

namespace {

// Shortest decimal form: 4, 2.5, 3.5.
QString shortest(double v) {
    char buf[64];
    // to_chars ignores the locale, so the decimal sign is a point as CSS requires. It writes no
    // terminating zero, hence the explicit length below.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString html_escape(const QString& text) {
    // Runs on the raw text, before any entity is inserted.
    const QString s = keep_figures_left_to_right(text);
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#x27;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<double> module_width_mm(const QString& code, const LabelSize& size) {
    const auto pattern = code128_pattern(code);
    if (!pattern) return std::nullopt;
    int modules = 0;
    // Each digit of the pattern is the width of one bar or gap in modules, so their sum is the
    // width of the whole drawing. A 3.5 cm label leaves 35 - 3 = 32 mm: 128 modules give exactly
    // 0.25 mm each, and 129 fall below it.
    for (const QChar c : *pattern)
        modules += c.digitValue();
    // the label's padding is 1.5 mm on each side (labels_html)
    return (size.w * 10 - 3) / modules;
}

QStringList codes_too_long(const QList<LabelItem>& items, const LabelSize& size) {
    // A code that cannot be drawn has no width and is passed over here; skipped_message reports
    // those. Repeated codes are listed once, in order of first appearance.
    QStringList out;
    for (const LabelItem& it : items)
        if (const auto w = module_width_mm(it.code, size);
            w && *w < MIN_MODULE_MM && !out.contains(it.code))
            out << it.code;
    return out;
}

namespace {

bool arabic_letter(QChar c) {
    // Whole Unicode blocks are tested, so Arabic digits and marks inside them count as well as
    // letters.
    const char16_t u = c.unicode();
    return (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) ||
           (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
}

} // namespace

QString skipped_message(const QList<LabelItem>& items) {
    QStringList lines;
    // Stays true only while every undrawable code holds an Arabic character. An empty code holds
    // none, so it switches the message to the general heading.
    bool all_arabic = true;
    int skipped = 0;
    for (const LabelItem& it : items) {
        if (code128_pattern(it.code)) continue;
        const bool arabic = std::any_of(it.code.cbegin(), it.code.cend(), arabic_letter);
        all_arabic = all_arabic && arabic;
        // Only ten products are listed, but the loop goes on so that the heading still takes the
        // later ones into account.
        if (++skipped > 10) continue;
        lines << (it.code.isEmpty() ? it.name + QStringLiteral(" (بدون كود)")
                  : arabic          ? it.name
                           : it.name + QStringLiteral(" (الكود فيه رمز غير مقبول: ") + it.code +
                                 QLatin1Char(')'));
    }
    if (skipped == 0) return {};
    const QString head =
        all_arabic ? QStringLiteral("أكواد هذه الأصناف تحتوي على حروف عربية ولا يمكن تحويلها إلى "
                                    "باركود، غيّر الكود إلى أرقام أو حروف إنجليزية:")
                   : QStringLiteral("أكواد هذه الأصناف لا يمكن تحويلها إلى باركود (حروف عربية أو "
                                    "مسافات أو رموز غير الحروف الإنجليزية والأرقام)، غيّر الكود "
                                    "إلى أرقام أو حروف إنجليزية:");
    return head + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

LabelOptions label_options() {
    LabelOptions o;
    // Text that is missing or does not parse gives an empty object, and every lookup below then
    // falls back to the default already in `o`.
    const QJsonObject j =
        QJsonDocument::fromJson(get(QStringLiteral("label_options")).value_or(QString()).toUtf8())
            .object();
    const QString size = j.value(u"size").toString();
    if (std::any_of(LABEL_SIZES.cbegin(), LABEL_SIZES.cend(),
                    [&size](const LabelSize& s) { return s.name == size; }))
        o.size = size;
    o.thermal = j.value(u"thermal").toBool(o.thermal);
    o.show_name = j.value(u"name").toBool(o.show_name);
    o.show_price = j.value(u"price").toBool(o.show_price);
    o.show_shop = j.value(u"shop").toBool(o.show_shop);
    return o;
}

void save_label_options(const LabelOptions& o) {
    // The keys must stay the same as those label_options reads.
    const QJsonObject j{{u"size"_qs, o.size},
                        {u"thermal"_qs, o.thermal},
                        {u"name"_qs, o.show_name},
                        {u"price"_qs, o.show_price},
                        {u"shop"_qs, o.show_shop}};
    put(QStringLiteral("label_options"),
        QString::fromUtf8(QJsonDocument(j).toJson(QJsonDocument::Compact)));
}

LabelDoc labels_html(const QList<LabelItem>& items, const LabelSize& size, bool thermal,
                     bool show_shop, bool show_name, bool show_price) {
    const QString W = shortest(size.w), H = shortest(size.h);
    // The bars take 38% of the label's height, but at least 0.6 cm: a 4 cm label gets 1.52 cm, a 2
    // cm one 0.76 cm.
    const QString bh = fixed(std::max(0.38 * size.h, 0.6), 2, false);

    QString css;
    css += thermal ? QStringLiteral("@page{size:") + W + QStringLiteral("cm ") + H +
                         QStringLiteral("cm;margin:0}")
                   : QStringLiteral("@page{size:A4;margin:8mm}");
    css += QStringLiteral("body{margin:0;font-family:Tahoma,Arial,sans-serif;direction:rtl}");
    // With border-box the padding lies inside the stated width, which is why module_width_mm takes
    // 3 mm off it.
    css += QStringLiteral(".l{width:") + W + QStringLiteral("cm;height:") + H +
           QStringLiteral("cm;box-sizing:border-box;padding:1mm 1.5mm;display:inline-flex;"
                          "flex-direction:column;align-items:center;justify-content:center;"
                          "overflow:hidden;vertical-align:top;");
    if (thermal) css += QStringLiteral("page-break-after:always;");
    css += QStringLiteral("}");
    css += QStringLiteral("@media screen{.l{border:1px dashed #aaa;margin:2px}}");
    css += QStringLiteral(".s{font-size:6pt;color:#333}");
    css += QStringLiteral(".n{font-size:8pt;font-weight:bold;text-align:center;line-height:1.15;"
                          "max-height:2.3em;overflow:hidden}");
    css += QStringLiteral(".bc{width:100%;height:") + bh + QStringLiteral("cm}");
    css += QStringLiteral(".c{font:7pt monospace;letter-spacing:.5px}");
    css += QStringLiteral(".p{font-size:9pt;font-weight:bold}");

    LabelDoc doc;
    QString body;
    const QString shop = html_escape(session().shop_name), sym = html_escape(session().currency.sym);
    for (const LabelItem& it : items) {
        const auto svg = barcode_svg(it.code);
        if (!svg) {
            // Recorded whatever the item's count is, even zero.
            doc.skipped << it.name;
            continue;
        }
        QString one = QStringLiteral("<div class='l'>");
        if (show_shop) one += QStringLiteral("<div class='s'>") + shop + QStringLiteral("</div>");
        if (show_name)
            one +=
                QStringLiteral("<div class='n'>") + html_escape(it.name) + QStringLiteral("</div>");
        one += *svg;
        one += QStringLiteral("<div class='c'>") + html_escape(it.code) + QStringLiteral("</div>");
        if (show_price)
            one += QStringLiteral("<div class='p'><span dir='ltr'>") + format_money(it.price) +
                   QStringLiteral("</span> ") + sym + QStringLiteral("</div>");
        one += QStringLiteral("</div>");
        // The markup is built once and repeated; a zero or negative count adds nothing, which the
        // max below mirrors in the total.
        for (int i = 0; i < it.count; ++i)
            body += one;
        doc.labels += std::max(0, it.count);
    }
    doc.html = QStringLiteral("<html dir='rtl'><head><meta charset='utf-8'><style>") + css +
               QStringLiteral("</style></head><body onload='window.print()'>") + body +
               QStringLiteral("</body></html>");
    return doc;
}

LabelCounts label_counts(const QList<double>& stocks, bool by_stock, const QString& typed) {
    double per_product = 0;
    if (!by_stock) {
        const double n = num(typed);
        if (!std::isfinite(n))
            return {{}, QStringLiteral("العدد كبير جداً (أكثر من 2000). قلّل العدد.")};
        // Truncation follows the zero test, so 2.7 gives 2, while 0.5 becomes 0 and ends in the
        // "no labels" refusal.
        per_product = std::trunc(n == 0 ? 1 : n);
    }
    QList<double> wanted;
    double total = 0;
    for (const double stock : stocks) {
        // A stock that is not finite becomes one more than the limit, which forces the refusal
        // below.
        const double n =
            by_stock ? (std::isfinite(stock) ? std::trunc(stock) : MAX_LABELS + 1.0) : per_product;
        // Negative stock is raised to zero so that it cannot offset other products: 5 and -3 make
        // 5 labels, not 2.
        wanted << (n > 0 ? n : 0);
        total += wanted.back();
    }
    if (total <= 0) return {{}, QStringLiteral("لا يوجد ملصقات تتطبع (العدد صفر)")};
    // Written as a negation so that a total that is not a number would be refused too. Past this
    // point no count exceeds MAX_LABELS, so the conversion to int cannot overflow.
    if (!(total <= MAX_LABELS))
        return {{}, QStringLiteral("العدد كبير جداً (أكثر من 2000). قلّل العدد.")};
    LabelCounts out;
    for (const double n : wanted)
        out.counts << int(n);
    return out;
}

} // namespace rf
