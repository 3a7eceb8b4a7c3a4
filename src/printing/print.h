#pragma once
// Every document reaches the printer through a browser: written to a temporary page, then
// either printed at once by a Chromium-family browser in kiosk mode or opened in the default
// browser with its print step.
#include "ledger/labels.h"
#include "printing/invoice_doc.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace rf {

// Print modes of the receipt choice: key, label.
extern const Labels PMODES;
// Label back to key.
extern const QHash<QString, QString> PMODE_KEY;
// The remembered mode from the setting `printmode`; "preview" when missing or unknown.
QString print_mode();

inline constexpr int TMP_AGE = 21600; // six hours: any browser has long loaded the page

// Deletes pages older than `age` seconds; never fails.
void clean_tmp(int age = TMP_AGE);
// Writes the page as UTF-8 to a new uniquely named .html file and returns its full path.
// Throws Refusal with an Arabic message when the file cannot be written.
QString write_tmp_html(const QString& page);

// Opens a written page in the default browser. Throws Refusal with an Arabic message (naming
// the page's file) when the system could not open it.
void open_page(const QString& path);

// A Chromium-family browser (Edge, Chrome, Chromium), or none.
std::optional<QString> find_browser();
// Told when a direct print's browser started but ended in failure (it refused to run, or
// crashed): the page's file, kept for printing again, and what to tell the cashier. Set by the
// main window; called on the interface thread, long after the sale was saved.
inline std::function<void(const QString& page, const QString& message)> DIRECT_PRINT_FAILED;
// What the cashier is told then, with the browser's exit status.
QString direct_print_failure_text(int status);

// Direct: starts the browser in kiosk printing on the page and returns true. Otherwise, or
// when there is no browser or it fails to start, opens the page in the default browser and
// returns false; throws Refusal (open_page) when that fails too.
bool open_printed_page(const QString& path, bool direct);

// A stored invoice as the page prints it: the current names of its party and products, and
// for a sale or sales return with a party that party's current balance.
struct InvData {
    InvRecord inv;
    std::vector<InvLine> lines;
    std::optional<double> bal;
};
// Throws Refusal when there is no such invoice.
InvData load_inv(qint64 id);

// Prints a stored invoice; true only when direct printing was started, false when the page
// was opened in the default browser instead. Throws Refusal when there is no such invoice, the
// page cannot be written, or the default browser could not be opened. A reprint is marked
// "نسخة" and has no balance line: the balance at the time of the sale is not stored.
bool print_inv(qint64 id, bool direct = false, bool reprint = false);

} // namespace rf
