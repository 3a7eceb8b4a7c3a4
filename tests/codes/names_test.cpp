/*
 * Checks how product names are compared and how the default reorder level is read. fold_name
 * brings spellings that count as equal to one form, and same_name compares those forms across the
 * stored products. The database tests work on a temporary store.
 */
#include "codes/names.h"
#include "data/settings.h"
#include "support/temp_store.h"

using namespace rf;

namespace {

TEST(Names, NormFolds) {
    struct Case {
        const char* a;
        const char* b;
    };
    // Runs of blanks, underscores, dashes and slashes become one space, and outer ones vanish.
    const Case same[] = {
        {"زيت  ذرة", "زيت_ذرة"},
        {"زيت - ذرة / كبير", "زيت ذرة كبير"},
        {"\t أرز\n", "ارز"},
        {"إبريق", "ابريق"},
        {"علبة", "علبه"},
        {"مستشفى", "مستشفي"},
        {"Pepsi COLA", "pepsi cola"},
        {"a__b--c//d", "a b c d"},
    };
    for (const Case& c : same)
        EXPECT_EQ(fold_name(QString::fromUtf8(c.a)), fold_name(QString::fromUtf8(c.b))) << c.a;
    EXPECT_EQ(fold_name(QStringLiteral("  Big_Box-A/b ")), u"big box a b");
    // nothing else folds: madda and diacritics keep their meaning
    EXPECT_NE(fold_name(QStringLiteral("آلة")), fold_name(QStringLiteral("الة")));
    EXPECT_NE(fold_name(QStringLiteral("سُكّر")), fold_name(QStringLiteral("سكر")));
    EXPECT_EQ(fold_name(Value(qint64(12))), u"12");
}

class NamesDb : public test::TempStore {
  protected:
    // Ids grow with each insert, so the highest one is the row just added.
    qint64 add(const QString& name) {
        q(QStringLiteral("insert into products(code, name) values(?, ?)"),
          {QStringLiteral("c") + name, name});
        return one(q(QStringLiteral("select max(id) from products"))).to_int();
    }
};

TEST_F(NamesDb, SameNameFindsTheFirstFoldedMatch) {
    const qint64 a = add(QStringLiteral("زيت_ذرة إبريق"));
    EXPECT_EQ(same_name(QStringLiteral("زيت  ذرة ابريق")), u"زيت_ذرة إبريق");
    // The second argument leaves out one product, so a product being edited does not clash with
    // itself.
    EXPECT_EQ(same_name(QStringLiteral("زيت ذرة ابريق"), a), std::nullopt);
    EXPECT_EQ(same_name(QStringLiteral("زيت")), std::nullopt);
    const qint64 b = add(QStringLiteral("زيت ذرة ابريق"));
    EXPECT_EQ(same_name(QStringLiteral("زيت-ذرة-أبريق"), a), u"زيت ذرة ابريق");
    EXPECT_EQ(same_name(QStringLiteral("زيت-ذرة-أبريق"), b), u"زيت_ذرة إبريق");
}

TEST_F(NamesDb, DefaultReorderLevel) {
    EXPECT_EQ(def_minq(), 5);
    // Text that is no finite number falls back to 5, while "0" is a real choice and stays 0.
    const std::pair<const char*, double> cases[] = {
        {"12", 12}, {"2.5", 2.5}, {" 7 ", 7}, {"", 5}, {"abc", 5}, {"nan", 5}, {"inf", 5}, {"0", 0},
    };
    for (const auto& [text, want] : cases) {
        put(QStringLiteral("minq_def"), QString::fromLatin1(text));
        EXPECT_EQ(def_minq(), want) << text;
    }
    // readable inside a transaction, where get() may not run
    Tx tx;
    EXPECT_EQ(def_minq(), 0);
}

} // namespace
