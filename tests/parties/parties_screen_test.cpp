// The customers and suppliers pages as the owner and the storekeeper use them.
#include "data/session.h"
#include "data/settings.h"
#include "parties/parties_screen.h"
#include "parties/party_windows.h"
#include "parties/party_accounts.h"
#include "parties/payments.h"
#include "support/page_fit.h"
#include "support/shop.h"
#include "ui/tree.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace rf;

namespace {

// Runs the page against the test shop while both ways it can stop for an answer are scripted:
// messages and questions go to the shop's ask, and the payment dialog takes from a queue. A test
// fills these first, acts on the page, then reads the table and the database.
class PartiesPage : public rf::test::Shop {
  protected:
    // The session is shared by the whole program, and a failed ASSERT leaves a test before its own
    // line that restores the role. Putting the owner back here keeps a storekeeper's rights from
    // reaching the next test.
    void TearDown() override {
        session().role = u"owner"_qs;
        rf::test::Shop::TearDown();
    }
    // Kind c gives customers and s suppliers. The dialog hook captures this, so a page must not
    // outlive its fixture; tests hold it in a local unique_ptr.
    std::unique_ptr<PartiesScreen> page(const QString& kind = u"c"_qs) {
        auto p = std::make_unique<PartiesScreen>(nullptr, kind, &ask);
        // the payment dialog answers from the test's list
        p->payment_input = [this](QWidget*, const QString& title, const QString&, const QString&,
                                  bool) -> std::optional<PaymentInput> {
            // The title is noted before the queue is looked at, so even a cancelled dialog leaves
            // a trace and an empty list proves that none was opened.
            payment_titles << title;
            if (payments.empty()) return std::nullopt;
            const PaymentInput next = payments.front();
            payments.pop_front();
            return next;
        };
        p->show();
        return p;
    }
    // insert() passes through the field's validator as typing does, which setText() would skip.
    static void type(QLineEdit* e, const QString& text) {
        e->clear();
        e->insert(text);
    }
    std::deque<PaymentInput> payments;
    QStringList payment_titles;
};

TEST_F(PartiesPage, AddListsWithDirectionAndKeepsTheSelectionById) {
    // Written before the page exists, so its first listing already shows the 120 without a load().
    q(u"update parties set bal=120 where id=?"_qs, {cust});
    auto p = page();
    ASSERT_EQ(p->table->rows(), 1);
    EXPECT_EQ(p->table->cell(0, 4), u"120.00 عليه");
    EXPECT_TRUE(p->table->tags(0).contains(u"low"));
    p->select_id(cust);
    p->pick();
    EXPECT_EQ(p->name->text(), u"أحمد");

    // a new name that sorts first, with a balance from paper that the shop owes him
    type(p->name, u"  إبراهيم "_qs);
    type(p->phone, u"0100"_qs);
    type(p->opening, u"-50"_qs);
    p->add();
    // إبراهيم comes before أحمد although the code point of أ is lower than that of إ, so the order
    // does not go by raw characters.
    ASSERT_EQ(p->table->rows(), 2);
    EXPECT_EQ(p->table->cell(0, 1), u"إبراهيم");
    EXPECT_EQ(p->table->cell(0, 4), u"50.00 له");
    EXPECT_TRUE(p->name->text().isEmpty());
    // The two directions are totalled apart: 120 owed by one customer and 50 owed to the other,
    // not a net 70.
    EXPECT_TRUE(p->totals->text().contains(u"إجمالي ما على العملاء: 120.00"));
    EXPECT_TRUE(p->totals->text().contains(u"50.00"));

    // the selection follows the party, not the row, across a reload
    p->select_id(cust);
    type(p->search, u"ا"_qs);
    p->load();
    EXPECT_EQ(p->selected_id(), cust);
    // Only the new party has this phone, so the selected one is filtered out and the selection
    // must become empty rather than move to the row left.
    type(p->search, u"0100"_qs);
    p->load();
    ASSERT_EQ(p->table->rows(), 1);
    EXPECT_FALSE(p->selected_id());

    // an empty name adds nothing and says nothing
    ask.asked.clear();
    type(p->name, u"   "_qs);
    p->add();
    EXPECT_TRUE(ask.asked.isEmpty());
    EXPECT_EQ(col(u"select count(*) from parties where kind='c'"_qs), 2);
}

TEST_F(PartiesPage, ActionsWithoutASelectionSaySo) {
    auto p = page();
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"profile", [&] { p->profile(); }}, {"statement", [&] { p->open_statement(); }},
        {"payment", [&] { p->payment(); }}, {"update", [&] { p->update(); }},
        {"delete", [&] { p->remove(); }},
    };
    for (const auto& [what, act] : actions) {
        SCOPED_TRACE(what);
        ask.asked.clear();
        act();
        ASSERT_EQ(ask.asked.size(), 1);
        EXPECT_EQ(ask.asked[0].text, u"اختر الاسم من الجدول أولاً.");
    }
    EXPECT_TRUE(p->open_windows().isEmpty());
    EXPECT_TRUE(payment_titles.isEmpty());
}

