#include "till/day_close.h"

#include "data/session.h"
#include "data/settings.h"
#include "parties/payments.h"
#include "till/expenses.h"

#include "support/shop.h"
#include "data/schema.h"

#include <functional>
#include <tuple>

using namespace rf;

namespace {

class DayCloseScreen : public rf::test::Shop {
  protected:
    QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_qs);

    qint64 sale(double price, const QString& received_text, std::optional<qint64> who = {},
                const QString& method = CASH) {
        auto s = state(u"sale"_qs, {line(apple, 1, price)}, received_text, who);
        s.method = method;
        return post(s).id;
    }
    Value row(const std::vector<QPair<QString, Value>>& rows, const QString& label) {
        for (const auto& [l, v] : rows)
            if (l == label) return v;
        ADD_FAILURE() << "no row " << label.toStdString();
        return {};
    }
};

TEST_F(DayCloseScreen, ExpectedCashCountsOnlyWhatEntersTheDrawer) {
    const QString card = session().methods[1];
    sale(100, {});                  // cash, paid in full
    sale(50, {}, {}, card);         // card
    record_payment(cust, 30, CASH); // collections from a customer
    record_payment(cust, 20, card);
    record_payment(supp, 15, card); // a supplier paid by card: not in the close at all
    post(state(u"buy"_qs, {line(milk, 2, 20)}, {}, supp)); // purchase paid 40
    q(u"insert into expenses(date, cat, amount, note, usr) values(?, 'x', 10, '', 'u')"_qs,
      {today});

    const DaySums s = day_sums(today, ALL_USERS, 200);
    EXPECT_DOUBLE_EQ(s.expected, 280);
    const auto rows = summary_rows(s, today, false);
    EXPECT_EQ(row(rows, u"   مدفوع نقدي"_qs).to_real(), 100);
    EXPECT_EQ(row(rows, u"   مدفوع "_qs + card).to_real(), 50);
    EXPECT_EQ(row(rows, u"   تحصيل من العملاء بغير النقد (ليس في الصندوق)"_qs).to_real(), 20);
    EXPECT_EQ(row(rows, u"- دفعات للموردين (نقداً)"_qs).to_real(), 0);
    EXPECT_EQ(row(rows, u"عدد فواتير البيع"_qs).to_int(), 2);
    // the labels in the order the drawer is reconciled; no tax row while tax is off
    QStringList labels;
    for (const auto& [l, v] : rows)
        labels << l;
    EXPECT_EQ(labels.first(), u"عدد فواتير البيع"_qs);
    EXPECT_EQ(labels.last(), u"   تحصيل من العملاء بغير النقد (ليس في الصندوق)"_qs);
    EXPECT_FALSE(labels.join(u"|"_qs).contains(u"منها"_qs));
    // another day, or a date in another form, has nothing but the float
    EXPECT_DOUBLE_EQ(day_sums(u"16/12/2026"_qs, ALL_USERS, 200).expected, 200);
}

TEST_F(DayCloseScreen, CreditShiftsAndProfit) {
    sale(100, u"60"_qs, cust); // 60 in cash, 40 on the customer's account
    const DaySums all = day_sums(today, ALL_USERS, 0);
    EXPECT_DOUBLE_EQ(all.expected, 60);
    EXPECT_EQ(row(summary_rows(all, today, false), u"   مبيعات آجلة (لم تُدفع بعد)"_qs).to_real(),
              40);

    // a cashier's shift counts only the rows in his name
    session().role = u"cashier"_qs;
    session().user_name = u"منى"_qs;
    sale(25, {});
    record_payment(cust, 5, CASH);
    q(u"insert into expenses(date, cat, amount, note, usr) values(?, 'x', 3, '', 'منى')"_qs,
      {today});
    session().role = u"owner"_qs;
    session().user_name.clear();
    EXPECT_DOUBLE_EQ(day_sums(today, u"منى"_qs, 0).expected, 27);
    EXPECT_DOUBLE_EQ(day_sums(today, ALL_USERS, 0).expected, 87);
    EXPECT_EQ(close_users(), (QStringList{ALL_USERS, u"صاحب المحل"_qs, u"منى"_qs}));

    // profit rows: sales less the recorded cost (apple costs 5), then less the day's expenses
    const auto rows = summary_rows(day_sums(today, ALL_USERS, 0), today, true);
    EXPECT_DOUBLE_EQ(row(rows, u"ربح المبيعات (تقريبي)"_qs).to_real(), 125 - 10);
    EXPECT_DOUBLE_EQ(row(rows, u"صافي الربح بعد المصروفات"_qs).to_real(), 125 - 10 - 3);
}

