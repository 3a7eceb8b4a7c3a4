/*
 * Checks the barcode label sheets that labels_html builds, first as HTML text and then as printed
 * pages. The shop name and the currency reach the labels through the shared session instead of
 * arguments, so the fixture fills the session before a sheet is built. The count tests cover the
 * step ahead of that, where stocks or a typed number become whole label counts or a refusal. The
 * last two tests write the HTML to a temporary folder, print it with Chromium and measure the PDF,
 * and they are skipped where Chromium is not installed.
 */
#include "codes/code128.h"
#include "codes/label_sheet.h"
#include "data/session.h"
#include "data/settings.h"
#include "support/chromium.h"
#include "support/qt_print.h"

#include <QFile>
#include <QPointF>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace rf;

namespace {

// The session outlives a single test, so whatever SetUp puts there has to be put back in TearDown
// or later tests would see this shop and currency.
class Labels : public ::testing::Test {
  protected:
    // The shop name carries double quotes, an ampersand and angle brackets so that a missed escape
    // shows up in the exact comparisons below.
    void SetUp() override {
        session().shop_name = QStringLiteral("بقالة \"النور\" & <أولاده>");
        session().currency = Currency{QStringLiteral("جنيه"), QStringLiteral("ج.م"), 2};
    }
    void TearDown() override {
        session().shop_name = DEFAULT_SHOP;
        session().currency = Currency{};
    }
    // The index goes straight into LABEL_SIZES without a range check. The tests depend on the
    // order of that table: 0 is 4 × 2.5 cm, 1 is 5 × 3 cm and 3 is 3.5 × 2 cm.
    static const LabelSize& size(int i) { return LABEL_SIZES[i]; }
};

// The expected style sheet is put together from the parts both kinds of paper share. What differs
// is the page rule, the label size, the page break after each label and the barcode height. The
// comparison is exact from the first character to the body tag, so a changed space or a reordered
// rule fails here.
TEST_F(Labels, StyleSheetForLabelPrinterAndA4) {
    const QList<LabelItem> one = {{QStringLiteral("1234"), QStringLiteral("x"), 1, 1}};
    const QString common_l =
        QStringLiteral("box-sizing:border-box;padding:1mm 1.5mm;display:inline-flex;"
                       "flex-direction:column;align-items:center;justify-content:center;"
                       "overflow:hidden;vertical-align:top;");
    const QString tail =
        QStringLiteral("@media screen{.l{border:1px dashed #aaa;margin:2px}}"
                       ".s{font-size:6pt;color:#333}"
                       ".n{font-size:8pt;font-weight:bold;text-align:center;line-height:1.15;"
                       "max-height:2.3em;overflow:hidden}");
    const QString body =
        QStringLiteral("body{margin:0;font-family:Tahoma,Arial,sans-serif;direction:rtl}");
    const QString end = QStringLiteral(".c{font:7pt monospace;letter-spacing:.5px}"
                                       ".p{font-size:9pt;font-weight:bold}</style></head>"
                                       "<body onload='window.print()'>");

    // The true chooses the label printer: the page is the label itself with no margin, and each
    // label ends its page. The barcode height is 0.38 of the label height, here 0.38 × 2.5 = 0.95
    // cm.
    const QString thermal = labels_html(one, size(0), true, false, false, false).html;
    EXPECT_TRUE(
        thermal.startsWith(QStringLiteral("<html dir='rtl'><head><meta charset='utf-8'><style>"
                                          "@page{size:4cm 2.5cm;margin:0}") +
                           body + QStringLiteral(".l{width:4cm;height:2.5cm;") + common_l +
                           QStringLiteral("page-break-after:always;}") + tail +
                           QStringLiteral(".bc{width:100%;height:0.95cm}") + end))
        << thermal.toStdString();
    EXPECT_TRUE(thermal.endsWith(u"</body></html>"));

    // On A4 many labels share a page, so the label rule closes without a page break. The height is
    // 0.38 × 2 = 0.76 cm.
    const QString a4 = labels_html(one, size(3), false, false, false, false).html;
    EXPECT_TRUE(a4.startsWith(QStringLiteral("<html dir='rtl'><head><meta charset='utf-8'><style>"
                                             "@page{size:A4;margin:8mm}") +
                              body + QStringLiteral(".l{width:3.5cm;height:2cm;") + common_l +
                              QStringLiteral("}") + tail +
                              QStringLiteral(".bc{width:100%;height:0.76cm}") + end))
        << a4.toStdString();

    // the barcode height never drops below 0.6 cm, and follows the label above that
    EXPECT_TRUE(
        labels_html(one, size(1), false, false, false, false).html.contains(u"height:1.14cm}"));
    EXPECT_TRUE(
        labels_html(one, size(2), false, false, false, false).html.contains(u"height:1.52cm}"));
    // For a label 1 cm high the share would be 0.38 cm, so the lower limit of 0.60 cm takes over.
    EXPECT_TRUE(labels_html(one, LabelSize{QString(), 2, 1}, false, false, false, false)
                    .html.contains(u"height:0.60cm}"));
}

TEST_F(Labels, OneLabelInOrderAndEscaped) {
    // The code and the name hold the characters that HTML treats specially, both kinds of quote
    // included. The price 1234.5 needs a thousands separator and a second decimal, and the count
    // of 2 asks for the same label twice.
    const QList<LabelItem> items = {
        {QStringLiteral("A<1>&'\""), QStringLiteral("شاي 'العروسة' <كبير> & \"جديد\""), 1234.5, 2}};
    const LabelDoc d = labels_html(items, size(1), false, true, true, true);
    // The bars are taken from barcode_svg itself, so this test proves where they stand in the
    // label and not how they are drawn. The dereference needs a code that can be drawn. The price
    // sits in a left-to-right span to keep its digits and separators in order on a right-to-left
    // page.
    const QString label =
        QStringLiteral(
            "<div class='l'><div class='s'>بقالة &quot;النور&quot; &amp; &lt;أولاده&gt;</div>"
            "<div class='n'>شاي &#x27;العروسة&#x27; &lt;كبير&gt; &amp; &quot;جديد&quot;</div>") +
        *barcode_svg(items[0].code) +
        QStringLiteral("<div class='c'>A&lt;1&gt;&amp;&#x27;&quot;</div>"
                       "<div class='p'><span dir='ltr'>1,234.50</span> ج.م</div></div>");
    // Matching the whole end of the document proves that the two labels follow each other with
    // nothing before, between or after them.
    EXPECT_TRUE(d.html.endsWith(QStringLiteral("<body onload='window.print()'>") + label + label +
                                QStringLiteral("</body></html>")))
        << d.html.toStdString();
    EXPECT_EQ(d.labels, 2);
    EXPECT_TRUE(d.skipped.isEmpty());

    // nothing optional chosen: only the barcode and its code
    const LabelDoc bare = labels_html(items, size(1), false, false, false, false);
    // The svg directly after the opening div shows that no empty name or shop line is left in
    // front of the barcode.
    EXPECT_TRUE(bare.html.contains(QStringLiteral("'window.print()'><div class='l'><svg")));
    EXPECT_FALSE(bare.html.contains(u"class='s'>"));
    EXPECT_FALSE(bare.html.contains(u"class='n'>"));
    EXPECT_FALSE(bare.html.contains(u"class='p'>"));
}

TEST_F(Labels, CodesThatCannotBeDrawnAreSkippedAndNamed) {
    // The second code has Arabic letters and the third a tab, and neither can be drawn. Their
    // counts of 5 and 1 must not reach the total.
    const QList<LabelItem> items = {
        {QStringLiteral("1001"), QStringLiteral("أرز"), 30, 3},
        {QStringLiteral("سكر1"), QStringLiteral("سكر"), 20, 5},
        {QStringLiteral("12\t34"), QStringLiteral("ملح"), 5, 1},
        {QStringLiteral("ab"), QStringLiteral("شاي"), 12, 2},
    };
    const LabelDoc d = labels_html(items, size(1), true, false, true, false);
    // Skipped items are reported by name, in the order of the list, because that is what a person
    // recognises.
    EXPECT_EQ(d.skipped, (QStringList{QStringLiteral("سكر"), QStringLiteral("ملح")}));
    // 3 + 2 = 5 labels remain of the 11 asked for.
    EXPECT_EQ(d.labels, 5);
    EXPECT_EQ(d.html.count(u"<div class='l'>"), 5);
    EXPECT_EQ(d.html.count(u"<div class='n'>أرز</div>"), 3);
    EXPECT_EQ(d.html.count(u"<div class='n'>شاي</div>"), 2);
}

// Headless Chromium gives up printing to PDF when the page asks to print itself, so the
// layout is checked without the document's own print call.
bool write(const QString& path, QString html) {
    // The text has to match the body tag of labels_html exactly. If that tag changes, nothing is
    // replaced and the print call stays in.
    html.replace(QStringLiteral(" onload='window.print()'"), QString());
    QFile f(path);
    // The file is closed when f goes out of scope, so its bytes are written out before Chromium
    // opens it.
    return f.open(QIODevice::WriteOnly) && f.write(html.toUtf8()) > 0;
}

// Centres in millimetres of the words of one PDF page that begin with `prefix`.
QList<QPointF> word_centres(const QString& pdf, int page, const QString& prefix) {
    QProcess p;
    // Pages count from 1, and the same number as first and last limits the output to one page. The
    // final dash sends the result to standard output.
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // If pdftotext is missing or fails to start, the output is empty and so is the list, which the
    // callers' size checks then report.
    p.waitForFinished(60000);
    // Groups 1 to 4 are the edges of the word's box and group 5 is the word itself.
    static const QRegularExpression re(QStringLiteral(
        "xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)<"));
    QList<QPointF> out;
    // PDF lengths are in points, 72 to the inch. A box from x = 72 to x = 144 has its centre at
    // 108 points, which is 38.1 mm.
    const double mm = 25.4 / 72.0;
    auto it = re.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
    while (it.hasNext()) {
        const auto m = it.next();
        if (!m.captured(5).startsWith(prefix)) continue;
        out << QPointF((m.captured(1).toDouble() + m.captured(3).toDouble()) / 2 * mm,
                       (m.captured(2).toDouble() + m.captured(4).toDouble()) / 2 * mm);
    }
    return out;
}

TEST(LabelCount, CountsAreCheckedBeforeTheyBecomeWholeNumbers) {
    const QString too_many = u"العدد كبير جداً (أكثر من 2000). قلّل العدد."_qs;
    const QString none = u"لا يوجد ملصقات تتطبع (العدد صفر)"_qs;
    // A case gives either stocks to follow or a typed text that applies to each item. An empty
    // refusal means the counts must match; otherwise only the message is compared.
    const struct {
        const char* what;
        QList<double> stocks;
        bool by_stock;
        QString typed;
        QList<int> counts;
        QString refusal;
    } cases[] = {
        {"by stock: 3.9 gives 3, -2 none", {3.9, -2}, true, {}, {3, 0}, {}},
        {"typed 2.7 gives 2 each", {1, 1}, false, u"2.7"_qs, {2, 2}, {}},
        {"empty gives 1", {1}, false, u""_qs, {1}, {}},
        {"0.5 gives none", {1}, false, u"0.5"_qs, {}, none},
        {"2000 in all is allowed", {1, 1, 1, 1}, false, u"500"_qs, {500, 500, 500, 500}, {}},
        {"2001 is not", {1, 1, 1}, false, u"667"_qs, {}, too_many},
        {"1e10", {1}, false, u"1e10"_qs, {}, too_many},
        {"a huge stock", {1e300}, true, {}, {}, too_many},
        {"an endless stock", {std::numeric_limits<double>::infinity()}, true, {}, {}, too_many},
    };
    // Fractions are cut off, not rounded, and a negative stock gives 0. The limit applies to the
    // sum: 4 × 500 = 2000 passes and 3 × 667 = 2001 does not. The huge and infinite values must be
    // refused while still doubles, since converting them to int would be undefined.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LabelCounts got = label_counts(c.stocks, c.by_stock, c.typed);
        EXPECT_EQ(got.refusal, c.refusal);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(got.counts, c.counts);
        }
    }
}

