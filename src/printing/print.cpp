/*
 * Turns a stored invoice into a page on disk and gets a browser to print it. print_inv runs the
 * chain: load_inv reads the invoice, inv_html builds the page, write_tmp_html saves it in the
 * session's print folder, and open_printed_page starts a browser on it or falls back to open_page.
 * Failures along the way are thrown as Refusal, but a direct print that fails after its start is
 * reported through DIRECT_PRINT_FAILED.
 */
#include "printing/print.h"

#include "data/session.h"
#include "ledger/labels.h"
#include "ledger/posting.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/settings.h"
#include "data/store.h"
#include "ledger/money.h"
#include "platform/browser.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

namespace rf {

// The stored key comes first and the label second, the reverse of PAPERS.
const Labels PMODES = {
    {QStringLiteral("direct"), QStringLiteral("طباعة مباشرة")},
    {QStringLiteral("preview"), QStringLiteral("معاينة ثم طباعة")},
    {QStringLiteral("none"), QStringLiteral("بدون طباعة")},
};

// Maps a label back to its key. It is filled from PMODES at start-up, so it must stay below PMODES
// in this file: globals of one file are initialised from top to bottom.
const QHash<QString, QString> PMODE_KEY = [] {
    QHash<QString, QString> out;
    for (const auto& [key, label] : PMODES)
        out.insert(label, key);
    return out;
}();

QString print_mode() {
    // An unset mode is passed on as an empty text, which leaves that case to the overload taking a
    // text.
    return print_mode(get(QStringLiteral("printmode")).value_or(QString()));
}


void clean_tmp(int age) {
    // The age is in seconds: 3600 removes pages last changed more than an hour ago.
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-age);
    const QDir dir(session().print_folder);
    if (!dir.exists()) return;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!fi.fileName().endsWith(QLatin1String(".html"))) continue;
        // A page that cannot be removed is skipped without an error and tried again on the next
        // call.
        if (fi.lastModified() < cutoff) QFile::remove(fi.absoluteFilePath());
    }
}

QString write_tmp_html(const QString& page) {
    // It throws and never returns, so the code after each call can rely on the step having worked.
    auto fail = [](const QString& why) {
        throw Refusal(QStringLiteral("تعذّرت كتابة صفحة الطباعة في المجلد المؤقت:\n") +
                      QDir::toNativeSeparators(session().print_folder) + QStringLiteral("\n") + why);
    };
    if (!QDir().mkpath(session().print_folder)) fail(QStringLiteral("لا يمكن إنشاء المجلد"));
    clean_tmp();
    QTemporaryFile f(QDir(session().print_folder).filePath(QStringLiteral("rafoun_XXXXXX.html")));
    // The page must outlive this object, because the browser reads it after the function has
    // returned.
    f.setAutoRemove(false);
    if (!f.open()) fail(f.errorString());
    const QByteArray bytes = page.toUtf8();
    // A half-written page would print a cut receipt: a short write removes the file.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        // The reason is taken before closing and removing the file, since those calls can replace
        // the error text.
        const QString why = f.errorString();
        f.close();
        f.remove();
        fail(why);
    }
    f.close();
    return QFileInfo(f.fileName()).absoluteFilePath();
}

void open_page(const QString& path) {
    if (!platform::open_file(path))
        throw Refusal(QStringLiteral("تعذّر فتح صفحة الطباعة في المتصفح، فلم يُطبع شيء.\n"
                                     "الصفحة محفوظة في:\n") +
                      QDir::toNativeSeparators(path));
}

QString direct_print_failure_text(int status) {
    return QStringLiteral("تعذّرت الطباعة المباشرة: المتصفح توقف دون أن يطبع (رمز %1). الفاتورة "
                          "محفوظة وصفحتها باقية. تأكد من الطابعة ثم اضغط «افتح صفحة الطباعة» "
                          "لتطبعها من المتصفح.")
        .arg(status);
}

std::optional<QString> find_browser() {
    QStringList candidates;
    // Folders are tried in order and Edge before Chrome within each, so Chrome in the first folder
    // still wins over Edge in the second.
    for (const QString& root : platform::browser_folders()) {
        const QDir d(root);
        candidates << d.filePath(QStringLiteral("Microsoft/Edge/Application/msedge.exe"))
                   << d.filePath(QStringLiteral("Google/Chrome/Application/chrome.exe"));
    }
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile()) return QDir::toNativeSeparators(c);
    // installed elsewhere (another drive, a per-user install), as Windows registered it
    if (const QStringList registered = platform::registered_browsers(); !registered.isEmpty())
        return registered.first();
    for (const char* name : {"google-chrome", "chromium", "chromium-browser", "msedge"}) {
        const QString p = platform::find_executable(QString::fromLatin1(name));
        if (!p.isEmpty()) return p;
    }
    return std::nullopt;
}

