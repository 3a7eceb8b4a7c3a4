/*
 * Checks the way from a page to a browser: write_tmp_html and clean_tmp look after the print
 * folder, find_browser picks a program, open_printed_page starts it or falls back to the default
 * browser, and print_inv runs the whole path from database rows. Programs are scripts from
 * fake_exe that record their arguments, and started tells whether one ran and with what. A record
 * stays until it is removed, so a test that expects a second launch of the same name deletes the
 * first record. Environment variables and session fields decide what the tested code finds.
 */
#include "support/printing_fixture.h"

#include "data/ask.h"
#include "data/session.h"
#include "data/settings.h"
#include "printing/print.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace rf::test {
namespace {

class PrintPipeline : public PrintStore {
  protected:
    // Puts a page of a given age into the print folder and returns its path. The folder is created
    // first, as no page may have been written yet.
    QString page_at(const QString& name, qint64 hours_ago) {
        QDir().mkpath(session().print_folder);
        QFile f(QDir(session().print_folder).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush(); // or closing would stamp the file anew
        // Qt sets the time on an open file, hence before close. Seven hours become -25200 seconds
        // from now.
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-hours_ago * 3600),
                                  QFileDevice::FileModificationTime));
        f.close();
        return f.fileName();
    }
};

// The default age limit lies between the 5 and 7 hours used here. The other two files are as old
// as the page that goes, so they show that age alone is not enough: the name must end in .html.
TEST_F(PrintPipeline, TemporaryPagesAgeOut) {
    const QString old_page = page_at(QStringLiteral("a.html"), 7);
    const QString young_page = page_at(QStringLiteral("b.html"), 5);
    const QString old_other = page_at(QStringLiteral("c.txt"), 7);
    const QString old_lookalike = page_at(QStringLiteral("d.html.bak"), 7);

    // Arabic, a dash and a euro sign, so reading the page back also checks its encoding.
    const QString page = QStringLiteral("<p>فاتورة – ١٢٣ €</p>");
    // Writing a page is what clears out the old ones; the test has not called clean_tmp up to
    // here.
    const QString first = write_tmp_html(page);
    const QString second = write_tmp_html(page);

    EXPECT_FALSE(QFile::exists(old_page));
    EXPECT_TRUE(QFile::exists(young_page));
    EXPECT_TRUE(QFile::exists(old_other));
    EXPECT_TRUE(QFile::exists(old_lookalike));

    // The same content twice must still give two files, so a second print cannot overwrite a page
    // a browser has yet to load.
    EXPECT_NE(first, second);
    for (const QString& p : {first, second}) {
        EXPECT_TRUE(QDir::isAbsolutePath(p));
        EXPECT_TRUE(p.endsWith(QLatin1String(".html")));
        EXPECT_EQ(QFileInfo(p).absolutePath(), QDir(session().print_folder).absolutePath());
        EXPECT_EQ(read_text(p), page);
    }

    // The limit is in seconds: at 4 hours the 5-hour page is now too old, while the one just
    // written stays.
    clean_tmp(4 * 3600);
    EXPECT_FALSE(QFile::exists(young_page));
    EXPECT_TRUE(QFile::exists(first));
}

// Cleaning must neither fail nor create the folder, with the default limit as well as with zero.
TEST_F(PrintPipeline, CleaningAMissingFolderDoesNothing) {
    session().print_folder = path(QStringLiteral("nowhere"));
    clean_tmp();
    clean_tmp(0);
    EXPECT_FALSE(QFileInfo::exists(session().print_folder));
}