TEST(LabelCount, LongCodesOnSmallLabelsAreNamed) {
    const LabelSize small{u"صغير"_qs, 4, 2.5};
    const LabelSize wide{u"كبير"_qs, 7, 4};
    // 13 digits pack in pairs: 0.37 mm on 4 cm; 20 letters do not fit a 4 cm label
    const QList<LabelItem> items = {{u"6221234567890"_qs, u"أ"_qs, 1, 1},
                                    {u"ABCDEFGHIJKLMNOPQRST"_qs, u"ب"_qs, 1, 1}};
    EXPECT_GT(*module_width_mm(u"6221234567890"_qs, small), MIN_MODULE_MM);
    // Here the codes are listed, not the item names, so the answer is the code of the second item.
    EXPECT_EQ(codes_too_long(items, small), QStringList{u"ABCDEFGHIJKLMNOPQRST"_qs});
    EXPECT_TRUE(codes_too_long(items, wide).isEmpty());
    // A code that cannot be drawn has no module width at all, which differs from a width of zero.
    EXPECT_FALSE(module_width_mm(u"كود"_qs, small));
}

TEST_F(Labels, SheetOfTwoThousandLabelsInChromium) {
    if (!test::chromium()) GTEST_SKIP() << "Chromium is not installed";
    QTemporaryDir dir;
    QList<LabelItem> items;
    // Four items of 500 make 2000, the most that label_counts allows. The codes share the start
    // 62210000, which is how word_centres finds them all and leaves out names and prices.
    for (int i = 0; i < 4; ++i)
        items.push_back({QStringLiteral("62210000%1").arg(i),
                         QStringLiteral("صنف رقم %1 باسم طويل بعض الشيء").arg(i), 12.5 + i, 500});

    // A4: 5 × 3 cm labels flow right to left in rows inside 8 mm margins, three across the
    // 194 mm and nine down the 281 mm that are left: 27 a page
    const LabelDoc a4 = labels_html(items, size(1), false, true, true, true);
    ASSERT_EQ(a4.labels, 2000);
    const QString html = dir.filePath(QStringLiteral("a4.html"));
    const QString pdf = dir.filePath(QStringLiteral("a4.pdf"));
    ASSERT_TRUE(write(html, a4.html));
    ASSERT_TRUE(test::print_to_pdf(html, pdf, 600000));
    const auto sheets = test::pdf_pages(pdf);
    // Adding 26 before the division rounds up: 2026 / 27 gives 75 pages, the last one only partly
    // filled.
    ASSERT_EQ(sheets.size(), (2000 + 26) / 27);
    for (const QSizeF& p : sheets) {
        ASSERT_NEAR(p.width(), 210, 0.5);
        ASSERT_NEAR(p.height(), 297, 0.5);
    }
    auto codes = word_centres(pdf, 1, QStringLiteral("62210000"));
    ASSERT_EQ(codes.size(), 27);
    // Sorts into reading order, rows from the top and each row from the right. Heights within 1 mm
    // count as one row, which is far less than the 30 mm between rows.
    std::sort(codes.begin(), codes.end(), [](QPointF a, QPointF b) {
        return std::abs(a.y() - b.y()) > 1 ? a.y() < b.y() : a.x() > b.x();
    });
    for (int k = 0; k < 27; ++k) {
        // The centres of a row lie at 177, 127 and 77 mm: the right margin and half a label are
        // taken off the page width, then 50 mm for each further column.
        EXPECT_NEAR(codes[k].x(), 210 - 8 - 25 - 50 * (k % 3), 1) << k;
        // The integer division gives the row. For k = 4 it is 1, so the code must lie between 38
        // and 68 mm from the top.
        const double top = 8 + 30 * (k / 3);
        EXPECT_GT(codes[k].y(), top) << k;
        EXPECT_LT(codes[k].y(), top + 30) << k;
    }
}

