// The shop settings as saved: the scale rows, the limits, the one-transaction save, and the
// daily reminder's decision.
#include "backup/backup_reminder.h"
#include "codes/codes.h"
#include "codes/scale_rows.h"
#include "data/session.h"
#include "ledger/money.h"
#include "sales/entry.h"
#include "shop_settings/shop_settings.h"
#include "support/shop.h"

#include <QJsonDocument>

using namespace rf;

namespace {

using ShopSettings = rf::test::Shop;

// A form as a first save fills it.
ShopForm filled() {
    // The form passes check_form as it stands, so a test that spoils one field sees the refusal of
    // that field alone.
    ShopForm f;
    f.shop = u"بقالة النور"_qs;
    f.categories = {u"بقالة"_qs, u"ألبان"_qs};
    f.cur_name = u"ريال"_qs;
    f.cur_sym = u"ر.س"_qs;
    f.cur_dec = u"2"_qs;
    f.tax_name = u"ضريبة القيمة المضافة"_qs;
    f.paper = u"80"_qs;
    f.max_discount = u"10"_qs;
    f.max_expense = u"200"_qs;
    f.reorder_level = u"5"_qs;
    return f;
}

TEST(ScaleRows, TypedRowsAreSavedAsTheScannerWillReadThem) {
    const struct {
        ScaleRows rows;
        QString want; // the stored rules, or the error text
    } cases[] = {
        {{ScaleRow{u"20, 21"_qs, u"5"_qs, u"5"_qs, QLatin1Char('w'), 3}},
         uR"([{"code_len":5,"dec":3,"mode":"w","prefixes":["20","21"],"val_len":5}])"_qs},
        // Arabic-Indic digits everywhere: the same rule, not a rule dropped when loaded
        {{ScaleRow{u"٢٢,٢٣"_qs, u"٤"_qs, u"٦"_qs, QLatin1Char('p'), 2}},
         uR"([{"code_len":4,"dec":2,"mode":"p","prefixes":["22","23"],"val_len":6}])"_qs},
        // an empty first row is skipped whatever else it holds; the second row is read
        {{ScaleRow{u" "_qs, u"x"_qs, u""_qs, QLatin1Char('w'), 0},
          ScaleRow{u"2"_qs, u"6"_qs, u"5"_qs, QLatin1Char('w'), 3}},
         uR"([{"code_len":6,"dec":3,"mode":"w","prefixes":["2"],"val_len":5}])"_qs},
        {{ScaleRow{u"2a"_qs, u"5"_qs, u"5"_qs, QLatin1Char('w'), 3}},
         u"السطر 1: البادئات أرقام فقط ومفصولة بفاصلة"_qs},
        {{ScaleRow{}, ScaleRow{u"20"_qs, u"6"_qs, u"6"_qs, QLatin1Char('w'), 3}},
         u"السطر 2: البادئة + خانات الكود + خانات القيمة لازم متزيدش عن 12 رقم"_qs},
        {{ScaleRow{u"20"_qs, u"five"_qs, u"5"_qs, QLatin1Char('w'), 3}},
         u"السطر 1: خانات الكود والقيمة لازم تكون أرقام"_qs},
    };
    for (const auto& c : cases) {
        const auto read = read_scale_rows(c.rows);
        // Reading gives either the rules or an error text, and want holds whichever is expected;
        // an error ends the case, as there is nothing to store.
        if (const auto* error = std::get_if<QString>(&read)) {
            EXPECT_EQ(*error, c.want);
            continue;
        }
        const auto& rules = std::get<std::vector<ScaleRule>>(read);
        const QString json = scale_rules_json(rules);
        EXPECT_EQ(json, c.want);
        // what is stored is what the loader keeps
        EXPECT_EQ(parse_scale_rules(QJsonDocument::fromJson(json.toUtf8()).array()), rules);
        // Saved rules are put back into form rows and read again; index 0 is the variant's list of
        // rules, so what was saved once can be opened and saved again without a refusal.
        EXPECT_EQ(read_scale_rows(rows_of(rules)).index(), 0u);
    }
}

TEST(ScaleRows, ExampleOfEveryPresetReadsBackAsTheProductCode) {
    for (const ScalePreset& p : scale_presets()) {
        const auto rules = std::get<std::vector<ScaleRule>>(read_scale_rows({p.row}));
        const QString code = scale_example(rules.front());
        ASSERT_EQ(code.size(), 13) << p.name.toStdString();
        EXPECT_EQ(ean13_check(code.left(12)), code.mid(12));
        const auto reading = parse_scale(code, rules);
        ASSERT_TRUE(reading) << code.toStdString();
        EXPECT_EQ(reading->val, p.row.mode == u'p' ? 12.5 : 1.25);
        EXPECT_EQ(reading->plu.toInt(), 123);
    }
    EXPECT_TRUE(unusual_prefixes({{{u"20"_qs, u"02"_qs, u"2"_qs, u"29"_qs}, 5, 5}}).isEmpty());
    EXPECT_EQ(unusual_prefixes({{{u"62"_qs, u"20"_qs}, 5, 5}}), QStringList{u"62"_qs});
}

TEST_F(ShopSettings, TheTryOutAnswersAsScanningDoes) {
    const qint64 cheese = product(u"00042"_qs, u"جبنة"_qs, 5, 100, 160);
    // The product becomes one sold by the gram at 0.16, so that a weight in the barcode has to be
    // converted to its unit.
    q(u"update products set unit='جرام', sell=0.16 where id=?"_qs, {cheese});
    const std::vector<ScaleRule> rules = {{{u"20"_qs}, 5, 5, QLatin1Char('w'), 3}};
    // The digits split as 20, 00042 and 01250: prefix, product code and value. With three decimals
    // the value reads 1.250, which becomes 1250 in the product's unit.
    const QString code = u"200004201250"_qs + ean13_check(u"200004201250"_qs);
    const Found f = find_code(code, u"sale"_qs, Scale{true, rules});
    ASSERT_TRUE(f.qty);
    EXPECT_EQ(*f.qty, 1250); // grams
    const QString said = try_scale_code(code, rules);
    EXPECT_TRUE(said.contains(u"الصنف: جبنة"_qs)) << said.toStdString();
    EXPECT_TRUE(said.contains(u"الكمية: "_qs + format_number(*f.qty) + u" جرام"_qs)) << said.toStdString();
    // 1250 at 0.16 each makes 200.
    EXPECT_TRUE(said.contains(u"إجمالي السعر: "_qs + format_number(*f.qty * f.price))) << said.toStdString();
    // the same code typed with Arabic-Indic digits, and with a wrong check digit
    EXPECT_EQ(try_scale_code(u"٢٠٠٠٠٤٢٠١٢٥٠"_qs + ean13_check(u"200004201250"_qs), rules), said);
    // The right check digit is 2: the weighted sum is 10 + 3 x 6 = 28, two short of 30. The choice
    // between two endings makes sure that the one tried is not the right one.
    EXPECT_TRUE(try_scale_code(
                    u"2000042012500"_qs == code ? u"2000042012501"_qs : u"2000042012500"_qs, rules)
                    .startsWith(u"رقم التحقق"));
    // a product that owns the code itself comes first, as at the counter
    product(code, u"علبة"_qs, 1, 1, 2);
    // The whole code is looked up as a product's own before it is split by the rules.
    EXPECT_TRUE(try_scale_code(code, rules).contains(u"علبة"_qs));
}

TEST_F(ShopSettings, LimitsAreReadStrictlyAndOnlyZeroMeansNone) {
    // An empty result means refused, which is not the same as 0: a blank field, or 1e999, too
    // large for a double, is refused, while 0 is read as a value.
    const struct {
        const char16_t* typed;
        std::optional<double> want;
    } limits[] = {{u"200", 200},
                  {u"0", 0},
                  {u"١٥٠", 150},
                  {u"200 ج", std::nullopt},
                  {u"", std::nullopt},
                  {u"-5", std::nullopt},
                  {u"1e999", std::nullopt},
                  {u"abc", std::nullopt}};
    for (const auto& c : limits)
        EXPECT_EQ(read_limit(QString::fromUtf16(c.typed)), c.want)
            << QString::fromUtf16(c.typed).toStdString();

    ShopForm f = filled();
    // No result means that the form can be saved; otherwise it holds the tab to show and the
    // message.
    EXPECT_FALSE(check_form(f));
    f.max_expense = u"200 ج"_qs;
    EXPECT_EQ(check_form(f)->tab, SettingsTab::limits);
    f = filled();
    f.max_discount = u"101"_qs;
    EXPECT_EQ(check_form(f)->text, u"راجع الأرقام (الخصم من 0 إلى 100، وحد الطلب ليس سالباً)");
    f = filled();
    f.tax_on = true;
    f.tax_rate = u"15%"_qs;
    EXPECT_EQ(check_form(f)->tab, SettingsTab::tax);
    f = filled();
    // filled() types no scale row, so turning the scale on is refused for want of a rule.
    f.scale_on = true;
    EXPECT_EQ(check_form(f)->tab, SettingsTab::scale);
    f = filled();
    f.shop = u"  "_qs;
    EXPECT_EQ(check_form(f)->text, u"اكتب اسم المحل");

    f = filled();
    // One unreadable amount refuses the whole list instead of being dropped.
    f.quick_amounts = u"50, 100, abc"_qs;
    EXPECT_EQ(check_form(f)->tab, SettingsTab::limits);

    // Arabic and Latin commas and semicolons, the bar and the line break all separate entries;
    // each entry is trimmed, and the empty piece after the last comma is dropped.
    EXPECT_EQ(split_entries(u"أ، ب؛ ج|د;هـ\nو ,"_qs),
              (QStringList{u"أ"_qs, u"ب"_qs, u"ج"_qs, u"د"_qs, u"هـ"_qs, u"و"_qs}));
}

TEST_F(ShopSettings, QuickAmountsAreStoredAsReadAndFollowTheCurrencyWhenEmpty) {
    ShopForm f = filled();
    f.cur_sym = u"د.ك"_qs;
    // Mixed commas and digits are stored as plain digits in rising order, so 20, 5, 10 becomes
    // 5,10,20.
    f.quick_amounts = u"٢٠، 5 ,10"_qs;
    save_form(f);
    EXPECT_EQ(get(u"quick_amounts"_qs), u"5,10,20");
    EXPECT_EQ(quick_amounts(), (QList<double>{5, 10, 20}));
    f.quick_amounts.clear();
    save_form(f);
    EXPECT_EQ(quick_amounts(), (QList<double>{1, 5, 10})); // the dinar's notes
}

TEST_F(ShopSettings, ASaveIsWholeOrNothing) {
    ShopForm f = filled();
    f.methods = {u"نقدي"_qs, u"مدى"_qs, u"مدى"_qs};
    f.tax_on = true;
    f.tax_rate = u"١٥"_qs;
    save_form(f);
    EXPECT_EQ(get(u"shop"_qs), u"بقالة النور");
    EXPECT_EQ(get(u"cats"_qs), u"بقالة|ألبان");
    // Cash is not stored with the other methods, but the session lists it first all the same; the
    // repeated method is kept once.
    EXPECT_EQ(get(u"pay_methods"_qs), uR"(["مدى"])");
    EXPECT_EQ(get(u"tax_rate"_qs), u"15");
    EXPECT_EQ(session().currency.sym, u"ر.س");
    EXPECT_EQ(session().methods, (QStringList{u"نقدي"_qs, u"مدى"_qs}));
    EXPECT_TRUE(session().tax.on);

    // a failure half-way (a full disk at the footer's row) changes no key and no record
    const QString before = rf::test::dump(db());
    // raise(abort) undoes only its own statement and leaves the transaction open, so the keys
    // written before the footer go back only if the save rolls back as a whole.
    q(u"create temp trigger full_disk before insert on settings when new.k = 'footer' "
      "begin select raise(abort, 'database or disk is full'); end"_qs);
    ShopForm changed = filled();
    changed.shop = u"اسم آخر"_qs;
    changed.cur_sym = u"$"_qs;
    EXPECT_THROW(save_form(changed), DbError);
    EXPECT_EQ(rf::test::dump(db()), before);
    // The session still holds the old symbol and name, so memory does not run ahead of the
    // database after a failed save.
    EXPECT_EQ(session().currency.sym, u"ر.س");
    EXPECT_EQ(session().shop_name, u"بقالة النور");
}

TEST_F(ShopSettings, ChangingHowAmountsReadIsAskedOnlyWhenInvoicesExist) {
    ShopForm f = filled();
    f.cur_dec = u"3"_qs;
    EXPECT_FALSE(money_change_question(f));
    post(state(u"sale"_qs, {line(apple, 1, 8)}));
    // The question compares the form with the settings in force, so it can be asked before
    // anything is saved.
    const auto question = money_change_question(f);
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->contains(u"من 2 إلى 3"_qs));
}