TEST_F(PrintPipeline, UnwritableFolderIsRefusedInArabic) {
    QFile blocker(path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a plain file cannot be created by anyone, not even by root, whom mere
    // permissions would not stop.
    session().print_folder = path(QStringLiteral("blocker/print"));
    try {
        write_tmp_html(QStringLiteral("<p></p>"));
        FAIL() << "no refusal";
    } catch (const Refusal& r) {
        EXPECT_TRUE(r.msg.startsWith(QStringLiteral("تعذّرت كتابة صفحة الطباعة")))
            << r.msg.toStdString();
        // The message names the folder in the system's own notation, so the user can find it.
        EXPECT_TRUE(r.msg.contains(QDir::toNativeSeparators(session().print_folder)));
    }
}

// One set of installed programs and the one that must be picked from it.
struct BrowserCase {
    const char* what;
    QStringList files; // relative to the test folder; "bin/..." are on the search path
    QStringList dirs;  // folders that merely carry a browser's name
    QString expected;  // relative to the test folder; empty: none
};

// The place outranks the brand: Chrome under ProgramFiles beats Edge under ProgramFiles(x86), and
// the user's own Chrome beats Chromium on the search path. Within one program folder Edge comes
// first, while on the search path google-chrome precedes chromium, and chromium precedes msedge.
TEST_F(PrintPipeline, BrowserDiscovery) {
    const QString edge = QStringLiteral("Microsoft/Edge/Application/msedge.exe");
    const QString chrome = QStringLiteral("Google/Chrome/Application/chrome.exe");
    const std::vector<BrowserCase> cases = {
        {"Edge before Chrome in the same folder",
         {QStringLiteral("pf/") + chrome, QStringLiteral("pf/") + edge},
         {},
         QStringLiteral("pf/") + edge},
        {"the 64-bit folder before the 32-bit one",
         {QStringLiteral("pf86/") + edge, QStringLiteral("pf/") + chrome},
         {},
         QStringLiteral("pf/") + chrome},
        {"the user's own installation",
         {QStringLiteral("local/") + chrome, QStringLiteral("bin/chromium")},
         {},
         QStringLiteral("local/") + chrome},
        {"Chromium on the search path",
         {QStringLiteral("bin/msedge"), QStringLiteral("bin/chromium")},
         {},
         QStringLiteral("bin/chromium")},
        {"search path order",
         {QStringLiteral("bin/chromium-browser"), QStringLiteral("bin/google-chrome"),
          QStringLiteral("bin/chromium")},
         {},
         QStringLiteral("bin/google-chrome")},
        {"a folder is not a browser",
         {QStringLiteral("bin/msedge")},
         {QStringLiteral("pf/") + edge},
         QStringLiteral("bin/msedge")},
        {"no browser at all", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case, so programs planted for an earlier one cannot be found.
        QTemporaryDir root;
        // Overrides what the fixture set up, for this case; TearDown restores the saved values
        // after the test.
        qputenv("ProgramFiles", QFile::encodeName(root.filePath(QStringLiteral("pf"))));
        qputenv("ProgramFiles(x86)", QFile::encodeName(root.filePath(QStringLiteral("pf86"))));
        qputenv("LocalAppData", QFile::encodeName(root.filePath(QStringLiteral("local"))));
        qputenv("PATH", QFile::encodeName(root.filePath(QStringLiteral("bin"))));
        for (const QString& f : c.files) {
            const QFileInfo fi(root.filePath(f));
            fake_exe(fi.absolutePath(), fi.fileName());
        }
        // A folder named msedge.exe passes a plain existence check, so the search has to ask for a
        // file.
        for (const QString& d : c.dirs)
            QDir().mkpath(root.filePath(d));
        const auto found = find_browser();
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(found) << found->toStdString();
        } else {
            const QFileInfo expected(root.filePath(c.expected));
            // Separators are evened out first, as the found path may use native ones. Finding
            // nothing becomes a null string, which fails the comparison instead of reading an
            // empty optional.
            EXPECT_EQ(QDir::fromNativeSeparators(found.value_or(QString())),
                      program_path(expected.absolutePath(), expected.fileName()));
        }
    }
}

#ifdef Q_OS_WIN
TEST_F(PrintPipeline, BrowserRegisteredElsewhereIsFoundThroughTheRegistry) {
    // Chrome installed on another drive or per user: not under the program folders, but
    // registered in App Paths; a registration whose file is gone is passed over.
    const QString chrome = fake_exe(path(QStringLiteral("D/Apps/Chrome")), u"chrome.exe"_qs);
    // The current user's branch can be written without administrator rights.
    const QString app_paths =
        u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths"_qs;
    QSettings registry(app_paths, QSettings::NativeFormat);
    // In QSettings' native format "Default" addresses a key's default value, which is where App
    // Paths keeps the program's path.
    registry.setValue(u"msedge.exe/Default"_qs,
                      QDir::toNativeSeparators(path(u"gone/msedge.exe"_qs)));
    registry.setValue(u"chrome.exe/Default"_qs, QDir::toNativeSeparators(chrome));
    // Writes the entries out before find_browser looks for them.
    registry.sync();
    const auto found = find_browser();
    // These entries live in the real registry of whoever runs the test, so they go as soon as the
    // search is over.
    registry.remove(u"msedge.exe"_qs);
    registry.remove(u"chrome.exe"_qs);
    registry.sync();
    EXPECT_EQ(QDir::fromNativeSeparators(found.value_or(QString())), chrome);
}
#endif

TEST_F(PrintPipeline, DirectPrintStartsTheBrowserInKioskMode) {
    // The fixture's bin folder is the whole search path and the program folders are unset, so this
    // is the one browser to be found.
    fake_exe(bin, QStringLiteral("chromium"));
    const QString page = write_tmp_html(QStringLiteral("<p>x</p>"));
    EXPECT_TRUE(open_printed_page(page, true));
    const auto args = started(QStringLiteral("chromium"));
    ASSERT_TRUE(args);
    // The whole list is compared, so order counts too. The page comes last as a file URL behind
    // --app=, and the browser gets a profile folder of its own instead of the user's.
    EXPECT_EQ(*args, (QStringList{
                         QStringLiteral("--user-data-dir=") + path(QStringLiteral("print_profile")),
                         QStringLiteral("--kiosk-printing"),
                         QStringLiteral("--no-first-run"),
                         QStringLiteral("--no-default-browser-check"),
                         QStringLiteral("--disable-extensions"),
                         QStringLiteral("--window-size=420,320"),
                         QStringLiteral("--app=") + QUrl::fromLocalFile(page).toString(),
                     }));
    // Shows that the default browser was not opened as well. A passing run sits out the full 300
    // ms, so the wait is kept short.
    EXPECT_FALSE(started(QStringLiteral("xdg-open"), 300));
}

TEST_F(PrintPipeline, ABrowserThatStartsButFailsIsReportedWithThePageKept) {
    fake_exe(bin, QStringLiteral("chromium"));
    QStringList failed_pages, messages;
    // Collects the report of a failed direct print. It refers to the local lists, so it must not
    // outlive this test.
    DIRECT_PRINT_FAILED = [&](const QString& page, const QString& message) {
        failed_pages << page;
        messages << message;
    };
    // qWaitFor keeps the event loop running, so a report that arrives through it can come in, and
    // returns as soon as there is one.
    const auto wait_for_failure = [&](int ms) {
        return QTest::qWaitFor([&] { return !failed_pages.isEmpty(); }, ms);
    };

    // Edge refusing to start ends at once with an error
    qputenv("RAFOUN_TEST_EXIT_STATUS", "21");
    const QString page = write_tmp_html(QStringLiteral("<p>x</p>"));
    EXPECT_TRUE(open_printed_page(page, true)); // started: the sale's screen says printed
    ASSERT_TRUE(wait_for_failure(20000));
    EXPECT_EQ(failed_pages, QStringList{page});
    EXPECT_TRUE(QFile::exists(page)); // there to be printed again
    EXPECT_TRUE(messages.first().startsWith(u"تعذّرت الطباعة المباشرة"));
    EXPECT_TRUE(messages.first().contains(u"(رمز 21)"));

    // a browser that printed and closed says nothing
    failed_pages.clear();
    // Otherwise started would find the record of the first launch and return before the second one
    // has run.
    QFile::remove(record(QStringLiteral("chromium")));
    qputenv("RAFOUN_TEST_EXIT_STATUS", "0");
    EXPECT_TRUE(open_printed_page(write_tmp_html(QStringLiteral("<p>y</p>")), true));
    ASSERT_TRUE(started(QStringLiteral("chromium")));
    EXPECT_FALSE(wait_for_failure(2000)); // it has ended by then
    // Cleared before the lists it refers to go out of scope.
    DIRECT_PRINT_FAILED = {};
}

// In all three cases open_printed_page returns false, its answer for a page that was not printed
// directly, and hands the page to the default browser.
TEST_F(PrintPipeline, FallsBackToTheDefaultBrowser) {
    // A browser that is not runnable is a script without the execute permission: it is found, but
    // starting it fails.
    const struct {
        const char* what;
        bool direct;
        bool browser;
        bool runnable;
    } cases[] = {
        {"direct without any browser", true, false, false},
        {"direct with a browser that cannot start", true, true, false},
        {"preview with a browser installed", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir pf;
        // Edge is planted below this folder, so a case without a browser sees an empty one.
        qputenv("ProgramFiles", QFile::encodeName(pf.path()));
        // Left in place, the record of an earlier case would satisfy started at once.
        QFile::remove(record(QStringLiteral("xdg-open")));
        QFile::remove(record(QStringLiteral("msedge.exe")));
        if (c.browser)
            fake_exe(pf.filePath(QStringLiteral("Microsoft/Edge/Application")),
                     QStringLiteral("msedge.exe"), c.runnable);
        const QString page = write_tmp_html(QStringLiteral("<p>x</p>"));
        EXPECT_FALSE(open_printed_page(page, c.direct));
        // A launch that never comes gives nullopt, which differs from any list, so a timeout fails
        // here.
        EXPECT_EQ(started(QStringLiteral("xdg-open")), QStringList{page});
        // Looked at after xdg-open has left its record, when the choice between the two has been
        // made.
        EXPECT_FALSE(QFile::exists(record(QStringLiteral("msedge.exe"))));
    }
}

// Just the exact keys count: "Direct" with a capital falls back to preview, as does a missing or
// unknown value.
TEST_F(PrintPipeline, PrintModes) {
    const struct {
        std::optional<QString> stored;
        QString key;
    } cases[] = {
        {std::nullopt, QStringLiteral("preview")},
        {QStringLiteral("direct"), QStringLiteral("direct")},
        {QStringLiteral("none"), QStringLiteral("none")},
        {QStringLiteral("preview"), QStringLiteral("preview")},
        {QStringLiteral("Direct"), QStringLiteral("preview")},
        {QString(), QStringLiteral("preview")},
    };
    for (const auto& c : cases) {
        // The missing value has to be the first case, because nothing removes the setting once a
        // later case has stored one.
        if (c.stored) put(QStringLiteral("printmode"), *c.stored);
        EXPECT_EQ(print_mode(), c.key)
            << c.stored.value_or(QStringLiteral("(missing)")).toStdString();
    }
    put(QStringLiteral("printmode"), QStringLiteral("طباعة"));
    EXPECT_EQ(label_of(PMODES, print_mode()), QStringLiteral("معاينة ثم طباعة"));
    // Labels must lead back to their keys, so no two modes may share a label.
    for (const auto& [key, label] : PMODES)
        EXPECT_EQ(PMODE_KEY.value(label), key);
}

class PrintInvoice : public PrintStore {
  protected:
    // An invoice header ready for add_inv. It has no id, since the database hands that out, and
    // the money received equals what was paid, so no change is due.
    InvRecord head(const QString& kind, std::optional<qint64> party, double total, double paid) {
        InvRecord r;
        r.kind = kind;
        r.date = QStringLiteral("2024-05-01");
        r.ts = QStringLiteral("2024-05-01 09:30");
        r.party_id = party;
        r.total = total;
        r.paid = paid;
        r.received = paid;
        r.method = CASH;
        r.usr = QStringLiteral("منى");
        return r;
    }
};

// A balance is loaded for sales and sales returns to a known party. Purchases and their returns
// leave it out though the supplier's stands at 500, and so does a cash sale.
TEST_F(PrintInvoice, PartyAndBalanceOfEveryKind) {
    const qint64 owes = add_party(QStringLiteral("c"), QStringLiteral("سامي"), 60);
    const qint64 ahead = add_party(QStringLiteral("c"), QStringLiteral("هدى"), -25.5);
    const qint64 settled = add_party(QStringLiteral("c"), QStringLiteral("علي"), 0.003);
    const qint64 supplier = add_party(QStringLiteral("s"), QStringLiteral("مورد"), 500);
    const qint64 gone = add_party(QStringLiteral("c"), QStringLiteral("مهاجر"), 80);
    // The same party serves twice: with a null balance in the table below, which must read as 0,
    // and with 0.003 after the loop.
    q(QStringLiteral("update parties set bal = null where id = ?"), {settled});
    const qint64 null_bal = settled;

    const struct {
        const char* what;
        QString kind;
        std::optional<qint64> party;
        QString name;
        std::optional<double> bal;
    } cases[] = {
        {"sale to a customer who owes", QStringLiteral("sale"), owes, QStringLiteral("سامي"), 60},
        {"sale to a customer paid ahead", QStringLiteral("sale"), ahead, QStringLiteral("هدى"),
         -25.5},
        {"sales return with an empty balance", QStringLiteral("sret"), null_bal,
         QStringLiteral("علي"), 0},
        {"purchase", QStringLiteral("buy"), supplier, QStringLiteral("مورد"), std::nullopt},
        {"purchase return", QStringLiteral("bret"), supplier, QStringLiteral("مورد"), std::nullopt},
        {"cash sale", QStringLiteral("sale"), std::nullopt, CASH, std::nullopt},
        {"sale whose customer is gone", QStringLiteral("sale"), gone, CASH, std::nullopt},
    };
    // Deleted before the invoices are made. The invoice still carries the party's id, which
    // load_inv keeps, but with no row to name it the name becomes CASH.
    q(QStringLiteral("delete from parties where id = ?"), {gone});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = add_inv(head(c.kind, c.party, 20, 10), {{QStringLiteral("شاي"), 2, 10}});
        const InvData d = load_inv(id);
        EXPECT_EQ(d.inv.id, id);
        EXPECT_EQ(d.inv.kind, c.kind);
        EXPECT_EQ(d.inv.party, c.name);
        EXPECT_EQ(d.inv.party_id, c.party);
        EXPECT_EQ(d.bal, c.bal);
        ASSERT_EQ(d.lines.size(), 1u);
        EXPECT_EQ(d.lines[0].unit, QStringLiteral("قطعة"));
    }

    // 0.003 rounds to nothing: no balance line on the receipt
    q(QStringLiteral("update parties set bal = 0.003 where id = ?"), {settled});
    const qint64 id = add_inv(head(QStringLiteral("sale"), settled, 20, 10), {});
    const InvData d = load_inv(id);
    // Exactly zero, so the rounding happens in load_inv and not just when the page is written.
    EXPECT_EQ(d.bal, 0.0);
    EXPECT_FALSE(inv_html(d.inv, d.lines, d.bal).contains(QStringLiteral("(الحالي)")));
}

TEST_F(PrintInvoice, ReprintShowsTodaysNamesAndBalance) {
    const qint64 party = add_party(QStringLiteral("c"), QStringLiteral("سامي"), 60);
    InvRecord h = head(QStringLiteral("sale"), party, 150, 90);
    h.tax = 0;
    h.note = QStringLiteral("توصيل");
    const qint64 id = add_inv(h, {{QStringLiteral("شاي"), 2, 50}, {QStringLiteral("سكر"), 1, 50}});
    // Changed after the sale was stored: names and balance must come from today's rows, not from
    // the day of the invoice.
    q(QStringLiteral("update parties set name = 'سامي الخطيب', bal = 10 where id = ?"), {party});
    q(QStringLiteral("update products set name = 'شاي أخضر' where name = 'شاي'"));
    // Null tax fields must load as zero, which makes the page that of an untaxed sale.
    q(QStringLiteral("update inv set tax = null, trate = null where id = ?"), {id});

    const InvData d = load_inv(id);
    EXPECT_EQ(d.inv.party, QStringLiteral("سامي الخطيب"));
    EXPECT_EQ(d.inv.tax, 0.0);
    EXPECT_EQ(d.inv.trate, 0.0);
    EXPECT_EQ(d.inv.note, QStringLiteral("توصيل"));
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_EQ(d.lines[0].name, QStringLiteral("شاي أخضر"));
    EXPECT_EQ(d.lines[1].name, QStringLiteral("سكر"));
    EXPECT_EQ(d.bal, 10.0);

    // False because the page was opened in the default browser and not printed directly.
    EXPECT_FALSE(print_inv(id));
    const auto opened = started(QStringLiteral("xdg-open"));
    ASSERT_TRUE(opened);
    const QString page = read_text(opened->value(0));
    EXPECT_TRUE(page.contains(QStringLiteral("العميل: سامي الخطيب - نقدي")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"nm\">شاي أخضر</div>")));
    EXPECT_TRUE(page.contains(QStringLiteral("رصيدك المستحق (الحالي): 10.00 ج.م")));
    EXPECT_TRUE(page.contains(QStringLiteral(" onload=\"window.print()\"")));
    // The closing timer belongs to direct printing; a page the user looks at must not close by
    // itself.
    EXPECT_FALSE(page.contains(QLatin1String("setTimeout")));
    EXPECT_FALSE(page.contains(QStringLiteral("نسخة")));

    // a reprint from the register is a copy, without today's balance as if it were then
    QFile::remove(record(QStringLiteral("xdg-open")));
    // The second argument turns direct printing off, the third marks the page as a copy.
    EXPECT_FALSE(print_inv(id, false, true));
    const auto reopened = started(QStringLiteral("xdg-open"));
    ASSERT_TRUE(reopened);
    const QString copy = read_text(reopened->value(0));
    EXPECT_TRUE(copy.contains(QStringLiteral(">نسخة</div>")));
    EXPECT_FALSE(copy.contains(QStringLiteral("رصيدك المستحق")));
    EXPECT_TRUE(copy.contains(QStringLiteral("<div class=\"nm\">شاي أخضر</div>")));
}