TEST_F(PartiesPage, ThePaymentCarriesItsNoteAndDateAndCorrectionsAreTheOwners) {
    auto p = page(u"s"_qs);
    q(u"update parties set bal=250 where id=?"_qs, {supp});
    // The page listed the supplier before his balance was set, so it is read again.
    p->load();
    p->select_id(supp);
    payments.push_back({100, CASH, u"تحويل 55"_qs, u"2026-03-01"_qs});
    p->payment();
    EXPECT_EQ(payment_titles.value(0), u"تسجيل دفعة - المورد");
    // For a supplier a positive balance is what the shop owes him, and a payment lowers it: 250 -
    // 100 = 150.
    EXPECT_DOUBLE_EQ(bal(supp), 150);
    const Row r = q(u"select note, date, id from pay"_qs)[0];
    EXPECT_EQ(r[0].to_text(), u"تحويل 55");
    EXPECT_EQ(r[1].to_text(), u"2026-03-01");
    EXPECT_EQ(p->table->cell(0, 4), u"150.00 له");
    EXPECT_EQ(p->selected_id(), supp);

    // Built on the page itself: its corrections must also show in the page's list, as the 170.00
    // below does.
    PaymentsWindow list(*p, supp);
    ASSERT_EQ(list.table->rows(), 1);
    list.table->selectionModel()->select(list.table->model()->index(0, 0),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
    // the storekeeper records payments but does not correct them
    session().role = u"keeper"_qs;
    ask.asked.clear();
    // The window was opened as the owner, so the role has to be checked at the moment of the
    // action.
    list.edit_selected();
    list.cancel_selected();
    ASSERT_EQ(ask.asked.size(), 2);
    EXPECT_EQ(ask.asked[0].text, u"تعديل الدفعات لصاحب المحل فقط");
    EXPECT_EQ(ask.asked[1].text, u"إلغاء الدفعات لصاحب المحل فقط");
    session().role = u"owner"_qs;

    // the same amount and method: nothing written
    payments.push_back({100, CASH, {}, {}});
    list.edit_selected();
    EXPECT_EQ(col(u"select count(*) from audit where action='تعديل دفعة'"_qs), 0);
    payments.push_back({80, u"بطاقة"_qs, {}, {}});
    list.edit_selected();
    // A correction takes back the old amount before applying the new one: 150 + 100 - 80 = 170.
    EXPECT_DOUBLE_EQ(bal(supp), 170);
    EXPECT_EQ(list.table->cell(0, 3), u"بطاقة");
    EXPECT_EQ(p->table->cell(0, 4), u"170.00 له");

    // cancelling needs a reason; an empty one leaves the payment
    ask.asked.clear();
    // Answers are used in order: yes to the cancelling, then the reason, here a blank that counts
    // as empty.
    ask.answers = {true, u" "_qs};
    list.cancel_selected();
    EXPECT_EQ(ask.asked.last().text, u"لازم تكتب سبب الإلغاء.");
    EXPECT_EQ(col(u"select count(*) from pay"_qs), 1);
    ask.answers = {true, u"مكررة"_qs};
    list.cancel_selected();
    EXPECT_EQ(col(u"select count(*) from pay"_qs), 0);
    // The 80 goes back on the balance: 170 + 80 = 250.
    EXPECT_DOUBLE_EQ(bal(supp), 250);
    EXPECT_EQ(list.table->rows(), 0);
}

// The owner corrects an opening balance by following the question's own words about the sign;
// the book must then say what he meant, for customers and suppliers alike.
TEST_F(PartiesPage, AnOpeningBalanceMeansWhatItsQuestionSays) {
    struct Case {
        const char* kind;
        const char16_t* meaning; // the words of the question for the situation typed
        double amount;
        const char16_t* book; // what the list then says
    };
    const Case cases[] = {
        {"c", u"على العميل لك", 300, u"300.00 عليه"},
        {"c", u"له عندك", 200, u"200.00 له"},
        {"s", u"عليك للمورد", 200, u"200.00 له"},
        {"s", u"لك عنده", 300, u"300.00 عليه"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.meaning).toStdString());
        const QString kind = QString::fromLatin1(c.kind);
        auto p = page(kind);
        type(p->name, u"طرف من الدفتر"_qs);
        type(p->opening, u"1,500"_qs);
        ask.asked.clear();
        p->add();
        // A thousands separator is refused rather than guessed at. The form keeps the name, so
        // only the balance is typed again.
        ASSERT_EQ(ask.asked.size(), 1u);
        EXPECT_EQ(ask.asked[0].text, opening_balance_refusal(kind));
        type(p->opening, u"1"_qs);
        p->add();
        const qint64 id = one(q(u"select max(id) from parties"_qs)).to_int();

        PaymentsWindow list(*p, id);
        ASSERT_EQ(list.table->rows(), 1);
        list.table->selectionModel()->select(list.table->model()->index(0, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
        ask.asked.clear();
        // unanswered, the question is only read
        ask.answers.clear();
        list.edit_selected();
        ASSERT_FALSE(ask.asked.empty());
        const QString question = ask.asked[0].text;
        const QString meaning = QString::fromUtf16(c.meaning);
        const qsizetype at = question.indexOf(meaning);
        ASSERT_GE(at, 0) << question.toStdString();
        // The sign word nearest before the meaning decides. With موجب at 10, the meaning at 20 and
        // بالسالب at 40, the backward searches give 10 and -1, so the amount stays positive.
        const bool negative =
            question.lastIndexOf(u"بالسالب", at) > question.lastIndexOf(u"موجب", at);
        ask.answers = {QVariant(QString::number(negative ? -c.amount : c.amount))};
        list.edit_selected();
        p->load();
        p->select_id(id);
        // Without this flag a party missing from the list would pass, since the comparison would
        // never run.
        bool shown = false;
        for (int r = 0; r < p->table->rows(); ++r)
            if (p->table->cell(r, 1) == u"طرف من الدفتر") {
                EXPECT_EQ(p->table->cell(r, 4), QString::fromUtf16(c.book));
                shown = true;
            }
        EXPECT_TRUE(shown);
        // Each round reuses the same name and finds its row by it, so the party and its entries
        // must be gone before the next.
        q(u"delete from pay where party=?"_qs, {id});
        q(u"delete from parties where id=?"_qs, {id});
    }
}

TEST_F(PartiesPage, DeleteIsTheOwnersAndRefusedWithHistory) {
    const qint64 clean = party(u"c"_qs, u"جديد"_qs);
    record_payment(cust, 10, CASH);
    auto p = page();
    session().role = u"keeper"_qs;
    p->select_id(clean);
    p->remove();
    EXPECT_EQ(ask.last().text, u"الحذف لصاحب المحل فقط");
    session().role = u"owner"_qs;
    // Even the owner is refused here: the recorded payment counts as history.
    p->select_id(cust);
    p->remove();
    EXPECT_EQ(ask.last().kind, u"error");
    EXPECT_TRUE(ask.last().text.contains(u"دفعات")) << ask.last().text.toStdString();
    p->select_id(clean);
    // A no leaves the party in place, and the same question answered yes removes it.
    ask.answers = {false};
    p->remove();
    EXPECT_EQ(ask.last().text, u"حذف \"جديد\"؟");
    EXPECT_EQ(col(u"select count(*) from parties where id=?"_qs, {clean}), 1);
    ask.answers = {true};
    p->remove();
    EXPECT_EQ(col(u"select count(*) from parties where id=?"_qs, {clean}), 0);
    EXPECT_EQ(p->table->rows(), 1);
}

TEST_F(PartiesPage, WindowsKeepTheirOwnPartyAndCloseWithTheUser) {
    const qint64 other = party(u"c"_qs, u"<b>سعاد</b>"_qs, 0.009);
    auto p = page();
    p->select_id(cust);
    QDialog* profile = p->profile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->windowTitle(), u"ملف العميل - أحمد");
    EXPECT_EQ(profile->findChild<QLabel*>(u"last"_qs)->text(), u"-\n0 فاتورة");
    EXPECT_NE(profile->findChild<QLabel*>(u"no_invoices"_qs), nullptr);

    // another row selected meanwhile: the profile's statement is still the profile's party
    p->select_id(other);
    profile->findChild<QPushButton*>(u"statement"_qs)->click();
    QList<QDialog*> open = p->open_windows();
    ASSERT_EQ(open.size(), 2);
    auto* statement = qobject_cast<StatementWindow*>(open[1]);
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(statement->party(), cust);
    if (const QString shots = qEnvironmentVariable("RAFOUN_SHOTS"); !shots.isEmpty()) {
        profile->grab().save(shots + QStringLiteral("/party_profile.png"));
        statement->grab().save(shots + QStringLiteral("/party_statement.png"));
    }

    // user text is shown as typed, never as markup; the balance reads alike in both windows
    session().currency.dec = 3;
    QDialog* second = p->profile();
    // The first label in the window holds the name; adding one before it would break this lookup.
    auto* name_label = second->findChildren<QLabel*>().value(0);
    EXPECT_EQ(name_label->textFormat(), Qt::PlainText);
    EXPECT_EQ(second->findChild<QLabel*>(u"balance"_qs)->text(), u"عليه 0.009 ج.م");
    StatementWindow* other_statement = p->open_statement();
    ASSERT_NE(other_statement, nullptr);
    EXPECT_EQ(other_statement->balance_line->text(), u"الرصيد الحالي: العميل عليه 0.009");
    // The 0.009 was stored with the party and no entry stands behind it, so the statement adds up
    // to 0 and has to warn.
    EXPECT_TRUE(other_statement->warning->text().contains(u"مختلف عن الرصيد المسجّل"));
    session().currency = Currency{};

    // a lock or a change of user closes them all
    EXPECT_TRUE(p->park_unsaved());
    // Lets closing that waits in the event queue finish before the windows are counted.
    QApplication::processEvents();
    EXPECT_TRUE(p->open_windows().isEmpty());
}

TEST_F(PartiesPage, StatementPeriodsAreChecked) {
    record_payment(cust, 10, CASH, {}, u"2026-01-10"_qs);
    record_payment(cust, 5, CASH, {}, u"2026-02-10"_qs);
    auto p = page();
    p->select_id(cust);
    StatementWindow* s = p->open_statement();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->table->rows(), 2);
    type(s->from, u"2026-02-01"_qs);
    EXPECT_TRUE(s->show_period());
    // Two rows again, but different ones: the January payment is now folded into the opening row
    // at -10, and February's 5 brings it to -15.
    ASSERT_EQ(s->table->rows(), 2);
    EXPECT_EQ(s->table->cell(0, 1), u"رصيد أول المدة");
    EXPECT_EQ(s->table->cell(0, 5), u"-10.00");
    EXPECT_EQ(s->table->cell(1, 5), u"-15.00");
    type(s->to, u"2026-01-01"_qs);
    EXPECT_FALSE(s->show_period());
    EXPECT_EQ(ask.last().text, u"تاريخ البداية بعد تاريخ النهاية.");
    EXPECT_EQ(s->table->rows(), 2); // what was shown stays
}

TEST_F(PartiesPage, ThePagesFitTheShopsScreen) {
    for (const char* key : {"cust", "supp"})
        rf::test::expect_page_fits(QString::fromLatin1(key), u"keeper"_qs, [](QWidget* page) {
            // Leaves at least 5 * 24 = 120 pixels for the table's rows on each page.
            EXPECT_GE(qobject_cast<PartiesScreen*>(page)->table->viewport()->height(), 5 * 24);
        });
}

} // namespace
