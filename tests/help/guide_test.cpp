// The guide's sections per role, its markup, its links and its search, without a window.
#include "help/guide.h"
#include "shell/main_window.h"

#include <gtest/gtest.h>

using namespace rf;

namespace {

// The roles the loops below run over; the first test's table writes them by initial, so "okc"
// stands for all three.
const QStringList ROLES = {u"owner"_qs, u"keeper"_qs, u"cashier"_qs};

// Keeps the targets in reading order, with repeats, so callers can compare the whole list or test
// for one title.
QStringList link_targets(const QList<GuideLine>& lines) {
    QStringList targets;
    for (const GuideLine& l : lines)
        if (l.kind == LineKind::link) targets << l.target;
    return targets;
}

// Pins titles, order and readers together, so a section that is added, moved or given to another
// role has to be changed here too.
TEST(Guide, EachRoleReadsItsSectionsInOrderStartingHere) {
    // title -> who reads it, in reading order
    const QList<std::pair<QString, QString>> table = {
        {u"ابدأ من هنا"_qs, u"okc"_qs},
        {u"الشاشة والقائمة"_qs, u"okc"_qs},
        {u"لوحة التحكم"_qs, u"o"_qs},
        {u"الأصناف"_qs, u"ok"_qs},
        {u"إضافة الأصناف بسهولة"_qs, u"ok"_qs},
        {u"الباركود والملصقات"_qs, u"okc"_qs},
        {u"فاتورة بيع"_qs, u"okc"_qs},
        {u"وضع الكاشير المبسّط"_qs, u"okc"_qs},
        {u"فاتورة شراء"_qs, u"ok"_qs},
        {u"مرتجع مبيعات"_qs, u"o"_qs},
        {u"مرتجع مشتريات"_qs, u"o"_qs},
        {u"العملاء والموردين"_qs, u"ok"_qs},
        {u"المصروفات"_qs, u"oc"_qs},
        {u"قفل اليوم / الوردية"_qs, u"oc"_qs},
        {u"الطباعة"_qs, u"okc"_qs},
        {u"سجل الفواتير"_qs, u"o"_qs},
        {u"التقارير"_qs, u"o"_qs},
        {u"إعدادات المحل"_qs, u"o"_qs},
        {u"المستخدمين والصلاحيات"_qs, u"okc"_qs},
        {u"كلمة السر والأمان"_qs, u"o"_qs},
        {u"النسخ الاحتياطي ونقل البرنامج"_qs, u"o"_qs},
        {u"اختصارات ونصائح"_qs, u"okc"_qs},
        {u"أسئلة وحلول"_qs, u"okc"_qs},
    };
    // Asserted before the loop, because the loop indexes GUIDE by the table's positions and a
    // longer table would read past its end.
    ASSERT_EQ(GUIDE.size(), table.size());
    for (qsizetype i = 0; i < table.size(); ++i) {
        EXPECT_EQ(GUIDE[i].title, table[i].first);
        EXPECT_EQ(GUIDE[i].roles, table[i].second) << GUIDE[i].title.toStdString();
    }
    // The counts follow from the table: all 23 rows hold an o, 13 hold a k and 11 hold a c. A role
    // the guide does not know is expected to get all 23, like the owner.
    const struct {
        QString role;
        qsizetype count;
    } counts[] = {{u"owner"_qs, 23}, {u"keeper"_qs, 13}, {u"cashier"_qs, 11}, {u"?"_qs, 23}};
    for (const auto& c : counts) {
        const Guide g(c.role);
        EXPECT_EQ(g.size(), c.count) << c.role.toStdString();
        EXPECT_EQ(g.section(0).title, u"ابدأ من هنا");
    }
}

// Three passes: with no readable title every link must disappear, in the raw text every target
// must be a real title, and in each role's rendered guide every remaining link must lead to a
// section of that same guide.
TEST(Guide, EveryLinkNamesASectionAndEachRoleSeesOnlyItsOwn) {
    // a mistyped target would be dropped for everyone without a word
    QStringList titles;
    for (const GuideSection& s : GUIDE)
        titles << s.title;
    // The empty list means the reader can open nothing, so a target that still comes out of the
    // rendering is a failure in itself.
    for (const GuideSection& s : GUIDE)
        for (const QString& t : link_targets(render_body(s.body, {})))
            ADD_FAILURE() << "unreachable: " << t.toStdString();
    // This pass reads the raw body, because the rendering drops a link with an unknown target and
    // would hide the very mistake looked for here.
    for (const GuideSection& s : GUIDE)
        for (const QString& raw : s.body.split(u'\n'))
            if (raw.trimmed().startsWith(u">> ")) {
                // Takes what stands between the marker and the first bar. ">> A | B" gives "A",
                // and ">> A" with no caption also gives "A", since the text before a missing bar
                // is the whole line.
                const QString target = raw.trimmed().mid(3).section(u'|', 0, 0).trimmed();
                EXPECT_TRUE(titles.contains(target))
                    << s.title.toStdString() << " -> " << target.toStdString();
            }
    for (const QString& role : ROLES) {
        const Guide g(role);
        // Indexes belong to one role's guide, so the link and the section it leads to are both
        // looked up in the same object.
        for (qsizetype i = 0; i < g.size(); ++i)
            for (const QString& t : link_targets(g.lines(i)))
                EXPECT_GE(g.index_of(t), 0) << role.toStdString() << " " << t.toStdString();
    }
}

// The section is one text for all roles, and the links are what differ: the owner keeps 13 and the
// cashier 6 of those, in the same order. The other seven lead to sections that have no c in the
// table above.
TEST(Guide, TheFirstSectionLinksWhatEachRoleCanDo) {
    const Guide owner(u"owner"_qs);
    QStringList shown;
    // Target and caption are joined into one string so that a single comparison covers the order,
    // the destination and the wording. The arrow in front of the caption comes from the rendering.
    for (const GuideLine& l : owner.lines(0))
        if (l.kind == LineKind::link) shown << l.target + u" → "_qs + l.text;
    EXPECT_EQ(
        shown,
        (QStringList{
            u"فاتورة بيع → ←  ⬆  أبيع لعميل وأطبع الفاتورة"_qs,
            u"وضع الكاشير المبسّط → ←  ⬆  أبيع بأبسط شاشة (3 خطوات)"_qs,
            u"إضافة الأصناف بسهولة → ←  ▤  أضيف أصنافاً جديدة (يدوياً أو من Excel)"_qs,
            u"الباركود والملصقات → ←  ▥  أشغّل قارئ الباركود أو أطبع ملصقات باركود"_qs,
            u"فاتورة شراء → ←  ⬇  سجّلت بضاعة وصلت من مورد"_qs,
            u"مرتجع مبيعات → ←  ↩  أعاد لي عميل بضاعة"_qs,
            u"العملاء والموردين → ←  ☺  دفع لي عميل أو دفعت لمورد"_qs,
            u"المصروفات → ←  $  أسجّل مصروفاً"_qs,
            u"قفل اليوم / الوردية → ←  ◷  أقفل اليوم وأطابق الصندوق"_qs,
            u"التقارير → ←  ▥  أعرف أرباحي ونواقصي"_qs,
            u"إعدادات المحل → ←  ⚙  العملة والضريبة وطرق الدفع"_qs,
            u"النسخ الاحتياطي ونقل البرنامج → ←  ⛁  أحمي بياناتي أو أنقل البرنامج إلى جهاز آخر"_qs,
            u"أسئلة وحلول → ←  ?  شيء لا يعمل كما ينبغي"_qs,
        }));
    EXPECT_EQ(link_targets(Guide(u"cashier"_qs).lines(0)),
              (QStringList{u"فاتورة بيع"_qs, u"وضع الكاشير المبسّط"_qs, u"الباركود والملصقات"_qs,
                           u"المصروفات"_qs, u"قفل اليوم / الوردية"_qs, u"أسئلة وحلول"_qs}));
    // the password link of the questions is the owner's alone
    for (const QString& role : ROLES) {
        // The index is asserted below before it is used, since lines() needs a section that this
        // role really has.
        const Guide g(role);
        const qsizetype questions = g.index_of(u"أسئلة وحلول"_qs);
        ASSERT_GE(questions, 0);
        EXPECT_EQ(link_targets(g.lines(questions)).contains(u"كلمة السر والأمان"_qs),
                  role == u"owner")
            << role.toStdString();
    }
}

// Each case is one raw line with everything the rendering must make of it. The marker counts only
// at the start, after trimming, and in its full form: a star or a link marker needs its space, a
// step needs digits directly before the bracket, and a heading keeps its double stars as plain
// text.
TEST(Guide, MarkupLinesByTheirBeginning) {
    // One readable title is enough for the link cases to survive, and leaves the link in the last
    // check without a section, so that it is dropped.
    const QStringList readable = {u"الطباعة"_qs};
    // Bold ranges are start and length in the text after the stars are gone. In "1) **أ** ثم
    // **ب**" the first letter lands at 3 and the second at 8, giving {3, 1} and {8, 1}. Four stars
    // enclose nothing and stay as typed, while five enclose one star, which becomes bold at {0,
    // 1}.
    const struct {
        QString line;
        LineKind kind;
        QString text;
        QList<TextRange> bold;
        QString target;
    } cases[] = {
        {u"  ## عنوان فرعي  "_qs, LineKind::heading, u"عنوان فرعي"_qs, {}, {}},
        {u"## لا **عريض** هنا"_qs, LineKind::heading, u"لا **عريض** هنا"_qs, {}, {}},
        {u">> الطباعة | اطبع الآن "_qs, LineKind::link, u"←  اطبع الآن"_qs, {}, u"الطباعة"_qs},
        {u">>  الطباعة |  "_qs, LineKind::link, u"←  الطباعة"_qs, {}, u"الطباعة"_qs},
        {u">> الطباعة"_qs, LineKind::link, u"←  الطباعة"_qs, {}, u"الطباعة"_qs},
        {u"★ نصيحة"_qs, LineKind::tip, u"★ نصيحة"_qs, {}, {}},
        {u"★نصيحة بلا مسافة"_qs, LineKind::normal, u"★نصيحة بلا مسافة"_qs, {}, {}},
        {u"⚠ انتبه"_qs, LineKind::warning, u"⚠ انتبه"_qs, {}, {}},
        {u"12) الخطوة"_qs, LineKind::step, u"12) الخطوة"_qs, {}, {}},
        {u") ليست خطوة"_qs, LineKind::normal, u") ليست خطوة"_qs, {}, {}},
        {u"3 ليست خطوة)"_qs, LineKind::normal, u"3 ليست خطوة)"_qs, {}, {}},
        {u"• نقطة"_qs, LineKind::normal, u"• نقطة"_qs, {}, {}},
        {u"اضغط **F12** للحفظ"_qs, LineKind::normal, u"اضغط F12 للحفظ"_qs, {{5, 3}}, {}},
        {u"1) **أ** ثم **ب**"_qs, LineKind::step, u"1) أ ثم ب"_qs, {{3, 1}, {8, 1}}, {}},
        {u"★ **a**b**c**"_qs, LineKind::tip, u"★ abc"_qs, {{2, 1}, {4, 1}}, {}},
        {u"نجمتان ** وحدهما"_qs, LineKind::normal, u"نجمتان ** وحدهما"_qs, {}, {}},
        {u"****"_qs, LineKind::normal, u"****"_qs, {}, {}},
        {u"*****"_qs, LineKind::normal, u"*"_qs, {{0, 1}}, {}},
    };
    for (const auto& c : cases) {
        const QList<GuideLine> lines = render_body(c.line, readable);
        // Stops the test when the line was dropped or split, because the checks below read element
        // 0.
        ASSERT_EQ(lines.size(), 1) << c.line.toStdString();
        EXPECT_EQ(lines[0].kind, c.kind) << c.line.toStdString();
        EXPECT_EQ(lines[0].text, c.text) << c.line.toStdString();
        EXPECT_EQ(lines[0].bold, c.bold) << c.line.toStdString();
        EXPECT_EQ(lines[0].target, c.target) << c.line.toStdString();
    }
    // empty lines are skipped, and a link to a section the reader cannot open goes with its line
    EXPECT_EQ(render_body(u"\n   \n>> التقارير | الأرباح\nسطر"_qs, readable).size(), 1);
}

// Both the text and the typed words are folded, but the ranges are start and length in the text as
// written, since that is what gets marked. In the case with diacritics the five letters take up
// eight characters with their marks, so the range is {2, 8}.
TEST(Guide, FoldingFindsWhatIsTypedAndMarksTheTextAsWritten) {
    const struct {
        QString text;
        QString typed;
        QList<TextRange> found;
    } cases[] = {
        {u"الأصناف"_qs, u"اصناف"_qs, {{2, 5}}},          // hamza on the alef
        {u"اصناف"_qs, u"الأصناف"_qs.mid(2), {{0, 5}}},   // ... on either side
        {u"إضافة"_qs, u"اضافه"_qs, {{0, 5}}},            // hamza below, taa marbuta
        {u"آخر"_qs, u"اخر"_qs, {{0, 3}}},                // madda
        {u"مستشفى"_qs, u"مستشفي"_qs, {{0, 6}}},          // alef maqsura
        {u"مسؤول"_qs, u"مسوول"_qs, {{0, 5}}},            // hamza on waw
        {u"قارئ"_qs, u"قاري"_qs, {{0, 4}}},              // hamza on yaa
        {u"الأَصْنافُ هنا"_qs, u"اصناف"_qs, {{2, 8}}},      // diacritics inside and after
        {u"مـصـروف"_qs, u"مصروف"_qs, {{0, 7}}},          // tatweel
        {u"خصم"_qs, u"خَصْم"_qs, {{0, 3}}},                // diacritics typed
        {u"من Excel"_qs, u"EXCEL"_qs, {{3, 5}}},         // case
        {u"كل 5 دقائق"_qs, u"٥"_qs, {{3, 1}}},           // digits of any script
        {u"خصم ثم خصم"_qs, u"خصم"_qs, {{0, 3}, {7, 3}}}, // every occurrence
        {u"ااا"_qs, u"اا"_qs, {{0, 2}}},                 // not overlapping
        {u"خصم"_qs, u"َ"_qs, {}},                         // nothing left to look for
        {u"خصم"_qs, u"باركود"_qs, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_folded(c.text, c.typed), c.found)
            << c.text.toStdString() << " / " << c.typed.toStdString();
}

// A search answers with section indexes of the guide it was asked of. The same title can have
// another index for another role, so results are compared only with indexes from the same guide.
TEST(Guide, SearchLooksAtTheTextTheRoleReads) {
    const Guide owner(u"owner"_qs), keeper(u"keeper"_qs), cashier(u"cashier"_qs);
    // folded both sides: typed without the hamza, the title found
    EXPECT_TRUE(keeper.search(u"اصناف"_qs).contains(keeper.index_of(u"الأصناف"_qs)));
    // the markup is not text: nothing shows a pair of stars
    EXPECT_TRUE(owner.search(u"**"_qs).isEmpty());
    EXPECT_TRUE(owner.search(u">>"_qs).isEmpty());
    // a link's caption is found where the link is shown, and not where it was dropped
    EXPECT_EQ(owner.search(u"أحمي بياناتي"_qs), QList<qsizetype>{0});
    // The backup section is not the cashier's, so its link is missing from the first section and
    // the caption cannot be matched there.
    EXPECT_TRUE(cashier.search(u"أحمي بياناتي"_qs).isEmpty());
    // words of sections another role reads
    EXPECT_FALSE(owner.search(u"سجل التدقيق"_qs).isEmpty());
    EXPECT_TRUE(cashier.search(u"سجل التدقيق"_qs).isEmpty());
    EXPECT_TRUE(cashier.search(u"متوسط التكلفة"_qs).isEmpty());
    // empty, or nothing but marks: every section
    EXPECT_EQ(cashier.search(u"  "_qs).size(), cashier.size());
    // A lone tatweel folds to nothing and is treated like blank input, giving all sections.
    // find_folded differs on purpose of use: with nothing left to look for it returns no range.
    EXPECT_EQ(cashier.search(u"ـ"_qs).size(), cashier.size());
    // the words the no-result line suggests find something for everyone
    for (const QString& role : ROLES)
        for (const QString& word : {u"خصم"_qs, u"باركود"_qs, u"طباعة"_qs})
            EXPECT_FALSE(Guide(role).search(word).isEmpty())
                << role.toStdString() << " " << word.toStdString();
}

TEST(Guide, FiguresAndKeysAreTheProgramsOwn) {
    for (const GuideSection& s : GUIDE) {
        // a figure whose name was mistyped would be shown as its name
        EXPECT_FALSE(s.body.contains(u'{') || s.body.contains(u'}')) << s.title.toStdString();
    }
    // the keys the guide names are the keys of the navigation, and every key is named
    for (const GuideKey& k : GUIDE_KEYS) {
        // The key is kept as a UTF-16 literal and has to become a QString before the navigation
        // can be asked for it.
        const QString key = QString::fromUtf16(k.nav_key);
        const NavItem* item = nav_item(key);
        ASSERT_NE(item, nullptr) << key.toStdString();
        // Qt numbers its function keys consecutively, so number 1 gives Key_F1 and number 5 gives
        // Key_F1 + 4, which is Key_F5.
        EXPECT_EQ(item->fkey, Qt::Key_F1 + k.number - 1) << key.toStdString();
    }
    for (const NavItem& item : NAV_ITEMS) {
        // A zero means the page has no function key, so the guide owes it no name.
        if (item.fkey) {
            EXPECT_FALSE(guide_key(item.key).isEmpty()) << item.key.toStdString();
        }
    }
}

// Ties the guide to the navigation: a page made visible to a role must also get a section that
// this role can read.
TEST(Guide, EveryPageARoleSeesHasItsSection) {
    for (const QString& role : ROLES) {
        const Guide g(role);
        for (const QString& key : visible_keys(role)) {
            // The guide's own page is exempt, as it has no section about itself to open.
            if (key == u"help") continue;
            EXPECT_GE(g.section_for_page(key), 0) << role.toStdString() << " " << key.toStdString();
        }
    }
    const Guide cashier(u"cashier"_qs);
    // The section about products is for owner and keeper only, so the cashier's products page
    // leads to the barcode section instead.
    EXPECT_EQ(cashier.section(cashier.section_for_page(u"prod"_qs)).title, u"الباركود والملصقات");
    // The second argument selects the simplified screen's section for the same page key.
    EXPECT_EQ(cashier.section(cashier.section_for_page(u"sale"_qs, true)).title,
              u"وضع الكاشير المبسّط");
    const Guide owner(u"owner"_qs);
    EXPECT_EQ(owner.section(owner.section_for_page(u"supp"_qs)).title, u"العملاء والموردين");
}

} // namespace
