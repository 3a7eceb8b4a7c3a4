/*
 * Keeps the products in memory and answers lookups, searches and sorted listings from there. A
 * full read fills the list, on the main connection or through a second one beside it; after that a
 * row hook collects the ids of changed products and sync() rereads just those. Slots are indexes
 * into one vector of rows, shared by both orders and both hash maps, and the slot of a deleted
 * product is used again. Cached ranks and categories are rebuilt when version_ has moved.
 */
#include "codes/catalogue.h"

#include "codes/names.h"
#include "data/db.h"
#include "data/schema.h"
#include "ledger/money.h"

#include <QStringMatcher>
#include <algorithm>
#include <thread>

namespace rf {

namespace {

const QString PRODUCT_SQL = QStringLiteral("select " PRODUCT_COLUMNS " from products p");

// Separates the parts of a product's search text: the code and name, the stock, the category.
constexpr char16_t PART = u'\x1f';

// Beyond this many changed products one full read is quicker than reading them one by one.
constexpr qsizetype ROW_BY_ROW_LIMIT = 2000;

// What a product is searched by: its entry ("code - name", then the stock) and its category,
// each folded, as parts a match must fall within.
QString search_text(const ProductRow& p) {
    // The first two parts are the text of catalogue_entry() cut before the stock, so the two
    // functions have to change together.
    return search_fold(p.code + QStringLiteral(" - ") + p.name) + PART +
           search_fold(QStringLiteral("  (رصيد ") + format_number(p.qty) + QLatin1Char(')')) + PART +
           search_fold(p.cat);
}

} // namespace

QString catalogue_entry(const ProductRow& p) {
    return p.code + QStringLiteral(" - ") + p.name + QStringLiteral("  (رصيد ") + format_number(p.qty) +
           QLatin1Char(')');
}

Catalogue& catalogue() {
    static Catalogue shared;
    return shared;
}

// Null when will_read_all() expects a full read. While a prefetch runs it does not return null:
// sync() waits for the worker and takes its list.
const Catalogue* kept_catalogue() {
    Catalogue& kept = catalogue();
    if (kept.will_read_all()) return nullptr;
    kept.sync();
    return &kept;
}

// A whole list being read on a worker thread.
struct Catalogue::Prefetch {
    std::thread worker;
    List list;
    bool failed = false;
};

// Constructor and destructor are defined here because Prefetch is a complete type only from this
// point, and the unique_ptr to it needs that.
Catalogue::Catalogue() = default;

Catalogue::~Catalogue() {
    if (prefetch_ && prefetch_->worker.joinable()) prefetch_->worker.join();
}

void Catalogue::clear() {
    if (prefetch_) {
        // The worker writes into the Prefetch object, so it must end before that object is freed.
        prefetch_->worker.join();
        prefetch_.reset();
    }
    list_ = List{};
    changed_.clear();
    loaded_ = false;
    haystack_stale_ = true;
    ++version_;
}

// Records what sync() later compares with: the connection, the content generation and
// data_version, which SQLite moves when another connection commits. It must run before the read,
// so that a change made meanwhile shows up as a difference.
void Catalogue::watch() {
    Db& d = db();
    // the hook first: a change made while the list is read is read again at the next sync
    d.set_row_hook([this](const char* table, qint64 id) {
        if (qstrcmp(table, "products") == 0) changed_.insert(id);
    });
    changed_.clear();
    connection_ = d.handle();
    generation_ = content_generation();
    data_version_ = one(d.qr(QStringLiteral("pragma data_version"))).to_int();
}

void Catalogue::prefetch() {
    if (loaded_ || prefetch_ || !has_db()) return;
    watch();
    prefetch_ = std::make_unique<Prefetch>();
    // The worker gets a raw pointer and its own copy of the path, and touches no member of the
    // catalogue. `failed` is read only after the join. An exception leaving the thread would end
    // the program, hence the catch-all.
    prefetch_->worker = std::thread([job = prefetch_.get(), path = db().path()] {
        try {
            Db reader(path, true);
            job->list = read_list(reader);
        } catch (...) {
            job->failed = true;
        }
    });
}

void Catalogue::read_all_beside(const std::function<void(const std::function<void()>& read)>& run) {
    clear();
    watch(); // the hook first: a change made while the list is read is read again at the next sync
    if (db().tx_depth() == 0) db().commit(); // the reader sees every saved product
    List list;
    // `run` must have finished the read when it returns, since the lambda fills a local by
    // reference. If it throws, the catalogue stays empty and unloaded, and the next sync() reads
    // everything.
    run([&list, path = db().path()] {
        Db reader(path, true);
        list = read_list(reader);
    });
    list_ = std::move(list);
    loaded_ = true;
    haystack_stale_ = true;
    ++version_;
}

bool Catalogue::take_prefetch() {
    if (!prefetch_) return false;
    prefetch_->worker.join();
    const std::unique_ptr<Prefetch> done = std::move(prefetch_);
    // loaded_ stays false after a failed read, so sync() goes on to read the list on the main
    // connection.
    if (done->failed) return false;
    list_ = std::move(done->list);
    loaded_ = true;
    haystack_stale_ = true;
    ++version_;
    return true;
}

bool Catalogue::will_read_all() const {
    return !has_db() || (!loaded_ && !prefetch_) || db().handle() != connection_ ||
           generation_ != content_generation() || changed_.size() > ROW_BY_ROW_LIMIT;
}

// Takes over a prefetch first, waiting for it if needed, then either reads everything again or
// only the collected ids. True tells the caller that slots and orders it holds may no longer fit.
// The full read raises version_ through clear().
bool Catalogue::sync() {
    Db& d = db();
    bool changed = take_prefetch();
    const qint64 data_version = one(d.qr(QStringLiteral("pragma data_version"))).to_int();
    if (!loaded_ || d.handle() != connection_ || generation_ != content_generation() ||
        data_version != data_version_ || changed_.size() > ROW_BY_ROW_LIMIT) {
        clear();
        watch();
        list_ = read_list(d);
        loaded_ = true;
        return true;
    }
    if (changed_.isEmpty()) return changed;
    const QSet<qint64> ids = std::exchange(changed_, {});
    for (const qint64 id : ids)
        read_one(id);
    haystack_stale_ = true;
    ++version_;
    return true;
}

Catalogue::Slot Catalogue::make_slot(ProductRow product) {
    Slot s;
    s.product = std::move(product);
    s.entry = catalogue_entry(s.product);
    s.folded = search_text(s.product);
    s.name_key = name_key(s.product.name);
    const QString& code = s.product.code;
    // Only one to eight ASCII digits count: "00123" gives 123, while "12A" and a 13-digit code
    // leave short_code as it was.
    if (!code.isEmpty() && code.size() <= 8 &&
        std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        s.short_code = code.toLongLong();
    return s;
}

// May run on a worker thread, so it fills a list of its own and not the shared one. Rows arrive in
// name order, so at first `order` is simply 0, 1, 2 and so on.
Catalogue::List Catalogue::read_list(Db& d) {
    List list;
    const qint64 expected = one(d.qr(QStringLiteral("select count(*) from products"))).to_int();
    list.rows.reserve(size_t(expected));
    list.order.reserve(size_t(expected));
    list.by_id.reserve(expected);
    list.by_entry.reserve(expected);
    QHash<QString, QString> units; // units and categories, each text once
    // one copy of each unit's and category's text for the whole list
    const auto shared = [&units](QString& text) {
        QString& kept = units[text];
        if (kept.isNull()) kept = text;
        text = kept;
    };
    d.each(PRODUCT_SQL + QStringLiteral(" order by p.name, p.id"), {}, [&](const Row& r) {
        ProductRow p = product_row(r);
        shared(p.unit);
        shared(p.cat);
        Slot s = make_slot(std::move(p));
        const int slot = int(list.rows.size());
        list.by_id.insert(s.product.id, slot);
        list.by_entry.insert(s.entry, slot);
        list.order.push_back(slot);
        list.rows.push_back(std::move(s));
    });
    // the listing order is the name order grouped by category: few categories, so they are
    // ranked once and the products placed by their category's rank
    QStringList cats;
    for (auto it = units.cbegin(); it != units.cend(); ++it)
        cats << it.value();
    cats.sort();
    QHash<QString, int> cat_rank;
    for (int i = 0; i < cats.size(); ++i)
        cat_rank.insert(cats[i], i);
    std::vector<int> rank_of_slot(list.rows.size());
    // A counting sort. Slots 0, 1, 2 in categories B, A, B with ranks 1, 0, 1 give the counts [0,
    // 1, 2], which add up to the starts [0, 1, 3]; placing the slots in name order then gives the
    // listing 1, 0, 2. Units sit in `cats` too, but a rank without products takes no room.
    std::vector<size_t> starts(size_t(cats.size()) + 1, 0);
    for (size_t slot = 0; slot < list.rows.size(); ++slot) {
        rank_of_slot[slot] = cat_rank.value(list.rows[slot].product.cat);
        ++starts[size_t(rank_of_slot[slot]) + 1];
    }
    for (size_t i = 1; i < starts.size(); ++i)
        starts[i] += starts[i - 1];
    list.listing.resize(list.order.size());
    for (const int slot : list.order)
        list.listing[starts[size_t(rank_of_slot[size_t(slot)])]++] = slot;
    return list;
}

// Removing the old row and reading the product again covers an edit, a deletion and a new id
// alike. unplace() must come before the slot is cleared, because it searches by the old name and
// category.
void Catalogue::read_one(qint64 id) {
    if (const auto known = slot_of_id(id)) {
        unplace(*known);
        Slot& s = list_.rows[size_t(*known)];
        list_.by_entry.remove(s.entry);
        list_.by_id.remove(id);
        s = Slot{};
        list_.free_slots.push_back(*known);
    }
    const Rows r = db().qr(PRODUCT_SQL + QStringLiteral(" where p.id=?"), {id});
    if (r.empty()) return; // deleted
    Slot s = make_slot(product_row(r[0]));
    int slot;
    if (list_.free_slots.empty()) {
        slot = int(list_.rows.size());
        list_.rows.push_back(std::move(s));
    } else {
        slot = list_.free_slots.back();
        list_.free_slots.pop_back();
        list_.rows[size_t(slot)] = std::move(s);
    }
    list_.by_id.insert(id, slot);
    list_.by_entry.insert(list_.rows[size_t(slot)].entry, slot);
    place(slot);
}

// The id decides between equal names, so two products never tie and each slot has one definite
// place.
bool Catalogue::before(int a, int b) const {
    const ProductRow& x = list_.rows[size_t(a)].product;
    const ProductRow& y = list_.rows[size_t(b)].product;
    const int c = x.name.compare(y.name);
    return c != 0 ? c < 0 : x.id < y.id;
}

bool Catalogue::before_in_listing(int a, int b) const {
    const int c = list_.rows[size_t(a)].product.cat.compare(list_.rows[size_t(b)].product.cat);
    return c != 0 ? c < 0 : before(a, b);
}

namespace {

template <class Less> void insert_sorted(std::vector<int>& order, int slot, Less less) {
    order.insert(std::lower_bound(order.begin(), order.end(), slot, less), slot);
}

template <class Less> void erase_sorted(std::vector<int>& order, int slot, Less less) {
    const auto at = std::lower_bound(order.begin(), order.end(), slot, less);
    if (at != order.end() && *at == slot) {
        order.erase(at);
        return;
    }
    // not where its order says: the list was sorted by the database's text order, which differs
    // from ours only for rare characters
    order.erase(std::find(order.begin(), order.end(), slot));
}

} // namespace

void Catalogue::place(int slot) {
    insert_sorted(list_.order, slot, [this](int a, int b) { return before(a, b); });
    insert_sorted(list_.listing, slot, [this](int a, int b) { return before_in_listing(a, b); });
}

void Catalogue::unplace(int slot) {
    erase_sorted(list_.order, slot, [this](int a, int b) { return before(a, b); });
    erase_sorted(list_.listing, slot, [this](int a, int b) { return before_in_listing(a, b); });
}

std::optional<int> Catalogue::slot_of_entry(const QString& entry) const {
    const auto it = list_.by_entry.constFind(entry);
    return it == list_.by_entry.constEnd() ? std::nullopt : std::optional<int>(*it);
}

std::optional<int> Catalogue::slot_of_id(qint64 id) const {
    const auto it = list_.by_id.constFind(id);
    return it == list_.by_id.constEnd() ? std::nullopt : std::optional<int>(*it);
}

// Joins the search texts in name order, one per line, and notes where each begins. Lengths 5 and 7
// give starts_ 0, 6 and 14; the extra last entry lets matching() step past the final line.
void Catalogue::build_haystack() const {
    qsizetype size = 0;
    for (const int slot : list_.order)
        size += list_.rows[size_t(slot)].folded.size() + 1;
    haystack_.clear();
    haystack_.reserve(size);
    starts_.clear();
    starts_.reserve(list_.order.size() + 1);
    for (const int slot : list_.order) {
        starts_.push_back(haystack_.size());
        haystack_ += list_.rows[size_t(slot)].folded;
        haystack_ += u'\n';
    }
    starts_.push_back(haystack_.size());
    haystack_stale_ = false;
}

// One search runs over all products' joined text. Results come in name order, each product once,
// since after a hit the search goes on at the next line. An empty text returns every product.
std::vector<int> Catalogue::matching(const QString& typed, SearchIn where) const {
    const bool listing = where == SearchIn::code_name_category;
    QString needle = search_fold(typed.trimmed());
    if (needle.isEmpty()) return list_.order;
    // a pasted line break must not join two entries
    if (needle.contains(u'\n') || needle.contains(PART)) return {};
    if (haystack_stale_) build_haystack();
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    std::vector<int> found;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = matcher.indexIn(haystack_, from);
        if (at < 0) break;
        const auto line =
            std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin() - 1;
        // parts: 0 code and name, 1 stock, 2 category
        const auto part = std::count(haystack_.cbegin() + starts_[size_t(line)],
                                     haystack_.cbegin() + at, QChar(PART));
        // Code and name count in both modes, the category only for the listing, the stock only
        // otherwise. A refused hit moves the search on by one character, as the same product may
        // still match in a part that counts.
        if (part != 0 && (part == 2) != listing) {
            from = at + 1;
            continue;
        }
        found.push_back(list_.order[size_t(line)]);
        from = starts_[size_t(line) + 1];
    }
    return found;
}

void Catalogue::to_listing_order(std::vector<int>& chosen) const {
    // `chosen` must hold distinct slots in use; an equal count then means it is the whole list.
    if (chosen.size() == list_.listing.size()) {
        chosen = list_.listing;
        return;
    }
    if (rank_version_ != version_ || listing_rank_.size() != list_.rows.size()) {
        listing_rank_.assign(list_.rows.size(), 0);
        for (size_t i = 0; i < list_.listing.size(); ++i)
            listing_rank_[size_t(list_.listing[i])] = int(i);
        rank_version_ = version_;
    }
    std::sort(chosen.begin(), chosen.end(),
              [this](int a, int b) { return listing_rank_[size_t(a)] < listing_rank_[size_t(b)]; });
}

const ProductRow* Catalogue::product_named(const QString& name, std::optional<qint64> skip_id) const {
    const QString folded = fold_name(name);
    const uint key = name_key(name);
    const ProductRow* oldest = nullptr;
    // slot order is memory order: the keys are read one after the other
    for (const Slot& s : list_.rows) {
        const ProductRow& p = s.product;
        // The key is compared first and the name folded only when it agrees, so names that fold
        // alike must share one name_key. Id 0 marks an emptied slot. Of two matches with ids 7 and
        // 3, the product with id 3 is returned whatever their slot order.
        if (s.name_key != key || p.id == 0 || (skip_id && p.id == *skip_id) ||
            (oldest && oldest->id < p.id))
            continue;
        if (fold_name(p.name) == folded) oldest = &p;
    }
    return oldest;
}

qint64 Catalogue::largest_short_code() const {
    qint64 largest = 0;
    for (const Slot& s : list_.rows)
        if (s.product.id != 0) largest = std::max(largest, s.short_code);
    return largest;
}

QStringList Catalogue::categories() const {
    // Worked out once per version_; emptied slots have no category and drop out.
    if (categories_version_ != version_) {
        QSet<QString> seen;
        for (const Slot& s : list_.rows)
            if (!s.product.cat.isEmpty()) seen.insert(s.product.cat);
        categories_ = QStringList(seen.cbegin(), seen.cend());
        categories_.sort();
        categories_version_ = version_;
    }
    return categories_;
}

} // namespace rf
