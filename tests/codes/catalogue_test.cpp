// The in-memory product list of the name search: what it reads again and when, and what a
// typed text finds.
#include "codes/catalogue.h"
#include "codes/names.h"
#include "data/schema.h"
#include "support/temp_store.h"

#include <functional>
#include <thread>

using namespace rf;

namespace {

class CatalogueList : public rf::test::TempStore {
  protected:
    qint64 add(const QString& code, const QString& name, double qty = 0) {
        q(u"insert into products(code, name, qty) values(?,?,?)"_qs, {code, name, qty});
        return db().last_id();
    }
    // The entries in the order the search lists them.
    QStringList entries(const std::vector<int>& found) const {
        QStringList out;
        for (const int slot : found)
            out << list.entry(slot);
        return out;
    }
    QStringList all() const { return entries(list.in_name_order()); }

    Catalogue list;
};

TEST_F(CatalogueList, ReadsOnlyWhatChangedAndKeepsTheNameOrder) {
    const qint64 tea = add(u"1"_qs, u"شاي"_qs, 4);
    add(u"2"_qs, u"أرز"_qs, 1.5);
    EXPECT_TRUE(list.sync());
    EXPECT_EQ(all(), (QStringList{u"2 - أرز  (رصيد 1.5)"_qs, u"1 - شاي  (رصيد 4)"_qs}));
    const quint64 version = list.version();
    EXPECT_FALSE(list.sync()); // nothing changed: nothing read, the views keep their lists
    EXPECT_EQ(list.version(), version);

    // a sale, a new product, a renamed one and a deleted one, each read on its own
    q(u"update products set qty = 1 where id=?"_qs, {tea});
    const qint64 sugar = add(u"3"_qs, u"سكر"_qs, 2);
    q(u"update products set name = 'بن' where code='2'"_qs);
    EXPECT_TRUE(list.sync());
    EXPECT_GT(list.version(), version);
    EXPECT_EQ(all(), (QStringList{u"2 - بن  (رصيد 1.5)"_qs, u"3 - سكر  (رصيد 2)"_qs,
                                  u"1 - شاي  (رصيد 1)"_qs}));
    q(u"delete from products where id=?"_qs, {sugar});
    const qint64 oil = add(u"4"_qs, u"زيت"_qs); // may take the deleted one's place in memory
    list.sync();
    EXPECT_EQ(all(), (QStringList{u"2 - بن  (رصيد 1.5)"_qs, u"4 - زيت  (رصيد 0)"_qs,
                                  u"1 - شاي  (رصيد 1)"_qs}));
    EXPECT_EQ(list.product(list.slot_of_entry(u"4 - زيت  (رصيد 0)"_qs).value()).id, oil);

    // a change rolled back leaves the list as the file is
    try {
        Tx tx;
        qr(u"update products set name = 'ملح' where id=?"_qs, {oil});
        throw DbError(u"stop"_qs);
    } catch (const DbError&) {
    }
    list.sync();
    EXPECT_TRUE(list.slot_of_entry(u"4 - زيت  (رصيد 0)"_qs));
}

TEST_F(CatalogueList, AListReadBesideTheScreenMissesNoChange) {
    const qint64 tea = add(u"1"_qs, u"شاي"_qs, 4);
    list.prefetch();
    // the counter writes while the worker reads: whichever state it read, the change is kept
    q(u"update products set qty = 9 where id=?"_qs, {tea});
    add(u"2"_qs, u"أرز"_qs);
    EXPECT_TRUE(list.sync());
    EXPECT_EQ(all(), (QStringList{u"2 - أرز  (رصيد 0)"_qs, u"1 - شاي  (رصيد 9)"_qs}));
    EXPECT_FALSE(list.sync());
}

TEST_F(CatalogueList, AWholeReadBesideAWindowTakesOverARunningPrefetch) {
    const qint64 tea = add(u"1"_qs, u"شاي"_qs, 4);
    list.prefetch(); // the start's read may still run when a restore asks for a whole read
    bool ran_beside = false;
    list.read_all_beside([&](const std::function<void()>& read) {
        q(u"update products set qty = 9 where id=?"_qs, {tea}); // written while it reads
        std::thread worker(read);
        worker.join();
        ran_beside = true;
    });
    EXPECT_TRUE(ran_beside);
    list.sync();
    EXPECT_EQ(all(), (QStringList{u"1 - شاي  (رصيد 9)"_qs}));
}

TEST_F(CatalogueList, ChangesThatBypassThisConnectionAreReadInFull) {
    add(u"1"_qs, u"شاي"_qs);
    list.sync();
    {
        // another program on the same file
        Db other(db().path());
        other.q(u"insert into products(code, name) values('9', 'عسل')"_qs);
    }
    EXPECT_TRUE(list.sync());
    EXPECT_EQ(all().size(), 2);

    // restored content arrives by copying pages into this connection, not row by row
    {
        Db backup(path(u"backup.db"_qs));
        init_schema(backup);
        backup.q(u"insert into products(code, name) values('5', 'تمر')"_qs);
        backup.backup_to(db());
    }
    init_schema(db()); // what a restore does after putting the pages in
    list.sync();
    EXPECT_EQ(all(), QStringList{u"5 - تمر  (رصيد 0)"_qs});

    // a new connection (a restore, a recovery) is read in full too
    const QString path = db().path();
    open_db(path);
    q(u"insert into products(code, name) values('6', 'لبن')"_qs);
    list.sync();
    EXPECT_EQ(all().size(), 2);
}

TEST_F(CatalogueList, TypedTextIsFoldedLikeTheNames) {
    add(u"SKU-12"_qs, u"الأصناف المستوردة"_qs);
    add(u"77"_qs, u"مكرونة إيطالية"_qs);
    add(u"78"_qs, u"شيء مُعلّب"_qs);
    add(u"79"_qs, u"عصير تفاحة"_qs);
    list.sync();
    const struct {
        const char16_t* typed;
        QStringList codes;
    } cases[] = {
        {u"اصناف", {u"SKU-12"_qs}},                          // hamza on the alef
        {u"sku", {u"SKU-12"_qs}},                            // letter case
        {u"ايطاليه", {u"77"_qs}},                            // alef with hamza below, taa marbuta
        {u"معلب", {u"78"_qs}},                               // diacritics
        {u"شئ", {u"78"_qs}},                                 // the hamza's seat
        {u"٧٧", {u"77"_qs}},                                 // Arabic-Indic digits
        {u"  تفاحه ", {u"79"_qs}},                           // blanks around
        {u"", {u"SKU-12"_qs, u"78"_qs, u"79"_qs, u"77"_qs}}, // all, by name
        {u"بطيخ", {}},
    };
    for (const auto& c : cases) {
        QStringList codes;
        for (const int slot : list.matching(QString::fromUtf16(c.typed)))
            codes << list.product(slot).code;
        EXPECT_EQ(codes, c.codes) << QString::fromUtf16(c.typed).toStdString();
    }
    EXPECT_EQ(search_fold(u"الأَصْنافـ"_qs), u"الاصناف");
}

} // namespace

