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

const QString PRODUCT_SQL =
    QStringLiteral("select id, code, name, sell, buy, qty, lastbuy, unit from products");

// Beyond this many changed products one full read is quicker than reading them one by one.
constexpr qsizetype ROW_BY_ROW_LIMIT = 2000;

ProdRow product_of(const Row& r) {
    return ProdRow{r[0].to_int(),  r[1].to_text(), r[2].to_text(), r[3].to_real(),
                   r[4].to_real(), r[5].to_real(), r[6].to_real(), r[7].to_text()};
}

} // namespace

QString catalogue_entry(const ProdRow& p) {
    return p.code + QStringLiteral(" - ") + p.name + QStringLiteral("  (رصيد ") + nf(p.qty) +
           QLatin1Char(')');
}

Catalogue& catalogue() {
    static Catalogue shared;
    return shared;
}

// A whole list being read on a worker thread.
struct Catalogue::Prefetch {
    std::thread worker;
    List list;
    bool failed = false;
};

Catalogue::Catalogue() = default;

Catalogue::~Catalogue() {
    if (prefetch_ && prefetch_->worker.joinable()) prefetch_->worker.join();
}

void Catalogue::clear() {
    if (prefetch_) {
        prefetch_->worker.join();
        prefetch_.reset();
    }
    list_ = List{};
    changed_.clear();
    loaded_ = false;
    haystack_stale_ = true;
    ++version_;
}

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
    prefetch_->worker = std::thread([job = prefetch_.get(), path = db().path()] {
        try {
            Db reader(path, true);
            job->list = read_list(reader);
        } catch (...) {
            job->failed = true;
        }
    });
}

bool Catalogue::take_prefetch() {
    if (!prefetch_) return false;
    prefetch_->worker.join();
    const std::unique_ptr<Prefetch> done = std::move(prefetch_);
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

Catalogue::List Catalogue::read_list(Db& d) {
    List list;
    const qint64 expected = one(d.qr(QStringLiteral("select count(*) from products"))).to_int();
    list.rows.reserve(size_t(expected));
    list.order.reserve(size_t(expected));
    list.by_id.reserve(expected);
    list.by_entry.reserve(expected);
    QHash<QString, QString> units; // one copy of each unit's text for the whole list
    d.each(PRODUCT_SQL + QStringLiteral(" order by name, id"), {}, [&](const Row& r) {
        Slot s{product_of(r), {}, {}};
        QString& unit = units[s.product.unit];
        if (unit.isNull()) unit = s.product.unit;
        s.product.unit = unit;
        s.entry = catalogue_entry(s.product);
        s.folded = search_fold(s.entry);
        const int slot = int(list.rows.size());
        list.by_id.insert(s.product.id, slot);
        list.by_entry.insert(s.entry, slot);
        list.order.push_back(slot);
        list.rows.push_back(std::move(s));
    });
    return list;
}

void Catalogue::read_one(qint64 id) {
    if (const auto known = slot_of_id(id)) {
        unplace(*known);
        Slot& s = list_.rows[size_t(*known)];
        list_.by_entry.remove(s.entry);
        list_.by_id.remove(id);
        s = Slot{};
        list_.free_slots.push_back(*known);
    }
    const Rows r = db().qr(PRODUCT_SQL + QStringLiteral(" where id=?"), {id});
    if (r.empty()) return; // deleted
    Slot s{product_of(r[0]), {}, {}};
    s.entry = catalogue_entry(s.product);
    s.folded = search_fold(s.entry);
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

bool Catalogue::before(int a, int b) const {
    const ProdRow& x = list_.rows[size_t(a)].product;
    const ProdRow& y = list_.rows[size_t(b)].product;
    const int c = x.name.compare(y.name);
    return c != 0 ? c < 0 : x.id < y.id;
}

void Catalogue::place(int slot) {
    auto& order = list_.order;
    order.insert(std::lower_bound(order.begin(), order.end(), slot,
                                  [this](int a, int b) { return before(a, b); }),
                 slot);
}

void Catalogue::unplace(int slot) {
    auto& order = list_.order;
    const auto at = std::lower_bound(order.begin(), order.end(), slot,
                                     [this](int a, int b) { return before(a, b); });
    if (at != order.end() && *at == slot) {
        order.erase(at);
        return;
    }
    // not where its order says: the list was sorted by the database's text order, which differs
    // from ours only for rare characters
    order.erase(std::find(order.begin(), order.end(), slot));
}

std::optional<int> Catalogue::slot_of_entry(const QString& entry) const {
    const auto it = list_.by_entry.constFind(entry);
    return it == list_.by_entry.constEnd() ? std::nullopt : std::optional<int>(*it);
}

std::optional<int> Catalogue::slot_of_id(qint64 id) const {
    const auto it = list_.by_id.constFind(id);
    return it == list_.by_id.constEnd() ? std::nullopt : std::optional<int>(*it);
}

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

std::vector<int> Catalogue::matching(const QString& typed) const {
    QString needle = search_fold(typed.trimmed());
    if (needle.isEmpty()) return list_.order;
    // a pasted line break must not join two entries
    if (needle.contains(u'\n')) return {};
    if (haystack_stale_) build_haystack();
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    std::vector<int> found;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = matcher.indexIn(haystack_, from);
        if (at < 0) break;
        const auto line =
            std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin() - 1;
        found.push_back(list_.order[size_t(line)]);
        from = starts_[size_t(line) + 1];
    }
    return found;
}

} // namespace rf
