#pragma once
// The product list the counter searches by name, kept in memory for the whole session and kept
// current row by row: a page that shows it reads only what changed since it last looked.
#include "codes/codes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace rf {

class Db;

// How a product stands in the name search: "{code} - {name}  (رصيد {stock})".
QString catalogue_entry(const ProductRow& p);

class Catalogue {
  public:
    Catalogue();
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // Starts reading the whole list on a worker thread with its own connection (after login,
    // while the first page is not yet asked for); the next sync takes it over.
    void prefetch();
    // Brings the list up to date and tells whether anything changed. It reads everything after
    // a new connection, restored content or a change made by another connection (another
    // program on the file), and after a change to more products than re-reading one by one
    // pays for (an import); otherwise only the products this connection changed since the last
    // call. The connection's change hook, set here, keeps that list.
    bool sync();
    // Reads the whole list anew, on a worker thread with its own connection: `run` is handed
    // the read and runs it beside a window, rethrowing what it throws.
    void read_all_beside(const std::function<void(const std::function<void()>& read)>& run);
    // Whether the next sync will read the whole list (a restore, a new connection), as far as
    // it can tell without asking the file.
    bool will_read_all() const;
    // Drops everything; the next sync reads the whole list.
    void clear();

    // Goes up with every change, so a view knows its filtered list is stale.
    quint64 version() const { return version_; }

    // Products in name order, as slots: a slot stays with its product while the product lives.
    const std::vector<int>& in_name_order() const { return list_.order; }
    const ProductRow& product(int slot) const { return list_.rows[size_t(slot)].product; }
    const QString& entry(int slot) const { return list_.rows[size_t(slot)].entry; }

    std::optional<int> slot_of_entry(const QString& entry) const;
    std::optional<int> slot_of_id(qint64 id) const;

    // Products in the products screen's order: by category, then name.
    const std::vector<int>& in_listing_order() const { return list_.listing; }

    // What a search looks in: the counter's entry (code, name and stock), or the products
    // screen's code, name and category.
    enum class SearchIn { entry, code_name_category };
    // The slots, in name order, whose text contains the typed text, both folded for search
    // (letter case, Arabic letter variants, diacritics, digits of any script); all when the
    // text is blank.
    std::vector<int> matching(const QString& typed, SearchIn where = SearchIn::entry) const;
    // Puts slots into the listing order (category, then name).
    void to_listing_order(std::vector<int>& chosen) const;

    // The products' categories, each once, in character order.
    QStringList categories() const;

    // The oldest product whose name folds (_norm) as `name` does, other than `skip_id`.
    const ProductRow* product_named(const QString& name, std::optional<qint64> skip_id) const;
    // The largest code of one to eight digits, as a number; 0 when there is none.
    qint64 largest_short_code() const;

  private:
    struct Slot {
        ProductRow product;
        QString entry;
        QString folded;
        uint name_key = 0;      // hash of the folded name, to find equal names quickly
        qint64 short_code = -1; // the code as a number when it has one to eight digits
    };
    static Slot make_slot(ProductRow product);
    struct List {
        std::vector<Slot> rows;
        std::vector<int> order;   // by name
        std::vector<int> listing; // by category, then name
        std::vector<int> free_slots;
        QHash<qint64, int> by_id;
        QHash<QString, int> by_entry;
    };
    struct Prefetch;

    static List read_list(Db& d);
    // Sets the change hook and notes what the list read next will be compared with.
    void watch();
    bool take_prefetch();
    void read_one(qint64 id);
    void place(int slot);   // into the name order
    void unplace(int slot); // out of it
    bool before(int a, int b) const;
    bool before_in_listing(int a, int b) const;
    void build_haystack() const;

    List list_;
    std::unique_ptr<Prefetch> prefetch_;
    QSet<qint64> changed_;
    sqlite3* connection_ = nullptr;
    quint64 generation_ = 0;
    qint64 data_version_ = -1;
    quint64 version_ = 0;
    bool loaded_ = false;
    // Every folded entry in name order, one per line, searched in one pass.
    mutable QString haystack_;
    mutable std::vector<qsizetype> starts_;
    mutable bool haystack_stale_ = true;
    // each slot's place in the listing order, for sorting what a search found
    mutable std::vector<int> listing_rank_;
    mutable quint64 rank_version_ = ~quint64(0);
    mutable QStringList categories_;
    mutable quint64 categories_version_ = ~quint64(0);
};

// The one list of the process, shared by every screen that searches products.
Catalogue& catalogue();
// That list brought up to date, when a screen keeps it in memory; none when reading the table
// is as quick (the list was never read, or would be read whole).
const Catalogue* kept_catalogue();

} // namespace rf
