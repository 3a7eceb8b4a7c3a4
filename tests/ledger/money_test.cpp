/*
 * Checks how figures are read from typed text, rounded, taxed and written out for display.
 * Rounding, money formats and tax depend on the currency and tax settings in the shared session(),
 * which the tests change directly between expectations. The tables pair an input with its exact
 * result, so a change in rounding or in the handling of unreadable text shows up at the case it
 * breaks. The last test concerns only the direction of figures inside Arabic lines.
 */
#include "data/session.h"
#include "data/settings.h"
#include "ledger/money.h"

#include "support/qt_print.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace rf;

namespace {

struct Money : ::testing::Test {
    // The session outlives a single test, so it is replaced by a default one first; otherwise the
    // decimals or tax rate set by one test would carry into the next.
    void SetUp() override {
        session() = Session{};
    }
};

// Only a true tie goes to the even digit: 0.125 is exact in binary and gives 0.12, and 0.375 gives
// 0.38. 2.675 is stored slightly below its written value, so it is no tie and gives 2.67.
TEST_F(Money, RoundsHalfToEvenOnTheExactValue) {
    const struct {
        int dec;
        double in, out;
    } cases[] = {
        {2, 2.675, 2.67},  {2, 0.125, 0.12}, {2, 0.375, 0.38},   {0, 1234.5, 1234},
        {0, 1235.5, 1236}, {3, 1.0005, 1.0}, {2, -2.675, -2.67},
    };
    for (const auto& c : cases) {
        session().currency.dec = c.dec;
        EXPECT_EQ(round_money(c.in), c.out) << c.in << " at " << c.dec;
    }
}

TEST_F(Money, ToleranceFollowsDecimals) {
    // The tolerance is 0.4 of the smallest unit, so it stays under half a unit: at two decimals
    // 0.004 passes as equal and 0.01 does not.
    const double want[] = {0.4, 0.04, 0.004, 0.0004};
    for (int d = 0; d <= 3; ++d) {
        session().currency.dec = d;
        EXPECT_DOUBLE_EQ(money_tolerance(), want[d]);
    }
}

// A lone Latin comma is a decimal point, but a comma together with a point makes the text
// unreadable. The Arabic decimal and thousands signs are distinct characters, so both may appear
// in one figure. Unreadable text gives 0, which a caller can't tell from a typed zero.
TEST_F(Money, NumReadsTypedText) {
    const struct {
        const char16_t* in;
        double out;
    } cases[] = {
        {u"12,5", 12.5}, {u"1,234.5", 0},      {u"", 0},
        {u"  7  ", 7},   {u"abc", 0},          {u"١٢٣", 123},
        {u"۴۵", 45},     {u"-3.5", -3.5},      {u"+2", 2},
        {u"1e3", 1000},  {u".5", 0.5},         {u"5.", 5},
        {u"1.2.3", 0},   {u"1 2", 0},          {u"e5", 0},
        {u"1e", 0},      {u"1e400", INFINITY}, {u"-Infinity", -INFINITY},
        {u"1e-400", 0},  {u"١٠٠٫٥", 100.5},    {u"١٬٢٣٤٫٥", 1234.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(num(QString::fromUtf16(c.in)), c.out) << QString::fromUtf16(c.in).toStdString();
    // NaN is unequal even to itself, so it can't go in the table above.
    EXPECT_TRUE(std::isnan(num(QStringLiteral("nan"))));
    // too small for a double without an exponent: zero, not infinity
    EXPECT_EQ(num(QStringLiteral("0.") + QString(400, u'0') + QStringLiteral("1")), 0);
    EXPECT_EQ(num(QStringLiteral("1") + QString(400, u'0')), INFINITY);
    // The digits and the exponent have to be weighed together: 10^400 times 10^-800 is 10^-400,
    // too small for a double, while the next case comes to 10^399, too large for one.
    EXPECT_EQ(num(QStringLiteral("1") + QString(400, u'0') + QStringLiteral("e-800")), 0);
    EXPECT_EQ(num(QStringLiteral("0.") + QString(400, u'0') + QStringLiteral("1e800")), INFINITY);
    EXPECT_EQ(num(Value(qint64(42))), 42);
    EXPECT_EQ(num(Value()), 0);
}

// Unlike num, typed_figure keeps "nothing usable" apart from zero: empty, unreadable, negative,
// non-finite or too large text gives no value, while "0" and "-0" give 0. The limit is passed by
// the caller, so 1000001 is refused as a quantity because it exceeds MAX_QTY.
TEST_F(Money, TypedFiguresAreWhatAPersonCanMean) {
    const struct {
        const char16_t* in;
        double max;
        std::optional<double> out;
    } cases[] = {
        {u"12,5", MAX_QTY, 12.5},
        {u"١٠٠٫٥", MAX_AMOUNT, 100.5},
        {u"0", MAX_AMOUNT, 0.0},
        {u"-0", MAX_AMOUNT, 0.0},
        {u"0.7525", MAX_QTY, 0.7525},
        {u"", MAX_AMOUNT, std::nullopt},
        {u"abc", MAX_AMOUNT, std::nullopt},
        {u"-5", MAX_AMOUNT, std::nullopt},
        {u"inf", MAX_AMOUNT, std::nullopt},
        {u"nan", MAX_AMOUNT, std::nullopt},
        {u"1e999", MAX_AMOUNT, std::nullopt},
        {u"1000001", MAX_QTY, std::nullopt},
        {u"6221234567890", MAX_QTY, std::nullopt},       // a barcode in the quantity
        {u"1006221234567890", MAX_AMOUNT, std::nullopt}, // "100" and then a scan
        {u"12.56221234567890", MAX_AMOUNT, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typed_figure(QString::fromUtf16(c.in), c.max), c.out)
            << QString::fromUtf16(c.in).toStdString();
}

// Text that reads as a number is formatted like one, so "12.50" becomes 12.5, and other text
// passes through unchanged. Null, NaN and infinity show as empty. A value that rounds to zero
// loses its minus sign.
TEST_F(Money, NfShowsAtMostThreeDecimals) {
    const struct {
        Value in;
        bool sep;
        const char* out;
    } cases[] = {
        {1234.5, true, "1,234.5"},
        {2.0, true, "2"},
        {1.0 / 3, true, "0.333"},
        {0.1 + 0.2, true, "0.3"},
        {-0.0004, true, "0"},
        {1234.5, false, "1234.5"},
        {"abc", true, "abc"},
        {Value(), true, ""},
        {NAN, true, ""},
        {INFINITY, true, ""},
        {1e20, true, "100,000,000,000,000,000,000"},
        {-1234567.125, true, "-1,234,567.125"},
        {"12.50", true, "12.5"},
        {qint64(1500), true, "1,500"},
        {-0.0, true, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_number(c.in, c.sep), QString::fromUtf8(c.out)) << c.out;
}

// The first flag adds the currency sign, the second turns the thousands separators on or off. The
// decimals are fixed by the currency, so trailing zeros stay, unlike in format_number.
TEST_F(Money, MnyUsesTheCurrency) {
    EXPECT_EQ(format_money(20.0), u"20.00");
    EXPECT_EQ(format_money(1234.5, true), u"1,234.50 ج.م");
    EXPECT_EQ(format_money(-0.001), u"0.00");
    EXPECT_EQ(format_money(1234.5, false, false), u"1234.50");
    EXPECT_EQ(format_money(Value()), u"");
    EXPECT_EQ(format_money(Value("x")), u"x");
    session().currency.dec = 0;
    // With no decimals 1234.5 is a tie, and the even neighbour is 1234.
    EXPECT_EQ(format_money(1234.5), u"1,234");
    session().currency.dec = 3;
    EXPECT_EQ(format_money(1.0), u"1.000");
    EXPECT_FALSE(format_money(1.0).endsWith(u' '));
}

// Integers are shown without separators, while a real gets them. A whole real such as 1500.0 drops
// its decimals.
TEST_F(Money, FmtShowsTableCells) {
    EXPECT_EQ(format_cell(Value()), u"");
    EXPECT_EQ(format_cell(Value(qint64(1500))), u"1500");
    EXPECT_EQ(format_cell(Value(1500.0)), u"1,500");
    EXPECT_EQ(format_cell(Value("نص")), u"نص");
    EXPECT_EQ(format_cell(Value(NAN)), u"");
    // A fraction shows at least two decimals even if the currency has fewer; only a currency with
    // three widens it.
    for (int d : {0, 1, 2}) {
        session().currency.dec = d;
        EXPECT_EQ(format_cell(Value(2.5)), u"2.50");
    }
    session().currency.dec = 3;
    EXPECT_EQ(format_cell(Value(2.5)), u"2.500");
    EXPECT_EQ(format_cell(Value(-1234.25)), u"-1,234.250");
}

// The pair is the total and the tax within it. Added tax turns 100 into 115. Included tax leaves
// the total at 100 and takes out 100×15/115 = 13.04. Purchases and their returns carry no tax but
// are still rounded, as 100.004 shows.
TEST_F(Money, TaxIsAddedOrExtractedOnSalesOnly) {
    session().tax.rate = 15;
    session().tax.on = true;
    EXPECT_EQ(tax_split(100), std::make_pair(115.0, 15.0));
    EXPECT_EQ(tax_split(100, QStringLiteral("sret")), std::make_pair(115.0, 15.0));
    EXPECT_EQ(tax_split(100.004, QStringLiteral("buy")), std::make_pair(100.0, 0.0));
    EXPECT_EQ(tax_split(100, QStringLiteral("bret")), std::make_pair(100.0, 0.0));
    session().tax.incl = true;
    EXPECT_EQ(tax_split(100), std::make_pair(100.0, 13.04));
    session().tax.rate = 14;
    EXPECT_EQ(tax_split(114), std::make_pair(114.0, 14.0));
    session().tax.on = false;
    EXPECT_EQ(tax_split(114), std::make_pair(114.0, 0.0));
}

} // namespace

TEST(FiguresInArabicLines, DatesAndSignedFiguresGetARunOfTheirOwn) {
    // U+202A opens a left-to-right embedding and U+202C closes it. Without one, a sign or the
    // dashes of a date can be displayed out of place within right-to-left text.
    const QString LRE(QChar(0x202A)), PDF(QChar(0x202C));
    const auto run = [&](const QString& s) { return LRE + s + PDF; };
    const struct {
        QString line;
        QString shown;
    } cases[] = {
        {u"الرصيد -295.10 ج.م"_qs, u"الرصيد "_qs + run(u"-295.10"_qs) + u" ج.م"_qs},
        {u"من 2026-12-01 إلى 2026-12-17"_qs,
         u"من "_qs + run(u"2026-12-01"_qs) + u" إلى "_qs + run(u"2026-12-17"_qs)},
        {u"آخر نسخة ٢٠٢٦-١٢-١٧ 21:30"_qs, u"آخر نسخة "_qs + run(u"٢٠٢٦-١٢-١٧"_qs) + u" 21:30"_qs},
        {u"الفرق: +5.00"_qs, u"الفرق: "_qs + run(u"+5.00"_qs)},
        {u"الفرق: −1,250.50"_qs, u"الفرق: "_qs + run(u"−1,250.50"_qs)},
        // nothing to do: plain figures, times, decimals, a dash between words or after a word
        {u"الإجمالي 1,250.00 في 21:30"_qs, u"الإجمالي 1,250.00 في 21:30"_qs},
        {u"كشف حساب - أحمد"_qs, u"كشف حساب - أحمد"_qs},
        {u"فاتورة ص-2"_qs, u"فاتورة ص-2"_qs},
        {u""_qs, u""_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(keep_figures_left_to_right(c.line), c.shown);
        // a line set apart once is not set apart again
        EXPECT_EQ(keep_figures_left_to_right(c.shown), c.shown);
    }
    // Markup characters are escaped and the figure still gets its run.
    EXPECT_EQ(html_line(u"<b> -5"_qs), u"&lt;b&gt; "_qs + run(u"-5"_qs));
}
