#pragma once
// The owner's reports: each a title, its period, column captions and rows of values as read,
// with summary rows pinned at the end; exported as CSV or .xlsx, printed on A4. Also the
// manual backup of the reports page.
#include "data/db.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace rf {

class WorkProgress;

struct Period {
    QString from, to; // days as stored
};
// A typed period: real days with any digits, from ≤ to; Refusal otherwise.
Period checked_period(const QString& from, const QString& to);

struct Report {
    QString title;
    QString period; // "من 2026-03-01 إلى 2026-03-31", empty for reports without one
    QStringList captions;
    std::vector<Row> rows;
    int pinned = 0;           // the last `pinned` rows are totals: never sorted among the others
    QList<int> text_columns;  // codes and phone numbers: text in a spreadsheet, never numbers
    QList<int> money_columns; // exported rounded to the currency's decimals and shown with them
    QString warning;          // a line under the title (negative stock, sales without cost)
    bool empty() const { return rows.empty(); }
};

Report stock_report();
// Said under the stock value wherever it is shown: how many products stand below zero.
QString negative_stock_warning(qint64 products);
Report low_report();
Report profit_report(const Period& p);
Report balances_report(const QString& kind);
Report top_report(const Period& p);
Report audit_report();
Report moves_report();
// Per day of the period: sales, returns, net, profit, expenses, net profit, tax, invoices,
// average basket; the fast view of a long period.
Report daily_report(const Period& p);
// Sales per cashier and payment method.
Report cashier_report(const Period& p);
// Tax per rate, sales and returns apart.
Report tax_report(const Period& p);
// A product's stock over a period: opening, every movement, closing. Refusal when no product
// has that code.
Report stock_card_report(const QString& code, const Period& p);

// CSV for tools and spreadsheets: UTF-8 with BOM, commas, CRLF; the title and period are not
// in it (the first line is the captions). A text that a spreadsheet would run as a formula
// (starting with "=", "+", "-", "@", a tab or a carriage return) is written with a leading
// apostrophe; numbers stay numbers, money with the currency's decimals.
QByteArray report_csv(const Report& r);
// The report as a workbook: title and period on top, captions in bold, numbers as numbers,
// money rounded to the currency's decimals and shown with them, codes and phones as text.
QByteArray report_xlsx(const Report& r);
// The report as an A4 page: right to left, shop name, title, period, print time, page numbers.
QString report_html(const Report& r);

// "backup_" + today + ".db".
QString manual_backup_name();
// Copies the database at `source` (the live one) to `target` through a temporary file that is
// checked before it replaces anything; refuses the live database itself. Reads on a connection
// of its own, so it may run on a worker thread while the counter works. Throws Refusal, DbError,
// or WorkCancelled when `progress` was asked to stop (and then no file is left).
void manual_backup(const QString& source, const QString& target, WorkProgress* progress = nullptr);

} // namespace rf