// The line keeps its own price, so 10 survives the product's deletion, and a fixed text takes the
// place of the lost name.
TEST_F(PrintInvoice, LineOfAProductNoLongerThereStillPrints) {
    const qint64 id = add_inv(head(QStringLiteral("sale"), std::nullopt, 30, 30),
                              {{QStringLiteral("شاي"), 1, 10}, {QStringLiteral("سكر"), 2, 10}});
    q(QStringLiteral("delete from products where name = 'شاي'"));
    const InvData d = load_inv(id);
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_EQ(d.lines[0].name, QStringLiteral("صنف محذوف"));
    EXPECT_EQ(d.lines[0].price, 10.0);
}

TEST_F(PrintInvoice, DirectPrintClosesItsWindowAfterEightSeconds) {
    // print_inv takes no paper, so the stored setting has to reach the page.
    put(QStringLiteral("paper"), QStringLiteral("a4"));
    fake_exe(bin, QStringLiteral("chromium"));
    const qint64 id = add_inv(head(QStringLiteral("sale"), std::nullopt, 20, 20),
                              {{QStringLiteral("شاي"), 2, 10}});
    EXPECT_TRUE(print_inv(id, true));
    const auto args = started(QStringLiteral("chromium"));
    ASSERT_TRUE(args);
    // Seven arguments as in the kiosk test, with the page in the last one.
    ASSERT_EQ(args->size(), 7);
    // Skips the six characters of "--app=" to leave the file URL.
    const QString file = QUrl(args->last().mid(6)).toLocalFile();
    const QString page = read_text(file);
    EXPECT_TRUE(page.contains(QLatin1String("size:A4")));
    // 8000 ms are the eight seconds of the test's name. The onafterprint trigger checked next
    // stays as well, so the window closes on whichever comes first.
    EXPECT_TRUE(page.contains(
        QStringLiteral("<script>setTimeout(function(){window.close()},8000)</script></body>")));
    EXPECT_TRUE(page.contains(QStringLiteral(" onafterprint=\"window.close()\"")));
}

