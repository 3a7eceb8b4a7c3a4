/*
 * Checks how stored text settings end up as values in the shared session. Most tests write raw
 * text with put, run one loader such as load_tax and then read session(), so the loader has to run
 * between the write and the check. Damaged or out-of-range text is expected to finish as a
 * default, a clamped number or a dropped entry, not as an error. The fixture is TempStore under a
 * local alias, which gives the suite its name.
 */
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "support/temp_store.h"

using namespace rf;
using rf::test::TempStore;

namespace {

using Settings = TempStore;

// No loader runs here, so the defaults must already be in the session when the test body begins.
// The nullopt shows that the name comes from no stored row.
TEST_F(Settings, NewShopHasTheDefaults) {
    EXPECT_EQ(get(QStringLiteral("shop")), std::nullopt);
    EXPECT_EQ(session().shop_name, u"اسم المحل");
    EXPECT_EQ(session().currency.name, u"جنيه");
    EXPECT_EQ(session().currency.sym, u"ج.م");
    EXPECT_EQ(session().currency.dec, 2);
    EXPECT_FALSE(session().tax.on);
    EXPECT_EQ(session().tax.name, u"ضريبة القيمة المضافة");
    EXPECT_EQ(session().methods, (QStringList{u"نقدي"_qs, u"بطاقة"_qs}));
    EXPECT_FALSE(session().scale.on);
    // ASSERT, because the lines below index rules[0].
    ASSERT_EQ(session().scale.rules.size(), 1u);
    EXPECT_EQ(session().scale.rules[0].prefixes.size(), 10);
    EXPECT_EQ(session().scale.rules[0].prefixes.front(), u"20");
    EXPECT_EQ(session().scale.rules[0].code_len, 5);
    EXPECT_EQ(session().scale.rules[0].dec, 3);
}

// An empty optional does not equal an empty string, so the first check fails if get reports a
// stored empty text as missing.
TEST_F(Settings, EmptyTextIsNotAbsence) {
    put(QStringLiteral("shop"), QString());
    EXPECT_EQ(get(QStringLiteral("shop")), QString());
    put(QStringLiteral("shop"), QStringLiteral("بقالة"));
    load_shop();
    EXPECT_EQ(session().shop_name, u"بقالة");
}

TEST_F(Settings, CurrencyDecimalsAreClamped) {
    // Numbers are clamped to 0..3, so 7 gives 3 and -1 gives 0, while "abc" and "" fall back to 2.
    const struct {
        const char* stored;
        int dec;
    } cases[] = {{"7", 3}, {"-1", 0}, {"abc", 2}, {"2.0", 2}, {"", 2}, {"0", 0}, {"3", 3}};
    for (const auto& c : cases) {
        put(QStringLiteral("cur_dec"), QString::fromUtf8(c.stored));
        load_currency();
        EXPECT_EQ(session().currency.dec, c.dec) << c.stored;
    }
    put(QStringLiteral("cur_name"), QString());
    load_currency();
    EXPECT_EQ(session().currency.name, u"جنيه");
}

// Tax is on only with both the switch and a rate above zero. tax_on stays "1" throughout, so the
// rate alone flips the result: 0 is off, 150 is clamped to 100 and on.
TEST_F(Settings, TaxNeedsARate) {
    put(QStringLiteral("tax_on"), QStringLiteral("1"));
    put(QStringLiteral("tax_rate"), QStringLiteral("0"));
    put(QStringLiteral("tax_name"), QStringLiteral("   "));
    load_tax();
    EXPECT_FALSE(session().tax.on);
    EXPECT_EQ(session().tax.name, u"ضريبة القيمة المضافة");
    put(QStringLiteral("tax_rate"), QStringLiteral("150"));
    put(QStringLiteral("tax_incl"), QStringLiteral("1"));
    put(QStringLiteral("tax_no"), QStringLiteral(" 123 "));
    load_tax();
    EXPECT_TRUE(session().tax.on);
    EXPECT_EQ(session().tax.rate, 100);
    EXPECT_TRUE(session().tax.incl);
    EXPECT_EQ(session().tax.no, u"123");
    // NaN compares false with every bound, so a plain clamp would let it through; it has to become
    // 0.
    put(QStringLiteral("tax_rate"), QStringLiteral("nan"));
    load_tax();
    EXPECT_EQ(session().tax.rate, 0);
    EXPECT_FALSE(session().tax.on);
}

TEST_F(Settings, MethodsStartWithCashWithoutDuplicates) {
    // Entries are trimmed, then blanks and repeats dropped, and cash is put first even when the
    // list lacks it. An empty array still gives cash, but text that is not an array gives both
    // defaults.
    const struct {
        const char* stored;
        QStringList want;
    } cases[] = {
        {R"(["نقدي", " بطاقة ", "بطاقة", ""])", {u"نقدي"_qs, u"بطاقة"_qs}},
        {"[]", {u"نقدي"_qs}},
        {"not json", {u"نقدي"_qs, u"بطاقة"_qs}},
        {R"({"a": 1})", {u"نقدي"_qs, u"بطاقة"_qs}},
        {R"(["تحويل بنكي", "بطاقة"])", {u"نقدي"_qs, u"تحويل بنكي"_qs, u"بطاقة"_qs}},
    };
    for (const auto& c : cases) {
        put(QStringLiteral("pay_methods"), QString::fromUtf8(c.stored));
        load_methods();
        EXPECT_EQ(session().methods, c.want) << c.stored;
    }
}

TEST_F(Settings, ScaleRulesAreValidatedOneByOne) {
    // The first two rows differ only in val_len: 1 + 6 + 5 = 12 digits is kept, 1 + 6 + 6 = 13 is
    // dropped. A bad element costs only itself, as the last row shows.
    const struct {
        const char* stored;
        size_t kept;
    } cases[] = {
        {R"([{"prefixes": ["2"], "code_len": 6, "val_len": 5, "mode": "w", "dec": 3}])", 1},
        {R"([{"prefixes": ["2"], "code_len": 6, "val_len": 6, "mode": "w", "dec": 3}])", 0},
        {"[]", 0},
        {R"([{"prefixes": "21, 22,x", "code_len": "5", "val_len": 5}])", 1},
        {R"([{"prefixes": [], "code_len": 5, "val_len": 5}])", 0},
        {R"([{"prefixes": ["2"], "code_len": 5.5, "val_len": 5}])", 0},
        {R"([{"prefixes": ["2"], "code_len": 5, "val_len": 5, "dec": 5}])", 0},
        {R"([{"prefixes": ["2"], "code_len": 0, "val_len": 5}])", 0},
        {R"([1, "x", {"prefixes": ["2"], "code_len": 5, "val_len": 5}])", 1},
    };
    for (const auto& c : cases) {
        put(QStringLiteral("scale_rules"), QString::fromUtf8(c.stored));
        load_scale();
        EXPECT_EQ(session().scale.rules.size(), c.kept) << c.stored;
    }
    // Prefixes may be one comma-separated text and lengths may be quoted; "x" is dropped without
    // losing the rule. With no dec given, this rule gets 0.
    put(QStringLiteral("scale_rules"),
        QStringLiteral(R"([{"prefixes": "21, 22,x", "code_len": "5", "val_len": 4, "mode": "p"}])"));
    put(QStringLiteral("scale_on"), QStringLiteral("1"));
    load_scale();
    EXPECT_TRUE(session().scale.on);
    ASSERT_EQ(session().scale.rules.size(), 1u);
    EXPECT_EQ(session().scale.rules[0].prefixes, (QStringList{u"21"_qs, u"22"_qs}));
    EXPECT_EQ(session().scale.rules[0].mode, u'p');
    EXPECT_EQ(session().scale.rules[0].dec, 0);

    // Four valid copies go in and three stay, so the list is capped at three and equal rules are
    // not merged.
    const QString rule = QStringLiteral(R"({"prefixes": ["2"], "code_len": 5, "val_len": 5})");
    put(QStringLiteral("scale_rules"), u'[' + QStringList(4, rule).join(u',') + u']');
    load_scale();
    EXPECT_EQ(session().scale.rules.size(), 3u);
    // Broken JSON brings back the default rule, whereas "[]" above is accepted as no rules.
    put(QStringLiteral("scale_rules"), QStringLiteral("{broken"));
    load_scale();
    EXPECT_EQ(session().scale.rules.size(), 1u);  // the built-in rule
}

TEST_F(Settings, LoadersSurviveAClosedDatabase) {
    close_db();
    load_settings();
    EXPECT_EQ(session().currency.dec, 2);
    EXPECT_EQ(session().methods.size(), 2);
    EXPECT_EQ(session().scale.rules.size(), 1u);
    // Opens the store again from the path still held in the session, as the test found it.
    open_db(session().database_path);
}

}  // namespace
