/*
 * Stocks a fresh store with two products and two parties, then lets a test build an invoice from
 * cart lines and post it through the real ledger code. The usual path is line() into state() into
 * post(), after which qty(), bal() or col() read the result back from the database. Questions
 * raised by posting go to the scripted ask, so answers must be queued before post() is called.
 */
#pragma once
// A small shop for ledger tests: products, a customer, a supplier, and invoice states.
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "support/script_ask.h"
#include "support/temp_store.h"

#include <QDate>

namespace rf::test {

class Shop : public TempStore {
  protected:
    void SetUp() override {
        TempStore::SetUp();
        apple = product(QStringLiteral("A1"), QStringLiteral("تفاح"), 10, 5, 8);
        milk = product(QStringLiteral("M1"), QStringLiteral("لبن"), 2, 20, 25);
        cust = party(QStringLiteral("c"), QStringLiteral("أحمد"));
        supp = party(QStringLiteral("s"), QStringLiteral("المورد"));
    }

    qint64 product(const QString& code, const QString& name, double qty, double buy, double sell) {
        q(QStringLiteral("insert into products(code, name, qty, buy, sell) values(?,?,?,?,?)"),
          {code, name, qty, buy, sell});
        return db().last_id();
    }
    qint64 party(const QString& kind, const QString& name, double bal = 0) {
        q(QStringLiteral("insert into parties(kind, name, bal) values(?,?,?)"), {kind, name, bal});
        return db().last_id();
    }
    double col(const QString& sql, const Args& args = {}) { return one(q(sql, args)).to_real(); }
    double qty(qint64 pid) {
        return col(QStringLiteral("select qty from products where id=?"), {pid});
    }
    double bal(qint64 id) {
        return col(QStringLiteral("select bal from parties where id=?"), {id});
    }

    // The product must exist, since its first row is taken unchecked. The price is the caller's
    // and the cost is the recorded one: line(apple, 1, 100) sells at 100 with a cost of 5.
    CartLine line(qint64 pid, double n, double price) {
        const Row r =
            q(QStringLiteral("select code, name, buy from products where id=?"), {pid})[0];
        return CartLine{pid, r[0].to_text(), r[1].to_text(), n, price, r[2].to_real()};
    }
    // With received_text left empty, a cash sale counts as paid in full. The date is the real
    // current day, so a test that sums by date has to ask for today.
    InvoiceState state(const QString& kind, Cart cart, const QString& received_text = {},
                       std::optional<qint64> party = std::nullopt) {
        InvoiceState s;
        s.kind = kind;
        s.cart = std::move(cart);
        s.date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        s.received_text = received_text;
        s.party = party;
        if (party)
            s.party_name =
                one(q(QStringLiteral("select name from parties where id=?"), {*party})).to_text();
        s.method = CASH;
        return s;
    }
    PostResult post(InvoiceState s) { return post_invoice(s, ask); }

    ScriptAsk ask;
    qint64 apple = 0, milk = 0, cust = 0, supp = 0;
};

} // namespace rf::test