TEST_F(DayCloseScreen, SavingRecordsTheCountAndKeepsTheFloat) {
    LEDGER_NOW = [] { return QDateTime(QDate(2026, 5, 6), QTime(22, 15, 40)); };
    const qint64 id =
        save_close(day_scope(u" 2026-05-06 "_qs, ALL_USERS), 280.004, 275, u"عجز"_qs, u"200"_qs);
    LEDGER_NOW = {};
    const Row r =
        q(u"select ts, date, who, expected, counted, diff, note from closings where id=?"_qs,
          {id})[0];
    EXPECT_EQ(r[0].to_text(), u"2026-05-06 22:15"_qs);
    EXPECT_EQ(r[1].to_text(), u"2026-05-06"_qs);
    EXPECT_EQ(r[2].to_text(), ALL_USERS);
    EXPECT_DOUBLE_EQ(r[3].to_real(), 280);
    EXPECT_DOUBLE_EQ(r[4].to_real(), 275);
    EXPECT_DOUBLE_EQ(r[5].to_real(), -5);
    EXPECT_EQ(r[6].to_text(), u"عجز"_qs);
    EXPECT_EQ(get(u"float"_qs), u"200"_qs);
    // closing the same day again adds a row
    save_close(day_scope(u"2026-05-06"_qs, ALL_USERS), 280, 280, {}, u"150"_qs);
    EXPECT_EQ(col(u"select count(*) from closings"_qs), 2);
    EXPECT_EQ(get(u"float"_qs), u"150"_qs);
}

TEST_F(DayCloseScreen, SavedFiguresAreComputedForTheDayAndUserSaved) {
    sale(100, {});
    const QString yesterday = QDate::currentDate().addDays(-1).toString(u"yyyy-MM-dd"_qs);
    // whatever a screen computed before, the close of yesterday is yesterday's
    const CloseResult r = close_day(yesterday, ALL_USERS, u"50"_qs, u"٥٠"_qs, {});
    EXPECT_EQ(r.date, yesterday);
    EXPECT_DOUBLE_EQ(r.expected, 50);
    EXPECT_DOUBLE_EQ(r.diff, 0);
    const CloseResult t = close_day(today, ALL_USERS, u"50"_qs, u"155,5"_qs, {});
    EXPECT_DOUBLE_EQ(t.expected, 150);
    EXPECT_DOUBLE_EQ(t.diff, 5.5);
    EXPECT_EQ(col(u"select count(*) from closings"_qs), 2);

    // a cashier's close is his own shift's, whatever was typed
    session().role = u"cashier"_qs;
    session().user_name = u"منى"_qs;
    const CloseResult c = close_day(yesterday, ALL_USERS, {}, u"0"_qs, {});
    EXPECT_EQ(c.date, today);
    EXPECT_EQ(c.who, u"منى");
    session().role = u"owner"_qs;
    session().user_name.clear();

    const QString before = rf::test::dump(db());
    for (const auto& [day, float_text, count] :
         {std::tuple{"2026-02-30", "0", "10"}, std::tuple{"2026-02-01", "1,234", "10"},
          std::tuple{"2026-02-01", "-5", "10"}, std::tuple{"2026-02-01", "0", "inf"},
          std::tuple{"2026-02-01", "0", "1e99"}, std::tuple{"2026-02-01", "0", " "}}) {
        SCOPED_TRACE(std::string(day) + " " + float_text + " " + count);
        EXPECT_THROW(close_day(QString::fromLatin1(day), ALL_USERS, QString::fromLatin1(float_text),
                               QString::fromLatin1(count), {}),
                     Refusal);
    }
    EXPECT_EQ(rf::test::dump(db()), before);
}

