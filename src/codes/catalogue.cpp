#include "codes/catalogue.h"

#include "codes/names.h"
#include "data/db.h"
#include "data/schema.h"
#include "ledger/money.h"

#include <QStringMatcher>
#include <algorithm>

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

void Catalogue::clear() {
    slots_.clear();
    order_.clear();
    free_slots_.clear();
    by_id_.clear();
    by_entry_.clear();
    changed_.clear();
    loaded_ = false;
    ++version_;
}

bool Catalogue::sync() {
    Db& d = db();
    const qint64 data_version = one(d.qr(QStringLiteral("pragma data_version"))).to_int();
    if (!loaded_ || d.handle() != connection_ || generation_ != content_generation() ||
        data_version != data_version_ || changed_.size() > ROW_BY_ROW_LIMIT) {
        read_all();
        connection_ = d.handle();
        generation_ = content_generation();
        data_version_ = data_version;
        return true;
    }
    if (changed_.isEmpty()) return false;
    const QSet<qint64> ids = std::exchange(changed_, {});
    for (const qint64 id : ids) read_one(id);
    ++version_;
    return true;
}

void Catalogue::read_all() {
    clear();
    Db& d = db();
    // the hook first: a change made while reading is read again at the next sync
    d.set_row_hook([this](const char* table, qint64 id) {
        if (qstrcmp(table, "products") == 0) changed_.insert(id);
    });
    QHash<QString, QString> units; // one copy of each unit's text for the whole list
    d.each(PRODUCT_SQL + QStringLiteral(" order by name, id"), {}, [&](const Row& r) {
        Slot s{product_of(r), {}, {}, true};
        QString& unit = units[s.product.unit];
        if (unit.isNull()) unit = s.product.unit;
        s.product.unit = unit;
        s.entry = catalogue_entry(s.product);
        s.folded = search_fold(s.entry);
        const int slot = int(slots_.size());
        by_id_.insert(s.product.id, slot);
        by_entry_.insert(s.entry, slot);
        order_.push_back(slot);
        slots_.push_back(std::move(s));
    });
    changed_.clear();
    loaded_ = true;
}

void Catalogue::read_one(qint64 id) {
    const auto known = slot_of_id(id);
    if (known) {
        unplace(*known);
        Slot& s = slots_[size_t(*known)];
        by_entry_.remove(s.entry);
        by_id_.remove(id);
        s = Slot{};
        free_slots_.push_back(*known);
    }
    const Rows r = db().qr(PRODUCT_SQL + QStringLiteral(" where id=?"), {id});
    if (r.empty()) return; // deleted
    Slot s{product_of(r[0]), {}, {}, true};
    s.entry = catalogue_entry(s.product);
    s.folded = search_fold(s.entry);
    int slot;
    if (free_slots_.empty()) {
        slot = int(slots_.size());
        slots_.push_back(std::move(s));
    } else {
        slot = free_slots_.back();
        free_slots_.pop_back();
        slots_[size_t(slot)] = std::move(s);
    }
    by_id_.insert(id, slot);
    by_entry_.insert(slots_[size_t(slot)].entry, slot);
    place(slot);
}

bool Catalogue::before(int a, int b) const {
    const ProdRow& x = slots_[size_t(a)].product;
    const ProdRow& y = slots_[size_t(b)].product;
    const int c = x.name.compare(y.name);
    return c != 0 ? c < 0 : x.id < y.id;
}

void Catalogue::place(int slot) {
    const auto at = std::lower_bound(order_.begin(), order_.end(), slot,
                                     [this](int a, int b) { return before(a, b); });
    order_.insert(at, slot);
}

void Catalogue::unplace(int slot) {
    const auto at = std::lower_bound(order_.begin(), order_.end(), slot,
                                     [this](int a, int b) { return before(a, b); });
    if (at != order_.end() && *at == slot) {
        order_.erase(at);
        return;
    }
    // not where its order says: the list was sorted by the database's text order, which differs
    // from ours only for rare characters
    order_.erase(std::find(order_.begin(), order_.end(), slot));
}

std::optional<int> Catalogue::slot_of_entry(const QString& entry) const {
    const auto it = by_entry_.constFind(entry);
    return it == by_entry_.constEnd() ? std::nullopt : std::optional<int>(*it);
}

std::optional<int> Catalogue::slot_of_id(qint64 id) const {
    const auto it = by_id_.constFind(id);
    return it == by_id_.constEnd() ? std::nullopt : std::optional<int>(*it);
}

std::vector<int> Catalogue::matching(const QString& typed) const {
    const QString needle = search_fold(typed.trimmed());
    if (needle.isEmpty()) return order_;
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    std::vector<int> found;
    for (const int slot : order_)
        if (matcher.indexIn(slots_[size_t(slot)].folded) >= 0) found.push_back(slot);
    return found;
}

} // namespace rf
