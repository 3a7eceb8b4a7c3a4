/*
 * Checks how a typed or scanned code leads to a product, and how new codes are chosen and checked
 * for duplicates. A lookup tries the primary codes, then the extra barcodes, and last reads the
 * text as a scale barcode: the rules cut it into a product code and a value, and the value becomes
 * a quantity, directly for a weight or through the product's price for an amount of money. The
 * fixture writes products and barcodes straight into the tables, so each test sets up just the
 * rows it needs.
 */
#include "codes/codes.h"
#include "data/db.h"
#include "data/settings.h"
#include "support/temp_store.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace rf;

namespace {

// The helpers insert rows by plain SQL rather than through the functions under test, so a test can
// store cases such as one code held by two products.
class Codes : public test::TempStore {
  protected:
    // The selling price comes before the buying price in the parameters, while the insert lists
    // them the other way round; the stock is 5 for each product. Tests that pass no prices rely on
    // the defaults 10 and 6.
    qint64 add(const QString& code, const QString& name, double sell = 10, double buy = 6,
               double lastbuy = 0, const QString& unit = QStringLiteral("قطعة")) {
        q(QStringLiteral("insert into products(code, name, cat, unit, buy, sell, lastbuy, qty) "
                         "values(?, ?, 'عام', ?, ?, ?, ?, 5)"),
          {code, name, unit, buy, sell, lastbuy});
        // The greatest id is the row just inserted, as these tests delete no products.
        return one(q(QStringLiteral("select max(id) from products"))).to_int();
    }
    void link(const QString& code, qint64 prod) {
        q(QStringLiteral("insert into barcodes(code, prod) values(?, ?)"), {code, prod});
    }
    // Switched on, with the default rules unless a test passes its own.
    static Scale scale_on(std::vector<ScaleRule> rules = parse_scale_rules(SCALE_DEFAULT())) {
        return Scale{true, std::move(rules)};
    }
};

// The defaults describe a weight with three decimals, so the digits 01234 mean 1.234; the price
// rules below pass 'p' and two decimals, where 01200 means 12.00.
ScaleRule rule(QStringList prefixes, int code_len, int val_len, char mode = 'w', int dec = 3) {
    return ScaleRule{std::move(prefixes), code_len, val_len, QLatin1Char(mode), dec};
}

TEST_F(Codes, NextCodeCountsOnlyShortNumbersAndStartsAbove1000) {
    // With no products the numbering begins at 1001, and 00999 does not move it because its value
    // is below that start.
    EXPECT_EQ(next_code(), u"1001");
    add(QStringLiteral("00999"), QStringLiteral("a"));
    EXPECT_EQ(next_code(), u"1001");
    add(QStringLiteral("1005"), QStringLiteral("b"));
    add(QStringLiteral("abc"), QStringLiteral("c"));
    // Nine and thirteen digits are too long to count and 12a45 is not a number, so the highest
    // code remains 1005 and the next is 1006.
    add(QStringLiteral("123456789"), QStringLiteral("d"));
    add(QStringLiteral("5901234123457"), QStringLiteral("e"));
    add(QStringLiteral("12a45"), QStringLiteral("f"));
    EXPECT_EQ(next_code(), u"1006");
    // Eight digits still count, even though the code that follows has nine.
    add(QStringLiteral("99999999"), QStringLiteral("g"));
    EXPECT_EQ(next_code(), u"100000000");
    // extra barcodes are not automatic codes
    link(QStringLiteral("199999999"), 1);
    EXPECT_EQ(next_code(), u"100000000");
}

// The answer is the name of the product that holds the code, whether as its primary code or as an
// extra barcode. The optional id is the product being edited, whose own codes must not be reported
// against it.
TEST_F(Codes, CodeTakenIgnoresAsciiCaseOnlyAndSkipsTheProductItself) {
    const qint64 abc = add(QStringLiteral("abc"), QStringLiteral("شاي"));
    const qint64 sugar = add(QStringLiteral("777"), QStringLiteral("سكر"));
    link(QStringLiteral("Xy-9"), sugar);
    add(QStringLiteral("äb"), QStringLiteral("بن"));

    EXPECT_EQ(code_taken(QStringLiteral("ABC")), u"شاي");
    EXPECT_EQ(code_taken(QStringLiteral("  abc ")), u"شاي");
    EXPECT_EQ(code_taken(QStringLiteral("xY-9")), u"سكر");
    EXPECT_EQ(code_taken(QStringLiteral("abc"), abc), std::nullopt);
    EXPECT_EQ(code_taken(QStringLiteral("XY-9"), sugar), std::nullopt);
    EXPECT_EQ(code_taken(QStringLiteral("abc"), sugar), u"شاي");
    EXPECT_EQ(code_taken(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(code_taken(QString()), std::nullopt);
    // The whole code has to match; the beginning of one is not enough.
    EXPECT_EQ(code_taken(QStringLiteral("ab")), std::nullopt);
    // only ASCII letters fold: Ä is not ä
    EXPECT_EQ(code_taken(QStringLiteral("äB")), u"بن");
    EXPECT_EQ(code_taken(QStringLiteral("ÄB")), std::nullopt);
}

TEST_F(Codes, CodeTakenConsidersOnlyTheFirstMatch) {
    // product A owns the code as its primary code, product B has it as an extra barcode (an
    // older file may hold that): A editing its own code is not told the code is taken
    const qint64 a = add(QStringLiteral("5000"), QStringLiteral("أ"));
    const qint64 b = add(QStringLiteral("6000"), QStringLiteral("ب"));
    link(QStringLiteral("5000"), b);
    // The first match is the primary code of A, which is the product being edited, so the search
    // ends there and the barcode of B is not reported.
    EXPECT_EQ(code_taken(QStringLiteral("5000"), a), std::nullopt);
    EXPECT_EQ(code_taken(QStringLiteral("5000"), b), u"أ");
}

// Digits are weighted 1 and 3 in turn from the left, and the check digit brings the sum up to a
// multiple of ten. For 590123412345 that is 17 + 3*22 = 83, so 7. A sum already at a multiple of
// ten gives 0, and fewer than twelve digits or a character that is no digit gives an empty string.
TEST(Ean13, CheckDigit) {
    EXPECT_EQ(ean13_check(QStringLiteral("590123412345")), u"7");
    EXPECT_EQ(ean13_check(QStringLiteral("400638133393")), u"1");
    EXPECT_EQ(ean13_check(QStringLiteral("201234501234")), u"9");
    EXPECT_EQ(ean13_check(QStringLiteral("0000000000000")), u"0"); // first 12 digits only
    EXPECT_EQ(ean13_check(QStringLiteral("12345")), u"");
    EXPECT_EQ(ean13_check(QStringLiteral("59012341234x")), u"");
}

TEST(ParseScale, Readings) {
    // Under the default rules 2012345012349 splits into the prefix 20, the product code 12345, the
    // value 01234 and the check digit 9.
    const auto def = parse_scale_rules(SCALE_DEFAULT());
    const std::vector<ScaleRule> six = {rule({QStringLiteral("2")}, 6, 5)};
    const std::vector<ScaleRule> price = {rule({QStringLiteral("23")}, 4, 6, 'p', 2)};
    // Both rules fit a code that begins with 21. The first takes 2, 11234 and 56789, which is
    // 56.789 by weight; the second would take 21, 1234 and 56789, which is 567.89 as a price. The
    // result therefore shows which one was used.
    const std::vector<ScaleRule> short_first = {
        rule({QStringLiteral("2"), QStringLiteral("21")}, 5, 5),
        rule({QStringLiteral("21")}, 4, 5, 'p', 2)};
    const std::vector<ScaleRule> too_long = {rule({QStringLiteral("20")}, 6, 5)};
    struct Case {
        const char* code;
        const std::vector<ScaleRule>* rules;
        std::optional<ScaleReading> want;
    };
    const auto r = [](const char* plu, double val, char mode = 'w') {
        return std::optional<ScaleReading>(
            ScaleReading{QString::fromLatin1(plu), val, QLatin1Char(mode)});
    };
    const Case cases[] = {
        {"2012345012349", &def, r("12345", 1.234)},
        {" 2012345012349 ", &def, r("12345", 1.234)},
        {"2900001000005", &def, r("00001", 0)},
        {"2012345012340", &def, r("12345", 1.234)}, // a wrong check digit is read all the same
        {"2123456012345", &six, r("123456", 1.234)},
        {"2300120012009", &price, r("0012", 12, 'p')},
        {"2112345678901", &short_first, r("11234", 56.789)}, // the shorter prefix listed first wins
        {"3012345012349", &def, std::nullopt},
        {"201234501234", &def, std::nullopt},
        {"20123450123490", &def, std::nullopt},
        {"20123450123A9", &def, std::nullopt},
        {"2012345012349", &too_long, std::nullopt}, // 2 + 6 + 5 > 12 never matches
        {"٢٠١٢٣٤٥٠١٢٣٤٩", &def, std::nullopt},      // Arabic-Indic digits are not a scale code
    };
    for (const Case& c : cases) {
        const auto got = parse_scale(QString::fromUtf8(c.code), *c.rules);
        // Presence is compared first, and the fields only when both sides have a reading, so a
        // wrong match or refusal fails without dereferencing an empty optional.
        EXPECT_EQ(got.has_value(), c.want.has_value()) << c.code;
        if (got && c.want) {
            EXPECT_EQ(got->plu, c.want->plu) << c.code;
            EXPECT_DOUBLE_EQ(got->val, c.want->val) << c.code;
            EXPECT_EQ(got->mode, c.want->mode) << c.code;
        }
    }
    EXPECT_FALSE(parse_scale(QStringLiteral("2012345012349"), {}));
}

// Zeros are dropped on both sides, the stored code and the one looked up, so 123, 0123 and 00123
// are all the same scale code and all three products come back, in the order they were added.
TEST_F(Codes, ScaleFindIgnoresLeadingZeros) {
    const qint64 p123 = add(QStringLiteral("123"), QStringLiteral("جبن"));
    const qint64 p0123 = add(QStringLiteral("0123"), QStringLiteral("زيتون"));
    const qint64 p00123 = add(QStringLiteral("00123"), QStringLiteral("لحم"));
    // Near misses: a zero at the end is part of the number, and a letter in front makes it a
    // different code.
    add(QStringLiteral("1230"), QStringLiteral("x"));
    add(QStringLiteral("01230"), QStringLiteral("y"));
    add(QStringLiteral("A123"), QStringLiteral("z"));
    const auto ids = [](const std::vector<ProductRow>& rows) {
        std::vector<qint64> out;
        for (const ProductRow& r : rows)
            out.push_back(r.id);
        return out;
    };
    const std::vector<qint64> all = {p123, p0123, p00123};
    EXPECT_EQ(ids(scale_find(QStringLiteral("00123"))), all);
    EXPECT_EQ(ids(scale_find(QStringLiteral("123"))), all);
    EXPECT_EQ(ids(scale_find(QStringLiteral("000123"))), all);
    EXPECT_TRUE(scale_find(QStringLiteral("00124")).empty());

    const auto rows = scale_find(QStringLiteral("00123"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].code, u"123");
    EXPECT_EQ(rows[0].name, u"جبن");
    EXPECT_DOUBLE_EQ(rows[0].sell, 10);
    EXPECT_DOUBLE_EQ(rows[0].buy, 6);
    EXPECT_DOUBLE_EQ(rows[0].qty, 5);
}

TEST_F(Codes, ScaleFindFallsBackToExtraBarcodes) {
    const qint64 a = add(QStringLiteral("X1"), QStringLiteral("a"));
    const qint64 b = add(QStringLiteral("X2"), QStringLiteral("b"));
    // The barcode of b is stored first although a has the lower id, so the order of the result
    // tells the two orders apart.
    link(QStringLiteral("0042"), b);
    link(QStringLiteral("42"), a);
    const auto rows = scale_find(QStringLiteral("00042"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, b); // in the order the barcodes were stored
    EXPECT_EQ(rows[1].id, a);
    // a primary code hides the extra barcodes entirely
    const qint64 c = add(QStringLiteral("42"), QStringLiteral("c"));
    const auto again = scale_find(QStringLiteral("00042"));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].id, c);
    // all zeros is the scale code 0
    const qint64 z = add(QStringLiteral("000"), QStringLiteral("zero"));
    ASSERT_EQ(scale_find(QStringLiteral("00000")).size(), 1u);
    EXPECT_EQ(scale_find(QStringLiteral("00000"))[0].id, z);
}

TEST_F(Codes, FindCodeOrderPrimaryThenBarcodeThenScale) {
    const qint64 owner = add(QStringLiteral("Ab12"), QStringLiteral("primary"));
    const qint64 other = add(QStringLiteral("999"), QStringLiteral("other"));
    // This differs from the owner's primary code only in letter case, so AB12 matches both and the
    // primary code has to win.
    link(QStringLiteral("aB12"), other);
    link(QStringLiteral("Zz-1"), other);

    Found f = find_code(QStringLiteral("AB12"));
    EXPECT_EQ(f.via, Via::code);
    EXPECT_EQ(f.prod.id, owner);
    EXPECT_FALSE(f.qty);
    f = find_code(QStringLiteral("zZ-1"));
    EXPECT_EQ(f.via, Via::barcode);
    EXPECT_EQ(f.prod.id, other);
    EXPECT_EQ(f.prod.code, u"999");
    // Even with scale barcodes on, a text that fits no rule leaves no reading.
    f = find_code(QStringLiteral("nothing"), QStringLiteral("sale"), scale_on());
    EXPECT_FALSE(f.found());
    EXPECT_FALSE(f.reading);
    EXPECT_FALSE(find_code(QStringLiteral("  ")).found());

    // a 13-digit primary code that also reads as a scale barcode is the product's own code
    const qint64 ean = add(QStringLiteral("2012345012349"), QStringLiteral("ean"));
    // The scale reading of this barcode would find a product as well, so the test shows that the
    // primary code is preferred and not merely the only match.
    add(QStringLiteral("12345"), QStringLiteral("weighed"));
    f = find_code(QStringLiteral("2012345012349"), QStringLiteral("sale"), scale_on());
    EXPECT_EQ(f.via, Via::code);
    EXPECT_EQ(f.prod.id, ean);
    EXPECT_FALSE(f.reading);

    // Arabic-Indic and Persian digits find the product of their ASCII digits
    f = find_code(QStringLiteral("٢٠١٢٣٤٥٠١٢٣٤٩"));
    EXPECT_EQ(f.prod.id, ean);
    // find_code() converts the digits before it searches, whereas parse_scale() on its own refuses
    // them.
    f = find_code(QStringLiteral("۹۹۹"));
    EXPECT_EQ(f.prod.id, other);
}

TEST_F(Codes, FindCodeScaleQuantities) {
    const qint64 cheese =
        add(QStringLiteral("00101"), QStringLiteral("جبنة"), 8, 5, 0, QStringLiteral("كيلو"));
    // Sold by the gram, and with a last purchase price (2.5) different from the buying price (2),
    // so the cases below show which unit and which price were used.
    const qint64 saffron =
        add(QStringLiteral("102"), QStringLiteral("زعفران"), 3, 2, 2.5, QStringLiteral("جرام"));
    const qint64 free =
        add(QStringLiteral("103"), QStringLiteral("هدية"), 0, 0, 0, QStringLiteral("كيلو"));
    const auto weight = scale_on();
    const auto price = scale_on({rule({QStringLiteral("21")}, 5, 5, 'p', 2)});
    // Takes the first twelve digits and adds the check digit, so the cases can be written as
    // prefix, product code and value.
    const auto code = [](const char* d12) {
        const QString s = QString::fromLatin1(d12);
        return s + ean13_check(s);
    };
    struct Case {
        QString code;
        const Scale* scale;
        const char* kind;
        qint64 prod;
        std::optional<double> qty;
        ScaleFault fault;
    };
    // 200010101250 is prefix 20, code 00101 and 01250, so 1.25 kilos. The same kind of label for a
    // product counted in grams is multiplied by 1000: 0.750 becomes 750. A price label is divided
    // by the price for that kind of document and rounded to three decimals, so 0.01 / 8 = 0.00125
    // gives 0.001. A zero weight or a zero price still finds the product, but gives a fault in
    // place of a quantity.
    const Case cases[] = {
        {code("200010101250"), &weight, "sale", cheese, 1.25, ScaleFault::none},
        {code("200010200750"), &weight, "sale", saffron, 750, ScaleFault::none}, // grams
        {code("200010200000"), &weight, "sale", saffron, std::nullopt, ScaleFault::zero_qty},
        {code("210010101200"), &price, "sale", cheese, 1.5, ScaleFault::none}, // 12.00 / 8.00
        {code("210010100100"), &price, "sale", cheese, 0.125, ScaleFault::none},
        {code("210010100001"), &price, "sale", cheese, 0.001, ScaleFault::none}, // 0.00125
        {code("210010101000"), &price, "buy", cheese, 2, ScaleFault::none},      // at cost 5
        {code("210010200500"), &price, "bret", saffron, 2, ScaleFault::none},    // at lastbuy 2.5
        {code("210010300500"), &price, "sale", free, std::nullopt, ScaleFault::zero_price},
    };
    for (const Case& c : cases) {
        const Found f = find_code(c.code, QString::fromLatin1(c.kind), *c.scale);
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(f.via, Via::scale);
        EXPECT_EQ(f.prod.id, c.prod);
        EXPECT_EQ(f.fault, c.fault);
        // This has to stop the test on a mismatch, since the quantity is dereferenced next.
        ASSERT_EQ(f.qty.has_value(), c.qty.has_value());
        if (c.qty) {
            EXPECT_DOUBLE_EQ(*f.qty, *c.qty);
        }
    }

    // scale barcodes switched off: nothing, and no reading
    Found off = find_code(code("200010101250"), QStringLiteral("sale"), Scale{false, weight.rules});
    EXPECT_FALSE(off.found());
    EXPECT_FALSE(off.reading);
    // an unknown scale code: no product, but the reading tells the caller which code it was
    Found unknown = find_code(code("200099901250"), QStringLiteral("sale"), weight);
    EXPECT_FALSE(unknown.found());
    ASSERT_TRUE(unknown.reading);
    EXPECT_EQ(unknown.reading->plu, u"00999");
}

TEST_F(Codes, FindCodeUsesTheScaleSettingsRecordByDefault) {
    add(QStringLiteral("55"), QStringLiteral("موز"));
    put(QStringLiteral("scale_on"), QStringLiteral("1"));
    put(QStringLiteral("scale_rules"),
        QStringLiteral(R"([{"prefixes":["2"],"code_len":6,"val_len":5,"mode":"w","dec":3}])"));
    // The settings are stored first and then loaded, and the lookup below passes no scale of its
    // own. The rule splits the barcode into 2, 000055 and 01234; without its leading zeros the
    // code is 55, and the weight is 1.234.
    load_scale();
    const Found f = find_code(QStringLiteral("2000055012345"));
    EXPECT_EQ(f.via, Via::scale);
    ASSERT_TRUE(f.qty);
    EXPECT_DOUBLE_EQ(*f.qty, 1.234);
}

// Sales and sales returns take the selling price. The purchase side takes the buying price while
// no last purchase price is set, and a purchase return takes the last one, here 8 instead of 7,
// once it is.
TEST_F(Codes, DefaultPriceBySide) {
    ProductRow p;
    p.sell = 12;
    p.buy = 7;
    EXPECT_EQ(default_price(p, QStringLiteral("sale")), 12);
    EXPECT_EQ(default_price(p, QStringLiteral("sret")), 12);
    EXPECT_EQ(default_price(p, QStringLiteral("buy")), 7);
    p.lastbuy = 8;
    EXPECT_EQ(default_price(p, QStringLiteral("bret")), 8);
}

} // namespace
