#pragma once
// A cashier's till session (shift): it opens with the first invoice, payment or expense he
// records and ends with his own close, whatever the clock reads, whatever the invoice numbers do
// and whoever else closes a day meanwhile. Every record he makes carries its session, so his
// close sums exactly what passed through his drawer. A session belongs to a cashier at one
// counter; the shop has one counter for now.
#include <QString>
#include <optional>

namespace rf {

struct TillSession {
    qint64 id = 0;
    QString user;
    QString counter;
    QString opened; // YYYY-MM-DD HH:MM:SS, as the clock read then
};

// The open session of `user` at this program's counter, if any.
std::optional<TillSession> open_session(const QString& user);

// The open session of `user` at this counter, opened now when he has none. Inside the caller's
// transaction, so a record and the session it opened are stored together.
TillSession session_to_record_in(const QString& user);

// The session a record made now belongs to: the logged-in cashier's (opened now when he has
// none); none for the owner and the storekeeper, whose records belong to their days.
std::optional<qint64> session_for_record();

} // namespace rf
