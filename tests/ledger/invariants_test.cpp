// A few hundred random operations on a small shop; after each one the books must still agree.
#include "data/session.h"
#include "ledger/voids.h"
#include "security/passwords.h"
#include "support/shop.h"

#include <random>
#include <set>

using namespace rf;

namespace {

// Holds the shop's products and parties, and the rules that tie stored totals to the rows they
// come from.
class Invariants : public rf::test::Shop {
  protected:
    void SetUp() override {
        Shop::SetUp();
        // start from nothing so that every unit of stock has its movement
        q(u"delete from products"_qs);
        for (int i = 0; i < 6; ++i)
            prods.push_back(product(QStringLiteral("P%1").arg(i), QStringLiteral("صنف %1").arg(i),
                                    0, 0, 10 + i));
        parties = {cust, supp, party(u"c"_qs, u"منى"_qs), party(u"s"_qs, u"شركة"_qs)};
        // The same password is among the prepared answers below, so an approval that asks for it
        // can succeed.
        set_password(u"1234"_qs);
    }

    // Recomputes stock and balances from their movements and compares them with the stored
    // figures; `step` names the operation in a failure.
    void check_books(const std::string& step) {
        for (qint64 p : prods) {
            const double moved =
                col(u"select coalesce(sum(qty_change), 0) from stock_moves where prod=?"_qs, {p});
            ASSERT_NEAR(qty(p), moved, 1e-6) << step;
            const Rows last = q(
                u"select qty_after from stock_moves where prod=? order by id desc limit 1"_qs, {p});
            // A product that has not moved has no last row, and the sum above already holds its
            // stock to zero.
            if (!last.empty()) {
                ASSERT_NEAR(last[0][0].to_real(), qty(p), 1e-9) << step;
            }
        }
        for (qint64 p : parties) {
            // Sales and purchases add their unpaid part and returns subtract theirs; later
            // payments are then taken off. A sale of 100 with 60 paid and a payment of 15 leaves
            // 40 - 15 = 25.
            const double owed =
                col(u"select coalesce(sum(case when kind in ('sale','buy') then 1 else -1 end * "
                    u"(total - paid)), 0) from inv where party=?"_qs,
                    {p});
            const double paid =
                col(u"select coalesce(sum(amount), 0) from pay where party=?"_qs, {p});
            ASSERT_NEAR(bal(p), owed - paid, 1e-6) << step;
        }
        ASSERT_EQ(col(u"select count(*) from inv where not exists "
                      u"(select 1 from items where items.inv = inv.id)"_qs),
                  0)
            << step;
        // A voided invoice must have left inv: an id found in both tables would be counted twice
        // over.
        ASSERT_EQ(col(u"select count(*) from inv join inv_void using(id)"_qs), 0) << step;
    }

    std::vector<qint64> prods, parties;
};

TEST_F(Invariants, HoldAfterEveryOperation) {
    // The fixed seed repeats the choices made through pick. Rows chosen by SQL's random() do not
    // follow it.
    std::mt19937 rng(20261216);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const QStringList kinds{u"sale"_qs, u"buy"_qs, u"sret"_qs, u"bret"_qs};
    const QStringList roles{u"owner"_qs, u"keeper"_qs, u"cashier"_qs};
    std::set<qint64> numbers;
    int saved = 0, refused = 0;

    for (int step = 0; step < 400; ++step) {
        session().role = roles[pick(3)];
        // A full dump, so that a refused operation can be shown to have left no trace.
        const QString before = rf::test::dump(db());
        bool changed = true;
        // 0 to 5 post an invoice, 6 voids one, 7 edits a payment, 8 cancels one and 9 adjusts
        // stock.
        const int op = pick(10);
        if (op < 6) {
            const QString kind = kinds[pick(4)];
            Cart cart;
            // Counts down to and including 0, so a cart has one to four lines and is not empty.
            for (int n = pick(4); n >= 0; --n)
                cart.push_back(line(prods[pick(6)], 1 + pick(5) * 0.5, 1 + pick(40)));
            std::optional<qint64> who;
            if (pick(2)) {
                const qint64 p = parties[pick(4)];
                const bool cust_kind =
                    one(q(u"select kind from parties where id=?"_qs, {p})).to_text() == u"c";
                // A party of the wrong side is dropped and the invoice goes on without one.
                if (cust_kind == customer_side(kind)) who = p;
            }
            // Covers nothing typed, zero, part payment, excess and text that is no number.
            const QString recv_opts[] = {{}, u"0"_qs, u"5"_qs, u"1000"_qs, u"abc"_qs, u"37.5"_qs};
            auto s = state(kind, cart, recv_opts[pick(6)], who);
            s.discount_text = QStringList{{}, {}, {}, u"5%"_qs, u"2"_qs, u"-1"_qs, u"99999"_qs}[pick(7)];
            s.keep_change = pick(2);
            if (kind == u"sret" && pick(2)) {
                const Rows sales =
                    q(u"select id from inv where kind='sale' order by random() limit 1"_qs);
                if (!sales.empty()) s.original_number = sales[0][0].to_text();
            }
            ask.answers = {pick(2) == 1, QVariant(pick(3) - 1), u"1234"_qs};
            const PostResult r = post_invoice(s, ask);
            // the owner's answer to an approval is recorded whether or not the sale is saved;
            // the books compared below are the rest
            q(u"delete from audit where action='موافقة المالك'"_qs);
            // This row and the audit id counter are reset as well, since either would show up as a
            // difference in the dump. Deleting rows alone does not turn the counter back.
            q(u"delete from settings where k='login_guard'"_qs);
            q(u"update sqlite_sequence set seq=(select coalesce(max(id), 0) from audit) "
              "where name='audit'"_qs);
            changed = r.saved;
            if (r.saved) {
                // Ids are collected over the whole run, so a number freed by a void must not come
                // back.
                ASSERT_TRUE(numbers.insert(r.id).second) << "number reused: " << r.id;
                ++saved;
            }
        } else {
            try {
                if (op == 6) {
                    // With no invoice yet, id 1 is tried anyway, so the call is made on an empty
                    // table too. One reason in four is blank.
                    const Rows ids = q(u"select id from inv order by random() limit 1"_qs);
                    void_invoice(ids.empty() ? 1 : ids[0][0].to_int(),
                                 pick(4) ? u"سبب"_qs : u" "_qs);
                } else if (op == 7) {
                    const Rows ids = q(u"select id from pay order by random() limit 1"_qs);
                    pay_edit(ids.empty() ? 1 : ids[0][0].to_int(), pick(50), session().methods[pick(2)]);
                } else if (op == 8) {
                    const Rows ids = q(u"select id from pay order by random() limit 1"_qs);
                    pay_cancel(ids.empty() ? 1 : ids[0][0].to_int(), pick(3) ? u"سبب"_qs : u""_qs);
                } else {
                    // The figure runs from -5 to 14, so negative counts are tried as well.
                    adjust_stock(prods[pick(6)], pick(20) - 5, u"جرد"_qs);
                }
            } catch (const Refusal&) {
                changed = false;
            }
        }
        // Refusals arrive in two ways, as an unsaved result or as a Refusal exception, and both
        // must leave the data as it was.
        if (!changed) {
            ++refused;
            ASSERT_EQ(rf::test::dump(db()), before)
                << "refused operation changed the file at " << step;
        }
        check_books("step " + std::to_string(step));
    }
    // the workload must have exercised both sides
    EXPECT_GT(saved, 50);
    // Without these floors, a run that refused or accepted nearly everything would pass while
    // testing little.
    EXPECT_GT(refused, 20);
}

} // namespace
