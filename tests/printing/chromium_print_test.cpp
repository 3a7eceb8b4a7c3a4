#include "support/printing_fixture.h"

#include "data/session.h"
#include "data/settings.h"
#include "printing/print.h"
#include "support/chromium.h"
#include "support/linux_tools.h"

#include <QFileInfo>
#include <QProcess>

namespace rf::test {
namespace {

struct Receipt {
    const char* kind;
    const char* paper;
    int lines;
};

void PrintTo(const Receipt& r, std::ostream* os) {
    *os << r.kind << " on " << r.paper << " with " << r.lines << " lines";
}

std::string name_of(const ::testing::TestParamInfo<Receipt>& i) {
    return std::string(i.param.kind) + "_" + i.param.paper + "_" + std::to_string(i.param.lines);
}

// Every kind on every paper, printed by a real Chromium: the page rules must reach the PDF.
class ChromiumPrint : public PrintStore, public ::testing::WithParamInterface<Receipt> {
  protected:
    void SetUp() override {
        PrintStore::SetUp();
        qputenv("PATH", real_path); // the real Chromium and pdfinfo
    }
};

TEST_P(ChromiumPrint, PageFitsThePaper) {
    RF_NEED_LINUX_TOOL(chromium(), "Chromium");
    const Receipt r = GetParam();
    const QString kind = QString::fromLatin1(r.kind);
    const bool supplier = kind == QLatin1String("buy") || kind == QLatin1String("bret");
    const QString party_name = QStringLiteral("Ali <b> & Sons");
    const qint64 party =
        add_party(supplier ? QStringLiteral("s") : QStringLiteral("c"), party_name, 35);

    session().tax.no = QStringLiteral("300-555");
    InvRecord h;
    h.kind = kind;
    h.date = QStringLiteral("2024-05-01");
    h.ts = QStringLiteral("2024-05-01 09:30");
    h.party_id = party;
    h.discount = 5;
    h.method = QStringLiteral("بطاقة");
    h.usr = QStringLiteral("منى");
    h.note = QStringLiteral("ملاحظة قصيرة");
    std::vector<Line> lines;
    double sum = 0;
    for (int i = 0; i < r.lines; ++i) {
        lines.push_back({QStringLiteral("صنف رقم %1 بوصف طويل بعض الشيء").arg(i + 1), 1.5, 10});
        sum += 15;
    }
    h.total = sum - 5;
    if (kind == QLatin1String("sale") || kind == QLatin1String("sret")) {
        h.tax = 2;
        h.trate = 14;
    }
    h.paid = h.total - 10;
    h.received = h.paid;
    const InvData d = load_inv(add_inv(h, lines));

    // Headless Chromium writes no PDF while the page asks to print itself, so the page is
    // taken without its print triggers; the layout is the same.
    const QString html =
        write_tmp_html(inv_html(d.inv, d.lines, d.bal, true, QString::fromLatin1(r.paper)));
    const QString pdf = path(QStringLiteral("out.pdf"));
    ASSERT_TRUE(print_to_pdf(html, pdf));
    const QList<QSizeF> pages = pdf_pages(pdf);
    ASSERT_FALSE(pages.isEmpty());

    if (QLatin1String(r.paper) == QLatin1String("a4")) {
        for (const QSizeF& p : pages) {
            EXPECT_NEAR(p.width(), 210, 1);
            EXPECT_NEAR(p.height(), 297, 1);
        }
    } else {
        const double w = QLatin1String(r.paper) == QLatin1String("58") ? 58 : 80;
        // One strip of roll as long as the receipt, however many lines it has: shorter than
        // the A4-long page a browser without scripts would get, longer when the lines need it.
        ASSERT_EQ(pages.size(), 1);
        EXPECT_NEAR(pages[0].width(), w, 0.5);
        if (r.lines < 10)
            EXPECT_LT(pages[0].height(), 200);
        else
            EXPECT_GT(pages[0].height(), 297);
    }

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(party_name));
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndPaper, ChromiumPrint,
                         ::testing::Values(Receipt{"sale", "80", 3}, Receipt{"sret", "80", 3},
                                           Receipt{"buy", "80", 3}, Receipt{"bret", "80", 3},
                                           Receipt{"sale", "58", 3}, Receipt{"sret", "58", 3},
                                           Receipt{"buy", "58", 3}, Receipt{"bret", "58", 3},
                                           Receipt{"sale", "a4", 3}, Receipt{"sret", "a4", 3},
                                           Receipt{"buy", "a4", 3}, Receipt{"bret", "a4", 3},
                                           Receipt{"sale", "80", 80}, Receipt{"sale", "a4", 80}),
                         name_of);

} // namespace
} // namespace rf::test