TEST(BackupReminder, ShownOnlyWhenTheCopyOutsideIsMissingOrOld) {
    // A fixed time makes the ages exact: a copy of 2026-03-07 09:01 is one minute short of three
    // days and still fresh, while one of 09:00 is three days old and reported.
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
    const struct {
        const char* name;
        QString role;
        // The reminder is silent through this day: today or a later day shows nothing, and
        // yesterday no longer counts.
        std::optional<QString> nag_day;
        QString folder;
        bool exists;
        // A time that cannot be read, or that lies ahead of the clock, counts as old, so a bad
        // record cannot silence the reminder.
        std::optional<QString> last;
        // Time and reason, split by a bar. A failure counts until a later copy succeeds, so one at
        // 08:50 is dropped after a copy at 08:55.
        std::optional<QString> failure;
        const char16_t* starts; // nullptr: nothing shown
    } cases[] = {
        {"cashier", u"cashier"_qs, {}, {}, false, {}, {}, nullptr},
        {"no folder", u"owner"_qs, {}, {}, false, {}, {}, u"لا توجد نسخة احتياطية خارج الجهاز"},
        {"shown today", u"owner"_qs, u"2026-03-10"_qs, {}, false, {}, {}, nullptr},
        {"postponed", u"owner"_qs, u"2026-03-15"_qs, {}, false, {}, {}, nullptr},
        {"shown yesterday", u"owner"_qs, u"2026-03-09"_qs, {}, false, {}, {}, u"لا توجد نسخة"},
        {"unplugged", u"owner"_qs, {}, u"E:/bk"_qs, false, {}, {}, u"مجلد النسخة الثانية غير متصل"},
        {"fresh", u"owner"_qs, {}, u"E:/bk"_qs, true, u"2026-03-07 09:01"_qs, {}, nullptr},
        {"three days",
         u"owner"_qs,
         {},
         u"E:/bk"_qs,
         true,
         u"2026-03-07 09:00"_qs,
         {},
         u"مرّ على آخر نسخة"},
        {"never", u"owner"_qs, {}, u"E:/bk"_qs, true, {}, {}, u"مرّ على آخر نسخة"},
        {"unreadable", u"owner"_qs, {}, u"E:/bk"_qs, true, u"أمس"_qs, {}, u"مرّ على آخر نسخة"},
        {"future clock",
         u"owner"_qs,
         {},
         u"E:/bk"_qs,
         true,
         u"2026-03-12 09:00"_qs,
         {},
         u"مرّ على آخر نسخة"},
        {"failed today",
         u"owner"_qs,
         {},
         u"E:/bk"_qs,
         true,
         u"2026-03-09 18:00"_qs,
         u"2026-03-10 08:50|القرص ممتلئ"_qs,
         u"فشل النسخ إلى المجلد الثاني اليوم"},
        {"failed then fine",
         u"owner"_qs,
         {},
         u"E:/bk"_qs,
         true,
         u"2026-03-10 08:55"_qs,
         u"2026-03-10 08:50|القرص ممتلئ"_qs,
         nullptr},
    };
    for (const auto& c : cases) {
        ReminderFacts f{c.role, now, c.nag_day, c.folder, c.exists, c.last, c.failure, {}, {}};
        const auto message = backup_reminder(f);
        if (!c.starts)
            EXPECT_FALSE(message) << c.name;
        else
            EXPECT_TRUE(message && message->startsWith(QString::fromUtf16(c.starts))) << c.name;
    }
    // a copy on this computer that failed today is said first, until a good one follows
    ReminderFacts local{u"owner"_qs, now, {}, u"E:/bk"_qs, true, u"2026-03-10 08:00"_qs, {}, {}, {}};
    local.local_failure = u"2026-03-10 08:50|النسخة لم تنجح في فحص السلامة"_qs;
    // The last good copy is older than the failure of 08:50, so the failure stands.
    local.last_local = u"2026-03-10 08:40"_qs;
    const auto said = backup_reminder(local);
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->startsWith(u"فشلت النسخة الاحتياطية على هذا الجهاز اليوم (08:50)"));
    EXPECT_TRUE(said->contains(u"فحص السلامة"));
    // 08:55 is after the failure, and the copy outside, made at 08:00, is fresh too, so nothing is
    // left to say.
    local.last_local = u"2026-03-10 08:55"_qs;
    EXPECT_FALSE(backup_reminder(local));
}

} // namespace
