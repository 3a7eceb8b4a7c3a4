/*
 * Keeps a till session as a row of shifts that stays open while closed is null; session_for_record
 * asks session_to_record_in, which reuses the row open_session finds and inserts one only when
 * there is none.
 */
#include "ledger/shifts.h"

#include "data/db.h"
#include "data/session.h"
#include "data/till_counter.h"
#include "ledger/journal.h"

namespace rf {

std::optional<TillSession> open_session(const QString& user) {
    // Should several rows be open, the one with the highest id is taken.
    const Rows r = qr(QStringLiteral("select id, opened from shifts where usr=? and counter=? and "
                                     "closed is null order by id desc limit 1"),
                      {user, THIS_COUNTER});
    if (r.empty()) return std::nullopt;
    return TillSession{r[0][0].to_int(), user, THIS_COUNTER, r[0][1].to_text()};
}

TillSession session_to_record_in(const QString& user) {
    if (auto open = open_session(user)) return *open;
    TillSession s{0, user, THIS_COUNTER, now_ts()};
    qr(QStringLiteral("insert into shifts(usr, counter, opened) values(?, ?, ?)"),
       {s.user, s.counter, s.opened});
    // The id stays 0 until here, so this must directly follow the insert.
    s.id = db().last_id();
    return s;
}

std::optional<qint64> session_for_record() {
    // Tested before the lookup, which may insert: other roles open no session.
    if (session().role != CASHIER) return std::nullopt;
    return session_to_record_in(who_name()).id;
}

} // namespace rf
