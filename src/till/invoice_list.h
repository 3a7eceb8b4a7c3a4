#pragma once
// The owner's register of saved and voided invoices: a period, a kind and a search, read a page
// at a time with the totals of everything the filter finds; the lines of one invoice; and the
// question a void asks.
#include <QDate>
#include <QMap>
#include <QString>
#include <vector>

namespace rf {

struct InvoiceFilter {
    QString from, to; // days as stored, both included; empty for no bound
    QString kind;     // "sale", "buy", "sret", "bret", or empty for every kind
    bool voided = false;
    QString search; // an invoice number, or part of the party's name, the user or the method
};

struct InvoiceRow {
    qint64 id = 0;
    QString kind, when, party;
    double total = 0, paid = 0;
    QString method, usr, note;
};

struct KindTotals {
    qint64 count = 0;
    double total = 0, paid = 0;
};
struct InvoiceTotals {
    qint64 count = 0;
    QMap<QString, KindTotals> by_kind; // per invoice kind
};

inline constexpr int INVOICE_PAGE_ROWS = 300;

// Refuses (Refusal) a bound that is not a real day, or `from` after `to`; returns the filter
// with its days as stored.
InvoiceFilter checked_filter(InvoiceFilter f);
InvoiceTotals invoice_totals(const InvoiceFilter& f);
// The rows from `offset`, newest number first. The party is "نقدي" for a cash invoice and
// "(طرف محذوف)" when its party no longer exists.
std::vector<InvoiceRow> invoice_page(const InvoiceFilter& f, int offset,
                                     int limit = INVOICE_PAGE_ROWS);
// "بيع: 12 فاتورة بإجمالي 1,500.00 | ..." for the totals line.
QString totals_text(const InvoiceTotals& t);

// The quick periods: today, this week (from Saturday), this month; (from, to) as stored.
enum class QuickPeriod { today, week, month };
std::pair<QString, QString> quick_period(QuickPeriod p, const QDate& today);

struct InvoiceLineView {
    QString name;
    double qty = 0, price = 0;
};
std::vector<InvoiceLineView> invoice_lines(qint64 id, bool voided);

// The void question: the invoice named (number, kind, date, party, total) and the warnings a
// void deserves (stock that would fall below zero, a day already closed). Refusal when there is
// no such invoice.
QString void_question(qint64 id);

} // namespace rf
