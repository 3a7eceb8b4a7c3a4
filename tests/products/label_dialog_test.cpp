// The label dialog: the sheet it writes is read back by a real barcode reader, and its
// failures are told.
#include "codes/label_sheet.h"
#include "data/session.h"
#include "data/settings.h"
#include "printing/print.h"
#include "products/label_dialog.h"
#include "support/chromium.h"
#include "support/linux_tools.h"
#include "support/printing_fixture.h"
#include "support/script_ask.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>

using namespace rf;
using rf::test::PrintStore;

namespace {

// Drives the label dialog from code: a test builds it with product rows and a scripted `ask`, sets
// its widgets, calls `open_sheet()`, then inspects the page named by `written` and the messages
// kept in `ask.asked`. One test carries the page on through Chromium, pdftoppm and zbarimg, so the
// barcodes are judged by a reader and not by their markup. The other checks that choices outlive a
// dialog and that each failure gives one error. Both work in the folders and with the program
// stubs of the base fixture, and both depend on the shared `session()`.
class LabelDialogs : public PrintStore {
  protected:
    // The tax a test sets lives in `session()`, not in the fixture, so it is put back here;
    // otherwise a later test would price its labels with 15% added.
    void TearDown() override {
        session().tax = Tax{};
        PrintStore::TearDown();
    }
    rf::test::ScriptAsk ask;
};

// What zbarimg reads from every page of a PDF, rasterised at 300 dpi.
QStringList scanned_codes(const QString& pdf, const QString& folder) {
    QProcess raster;
    // The last argument is a prefix, not a file: pdftoppm adds the page number and extension
    // itself. The folder must already exist and hold no older page*.png, since the loop below
    // reads every match.
    raster.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf,
                  QDir(folder).filePath(QStringLiteral("page"))});
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(raster.waitForFinished(120000));
    QStringList codes;
    for (const QString& png : QDir(folder).entryList({QStringLiteral("page*.png")})) {
        QProcess reader;
        // All symbologies are switched off and Code 128 alone is switched on, so a barcode of
        // another kind would not count. The raw option leaves out the type prefix, so each output
        // line is just the code.
        reader.start(QStringLiteral("zbarimg"),
                     {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                      QStringLiteral("-Sdisable"), QStringLiteral("-Scode128.enable"),
                      QDir(folder).filePath(png)});
        EXPECT_TRUE(reader.waitForFinished(60000));
        for (const QString& line :
             QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            codes << line.trimmed();
    }
    // Sorted so that the result does not depend on page or label order. Duplicates stay, so a
    // label printed twice would show.
    codes.sort();
    return codes;
}

TEST_F(LabelDialogs, APrintedSheetScansBackToTheProductsCodes) {
    // the fake opener first, then the real Chromium and readers
    qputenv("PATH", QFile::encodeName(bin + QDir::listSeparator()) + real_path);
    RF_NEED_LINUX_TOOL(rf::test::chromium(), "Chromium");
    RF_NEED_LINUX_TOOL(!rf::test::linux_tool("zbarimg").isEmpty(), "zbarimg (zbar-tools)");
    // Tax is on at 15% and not included in prices, so the first product's 10 must appear as 11.50.
    session().tax.on = true;
    session().tax.rate = 15;
    session().tax.incl = false;
    LabelDialog d(nullptr,
                  {{u"6221234567890"_qs, u"جبنة <b>بيضاء</b>"_qs, 10, 1},
                   {u"SKU-000005"_qs, u"شاي"_qs, 4, 1},
                   {u"1234"_qs, u"سكر"_qs, 2, 1},
                   {u"كود"_qs, u"صنف عربي الكود"_qs, 1, 1}},
                  ask);
    d.size->setCurrentText(u"كبير 6 × 4 سم"_qs);
    ASSERT_TRUE(d.open_sheet());
    ASSERT_TRUE(QFile::exists(d.written));
    const QString page = rf::test::read_text(d.written);
    EXPECT_TRUE(page.contains(u"11.50"));     // the price the till charges with the tax added
    EXPECT_TRUE(page.contains(u"&lt;b&gt;")); // a name is text, never markup
    // Only the product with the Arabic code is named in the message, and its code is the one
    // missing from the scanned list at the end.
    ASSERT_EQ(ask.asked.size(), 1);
    EXPECT_EQ(ask.asked[0].kind, u"info");
    EXPECT_TRUE(ask.asked[0].text.endsWith(u"\nصنف عربي الكود"));
    EXPECT_EQ(started(u"xdg-open"_qs), QStringList{d.written});

    // headless Chromium writes no PDF while the page asks to print itself
    QString printable = page;
    printable.remove(u" onload='window.print()'"_qs);
    const QString html = path(u"labels.html"_qs);
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(printable.toUtf8());
    f.close();
    const QString pdf = path(u"labels.pdf"_qs);
    ASSERT_TRUE(rf::test::print_to_pdf(html, pdf));
    const QString pages = path(u"pages"_qs);
    // pdftoppm does not create its output folder.
    QDir().mkpath(pages);
    EXPECT_EQ(scanned_codes(pdf, pages),
              (QStringList{u"1234"_qs, u"6221234567890"_qs, u"SKU-000005"_qs}));
}

TEST_F(LabelDialogs, TheChoicesAreRememberedAndFailuresTold) {
    {
        LabelDialog d(nullptr, {{u"1234"_qs, u"سكر"_qs, 2, 3}}, ask);
        d.size->setCurrentText(u"شريط 3.5 × 2 سم"_qs);
        d.medium->setCurrentIndex(1);
        d.by_stock->setChecked(true);
        ASSERT_TRUE(d.open_sheet());
        // The row's stock is 3 and labels go by stock, so three label blocks are expected.
        EXPECT_EQ(rf::test::read_text(d.written).count(u"<div class='l'>"), 3);
    }
    // Built after the first dialog is gone, so the size and medium can only come from what was
    // stored.
    LabelDialog again(nullptr, {{u"1234"_qs, u"سكر"_qs, 2, 3}}, ask);
    EXPECT_EQ(again.size->currentText(), u"شريط 3.5 × 2 سم");
    EXPECT_EQ(again.medium->currentIndex(), 1);

    // The cases run in this order on the same dialog, and the second repairs what the first
    // spoiled.
    const struct {
        const char* what;
        std::function<void()> spoil;
        const char16_t* told; // part of the error
    } failures[] = {
        {"the page cannot be written",
         [this] {
             // An ordinary file stands where a parent folder is needed, so no folder can be made
             // beneath it.
             QFile blocker(path(u"not_a_folder"_qs));
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             session().print_folder = path(u"not_a_folder/print"_qs);
         },
         u""},
        {"no browser can be started",
         [this] {
             // A usable folder again, so the page gets written and only the missing opener fails;
             // the error must then mention the .html file.
             session().print_folder = path(u"print"_qs);
             ASSERT_TRUE(remove_program(bin, u"xdg-open"_qs));
         },
         u".html"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.what);
        c.spoil();
        // Cleared for each case, so that the size check counts this failure's message alone.
        ask.asked.clear();
        again.count->setText(u"1"_qs);
        EXPECT_FALSE(again.open_sheet());
        ASSERT_EQ(ask.asked.size(), 1);
        EXPECT_EQ(ask.asked[0].kind, u"error");
        EXPECT_TRUE(ask.asked[0].text.contains(QString::fromUtf16(c.told)));
    }
}

} // namespace