TEST_F(DayCloseScreen, ThreeDecimalCurrencyAndDeletedPartiesPayments) {
    session().currency.dec = 3;
    session().currency.sym = u"د.ك"_qs;
    sale(1.2345, {});
    const qint64 gone = party(u"c"_qs, u"قديم"_qs);
    record_payment(gone, 2.5, CASH);
    q(u"delete from parties where id=?"_qs, {gone}); // as an older version allowed
    const DaySums s = day_sums(today, ALL_USERS, 0);
    EXPECT_EQ(s.orphan_count, 1);
    EXPECT_DOUBLE_EQ(s.orphan_cash, 2.5);
    EXPECT_DOUBLE_EQ(s.expected, 1.234);
    const auto rows = summary_rows(s, today, false);
    EXPECT_EQ(cell_text(row(rows, u"   دفعات نقدية لأطراف محذوفة (غير محسوبة في المفروض)"_qs)),
              u"2.500");
    EXPECT_EQ(cell_text(row(rows, u"إجمالي المبيعات"_qs)), u"1.234");
    EXPECT_EQ(diff_text(-0.009).text, u"عجز 0.009");
    EXPECT_EQ(diff_text(0.0004).text, u"مضبوط ✔");

    CloseSheet sheet;
    sheet.date = today;
    sheet.who = u"<b>x</b>"_qs;
    sheet.rows = rows;
    sheet.expected = s.expected;
    sheet.counted = u"1.5"_qs;
    sheet.diff = diff_text(0.266).text;
    const QString roll = close_html(sheet, u"80"_qs);
    EXPECT_TRUE(roll.contains(u"المفروض في الصندوق: 1.234"));
    EXPECT_TRUE(roll.contains(u"76mm"));
    EXPECT_FALSE(roll.contains(u"<b>x"));
    EXPECT_TRUE(close_html(sheet, u"a4"_qs).contains(u"size:A4"));
    session().currency = Currency{};
}

// A cashier's till session: what he records between his closes, whatever the clock says and
// whoever else closes meanwhile.
class TillSessions : public DayCloseScreen {
  protected:
    void TearDown() override {
        LEDGER_NOW = {};
        as_owner();
        DayCloseScreen::TearDown();
    }

  public: // for the cases' steps
    using DayCloseScreen::sale;
    using Shop::cust;
    void at(int year, int month, int day, int hour, int minute) {
        LEDGER_NOW = [=] { return QDateTime(QDate(year, month, day), QTime(hour, minute, 5)); };
    }
    void at(int day, int hour, int minute = 0) { at(2026, 12, day, hour, minute); }
    void as_cashier(const QString& name = u"منى"_qs) {
        session().role = CASHIER;
        session().user_name = name;
    }
    void as_owner() {
        session().role = OWNER;
        session().user_name.clear();
    }
    // her close, counting exactly the drawer the records say: the expected cash with no float
    double cashier_close() {
        as_cashier();
        const CloseResult r = close_day({}, {}, {}, u"0"_qs, {});
        closes << r.id;
        return r.expected;
    }
    void owner_closes(const QString& day, const QString& user) {
        as_owner();
        close_day(day, user, {}, u"0"_qs, {});
    }
    void expense(double amount) {
        ASSERT_TRUE(add_expense({}, u"نثريات"_qs, QString::number(amount), u"شاي"_qs, ask));
    }
    // every invoice, payment and expense of hers lies in exactly one session of hers, closed
    // by exactly one close, or in her one open session
    void expect_every_record_in_one_session(const QString& name = u"منى"_qs) {
        for (const char* table : {"inv", "pay", "expenses"}) {
            SCOPED_TRACE(table);
            EXPECT_EQ(col(u"select count(*) from %1 r where usr=? and not exists (select 1 from "
                          "shifts s where s.id=r.shift and s.usr=r.usr)"_qs.arg(QLatin1String(table)),
                          {name}),
                      0);
        }
        EXPECT_LE(col(u"select count(*) from shifts where usr=? and closed is null"_qs, {name}), 1);
        EXPECT_EQ(col(u"select count(*) from shifts s where usr=? and closed is not null and "
                      "(select count(*) from closings c where c.shift=s.id)<>1"_qs,
                      {name}),
                  0);
    }
    QList<qint64> closes;
};

