#pragma once
// The day close: the cash that should be in the drawer for one day, or one user's shift, from
// the day's invoices, payments and expenses; and the record of a count.
#include "data/db.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <vector>

namespace rf {

inline const QString ALL_USERS = QStringLiteral("الكل");
inline const QString NO_USER = QStringLiteral("غير محدد"); // rows written without a user

struct DaySums {
    qint64 sales = 0; // number of sale invoices
    double total = 0; // their totals, tax included
    double tax = 0;
    QList<QPair<QString, double>> methods; // paid per method, as the grouped query returns them
    double paid = 0;                       // all methods
    double cash_sales = 0;                 // the cash method
    double cash_in = 0;                    // cash collected from customers
    double other_in = 0;  // collected from customers by other methods: not in the drawer
    double supp_cash = 0; // cash paid to suppliers
    double sret_paid = 0; // refunded on sales returns
    double buy_paid = 0;  // paid on purchases
    double bret_recv = 0; // received on purchase returns
    double exp = 0;       // expenses
    double expected = 0;  // the cash that should be in the drawer, float included; not rounded
};

// The users a close can be made for: "الكل", then every user found on an invoice.
QStringList close_users();

// The day's figures for `user` ("الكل" or empty for everyone), starting from `float_cash`.
DaySums day_sums(const QString& date, const QString& user, double float_cash);

// The summary table: label and value, in the order the drawer is reconciled. `profit` adds the
// day's profit rows (the owner's close of all users).
std::vector<QPair<QString, Value>> summary_rows(const DaySums& s, const QString& date, bool profit);

// Saves one close and remembers the float for the next one, in one transaction. Returns the
// closing's id.
qint64 save_close(const QString& date, const QString& who, double expected, double counted,
                  const QString& note, const QString& float_text);

} // namespace rf