TEST_F(Labels, LabelPrinterPagesAreTheLabelInChromium) {
    if (!test::chromium()) GTEST_SKIP() << "Chromium is not installed";
    QTemporaryDir dir;
    // 25 + 15 = 40 labels, and so 40 pages if no label spills over and no blank page follows the
    // last.
    const QList<LabelItem> items = {{QStringLiteral("ab-12"), QStringLiteral("شاي"), 12, 25},
                                    {QStringLiteral("1234567"), QStringLiteral("سكر"), 30, 15}};
    const LabelDoc d = labels_html(items, size(0), true, true, true, true);
    const QString html = dir.filePath(QStringLiteral("thermal.html"));
    const QString pdf = dir.filePath(QStringLiteral("thermal.pdf"));
    ASSERT_TRUE(write(html, d.html));
    ASSERT_TRUE(test::print_to_pdf(html, pdf));
    const auto pages = test::pdf_pages(pdf);
    ASSERT_EQ(pages.size(), 40);
    for (const QSizeF& p : pages) {
        ASSERT_NEAR(p.width(), 40, 0.5);
        ASSERT_NEAR(p.height(), 25, 0.5);
    }
    // Page 25 is the last label of the first item and page 26 the first of the second, so a
    // missing or extra page before this point would shift them.
    ASSERT_EQ(word_centres(pdf, 25, QStringLiteral("ab-12")).size(), 1);
    ASSERT_EQ(word_centres(pdf, 26, QStringLiteral("1234567")).size(), 1);
}

} // namespace