TEST_F(PrintInvoice, AFailedOpeningInTheBrowserIsReported) {
    const qint64 id = add_inv(head(QStringLiteral("sale"), std::nullopt, 20, 20),
                              {{QStringLiteral("شاي"), 2, 10}});
    const struct {
        const char* what;
        bool direct;
        bool broken_browser;
    } cases[] = {
        {"preview", false, false},
        {"direct without any browser", true, false},
        {"direct with a browser that cannot start", true, true},
    };
    // Takes away the recorder that SetUp installed, so the last way to open a page fails too and
    // print_inv has to refuse.
    ASSERT_TRUE(remove_program(bin, QStringLiteral("xdg-open"))); // nothing opens pages
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir pf;
        qputenv("ProgramFiles", QFile::encodeName(pf.path()));
        if (c.broken_browser)
            fake_exe(pf.filePath(QStringLiteral("Microsoft/Edge/Application")),
                     QStringLiteral("msedge.exe"), false);
        try {
            print_inv(id, c.direct);
            // Reached when print_inv returned normally. FAIL leaves the test, so the cases after
            // it do not run.
            FAIL() << "reported as printed";
        } catch (const Refusal& r) {
            EXPECT_TRUE(r.msg.startsWith(u"تعذّر فتح صفحة الطباعة في المتصفح، فلم يُطبع شيء."))
                << r.msg.toStdString();
            // Section -1 is the text after the last newline, so the message must end with the
            // page's path on a line of its own. The file has to be there still, so the user can
            // open it by hand.
            const QString page = r.msg.section(u'\n', -1);
            EXPECT_TRUE(QFile::exists(page)) << page.toStdString();
        }
    }
}

TEST_F(PrintInvoice, UnknownInvoiceIsRefused) {
    try {
        print_inv(999);
        FAIL() << "no refusal";
    } catch (const Refusal& r) {
        EXPECT_EQ(r.msg, QStringLiteral("الفاتورة رقم 999 غير موجودة"));
    }
    // The refusal comes before anything is opened.
    EXPECT_FALSE(started(QStringLiteral("xdg-open"), 300));
}

} // namespace
} // namespace rf::test
