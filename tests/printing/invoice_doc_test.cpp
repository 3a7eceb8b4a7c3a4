/*
 * Checks the HTML that inv_html makes of an invoice, on roll paper and on A4, and the sample page
 * that preview_invoice opens. rec builds an invoice, inv_html turns it into a page, and small
 * helpers cut that page into blocks, rows and headings, so a test states captions and amounts
 * instead of whole pages. Session fields and stored settings such as footer and paper feed the
 * same page, so tests set them before the call that reads them. The preview tests read the page
 * back from the path handed to the recording xdg-open.
 */
#include "support/printing_fixture.h"

#include "data/ask.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/money.h"
#include "printing/print.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace rf::test {
namespace {

const QString SYM = QStringLiteral(" ج.م");

// The receipt's body cut at its dashed rules: head, lines, totals, then balance, note and
// footer blocks when present.
QStringList blocks(const QString& page) {
    // Cutting from the body on keeps the text before it out of the first block.
    const qsizetype b = page.indexOf(QLatin1String("<body"));
    return page.mid(b).split(QStringLiteral("<hr>"));
}

// Total rows of a block as "caption|amount", big ones marked with "*".
QStringList rows(const QString& block) {
    // The lazy groups stop at the first closing tag, so neighbouring rows stay apart. A row must
    // match this markup exactly and stand on one line, since the dot does not cross a newline.
    static const QRegularExpression re(
        QStringLiteral(R"re(<div class="ln( big)?"><span>(.*?)</span><b>(.*?)</b></div>)re"));
    QStringList out;
    for (auto it = re.globalMatch(block); it.hasNext();) {
        const auto m = it.next();
        // A big row with caption X and amount 5 becomes "*X|5", a plain one "X|5".
        out << (m.captured(1).isEmpty() ? QString() : QStringLiteral("*")) + m.captured(2) + u'|' +
                   m.captured(3);
    }
    return out;
}

// Inner text of the h3 headings in page order, whatever attributes they carry. The A4 page puts
// its title, tax, totals, change and balance lines in such headings, so the order of this list is
// the order of those lines.
QStringList h3s(const QString& page) {
    static const QRegularExpression re(QStringLiteral("<h3[^>]*>(.*?)</h3>"));
    QStringList out;
    for (auto it = re.globalMatch(page); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// Takes the text between the last open mark and the close mark after it. Both must be on the page,
// as the positions are used without a check.
QString text_of_last(const QString& page, const QString& open, const QString& close) {
    const qsizetype a = page.lastIndexOf(open);
    const qsizetype b = page.indexOf(close, a);
    return page.mid(a + open.size(), b - a - open.size());
}

// The id 42 is what the title checks look for. With a party the name is fixed whatever the id;
// without one the invoice goes to CASH. Tax and discount keep their defaults, so a test that needs
// them sets them afterwards, along with a total that agrees.
InvRecord rec(const QString& kind, double total, double paid, double received_text,
              std::optional<qint64> party = {}) {
    InvRecord r;
    r.id = 42;
    r.kind = kind;
    r.date = QStringLiteral("2024-03-05");
    r.ts = QStringLiteral("2024-03-05 14:07");
    r.party = party ? QStringLiteral("سامي") : CASH;
    r.party_id = party;
    r.total = total;
    r.paid = paid;
    r.received = received_text;
    r.method = CASH;
    r.usr = QStringLiteral("منى");
    return r;
}

// Sums to 2 × 125.5 + 999.75 = 1250.75. Tests using these lines take 50 off and expect a total of
// 1200.75.
const std::vector<InvLine> SAMPLE_LINES = {{QStringLiteral("أرز"), 2, 125.5, {}},
                                           {QStringLiteral("زيت"), 1, 999.75, {}}};

class InvoiceDoc : public PrintStore {};

// One invoice with the rows its totals block must hold, written in the notation of rows(): order,
// captions and the big mark all count.
struct TotalsCase {
    const char* what;
    InvRecord inv;
    std::vector<InvLine> lines;
    QStringList totals;
};

// Which rows appear depends on how the invoice was settled. A discount adds the sum before it, tax
// adds the net amount and the rate, and a rest or change adds a closing big row; an exact payment
// leaves the total alone.
TEST_F(InvoiceDoc, ThermalTotalsFollowTheSettlement) {
    // 1250.75 less 50 gives 1200.75, and 1500 handed over leaves 299.25 of change.
    InvRecord change = rec(QStringLiteral("sale"), 1200.75, 1200.75, 1500);
    change.discount = 50;
    // 40 paid of 100 leaves 60 on credit.
    InvRecord credit = rec(QStringLiteral("sale"), 100, 40, 40, 7);
    InvRecord exact = rec(QStringLiteral("sale"), 100, 100, 100);
    // The total includes the tax: 115 less 15 gives the 100 shown before tax.
    InvRecord taxed = rec(QStringLiteral("sale"), 115, 115, 0);
    taxed.tax = 15;
    taxed.trate = 15;
    // Two at 25 make 50, and 15% of that is the 7.5 of tax in the 57.5.
    InvRecord sret = rec(QStringLiteral("sret"), 57.5, 57.5, 0);
    sret.tax = 7.5;
    sret.trate = 15;
    InvRecord overpaid_buy = rec(QStringLiteral("buy"), 90, 100, 100, 3);
    const std::vector<InvLine> hundred = {{QStringLiteral("شاي"), 4, 25, {}}};

    const std::vector<TotalsCase> cases = {
        {"cash sale with change",
         change,
         SAMPLE_LINES,
         {QStringLiteral("قبل الخصم|1,250.75"), QStringLiteral("الخصم|50.00"),
          QStringLiteral("*الإجمالي|1,200.75") + SYM, QStringLiteral("المستلم|1,500.00"),
          QStringLiteral("*الباقي للعميل|299.25") + SYM}},
        {"sale paid in part",
         credit,
         hundred,
         {QStringLiteral("*الإجمالي|100.00") + SYM, QStringLiteral("المدفوع|40.00"),
          QStringLiteral("*المتبقي (آجل)|60.00") + SYM}},
        {"exact payment", exact, hundred, {QStringLiteral("*الإجمالي|100.00") + SYM}},
        {"taxed sale",
         taxed,
         hundred,
         {QStringLiteral("الإجمالي قبل الضريبة|100.00"),
          QStringLiteral("ضريبة القيمة المضافة 15%|15.00"),
          QStringLiteral("*الإجمالي|115.00") + SYM}},
        {"taxed sales return",
         sret,
         {{QStringLiteral("شاي"), 2, 25, {}}},
         {QStringLiteral("الإجمالي قبل الضريبة|50.00"),
          QStringLiteral("ضريبة القيمة المضافة 15%|7.50"),
          QStringLiteral("*الإجمالي|57.50") + SYM}},
        // only a sale hands back change; a purchase paid beyond its total shows nothing more
        {"purchase paid beyond the total",
         overpaid_buy,
         {{QStringLiteral("سكر"), 9, 10, {}}},
         {QStringLiteral("*الإجمالي|90.00") + SYM}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList b =
            blocks(inv_html(c.inv, c.lines, std::nullopt, false, QStringLiteral("80")));
        // Head, lines, totals and footer make four blocks. The assertion stops the test before
        // b[1] and b[2] are indexed on a shorter page.
        ASSERT_GE(b.size(), 4);
        EXPECT_EQ(rows(b[2]), c.totals);
        // An item prints its quantity, price and amount in the same markup as a totals row, so the
        // rows of this block count the items.
        EXPECT_EQ(rows(b[1]).size(), qsizetype(c.lines.size()));
    }
}

TEST_F(InvoiceDoc, ThermalHeadAndLines) {
    session().tax.no = QStringLiteral("300-123");
    InvRecord taxed = rec(QStringLiteral("sale"), 115, 115, 0, 5);
    taxed.tax = 15;
    taxed.trate = 15;
    taxed.method = QStringLiteral("بطاقة");
    // The seconds must be cut off, not rounded: the head shows 14:07.
    taxed.ts = QStringLiteral("2024-03-05 14:07:59");
    const QString page = inv_html(taxed, {{QStringLiteral("شاي"), 1.25, 80, {}}}, std::nullopt,
                                  false, QStringLiteral("80"), {}, QStringLiteral("بقالة النور"));
    const QString head = blocks(page)[0];
    EXPECT_TRUE(head.contains(QStringLiteral("<h1>بقالة النور</h1>")));
    // The expected text goes through left_to_right as well, so the check follows whatever marks
    // that helper puts around a number or a date.
    EXPECT_TRUE(head.contains(QStringLiteral("<div class=\"c s\">الرقم الضريبي: ") + left_to_right(u"300-123"_qs) + QStringLiteral("</div>")));
    EXPECT_TRUE(head.contains(QStringLiteral("<div class=\"c\">فاتورة ضريبية رقم 42</div>")));
    EXPECT_TRUE(head.contains(QStringLiteral("<div class=\"c s\">") + left_to_right(u"2024-03-05"_qs) + QStringLiteral(" 14:07 - منى</div>")));
    EXPECT_TRUE(head.contains(QStringLiteral("<div class=\"s\">العميل: سامي - بطاقة</div>")));
    // Quantity times price: 1.25 × 80 = 100.00. The quantity keeps its own decimals while money is
    // shown with two.
    EXPECT_TRUE(blocks(page)[1].contains(QStringLiteral(
        "<div class=\"it\"><div class=\"nm\">شاي</div><div class=\"ln\"><span>1.25 × "
        "80.00</span><b>100.00</b></div></div>")));

    // Without tax there is no tax number; a purchase names the supplier and never the method;
    // no user means no dash; no timestamp falls back to the date.
    session().tax.no = QStringLiteral("300-123");
    InvRecord buy = rec(QStringLiteral("buy"), 10, 10, 0, 5);
    buy.usr.clear();
    buy.ts.clear();
    const QString head2 = blocks(inv_html(buy, {}, std::nullopt, false, QStringLiteral("58")))[0];
    EXPECT_FALSE(head2.contains(QStringLiteral("الرقم الضريبي")));
    EXPECT_TRUE(head2.contains(QStringLiteral("<div class=\"c\">فاتورة شراء رقم 42</div>")));
    EXPECT_TRUE(head2.contains(QStringLiteral("<div class=\"c s\">") + left_to_right(u"2024-03-05"_qs) + QStringLiteral("</div>")));
    EXPECT_TRUE(head2.contains(QStringLiteral("<div class=\"s\">المورد: سامي</div>")));
    // No shop name is passed in this call, so the heading falls back to the default one.
    EXPECT_EQ(text_of_last(head2, QStringLiteral("<h1>"), QStringLiteral("</h1>")),
              QStringLiteral("اسم المحل"));
}

// Tax changes the title of a sale but not of a sales return, which keeps its own wording at the
// same 1.5 of tax. Both layouts must agree on every title.
TEST_F(InvoiceDoc, TitlesOfEveryKind) {
    const struct {
        const char* kind;
        double tax;
        QString title;
    } cases[] = {
        {"sale", 0, QStringLiteral("فاتورة بيع")},
        {"sale", 1.5, QStringLiteral("فاتورة ضريبية")},
        {"sret", 1.5, QStringLiteral("فاتورة مرتجع مبيعات")},
        {"buy", 0, QStringLiteral("فاتورة شراء")},
        {"bret", 0, QStringLiteral("فاتورة مرتجع مشتريات")},
    };
    for (const auto& c : cases) {
        InvRecord r = rec(QString::fromLatin1(c.kind), 10, 10, 0);
        r.tax = c.tax;
        for (const char* paper : {"80", "a4"}) {
            SCOPED_TRACE(std::string(c.kind) + " " + paper);
            const QString page = inv_html(r, {}, std::nullopt, false, QString::fromLatin1(paper));
            // The "<" after 42 pins the end of the number, so a title ending in 420 would not
            // pass.
            EXPECT_TRUE(page.contains(c.title + QStringLiteral(" رقم 42<")));
        }
    }
}

// The sign picks the wording and the amount is printed without it, so -25.5 shows as 25.50 in the
// shop's debt to the customer. An amount that rounds to 0.00, from either side, prints no line,
// just like an absent balance.
TEST_F(InvoiceDoc, BalanceLineWording) {
    const struct {
        std::optional<double> bal;
        QString line; // empty: no balance line
    } cases[] = {
        {60, QStringLiteral("رصيدك المستحق (الحالي): 60.00") + SYM},
        {-25.5, QStringLiteral("رصيدك عندنا (الحالي): 25.50") + SYM},
        {0.003, {}},
        {-0.003, {}},
        {std::nullopt, {}},
    };
    const InvRecord r = rec(QStringLiteral("sale"), 100, 40, 40, 7);
    for (const auto& c : cases) {
        // The -999 labels the case without a balance in a failure message; it never reaches
        // inv_html.
        SCOPED_TRACE(c.bal ? *c.bal : -999);
        const QString thermal = inv_html(r, {}, c.bal, false, QStringLiteral("80"));
        const QString a4 = inv_html(r, {}, c.bal, false, QStringLiteral("a4"));
        if (c.line.isEmpty()) {
            // Both wordings contain this word, so its absence rules out either of them.
            EXPECT_FALSE(thermal.contains(QStringLiteral("(الحالي)")));
            EXPECT_FALSE(a4.contains(QStringLiteral("(الحالي)")));
        } else {
            const QStringList b = blocks(thermal);
            // The balance takes a block of its own between totals and footer, which makes five
            // instead of four.
            ASSERT_GE(b.size(), 5);
            EXPECT_EQ(b[3].trimmed(), QStringLiteral("<div class=\"c\"><b>") + c.line +
                                          QStringLiteral("</b></div>"));
            EXPECT_EQ(h3s(a4).last(), c.line);
        }
    }
}

TEST_F(InvoiceDoc, NoteAndFooter) {
    InvRecord r = rec(QStringLiteral("sale"), 10, 10, 0);
    // Drops head, lines and totals, leaving note and footer. The invoice is captured by reference,
    // so a note set later shows up in later calls.
    auto last_blocks = [&](const std::optional<QString>& footer) {
        QStringList b = blocks(inv_html(r, {}, std::nullopt, false, QStringLiteral("80"), footer));
        return b.mid(3);
    };
    const QString thanks = QStringLiteral("شكراً لزيارتكم");
    auto footer_div = [](const QString& t) {
        return QStringLiteral("\n<div class=\"c\">") + t + QStringLiteral("</div>");
    };

    // missing setting, empty setting, a set one, and an option given empty
    EXPECT_TRUE(last_blocks({}).last().startsWith(footer_div(thanks)));
    put(QStringLiteral("footer"), QString());
    EXPECT_TRUE(last_blocks({}).last().startsWith(footer_div(thanks)));
    put(QStringLiteral("footer"), QStringLiteral("نراكم قريباً"));
    EXPECT_TRUE(last_blocks({}).last().startsWith(footer_div(QStringLiteral("نراكم قريباً"))));
    // A footer passed by the caller wins over the stored one, even with no text in it. The {} in
    // the other calls is an absent option, which sends inv_html to the setting.
    EXPECT_TRUE(last_blocks(QString()).last().startsWith(footer_div(QString())));
    // With neither balance nor note, the footer is the one block after the totals.
    EXPECT_EQ(last_blocks({}).size(), 1);

    r.note = QStringLiteral("يسلم غداً");
    const QStringList b = last_blocks({});
    // The note gets a block of its own, ahead of the footer.
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(b[0].trimmed(), QStringLiteral("<div class=\"s\">يسلم غداً</div>"));

    const QString a4 = inv_html(r, {}, std::nullopt, false, QStringLiteral("a4"));
    // The A4 page centres its footer in a paragraph, and it still reads the setting stored above.
    EXPECT_EQ(
        text_of_last(a4, QStringLiteral("<p style=\"text-align:center\">"), QStringLiteral("</p>")),
        QStringLiteral("نراكم قريباً"));
}

TEST_F(InvoiceDoc, A4Layout) {
    InvRecord r = rec(QStringLiteral("sale"), 1200.75, 1200.75, 1500);
    r.discount = 50;
    // A method left blank must still print as cash in the payment field below.
    r.method.clear();
    QString page = inv_html(r, SAMPLE_LINES, std::nullopt, false, QStringLiteral("a4"));
    EXPECT_TRUE(page.contains(QStringLiteral("@page{size:A4;margin:12mm}")));
    EXPECT_TRUE(page.contains(
        QStringLiteral("<p>التاريخ: ") + left_to_right(u"2024-03-05"_qs) +
        QStringLiteral(" 14:07 &nbsp;&nbsp; الاسم: نقدي &nbsp;&nbsp; "
                       "الدفع: نقدي &nbsp;&nbsp; المستخدم: منى\n&nbsp;&nbsp; ملاحظات: </p>")));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<tr><th>الصنف</th><th>الكمية</th><th>السعر (ج.م)</th><th>الإجمالي (ج.م)</th></tr>")));
    EXPECT_TRUE(page.contains(
        QStringLiteral("<tr><td>زيت</td><td>1</td><td>999.75</td><td>999.75</td></tr>")));
    // Title, totals, then change. The sale is fully paid, so the rest is 0.00, while 1500 received
    // against 1200.75 adds the third heading with 299.25.
    EXPECT_EQ(
        h3s(page),
        (QStringList{QStringLiteral("فاتورة بيع رقم 42"),
                     QStringLiteral("الخصم: 50.00 &nbsp; الإجمالي: 1,200.75") + SYM +
                         QStringLiteral(" &nbsp; المدفوع: 1,200.75 &nbsp; المتبقي: 0.00"),
                     QStringLiteral("المستلم: 1,500.00 &nbsp; الباقي للعميل: 299.25") + SYM}));

    // The totals line is always there, even for a purchase paid beyond its total.
    InvRecord buy = rec(QStringLiteral("buy"), 90, 100, 100, 3);
    page = inv_html(buy, {}, std::nullopt, false, QStringLiteral("a4"));
    // 90 less 100 paid gives a rest of -10.00. The roll layout leaves such a row out, but A4
    // prints it, and without a change line because this is a purchase. mid(1) skips the title.
    EXPECT_EQ(h3s(page).mid(1),
              (QStringList{QStringLiteral("الخصم: 0.00 &nbsp; الإجمالي: 90.00") + SYM +
                           QStringLiteral(" &nbsp; المدفوع: 100.00 &nbsp; المتبقي: ") +
                           left_to_right(u"-10.00"_qs)}));

    // 114 includes 14 of tax at 14%, so 100 before tax. Paying 14 leaves a rest of 100, which here
    // equals the balance passed separately to inv_html.
    InvRecord taxed = rec(QStringLiteral("sale"), 114, 14, 14, 3);
    taxed.tax = 14;
    taxed.trate = 14;
    page = inv_html(taxed, {}, 100.0, false, QStringLiteral("a4"));
    // The tax heading comes between title and totals, and the balance closes the list.
    EXPECT_EQ(h3s(page),
              (QStringList{QStringLiteral("فاتورة ضريبية رقم 42"),
                           QStringLiteral("ضريبة القيمة المضافة (14%): 14.00 &nbsp; الإجمالي قبل "
                                          "الضريبة: 100.00"),
                           QStringLiteral("الخصم: 0.00 &nbsp; الإجمالي: 114.00") + SYM +
                               QStringLiteral(" &nbsp; المدفوع: 14.00 &nbsp; المتبقي: 100.00"),
                           QStringLiteral("رصيدك المستحق (الحالي): 100.00") + SYM}));
}

TEST_F(InvoiceDoc, PaperFromOptionThenSetting) {
    const InvRecord r = rec(QStringLiteral("sale"), 10, 10, 0);
    // Recognises the paper by the size in the page rule. The "?" makes a page with none of the
    // three sizes fail the comparison instead of passing for a default.
    auto paper_of = [&](const std::optional<QString>& paper) {
        const QString page = inv_html(r, {}, std::nullopt, false, paper);
        if (page.contains(QLatin1String("size:A4"))) return QStringLiteral("a4");
        if (page.contains(QLatin1String("size:58mm"))) return QStringLiteral("58");
        if (page.contains(QLatin1String("size:80mm"))) return QStringLiteral("80");
        return QStringLiteral("?");
    };
    // Neither option nor setting is there yet, so this must run before the first put.
    EXPECT_EQ(paper_of({}), QStringLiteral("80"));
    put(QStringLiteral("paper"), QStringLiteral("58"));
    EXPECT_EQ(paper_of({}), QStringLiteral("58"));
    EXPECT_EQ(paper_of(QStringLiteral("a4")), QStringLiteral("a4"));
    put(QStringLiteral("paper"), QStringLiteral("a4"));
    EXPECT_EQ(paper_of({}), QStringLiteral("a4"));
    // An unknown option does not fall through to the setting: a4 is stored at this point, yet 80
    // comes out.
    EXPECT_EQ(paper_of(QStringLiteral("letter")), QStringLiteral("80"));

    const QString p58 = inv_html(r, {}, std::nullopt, false, QStringLiteral("58"));
    EXPECT_TRUE(p58.contains(QLatin1String("width:52mm")));
    EXPECT_TRUE(p58.contains(QLatin1String("font-size:11px")));
    EXPECT_TRUE(p58.contains(QLatin1String("h1{font-size:16px")));
}

TEST_F(InvoiceDoc, PrintTriggersUnlessPreview) {
    // The leading space belongs to the text, so taking it out of the printed page leaves a plain
    // "<body>", as in the preview.
    const QString triggers =
        QStringLiteral(" onload=\"window.print()\" onafterprint=\"window.close()\"");
    InvRecord r = rec(QStringLiteral("sale"), 10, 10, 0);
    // typed by a user, so it must neither fire nor be taken for the trigger
    r.note = QStringLiteral("<body onload=\"window.print()\">");
    for (const char* paper : {"80", "58", "a4"}) {
        SCOPED_TRACE(paper);
        const QString printed = inv_html(r, {}, std::nullopt, false, QString::fromLatin1(paper));
        const QString shown = inv_html(r, {}, std::nullopt, true, QString::fromLatin1(paper));
        EXPECT_EQ(printed.count(triggers), 1);
        EXPECT_TRUE(printed.contains(QStringLiteral("<body") + triggers + u'>'));
        // The note itself ends in this very text, so the check also fails if its quotation mark
        // reaches the page unescaped.
        EXPECT_FALSE(shown.contains(QLatin1String("window.print()\"")));
        // Apart from the triggers the two pages must be identical, so what the preview shows is
        // what gets printed.
        EXPECT_EQ(QString(printed).remove(triggers), shown);
    }
}

TEST_F(InvoiceDoc, EveryStoredTextPrintsAsTyped) {
    // Each field carries its own marker, so a field left unescaped is named by the failure.
    auto mark = [](int i) { return QStringLiteral("<x%1>&amp;").arg(i); };
    // The marker already holds an entity, whose ampersand must be escaped again: "<x1>&amp;"
    // becomes "&lt;x1&gt;&amp;amp;". A field left raw or escaped twice does not match.
    auto escaped = [](int i) { return QStringLiteral("&lt;x%1&gt;&amp;amp;").arg(i); };
    session().currency.sym = mark(1);
    session().tax.name = mark(2);
    session().tax.no = mark(3);
    put(QStringLiteral("footer"), mark(4));
    session().shop_name = mark(5);
    // Tax, a party and a balance are set so that the tax name, tax number and currency symbol get
    // a line to appear on.
    InvRecord r = rec(QStringLiteral("sale"), 115, 15, 15, 2);
    r.party = mark(6);
    r.method = mark(7);
    r.usr = mark(8);
    r.note = mark(9);
    r.tax = 15;
    r.trate = 15;
    const std::vector<InvLine> lines = {{mark(10), 1, 100, mark(11)}};
    for (const char* paper : {"80", "a4"}) {
        SCOPED_TRACE(paper);
        const QString page = inv_html(r, lines, 100.0, false, QString::fromLatin1(paper));
        EXPECT_FALSE(page.contains(QLatin1String("<x"))) << page.toStdString();
        // The "&gt;" after the number keeps marker 1 from being found inside marker 10.
        for (int i = 1; i <= 10; ++i)
            EXPECT_TRUE(page.contains(escaped(i))) << i;
        EXPECT_FALSE(page.contains(escaped(11))) << "the unit is not printed";
    }
}

class PreviewInvoice : public PrintStore {};

TEST_F(PreviewInvoice, SampleOpensInTheDefaultBrowser) {
    // The paper is given by its Arabic label and must come out as size:58mm; the next test passes
    // the key a4 instead. The 3 is the number of decimals, visible below as 1,250.750.
    preview_invoice(QStringLiteral("دينار كويتي"), QStringLiteral("د.ك"), 3,
                    QStringLiteral("حراري 58 مم"), QString(), QStringLiteral("متجر التجربة"));
    const auto opened = started(QStringLiteral("xdg-open"));
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->size(), 1);
    // The one argument is the page's path, and it must lie in the session's print folder.
    EXPECT_TRUE(opened->first().startsWith(QDir(session().print_folder).absolutePath()));
    const QString page = read_text(opened->first());

    const QString sym = QStringLiteral(" د.ك");
    EXPECT_TRUE(page.contains(QLatin1String("size:58mm")));
    EXPECT_FALSE(page.contains(QLatin1String("window.print()\"")));
    const QStringList b = blocks(page);
    ASSERT_EQ(b.size(), 5); // head, lines, totals, note, footer given empty
    EXPECT_EQ(rows(b[2]),
              (QStringList{QStringLiteral("قبل الخصم|1,250.750"), QStringLiteral("الخصم|50.000"),
                           QStringLiteral("*الإجمالي|1,200.750") + sym,
                           QStringLiteral("المستلم|1,500.000"),
                           QStringLiteral("*الباقي للعميل|299.250") + sym}));
    EXPECT_TRUE(b[0].contains(QStringLiteral("<h1>متجر التجربة</h1>")));
    EXPECT_TRUE(b[0].contains(QStringLiteral("فاتورة بيع رقم 123")));
    EXPECT_TRUE(b[0].contains(QStringLiteral("العميل: عميل تجريبي - نقدي")));
    EXPECT_TRUE(b[3].contains(QStringLiteral("فاتورة تجريبية للمعاينة فقط")));
    EXPECT_TRUE(b[4].startsWith(QStringLiteral("\n<div class=\"c\"></div>")));

    // the shop's own currency is back
    EXPECT_EQ(session().currency.sym, QStringLiteral("ج.م"));
    // The sample borrows the session's currency while it is built, so symbol and decimals must
    // both be restored afterwards.
    EXPECT_EQ(session().currency.dec, 2);
}

TEST_F(PreviewInvoice, TaxedSampleAndUnknownPaper) {
    // With tax on, 15% is added to the sample's 1200.75: 180.1125 rounds to 180.11, the total
    // becomes 1380.86, and 1500 received leaves 119.14.
    session().tax.on = true;
    session().tax.rate = 15;
    preview_invoice(QStringLiteral("ريال"), QStringLiteral("ر.س"), 2, QStringLiteral("a4"),
                    QStringLiteral("شكراً"), QStringLiteral("متجر"));
    const auto opened = started(QStringLiteral("xdg-open"));
    ASSERT_TRUE(opened);
    // value(0) gives a null string for an empty list, so a launch without arguments fails the
    // checks below instead of crashing.
    const QString page = read_text(opened->value(0));
    EXPECT_TRUE(page.contains(QLatin1String("size:A4")));
    const QStringList h = h3s(page);
    ASSERT_EQ(h.size(), 4);
    EXPECT_EQ(h[0], QStringLiteral("فاتورة ضريبية رقم 123"));
    EXPECT_EQ(
        h[1],
        QStringLiteral("ضريبة القيمة المضافة (15%): 180.11 &nbsp; الإجمالي قبل الضريبة: 1,200.75"));
    EXPECT_EQ(h[2], QStringLiteral("الخصم: 50.00 &nbsp; الإجمالي: 1,380.86 ر.س &nbsp; المدفوع: "
                                   "1,380.86 &nbsp; المتبقي: 0.00"));
    EXPECT_EQ(h[3], QStringLiteral("المستلم: 1,500.00 &nbsp; الباقي للعميل: 119.14 ر.س"));
}

// A plain file stands where a folder is needed, so the print folder cannot be created and the
// preview is refused midway. The currency must be restored on that path too.
TEST_F(PreviewInvoice, CurrencyComesBackWhenThePageCannotBeWritten) {
    QFile blocker(path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    session().print_folder = path(QStringLiteral("blocker/print"));
    // Symbol and decimals both differ from the shop's own, so a currency left behind would show in
    // either check.
    EXPECT_THROW(preview_invoice(QStringLiteral("يورو"), QStringLiteral("€"), 0,
                                 QStringLiteral("80"), QString(), QString()),
                 Refusal);
    EXPECT_EQ(session().currency.sym, QStringLiteral("ج.م"));
    EXPECT_EQ(session().currency.dec, 2);
}

} // namespace
} // namespace rf::test
