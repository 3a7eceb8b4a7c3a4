// The tax authority's QR code on sale receipts: the records it carries, when it is printed, and
// a real reader taking it back from the page as Chromium prints it.
#include "data/session.h"
#include "data/settings.h"
#include "printing/invoice_doc.h"
#include "printing/tax_qr.h"
#include "support/chromium.h"
#include "support/linux_tools.h"
#include "support/temp_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <map>

using namespace rf;

namespace {

// Reads TLV records as any reader would, written apart from the code that makes them.
std::map<int, QString> decode_tlv(const QByteArray& bytes) {
    std::map<int, QString> records;
    // A record needs its tag and length bytes, so a single leftover byte ends the loop without a
    // failure. Bytes 01 03 61 62 63 give {1: "abc"} and move i from 0 to 5.
    for (qsizetype i = 0; i + 2 <= bytes.size();) {
        // Through quint8 because plain char may be signed: a length byte of 200 would otherwise
        // read as -56 and move i backwards.
        const int tag = quint8(bytes[i]);
        const int length = quint8(bytes[i + 1]);
        if (i + 2 + length > bytes.size()) {
            ADD_FAILURE() << "a record runs past the end";
            break;
        }
        // A repeated tag keeps its last value and the map sorts by tag, so comparing maps shows
        // neither duplicates nor the order of the records.
        records[tag] = QString::fromUtf8(bytes.mid(i + 2, length));
        i += 2 + length;
    }
    return records;
}

class TaxQr : public rf::test::TempStore {
  protected:
    void SetUp() override {
        TempStore::SetUp();
        reset();
    }
    // A taxed sale of a Saudi shop that never set the QR setting.
    void reset() {
        // The row is deleted rather than given a value because "never set" is a state of its own:
        // only then does the currency decide whether the code is printed.
        q(u"delete from settings where k='zatca_qr'"_qs);
        session().shop_name = QStringLiteral("أسواق النخلة الذهبية");
        session().currency = {QStringLiteral("ريال سعودي"), QStringLiteral("ر.س"), 2};
        session().tax = {};
        session().tax.on = true;
        session().tax.rate = 15;
        session().tax.no = QStringLiteral("310122393500003");
        sale.id = 42;
        sale.kind = QStringLiteral("sale");
        sale.date = QStringLiteral("2026-12-17");
        sale.ts = QStringLiteral("2026-12-17 14:30");
        sale.party = CASH;
        // The total includes the tax: 100 at 15% gives 15, together 115.
        sale.total = 115;
        sale.paid = 115;
        sale.tax = 15;
        sale.trate = 15;
        sale.method = CASH;
    }
    // session() is shared beyond this fixture, so the shop, currency and tax set by reset() or
    // changed by a test are put back here.
    void TearDown() override {
        session().shop_name = DEFAULT_SHOP;
        session().currency = {};
        session().tax = {};
        TempStore::TearDown();
    }
    // The time as the code must carry it: the sale's local time in UTC.
    static QString utc_of(const QString& local) {
        // The parsed text has no zone and is taken as the machine's local time, so the expected
        // value follows the machine: at UTC+3, 14:30 becomes 11:30:00Z.
        return QDateTime::fromString(local, u"yyyy-MM-dd HH:mm"_qs)
            .toUTC()
            .toString(u"yyyy-MM-ddTHH:mm:ssZ"_qs);
    }

