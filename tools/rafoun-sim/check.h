#pragma once
// The books of a shop must agree with their journals whatever happened to the process: these
// are the checks, each failure one line of the report.
#include <QString>
#include <QStringList>

namespace rf {
class Db;
}

namespace rf::sim {

struct CheckReport {
    QStringList failures;
    QString summary; // what was looked at
};

// Stock equals the sum of its movements and the last quantity after; every balance equals its
// invoices' unpaid parts less its payments; every invoice has lines and every line an invoice;
// no number is both posted and voided; SQLite's integrity check says ok.
CheckReport check_books(Db& d);

} // namespace rf::sim