TEST_F(TillSessions, ACloseSumsExactlyItsSession) {
    struct Case {
        const char* what;
        std::function<void(TillSessions&)> work;
        std::vector<double> closes; // the expected cash of each of her closes, in order
    };
    const Case cases[] = {
        {"the owner closes her day in the middle of her session",
         [](TillSessions& t) {
             t.at(17, 10);
             t.as_cashier();
             t.sale(100, {});
             t.at(17, 14);
             t.owner_closes(u"2026-12-17"_qs, u"منى"_qs); // the day's report, her session goes on
             t.at(17, 18);
             t.as_cashier();
             t.sale(50, {});
             t.at(17, 22);
             t.cashier_close();
         },
         {150}},
        {"a session past midnight, then the owner closes the day before",
         [](TillSessions& t) {
             t.at(16, 18);
             t.as_cashier();
             t.sale(100, {});
             t.at(17, 0, 30);
             t.sale(40, {});
             t.at(17, 1);
             t.cashier_close();
             t.at(17, 9);
             t.owner_closes(u"2026-12-16"_qs, u"منى"_qs);
             t.owner_closes(u"2026-12-16"_qs, ALL_USERS);
             t.at(17, 19);
             t.as_cashier();
             t.sale(60, {});
             t.at(17, 23);
             t.cashier_close();
         },
         {140, 60}},
        {"her first session, and a close with nothing in it",
         [](TillSessions& t) {
             t.at(17, 9);
             t.cashier_close(); // nothing recorded yet
             t.at(17, 10);
             t.as_cashier();
             t.sale(30, {});
             record_payment(t.cust, 20, CASH);
             t.expense(5);
             t.at(17, 12);
             t.cashier_close();
         },
         {0, 45}},
        {"the clock stepped back and forward between her records and closes",
         [](TillSessions& t) {
             t.at(17, 10);
             t.as_cashier();
             t.sale(100, {});
             t.at(2000, 1, 1, 0, 0); // a flat clock battery
             record_payment(t.cust, 30, CASH);
             t.sale(10, {});
             t.at(17, 11);
             t.cashier_close();
             t.at(2000, 1, 1, 0, 5);
             t.sale(7, {});
             t.expense(2);
             t.at(17, 12); // an hour ahead, then right again
             t.sale(3, {});
             t.at(17, 11);
             t.cashier_close();
             t.sale(1, {});
             t.at(16, 23);
             t.cashier_close();
         },
         {140, 8, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* table : {"inv", "items", "pay", "expenses", "closings", "shifts"})
            q(u"delete from %1"_qs.arg(QLatin1String(table)));
        closes.clear();
        // another cashier sells between her records: never in her drawer
        as_cashier(u"سعيد"_qs);
        sale(1000, {});
        c.work(*this);
        ASSERT_EQ(closes.size(), qsizetype(c.closes.size()));
        for (qsizetype i = 0; i < closes.size(); ++i)
            EXPECT_DOUBLE_EQ(col(u"select expected from closings where id=?"_qs, {closes[i]}),
                             c.closes[size_t(i)])
                << "close " << i;
        expect_every_record_in_one_session();
        expect_every_record_in_one_session(u"سعيد"_qs);
        as_owner();
    }
}

// A close prints again as it was: its session's span, figures and float; the owner's close of a
// calendar day is still that day's, of everyone.
TEST_F(TillSessions, ASessionPrintsAgainAsItWas) {
    as_cashier();
    at(16, 23, 50);
    sale(5000, {});
    at(16, 23, 55);
    record_payment(cust, 30, CASH);
    at(17, 0, 10);
    sale(200, {});
    at(17, 0, 30);
    const CloseScope open = shift_scope(u"منى"_qs);
    EXPECT_EQ(open.span_text(),
              u"من \u202a2026-12-16 23:50\u202c إلى \u202a2026-12-17 00:30\u202c"_qs);
    const CloseResult first = close_day({}, {}, u"500"_qs, u"5730"_qs, {});
    EXPECT_DOUBLE_EQ(first.expected, 5730);
    EXPECT_DOUBLE_EQ(first.diff, 0);
    EXPECT_EQ(first.date, u"2026-12-17");
    EXPECT_EQ(first.who, u"منى");
    EXPECT_EQ(first.span, open.span_text());
    // nothing since: her next session has not begun
    EXPECT_EQ(shift_scope(u"منى"_qs).span_text(), u"لا حركة فيها بعد"_qs);
    at(17, 0, 40);
    sale(100, {});
    at(17, 8, 0);
    EXPECT_TRUE(shift_scope(u"منى"_qs).span_text().startsWith(u"من \u202a2026-12-17 00:40"_qs));
    EXPECT_DOUBLE_EQ(close_day({}, {}, u"500"_qs, u"590"_qs, {}).diff, -10);

    as_owner();
    const CloseSheet sheet = saved_close_sheet(first.id, true);
    EXPECT_EQ(sheet.span, open.span_text());
    EXPECT_DOUBLE_EQ(sheet.expected, 5730);
    EXPECT_EQ(row(sheet.rows, u"إجمالي المبيعات"_qs).to_real(), 5200);
    EXPECT_EQ(row(sheet.rows, u"+ تحصيل من العملاء (نقداً)"_qs).to_real(), 30);
    EXPECT_TRUE(close_html(sheet, u"80"_qs).contains(u"الوردية: من"));
    EXPECT_DOUBLE_EQ(day_sums(u"2026-12-17"_qs, ALL_USERS, 0).total, 300);
}

// A file from before till sessions: each cashier's records since his last close go into one
// open session, whenever that close was saved; closes of earlier versions print as before.
TEST_F(TillSessions, AnOlderFileGathersEachCashiersOpenRecords) {
    // هدى's account was removed since; her records are still hers
    q(u"insert into cashiers(name, pw) values('منى', 'x'), ('سعيد', 'x')"_qs);
    as_cashier();
    at(15, 10);
    sale(40, {});
    at(15, 19);
    sale(60, {}); // after her close of 15:45 below, the same evening
    record_payment(cust, 7, CASH);
    at(16, 9);
    sale(5, {});
    as_cashier(u"سعيد"_qs);
    at(16, 10);
    sale(11, {});
    at(16, 12);
    sale(13, {});
    as_cashier(u"هدى"_qs); // never closed; the owner closed everyone's day at 11:00
    at(16, 10, 30);
    sale(17, {});
    at(16, 12);
    sale(19, {});
    as_owner();
    // what earlier versions left: no sessions; her close of an older version (its day and the
    // minute it was saved), his shift close of the previous version (numbers and a moment)
    q(u"insert into closings(ts, date, who, expected, counted, diff) values "
      "('2026-12-15 15:45', '2026-12-15', 'منى', 40, 40, 0), "
      "('2026-12-16 11:00', '2026-12-16', 'الكل', 0, 0, 0)"_qs);
    const qint64 his_last = qint64(col(u"select min(id) from inv where usr='سعيد'"_qs));
    q(u"insert into closings(ts, date, who, expected, counted, diff, span_from, span_to, "
      "inv_after, inv_upto) values('2026-12-16 10:05', '2026-12-16', 'سعيد', 11, 11, 0, "
      "'2026-12-16', '2026-12-16 10:05:00', 0, ?)"_qs,
      {his_last});
    q(u"update inv set shift=null"_qs);
    q(u"update pay set shift=null"_qs);
    q(u"drop table shifts"_qs);
    init_schema(db());

    at(16, 20);
    const struct {
        const char* who;
        double expected;
    } cashiers[] = {{"منى", 72}, {"سعيد", 13}, {"هدى", 19}};
    for (const auto& c : cashiers) {
        SCOPED_TRACE(c.who);
        const QString name = QString::fromUtf8(c.who);
        EXPECT_DOUBLE_EQ(close_sums(shift_scope(name), 0).expected, c.expected);
        // her next sale joins the same session
        as_cashier(name);
        sale(1, {});
        EXPECT_EQ(col(u"select count(*) from shifts where usr=?"_qs, {name}), 1);
        as_owner();
        // only what an older close covered stays outside: one invoice each
        EXPECT_EQ(col(u"select count(*) from inv where usr=? and shift is null"_qs, {name}), 1);
        EXPECT_EQ(col(u"select count(*) from inv r where usr=? and shift is not null and not "
                      "exists (select 1 from shifts s where s.id=r.shift and s.usr=r.usr and "
                      "s.closed is null)"_qs,
                      {name}),
                  0);
    }
    // the older closes print as they did
    const CloseSheet old = saved_close_sheet(1, true);
    EXPECT_TRUE(old.span.isEmpty());
    EXPECT_EQ(row(old.rows, u"إجمالي المبيعات"_qs).to_real(), 100);
    const CloseSheet his = saved_close_sheet(3, true);
    EXPECT_EQ(row(his.rows, u"إجمالي المبيعات"_qs).to_real(), 11);
}

TEST_F(DayCloseScreen, APastCloseIsPrintedAgainWithItsRecordedFigures) {
    sale(100, {});
    const CloseResult r = close_day(today, ALL_USERS, u"200"_qs, u"290"_qs, {});
    const CloseSheet sheet = saved_close_sheet(r.id, true);
    EXPECT_DOUBLE_EQ(sheet.expected, 300);
    EXPECT_EQ(sheet.counted, u"290.00");
    EXPECT_EQ(sheet.diff, u"عجز 10.00");
    EXPECT_FALSE(sheet.printed_at.isEmpty());
    EXPECT_EQ(row(sheet.rows, u"إجمالي المبيعات"_qs).to_real(), 100);
    EXPECT_THROW(saved_close_sheet(999, true), Refusal);
}

} // namespace