  public:
    // Public because the table's lambdas reach it through a TaxQr&, which the class TEST_F derives
    // from TaxQr may not do with a protected member.
    InvRecord sale; // changed by the cases of the table
};

TEST_F(TaxQr, TheFiveRecordsOfASale) {
    const auto text = invoice_qr_text(sale);
    // Stops the test here when there is no text, since the lines below dereference the optional.
    ASSERT_TRUE(text);
    const auto records = decode_tlv(QByteArray::fromBase64(*text));
    EXPECT_EQ(
        records,
        (std::map<int, QString>{
            {1, session().shop_name}, {2, session().tax.no}, {3, utc_of(sale.ts)}, {4, u"115.00"_qs}, {5, u"15.00"_qs}}));
    // lengths are of the UTF-8 bytes: an Arabic name is longer in bytes than in letters
    EXPECT_EQ(quint8(QByteArray::fromBase64(*text)[1]), session().shop_name.toUtf8().size());

    const QString too_long(128, QChar(u'ب')); // 256 bytes
    // One length byte counts up to 255. The letter takes two bytes, so 128 letters need 256 and
    // are refused, while 127 need 254 and fit.
    EXPECT_FALSE(fits_tax_qr(too_long));
    EXPECT_TRUE(fits_tax_qr(too_long.left(127)));
    EXPECT_FALSE(tax_qr_tlv({too_long, session().tax.no, {}, {}, {}}));
    session().shop_name = too_long;
    EXPECT_FALSE(invoice_qr_text(sale)); // refused whole, never cut
}

TEST_F(TaxQr, PrintedOnlyOnATaxedSaleOfAShopWithATaxNumberAndTheSettingOn) {
    const struct {
        const char* name;
        std::function<void(TaxQr&)> change;
        bool carried;
    } cases[] = {
        {"a sale in riyals, never set", [](TaxQr&) {}, true},
        {"set off", [](TaxQr&) { put(u"zatca_qr"_qs, u"0"_qs); }, false},
        {"another currency, never set", [](TaxQr&) { session().currency.sym = u"ج.م"_qs; }, false},
        {"another currency, set on",
         [](TaxQr&) {
             // The same currency as the case above, where no code is printed; a stored 1 outweighs
             // it.
             session().currency.sym = u"ج.م"_qs;
             put(u"zatca_qr"_qs, u"1"_qs);
         },
         true},
        {"tax off", [](TaxQr&) { session().tax.on = false; }, false},
        {"no tax number", [](TaxQr&) { session().tax.no = u"  "_qs; }, false},
        {"a sale return", [](TaxQr& t) { t.sale.kind = u"sret"_qs; }, false},
        {"a purchase", [](TaxQr& t) { t.sale.kind = u"buy"_qs; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the taxed sale again; otherwise a stored setting or a switched-off
        // tax would carry over and decide the cases after it.
        reset();
        c.change(*this);
        EXPECT_EQ(invoice_qr_text(sale).has_value(), c.carried);
        // The page has to agree with invoice_qr_text on every paper size, both when the code is
        // carried and when it is not.
        for (const char* paper : {"80", "58", "a4"})
            EXPECT_EQ(inv_html(sale, {{u"شاي"_qs, 1, 100, {}}}, std::nullopt, true,
                               QString::fromLatin1(paper))
                          .contains(u"class=\"qr\""),
                      c.carried)
                << paper;
    }
}

// The receipt as Chromium prints it, rasterised and read by zbarimg, gives back the records.
TEST_F(TaxQr, ARealReaderTakesTheCodeBackFromThePrintedReceipt) {
    RF_NEED_LINUX_TOOL(rf::test::chromium(), "Chromium");
    const QString pdftoppm = rf::test::linux_tool("pdftoppm");
    const QString zbarimg = rf::test::linux_tool("zbarimg");
    RF_NEED_LINUX_TOOL(!pdftoppm.isEmpty(), "pdftoppm (poppler-utils)");
    RF_NEED_LINUX_TOOL(!zbarimg.isEmpty(), "zbarimg (zbar-tools)");
    for (const char* paper : {"80", "58", "a4"}) {
        SCOPED_TRACE(paper);
        // The paper size in the stem keeps the passes apart: the pattern receipt_80*.png cannot
        // match the image made for 58.
        const QString stem = path(u"receipt_"_qs + QLatin1String(paper));
        QFile html(stem + u".html"_qs);
        ASSERT_TRUE(html.open(QIODevice::WriteOnly));
        html.write(inv_html(sale, {{u"شاي أخضر"_qs, 2, 50, {}}}, std::nullopt, true,
                            QString::fromLatin1(paper))
                       .toUtf8());
        // Closing flushes the buffered text, so Chromium reads the whole page.
        html.close();
        ASSERT_TRUE(rf::test::print_to_pdf(html.fileName(), stem + u".pdf"_qs));
        QProcess raster;
        // Only page 1 is rasterised, at 200 dpi, so the code has to be on the first page of the
        // receipt.
        raster.start(pdftoppm, {u"-r"_qs, u"200"_qs, u"-png"_qs, u"-f"_qs, u"1"_qs, u"-l"_qs,
                                u"1"_qs, stem + u".pdf"_qs, stem});
        ASSERT_TRUE(raster.waitForFinished(60000));
        // pdftoppm adds the page number to the stem, with as many digits as the page count needs,
        // so the name is matched by pattern.
        const QStringList pngs =
            QDir(path({})).entryList({QFileInfo(stem).fileName() + u"*.png"_qs});
        ASSERT_EQ(pngs.size(), 1);
        QProcess reader;
        // --raw leaves out the symbology name before the data. All symbologies are disabled first
        // and QR enabled after; the reverse order would leave none on.
        reader.start(zbarimg, {u"--raw"_qs, u"-q"_qs, u"-Sdisable"_qs, u"-Sqrcode.enable"_qs,
                               QDir(path({})).filePath(pngs[0])});
        ASSERT_TRUE(reader.waitForFinished(60000));
        // zbarimg ends the data with a line break, which is trimmed off.
        const QByteArray read = reader.readAllStandardOutput().trimmed();
        ASSERT_FALSE(read.isEmpty()) << "no code found on the page";
        EXPECT_EQ(decode_tlv(QByteArray::fromBase64(read)),
                  (std::map<int, QString>{{1, session().shop_name},
                                          {2, session().tax.no},
                                          {3, utc_of(sale.ts)},
                                          {4, u"115.00"_qs},
                                          {5, u"15.00"_qs}}));
    }
}

} // namespace