// Returns true only when a browser was started for direct printing. False means the page was
// opened the ordinary way, either as asked or because no browser was found or started.
bool open_printed_page(const QString& path, bool direct) {
    const QString abs = QFileInfo(path).absoluteFilePath();
    if (direct) {
        if (const auto exe = find_browser()) {
            // A profile of our own keeps kiosk printing away from the user's browser windows.
            const QString profile = QDir(session().data_folder).absoluteFilePath(QStringLiteral("print_profile"));
            const QStringList args = {
                QStringLiteral("--user-data-dir=") + QDir::toNativeSeparators(profile),
                QStringLiteral("--kiosk-printing"),
                QStringLiteral("--no-first-run"),
                QStringLiteral("--no-default-browser-check"),
                QStringLiteral("--disable-extensions"),
                QStringLiteral("--window-size=420,320"),
                QStringLiteral("--app=") + QUrl::fromLocalFile(abs).toString(QUrl::FullyEncoded),
            };
            // The path is captured by value because the callback can run after this function has
            // returned. The hook is checked at that moment, so without one a failure passes
            // silently.
            const auto ended = [abs](bool succeeded, int status) {
                if (succeeded || !DIRECT_PRINT_FAILED) return;
                DIRECT_PRINT_FAILED(abs, direct_print_failure_text(status));
            };
            if (platform::start_watched(*exe, args, ended)) return true;
        }
    }
    open_page(abs);
    return false;
}

// Throws a Refusal when no invoice has this number. The left join keeps an invoice whose party is
// missing.
InvData load_inv(qint64 id) {
    const Rows head =
        q(QStringLiteral("select i.id, i.kind, i.date, p.name, i.total, i.disc, i.paid, i.note, "
                         "i.method, i.usr, i.ts, i.recv, i.party, i.tax, i.trate, "
                         "p.id is not null, p.bal "
                         "from inv i left join parties p on p.id = i.party where i.id = ?"),
          {id});
    if (head.empty()) throw Refusal(QStringLiteral("الفاتورة رقم %1 غير موجودة").arg(id));
    const Row& r = head.front();
    InvData d;
    InvRecord& v = d.inv;
    // Columns are read by position, so a column added in the middle of the select shifts every
    // index after it. Column 15 tells whether the party's row was found.
    const bool party_exists = r[15].to_int() != 0;
    v.id = r[0].to_int();
    v.kind = r[1].to_text();
    v.date = r[2].to_text();
    v.party = party_exists ? r[3].to_text() : CASH;
    v.total = r[4].to_real();
    v.discount = r[5].to_real();
    v.paid = r[6].to_real();
    v.note = r[7].to_text();
    v.method = r[8].to_text();
    v.usr = r[9].to_text();
    v.ts = r[10].to_text();
    v.received = r[11].to_real();
    // The stored party number is kept even when that party's row is gone; only the name falls back
    // to cash.
    if (!r[12].is_null()) v.party_id = r[12].to_int();
    v.tax = r[13].to_real();
    v.trate = r[14].to_real();

    // A line whose product row is gone still prints, so the lines add up to the total.
    for (const Row& l : q(QStringLiteral("select coalesce(p.name, 'صنف محذوف'), it.qty, it.price, "
                                         "p.unit from items it left join products p on p.id = "
                                         "it.prod where it.inv = ? order by it.id"),
                          {id}))
        d.lines.push_back({l[0].to_text(), l[1].to_real(), l[2].to_real(), l[3].to_text()});

    const bool customer_side = v.kind == SALE || v.kind == SALES_RETURN;
    // This is the party's balance at the time of loading, not at the time of the invoice. Supplier
    // invoices and missing parties get none.
    if (customer_side && v.party_id && party_exists) d.bal = round_money(r[16].to_real());
    return d;
}

bool print_inv(qint64 id, bool direct, bool reprint) {
    const InvData d = load_inv(id);
    // A reprint leaves the balance out, as the current one may have moved on since the sale.
    // Paper, footer and shop name come from the settings.
    QString page = inv_html(d.inv, d.lines, reprint ? std::nullopt : d.bal);
    if (reprint) {
        // The copy mark goes right after the opening body tag. The search stops at the first
        // closing bracket, so the tag's attributes must not contain one.
        const qsizetype body = page.indexOf(QLatin1String("<body"));
        const qsizetype open_end = body < 0 ? -1 : page.indexOf(u'>', body);
        if (open_end >= 0)
            page.insert(open_end + 1,
                        QStringLiteral("<div style=\"text-align:center;font-weight:bold;"
                                       "border:1px dashed #000;margin:2px 0\">نسخة</div>"));
    }
    if (direct) {
        // Kiosk printing leaves the window open when the page never reports the end of
        // printing; close it anyway after eight seconds.
        const qsizetype at = page.lastIndexOf(QLatin1String("</body>"));
        // Without a closing body tag the script goes to the end of the page.
        page.insert(at < 0 ? page.size() : at,
                    QStringLiteral("<script>setTimeout(function(){window.close()},8000)</script>"));
    }
    return open_printed_page(write_tmp_html(page), direct);
}

} // namespace rf
