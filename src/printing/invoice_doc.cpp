/*
 * Builds an invoice as one HTML page and can show a made-up sample of it. inv_html settles the
 * paper, lets common work out the values both layouts need, then hands over to a4 or thermal,
 * which append markup to one string. Names, notes and amounts pass through h, m or ms on the way
 * in, except the pieces common has already escaped. Currency, tax details and the default shop
 * name come from the shared session, whose currency preview_invoice replaces for the length of its
 * call.
 */
#include "printing/invoice_doc.h"

#include "data/session.h"
#include "data/settings.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "printing/print.h"
#include "printing/tax_qr.h"

#include <QDateTime>
#include <cmath>

namespace rf {

// The label comes first and the stored value second. inv_html and thermal compare the stored
// values "a4" and "58", so renaming one here alone would send its users to the 80 mm layout.
const Labels PAPERS = {
    {QStringLiteral("حراري 80 مم"), QStringLiteral("80")},
    {QStringLiteral("حراري 58 مم"), QStringLiteral("58")},
    {QStringLiteral("ورقة A4"), QStringLiteral("a4")},
};

namespace {

// Both layouts put this exact text into the body tag, and inv_html removes it for a preview by
// searching for the same text. A layout that spelled it differently would start printing from a
// preview.
const QString TRIGGERS =
    QStringLiteral(" onload=\"window.print()\" onafterprint=\"window.close()\"");

QString h(const QString& s) {
    return html_line(s);
}
QString m(double v) {
    return h(format_money(v));
}
QString ms(double v) {
    return h(format_money(v, true));
}

// Everything both layouts share, worked out once.
struct Common {
    // tax_no_line is stored already escaped; shop, footer, title and when are plain text that the
    // layouts escape as they print them.
    QString shop, footer, title, tax_no_line, when;
    bool taxed = false;
    // change and rest are rounded as money; subtotal is the bare sum of quantity times price,
    // before discount.
    double change = 0, rest = 0, subtotal = 0;
    std::optional<QString> bal_line; // already escaped
    QString qr_svg;                  // the tax code of a sale, empty for none
};

// The tax code as a picture `mm` millimetres wide, centred.
QString qr_block(const Common& c, int mm) {
    // No code gives an empty text, so the layouts can append the result without asking.
    if (c.qr_svg.isEmpty()) return {};
    // The picture is embedded in the page as base64, so the page needs no second file beside it.
    // The one size fills both width and height, which keeps the code square.
    return QStringLiteral("<div style=\"text-align:center;margin:4px 0\"><img class=\"qr\" "
                          "alt=\"QR\" style=\"width:%1mm;height:%1mm\" "
                          "src=\"data:image/svg+xml;base64,%2\"></div>\n")
        .arg(mm)
        .arg(QString::fromLatin1(c.qr_svg.toUtf8().toBase64()));
}

Common common(const InvRecord& inv, const std::vector<InvLine>& lines, std::optional<double> bal,
              const std::optional<QString>& footer, const std::optional<QString>& shop) {
    Common c;
    if (footer) {
        c.footer = *footer;
    } else {
        c.footer = get(QStringLiteral("footer")).value_or(QString());
        if (c.footer.isEmpty()) c.footer = QStringLiteral("شكراً لزيارتكم");
    }
    // An empty shop name counts as not given, unlike an empty footer, which is kept.
    c.shop = shop && !shop->isEmpty() ? *shop : session().shop_name;
    // The tax amount on the invoice decides, not the current tax settings, so an invoice stored
    // without tax stays untaxed after tax is switched on.
    c.taxed = inv.tax != 0;
    c.title = c.taxed && inv.kind == SALE
                  ? QStringLiteral("فاتورة ضريبية")
                  : QStringLiteral("فاتورة ") + kind_label(inv.kind);
    // The number is the session's current one, so a reprint shows today's number even beside an
    // older tax amount.
    if (c.taxed && !session().tax.no.trimmed().isEmpty())
        c.tax_no_line = QStringLiteral("الرقم الضريبي: ") + h(session().tax.no);
    // Sixteen characters keep the date and minutes: "2024-03-05 14:20:33" becomes "2024-03-05
    // 14:20". Without a time stamp the plain date is shown.
    c.when = (inv.ts.isEmpty() ? inv.date : inv.ts).left(16);
    // Change exists only on a sale where more was received than the total: 100 received for 90
    // gives 10. Exactly 90, or nothing received, leaves it at zero.
    if (inv.kind == SALE && inv.received != 0 && inv.received > inv.total)
        c.change = round_money(inv.received - inv.total);
    // This can be zero or negative. thermal prints it only above zero, while a4 prints it as it
    // stands.
    c.rest = round_money(inv.total - inv.paid);
    for (const InvLine& l : lines)
        c.subtotal += l.qty * l.price;
    if (const auto qr = invoice_qr_text(inv)) c.qr_svg = qr_svg(*qr);
    // Balances smaller than the money tolerance get no line. The sign picks the caption and is
    // then dropped: 40 is printed as owed by the customer, -40 as 40 in the customer's favour.
    if (bal && std::abs(*bal) >= money_tolerance()) {
        c.bal_line = *bal > 0 ? QStringLiteral("رصيدك المستحق (الحالي): ") + ms(*bal)
                              : QStringLiteral("رصيدك عندنا (الحالي): ") + ms(-*bal);
    }
    return c;
}

// Chromium ignores a page rule of "width by auto height", so the roll's page is sized from
// the content once it is laid out, with a little room so nothing spills onto a second page.
// The static height is only what a browser without scripts gets.
QString fit_roll_script(int w) {
    // Pixels become millimetres at 96 to the inch: a body 600 pixels high is 158.75 mm, rounded up
    // to 159, plus 2 makes a page of 161 mm. Heights stop at 3000 mm. The new rule is added at the
    // end of the head, so it overrides the static one.
    return QStringLiteral(
               "<script>(function(){var h=Math.min(3000,Math.ceil(document.body.offsetHeight*25.4/"
               "96)+2);var s=document.createElement('style');s.textContent='@page{size:%1mm '+h+"
               "'mm;margin:0}';document.head.appendChild(s);})()</script>")
        .arg(w);
}

QString thermal(const InvRecord& inv, const std::vector<InvLine>& lines, const Common& c,
                const QString& paper) {
    // Any paper other than "58" is laid out as the 80 mm roll, unknown values included.
    const int w = paper == QLatin1String("58") ? 58 : 80;
    const int fs = w == 58 ? 11 : 13;
    QString o;
    // A rough size to avoid regrowing the string: ten lines reserve 6096 characters. A longer page
    // still fits, as the string grows by itself.
    o.reserve(4096 + int(lines.size()) * 200);
    o += QStringLiteral(
        "<!DOCTYPE html>\n<html dir=\"rtl\"><head><meta charset=\"utf-8\"><style>\n");
    o += QStringLiteral("@page{size:%1mm 297mm;margin:0}\n").arg(w);
    // The body is 6 mm narrower than the roll, 74 mm on 80 and 52 mm on 58, and centred.
    o += QStringLiteral("body{width:%1mm;margin:0 auto;padding:3mm 0;font-family:Tahoma,Arial,"
                        "sans-serif;font-size:%2px;color:#000}\n")
             .arg(w - 6)
             .arg(fs);
    o += QStringLiteral("h1{font-size:%1px;text-align:center;margin:0 0 2px}\n").arg(fs + 5);
    o += QStringLiteral(".c{text-align:center}\n.s{font-size:%1px}\n").arg(fs - 2);
    o += QStringLiteral("hr{border:0;border-top:1px dashed #000;margin:5px 0}\n"
                        ".it{margin:3px 0}\n.nm{font-weight:bold}\n"
                        ".ln{display:flex;justify-content:space-between;gap:6px}\n");
    o += QStringLiteral(".big{font-size:%1px;margin-top:2px}\n").arg(fs + 3);
    o += QStringLiteral("</style></head>\n<body") + TRIGGERS + QStringLiteral(">\n");

    o += QStringLiteral("<h1>") + h(c.shop) + QStringLiteral("</h1>\n");
    if (!c.tax_no_line.isEmpty())
        o += QStringLiteral("<div class=\"c s\">") + c.tax_no_line + QStringLiteral("</div>\n");
    o += QStringLiteral("<div class=\"c\">") + h(c.title) + QStringLiteral(" رقم ") +
         QString::number(inv.id) + QStringLiteral("</div>\n");
    o += QStringLiteral("<div class=\"c s\">") + h(c.when);
    if (!inv.usr.isEmpty()) o += QStringLiteral(" - ") + h(inv.usr);
    o += QStringLiteral("</div>\n");
    // Purchases and their returns name the party as supplier; every other kind names it as
    // customer.
    const bool supplier = inv.kind == BUY || inv.kind == PURCHASE_RETURN;
    o += QStringLiteral("<div class=\"s\">") +
         (supplier ? QStringLiteral("المورد") : QStringLiteral("العميل")) + QStringLiteral(": ") +
         h(inv.party);
    if (inv.kind == SALE && !inv.method.isEmpty())
        o += QStringLiteral(" - ") + h(inv.method);
    o += QStringLiteral("</div>\n<hr>\n");

    for (const InvLine& l : lines) {
        o += QStringLiteral("<div class=\"it\"><div class=\"nm\">") + h(l.name) +
             QStringLiteral("</div><div class=\"ln\"><span>") + h(format_number(l.qty)) +
             QStringLiteral(" × ") + m(l.price) + QStringLiteral("</span><b>") +
             m(l.qty * l.price) + QStringLiteral("</b></div></div>\n");
    }
    o += QStringLiteral("<hr>\n");

    // Caption and amount go into the markup as they are, so callers must pass text that is already
    // escaped.
    auto row = [&](const QString& caption, const QString& amount, bool big = false) {
        o += (big ? QStringLiteral("<div class=\"ln big\"><span>")
                  : QStringLiteral("<div class=\"ln\"><span>")) +
             caption + QStringLiteral("</span><b>") + amount + QStringLiteral("</b></div>\n");
    };
    if (inv.discount != 0) {
        row(QStringLiteral("قبل الخصم"), m(c.subtotal));
        row(QStringLiteral("الخصم"), m(inv.discount));
    }
    if (c.taxed) {
        // The total includes the tax, so the amount before tax is found by subtraction: a total of
        // 115 with 15 tax shows 100.
        row(QStringLiteral("الإجمالي قبل الضريبة"), m(inv.total - inv.tax));
        // The rate is the one stored with the invoice, while the tax's name is the session's
        // current one.
        row(h(session().tax.name) + QLatin1Char(' ') + h(format_number(inv.trate)) + QLatin1Char('%'), m(inv.tax));
    }
    row(QStringLiteral("الإجمالي"), ms(inv.total), true);
    // At most one of the two pairs is printed, and change comes first. A sale of 90 with 100
    // received shows 100 and 10; with 50 paid and no change it shows 50 and 40 left; a settled
    // invoice shows neither.
    if (c.change > 0) {
        row(QStringLiteral("المستلم"), m(inv.received));
        row(QStringLiteral("الباقي للعميل"), ms(c.change), true);
    } else if (c.rest > 0) {
        row(QStringLiteral("المدفوع"), m(inv.paid));
        row(QStringLiteral("المتبقي (آجل)"), ms(c.rest), true);
    }
    // Already escaped in common; passing it through h again would escape it twice.
    if (c.bal_line)
        o += QStringLiteral("<hr>\n<div class=\"c\"><b>") + *c.bal_line +
             QStringLiteral("</b></div>\n");
    if (!inv.note.isEmpty())
        o += QStringLiteral("<hr>\n<div class=\"s\">") + h(inv.note) + QStringLiteral("</div>\n");
    o += qr_block(c, w == 58 ? 30 : 34); // the roll's width less its margins, for a phone
    o += QStringLiteral("<hr>\n<div class=\"c\">") + h(c.footer) + QStringLiteral("</div>\n");
    // The script measures the body, so it has to come after all the content. It runs before the
    // load event, so the page size is set by the time printing starts.
    o += fit_roll_script(w) + QStringLiteral("\n</body></html>\n");
    return o;
}

QString a4(const InvRecord& inv, const std::vector<InvLine>& lines, const Common& c) {
    // The price and total headings carry the currency symbol once for their whole columns.
    const QString sym = h(session().currency.sym);
    QString o;
    o.reserve(4096 + int(lines.size()) * 200);
    o += QStringLiteral("<!DOCTYPE html>\n<html dir=\"rtl\"><head><meta charset=\"utf-8\"><style>\n"
                        "@page{size:A4;margin:12mm}\n"
                        "body{font-family:Tahoma;margin:20px}\n"
                        "table{width:100%;border-collapse:collapse}\n"
                        "td,th{border:1px solid #444;padding:6px;text-align:center}\n"
                        "th{background:#eee}\n"
                        "</style></head>\n<body");
    o += TRIGGERS + QStringLiteral(">\n");
    o += QStringLiteral("<h2 style=\"text-align:center\">") + h(c.shop) + QStringLiteral("</h2>\n");
    if (!c.tax_no_line.isEmpty())
        o += QStringLiteral("<p style=\"text-align:center\">") + c.tax_no_line +
             QStringLiteral("</p>\n");
    o += QStringLiteral("<h3 style=\"text-align:center\">") + h(c.title) + QStringLiteral(" رقم ") +
         QString::number(inv.id) + QStringLiteral("</h3>\n");
    // An empty method is shown as cash here for every kind of invoice; the roll names a method
    // only on a sale that has one.
    const QString method = inv.method.isEmpty() ? CASH : inv.method;
    o += QStringLiteral("<p>التاريخ: ") + h(c.when) + QStringLiteral(" &nbsp;&nbsp; الاسم: ") +
         h(inv.party) + QStringLiteral(" &nbsp;&nbsp; الدفع: ") + h(method) +
         QStringLiteral(" &nbsp;&nbsp; المستخدم: ") + h(inv.usr) +
         QStringLiteral("\n&nbsp;&nbsp; ملاحظات: ") + h(inv.note) + QStringLiteral("</p>\n");

    o += QStringLiteral("<table>\n<tr><th>الصنف</th><th>الكمية</th><th>السعر (") + sym +
         QStringLiteral(")</th><th>الإجمالي (") + sym + QStringLiteral(")</th></tr>\n");
    for (const InvLine& l : lines) {
        o += QStringLiteral("<tr><td>") + h(l.name) + QStringLiteral("</td><td>") + h(format_number(l.qty)) +
             QStringLiteral("</td><td>") + m(l.price) + QStringLiteral("</td><td>") +
             m(l.qty * l.price) + QStringLiteral("</td></tr>\n");
    }
    o += QStringLiteral("</table>\n");

    if (c.taxed)
        o += QStringLiteral("<h3>") + h(session().tax.name) + QStringLiteral(" (") + h(format_number(inv.trate)) +
             QStringLiteral("%): ") + m(inv.tax) +
             QStringLiteral(" &nbsp; الإجمالي قبل الضريبة: ") + m(inv.total - inv.tax) +
             QStringLiteral("</h3>\n");
    // Unlike on the roll, discount, paid and remaining are printed even when they are zero.
    o += QStringLiteral("<h3>الخصم: ") + m(inv.discount) + QStringLiteral(" &nbsp; الإجمالي: ") +
         ms(inv.total) + QStringLiteral(" &nbsp; المدفوع: ") + m(inv.paid) +
         QStringLiteral(" &nbsp; المتبقي: ") + m(c.rest) + QStringLiteral("</h3>\n");
    if (c.change > 0)
        o += QStringLiteral("<h3>المستلم: ") + m(inv.received) +
             QStringLiteral(" &nbsp; الباقي للعميل: ") + ms(c.change) + QStringLiteral("</h3>\n");
    if (c.bal_line) o += QStringLiteral("<h3>") + *c.bal_line + QStringLiteral("</h3>\n");
    o += qr_block(c, 35);
    o += QStringLiteral("<p style=\"text-align:center\">") + h(c.footer) +
         QStringLiteral("</p>\n</body></html>\n");
    return o;
}

} // namespace

QString inv_html(const InvRecord& inv, const std::vector<InvLine>& lines, std::optional<double> bal,
                 bool preview, const std::optional<QString>& paper,
                 const std::optional<QString>& footer, const std::optional<QString>& shop) {
    // The caller's paper wins, then the stored setting, then the 80 mm roll; an empty text counts
    // as not given at each step.
    QString pp = paper.value_or(QString());
    if (pp.isEmpty()) pp = get(QStringLiteral("paper")).value_or(QString());
    if (pp.isEmpty()) pp = QStringLiteral("80");
    const Common c = common(inv, lines, bal, footer, shop);
    // Only the exact value "a4" selects the sheet; everything else goes to thermal.
    QString page = pp == QLatin1String("a4") ? a4(inv, lines, c) : thermal(inv, lines, c, pp);
    if (preview) page.remove(TRIGGERS);
    return page;
}

void preview_invoice(const QString& cur_name, const QString& cur_sym, int cur_dec,
                     const QString& paper, const QString& footer, const QString& shop) {
    // The sample shows the currency being edited; the shop's own comes back whatever happens.
    struct Restore {
        // Copied before the fields below are overwritten. The destructor puts it back on every way
        // out, also when writing or opening the page throws.
        Currency saved = session().currency;
        ~Restore() { session().currency = saved; }
    } restore;
    session().currency.name = cur_name;
    session().currency.sym = cur_sym;
    session().currency.dec = cur_dec;

    const QString unit = QStringLiteral("قطعة");
    const std::vector<InvLine> lines = {{QStringLiteral("صنف تجريبي ١"), 2, 125.5, unit},
                                        {QStringLiteral("صنف تجريبي ٢"), 1, 999.75, unit}};
    double sum = 0;
    for (const InvLine& l : lines)
        sum += l.qty * l.price;
    // The lines give 2 × 125.5 + 999.75 = 1250.75, and less the discount of 50 tax_split receives
    // 1200.75. It returns the total and the tax by the shop's own rules.
    const auto [total, tax] = tax_split(round_money(sum - 50), SALE);

    const QDateTime now = QDateTime::currentDateTime();
    InvRecord inv;
    inv.id = 123;
    inv.kind = SALE;
    inv.date = now.toString(QStringLiteral("yyyy-MM-dd"));
    inv.ts = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    inv.party = QStringLiteral("عميل تجريبي");
    inv.total = total;
    inv.discount = 50;
    inv.paid = total;
    inv.note = QStringLiteral("فاتورة تجريبية للمعاينة فقط");
    inv.method = CASH;
    inv.usr = QStringLiteral("معاينة");
    // More than 1200.75, so the sample also shows the received and change rows, unless added tax
    // lifts the total to 1500 or beyond.
    inv.received = 1500;
    inv.tax = tax;
    inv.trate = tax != 0 ? session().tax.rate : 0;

    // The page must be built while the session still holds the edited currency, because the
    // amounts are formatted from it. No balance is passed, so the sample has no balance line.
    const QString page =
        inv_html(inv, lines, std::nullopt, true, label_of(PAPERS, paper), footer, shop);
    open_page(write_tmp_html(page));
}

} // namespace rf