namespace {

// The products screen's view of the same list: by category then name, searched by code, name
// and category; kept in order as products change.
TEST_F(CatalogueList, TheListingIsByCategoryAndSearchesCategories) {
    const auto put_cat = [](qint64 id, const QString& cat) {
        q(u"update products set cat=? where id=?"_qs, {cat, id});
    };
    const qint64 tea = add(u"1"_qs, u"شاي"_qs);
    const qint64 rice = add(u"2"_qs, u"أرز"_qs);
    const qint64 soap = add(u"3"_qs, u"صابون"_qs);
    put_cat(tea, u"مشروبات"_qs);
    put_cat(rice, u"بقالة"_qs);
    put_cat(soap, u"بقالة"_qs);
    const auto names = [this](const std::vector<int>& found) {
        QStringList out;
        for (const int slot : found)
            out << list.product(slot).name;
        return out;
    };
    for (const bool whole : {true, false}) { // read at once, then kept row by row
        SCOPED_TRACE(whole);
        if (whole) list.clear();
        list.sync();
        EXPECT_EQ(names(list.in_listing_order()), (QStringList{u"أرز"_qs, u"صابون"_qs, u"شاي"_qs}));
        std::vector<int> grocery =
            list.matching(u"بقاله"_qs, Catalogue::SearchIn::code_name_category);
        list.to_listing_order(grocery);
        EXPECT_EQ(names(grocery), (QStringList{u"أرز"_qs, u"صابون"_qs}));
        // the counter's search does not look at categories, nor this one at the stock
        EXPECT_TRUE(list.matching(u"بقالة"_qs).empty());
        EXPECT_TRUE(list.matching(u"رصيد"_qs, Catalogue::SearchIn::code_name_category).empty());
        EXPECT_EQ(list.categories(), (QStringList{u"بقالة"_qs, u"مشروبات"_qs}));
        put_cat(tea, u"أ"_qs); // moves first, then back
        list.sync();
        EXPECT_EQ(names(list.in_listing_order()).first(), u"شاي");
        put_cat(tea, u"مشروبات"_qs);
    }
}

// With the list kept in memory, the duplicate-name question and the next automatic code give
// what reading the table gives.
TEST_F(CatalogueList, NamesAndCodesFromMemoryAgreeWithTheTable) {
    add(u"1005"_qs, u"سكر_ناعم"_qs);
    add(u"00099999"_qs, u"أرز"_qs);
    add(u"123456789"_qs, u"زيت"_qs); // nine digits: a manufacturer's code
    add(u"A77"_qs, u"شاى"_qs);
    const qint64 second = add(u"B1"_qs, u"سكر ناعم"_qs);
    const struct {
        const char16_t* typed;
        std::optional<qint64> skip;
        std::optional<QString> found;
    } cases[] = {
        {u" سكر - ناعم ", {}, u"سكر_ناعم"_qs}, // the oldest of two
        {u"شاي", {}, u"شاى"_qs},
        {u"ارز", {}, u"أرز"_qs},
        {u"سكر ناعم", second, u"سكر_ناعم"_qs},
        {u"ملح", {}, std::nullopt},
    };
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        catalogue().clear();
        if (kept) catalogue().sync();
        EXPECT_EQ(kept_catalogue() != nullptr, kept);
        for (const auto& c : cases)
            EXPECT_EQ(same_name(QString::fromUtf16(c.typed), c.skip), c.found);
        EXPECT_EQ(next_code(), u"100000");
    }
    catalogue().clear();
}

} // namespace
