/*
 * Checks that category choices put the stored categories before those found on products, without
 * blanks or repeats, and fall back to a single default in an empty store.
 */
#include "products/categories.h"
#include "data/db.h"
#include "data/settings.h"
#include "support/temp_store.h"

using namespace rf;

namespace {

using Categories = rf::test::TempStore;

TEST_F(Categories, StoredFirstThenProductsOnce) {
    EXPECT_EQ(category_choices(), QStringList{u"عام"_qs});
    q(u"insert into products(code, cat) values('1', 'ألبان'), ('2', 'مشروبات'), ('3', ''),"
      u" ('4', 'بقالة'), ('5', 'ألبان')"_qs);
    // The empty piece between the bars is dropped, and مشروبات, also on product 2, is listed once.
    put(u"cats"_qs, u"مشروبات||زيوت"_qs);
    EXPECT_EQ(category_choices(),
              (QStringList{u"مشروبات"_qs, u"زيوت"_qs, u"ألبان"_qs, u"بقالة"_qs}));
}

} // namespace
