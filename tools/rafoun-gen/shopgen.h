#pragma once
// A shop that works: its catalogue and its daily operations, made through the same core calls
// the screens use, so that journals, balances and numbers agree as in a real shop. Shared by the
// shop generator and the activity simulator.
#include "data/ask.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace rf::gen {

// A small generator of our own: the standard distributions differ between libraries, and a
// seed must give the same shop everywhere.
class Rng {
  public:
    explicit Rng(std::uint64_t seed);
    std::uint64_t next();
    int below(int n);                   // 0 .. n-1
    double unit();                      // [0, 1)
    double range(double lo, double hi); // [lo, hi)
    bool chance(double p) { return unit() < p; }
    template <class T> const T& pick(const std::vector<T>& v) { return v[below(int(v.size()))]; }
    const QString& pick(const QStringList& v) { return v[below(int(v.size()))]; }

  private:
    std::uint64_t s_[4];
};

// Answers the questions of an operation without a window: yes to confirmations, the prepared
// option to a choice, the prepared password, nothing to text. Counts the refusals it was shown.
struct ToolAsk : Ask {
    int choice = 0;
    QString owner_pw;
    int refusals = 0;
    QString last; // the last refusal, for reports

    void warn(const QString& t, const QString& x) override { refused(t, x); }
    void error(const QString& t, const QString& x) override { refused(t, x); }
    void info(const QString&, const QString&) override {}
    bool yes_no(const QString&, const QString&) override { return true; }
    std::optional<bool> yes_no_cancel(const QString&, const QString&) override { return true; }
    std::optional<int> choose(const QString&, const QString&, const QList<Choice>&) override {
        return choice;
    }
    std::optional<QString> password(const QString&, const QString&) override { return owner_pw; }
    std::optional<QString> text(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> open_file(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }

  private:
    void refused(const QString& t, const QString& x) {
        ++refusals;
        last = t + QStringLiteral(": ") + x;
    }
};

// One product as the counter knows it: the codes a scanner may read for it.
struct Item {
    qint64 id = 0;
    QString code;
    QStringList extra; // extra barcodes
    int plu = 0;       // scale code of a product sold by weight, else 0
};

struct Catalogue {
    std::vector<Item> items;
    std::vector<qint64> customers, suppliers;
    QStringList cashiers;
};

// Settings of a fresh shop: name, payment methods, scale barcodes on with the default rules,
// and, when given, the password of every role.
void shop_settings(Rng& rng, const QString& password, const QStringList& cashiers);

// `n` products as the products screen enters them, a tenth with extra barcodes and about one in
// a hundred sold by weight, each with its opening stock as a movement. Products are written in
// batches, one transaction each, and `tick` is called after each batch with the count so far.
void add_products(int n, Rng& rng, const std::function<void(int)>& tick = {});
void add_parties(int customers, int suppliers, Rng& rng);
QStringList cashier_names(int n);

// What the counter needs to know of the shop to scan it.
Catalogue load_catalogue(const QStringList& cashiers = {});

// The shop's day-to-day operations. Each one is a complete user action: one transaction, or
// nothing when it was refused. They return true when something was stored.
class Activity {
  public:
    Activity(Rng& rng, Catalogue& cat, ToolAsk& ask);

    // A sale scanned at the counter; its number of lines goes to `lines`.
    bool sale(int& lines);
    // Restocking from a supplier: products at or below their reorder level, and a few more.
    bool purchase(int& lines);
    bool sales_return(int& lines);
    bool purchase_return(int& lines);
    bool void_recent();
    bool customer_payment();
    bool supplier_payment();
    bool fix_payment(); // an edit or a cancellation of a recent payment
    bool expense(bool monthly);
    bool stock_count();
    // The day close of `user` ("الكل" for everyone) with a count close to the expected cash.
    bool close_day(const QString& date, const QString& user);

    // Who works now: a cashier at the counter, the owner or the storekeeper in the back office.
    void as_cashier();
    void as_owner();
    void as_keeper();

    std::deque<qint64> recent_sales, recent_buys, recent_invoices, recent_payments;
    QStringList day_users; // cashiers who worked today

  private:
    QString scan_code(const Item& it);
    const Item& popular();
    std::optional<qint64> pick_party(bool customers);
    QString today() const;
    void remember(std::deque<qint64>& q, qint64 id);

    Rng& rng_;
    Catalogue& cat_;
    ToolAsk& ask_;
    std::vector<int> rank_; // popularity rank -> catalogue index
};

} // namespace rf::gen
