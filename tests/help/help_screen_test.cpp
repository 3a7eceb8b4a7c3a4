// The guide page: list, view, search with its marks, links, stepping, and F1 from the window.
#include "data/session.h"
#include "data/settings.h"
#include "help/help_screen.h"
#include "ledger/journal.h"
#include "shell/main_window.h"
#include "support/page_fit.h"
#include "support/temp_store.h"
#include "ui/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

using namespace rf;

namespace {

// Types into a field key by key, as the keyboard does (Arabic letters included).
void type_keys(QLineEdit* field, const QString& text) {
    // The letters have no key code of their own here; the field inserts the text carried by the
    // event. sendEvent delivers at once, so the field and whatever listens to its changes are up
    // to date when this returns.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

// Shows the page on its own, without a main window, over a temporary store. The role goes in
// through the constructor, so these tests need not set it in the session.
class HelpPage : public rf::test::TempStore {
  protected:
    // The session outlives a single test, so role and user name are put back before the store is
    // taken down.
    void TearDown() override {
        session().role = u"owner"_qs;
        session().user_name.clear();
        rf::test::TempStore::TearDown();
    }
    // The caller owns the page. It is given a fixed size and shown, so that widget positions can
    // be compared later.
    std::unique_ptr<HelpScreen> page(const QString& role) {
        auto p = std::make_unique<HelpScreen>(nullptr, role);
        p->resize(1000, 600);
        p->show();
        return p;
    }
    static QString title(const HelpScreen& p) { return p.guide().section(p.current()).title; }
    // The text of the view that is marked as a search match, run by run.
    static QStringList marked(const HelpScreen& p) {
        // A match can be split over several fragments where its formatting changes, so touching
        // fragments are joined. A marked fragment at 10 with length 3 sets run_end to 13; one
        // starting at 13 extends the run, and one at 15 begins a new one.
        QStringList runs;
        const QColor hit(0xfd, 0xe6, 0x8a);
        int run_end = -1;
        for (QTextBlock b = p.view->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // The background colour is the only trace a match leaves in the document, so this
                // colour has to equal the one the page marks with.
                if (f.charFormat().background().color() != hit) continue;
                if (f.position() == run_end)
                    runs.last() += f.text();
                else
                    runs << f.text();
                run_end = f.position() + f.length();
            }
        return runs;
    }
    // Finds a link by the text of its block, which holds the caption and not the section's title.
    // Empty when no link fits, so callers assert on it before following it.
    static QString href_of(const HelpScreen& p, const QString& target) {
        for (QTextBlock b = p.view->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.isAnchor() && b.text().contains(target)) return f.anchorHref();
            }
        return {};
    }
};

// The list and the position line must agree with the number of sections of the role: the keeper
// starts at "1 / 13".
TEST_F(HelpPage, EachRoleStartsAtTheFirstSectionOfItsOwn) {
    const struct {
        QString role;
        int count;
    } cases[] = {{u"owner"_qs, 23}, {u"keeper"_qs, 13}, {u"cashier"_qs, 11}};
    for (const auto& c : cases) {
        auto p = page(c.role);
        EXPECT_EQ(p->list->count(), c.count);
        EXPECT_EQ(p->list->item(0)->text(), u"  ابدأ من هنا");
        EXPECT_EQ(p->list->currentRow(), 0);
        EXPECT_EQ(p->position->text(), QStringLiteral("1 / %1").arg(c.count));
        EXPECT_TRUE(p->view->isReadOnly());
        // every section is shown as its text and nothing else: the view holds no markup and
        // reads nothing as HTML, and a match found in the text is a place in the view
        for (qsizetype i = 0; i < p->guide().size(); ++i) {
            p->show_section(i);
            EXPECT_EQ(p->view->toPlainText(), p->guide().shown_text(i))
                << c.role.toStdString() << " " << p->guide().section(i).title.toStdString();
        }
    }
}

// A list row is a place among the results, while guide indexes count all the role's sections; the
// test has to go from one to the other through results().
TEST_F(HelpPage, SearchFoldsAndMarksTheWordsAsWritten) {
    auto p = page(u"keeper"_qs);
    type_keys(p->search_field, u"اصناف"_qs);
    ASSERT_FALSE(p->results().isEmpty());
    EXPECT_EQ(p->list->count(), p->results().size());
    EXPECT_EQ(p->position->text(), QStringLiteral("1 / %1").arg(p->results().size()));
    const qsizetype products = p->guide().index_of(u"الأصناف"_qs);
    const qsizetype row = p->results().indexOf(products);
    ASSERT_GE(row, 0);
    p->list->setCurrentRow(int(row)); // a pick in the list
    EXPECT_EQ(title(*p), u"الأصناف");
    // Typed without hamza and article, the word still marks the letters as the section writes
    // them. Each run folded again must equal the typed word, which shows that no mark is too long
    // or too short.
    const QStringList runs = marked(*p);
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_EQ(runs.first(), u"أصناف"); // the title, with its hamza
    for (const QString& r : runs)
        EXPECT_EQ(search_fold(r), u"اصناف") << r.toStdString();
    EXPECT_EQ(p->position->text(), QStringLiteral("%1 / %2").arg(row + 1).arg(p->results().size()));
}

TEST_F(HelpPage, NoResultLeavesTheLineAndStepsNowhere) {
    auto p = page(u"cashier"_qs);
    type_keys(p->search_field, u"متوسط التكلفة"_qs); // the owner's and keeper's words
    EXPECT_TRUE(p->results().isEmpty());
    EXPECT_EQ(p->list->count(), 0);
    EXPECT_EQ(p->view->toPlainText(), NO_RESULT);
    EXPECT_TRUE(p->position->text().isEmpty());
    // With no results the buttons have nowhere to go, so both the section remembered and the line
    // shown must stay as they are.
    const qsizetype before = p->current();
    p->next_button->click();
    p->previous_button->click();
    EXPECT_EQ(p->current(), before);
    EXPECT_EQ(p->view->toPlainText(), NO_RESULT);
}

// Stepping moves through the search results, not through the guide. Three results at least are
// needed so that there is one that is neither first nor last.
TEST_F(HelpPage, SteppingStopsAtBothEndsOfTheResults) {
    auto p = page(u"owner"_qs);
    type_keys(p->search_field, u"باركود"_qs);
    const QList<qsizetype> results = p->results();
    ASSERT_GE(results.size(), 3);
    // the page reads right to left, as the program lays it out: forward is leftwards, on the
    // left end
    p->setLayoutDirection(Qt::RightToLeft);
    // A new direction only takes effect once the pending layout events have run; before that the
    // buttons would report their old places.
    QApplication::processEvents();
    EXPECT_TRUE(p->next_button->text().endsWith(u"◀"));
    // Both corners are mapped to the page, since the coordinates of two widgets compare only in a
    // common parent.
    EXPECT_LT(p->next_button->mapTo(p.get(), QPoint()).x(),
              p->previous_button->mapTo(p.get(), QPoint()).x());
    p->previous_button->click(); // at the first: nothing
    EXPECT_EQ(p->current(), results.first());
    p->next_button->click();
    EXPECT_EQ(p->current(), results[1]);
    EXPECT_EQ(p->list->currentRow(), 1);
    EXPECT_EQ(p->position->text(), QStringLiteral("2 / %1").arg(results.size()));
    // Jumps straight to the end, so the test works for any number of results.
    p->show_section(results.last());
    p->next_button->click(); // at the last: nothing
    EXPECT_EQ(p->current(), results.last());
    p->previous_button->click();
    EXPECT_EQ(p->current(), results[results.size() - 2]);
}

// The target need not be among the results, so following a link has to drop the search first and
// then select the section in the full list.
TEST_F(HelpPage, ALinkClearsTheSearchAndShowsItsSectionAmongAll) {
    auto p = page(u"owner"_qs);
    type_keys(p->search_field, u"أبيع"_qs);
    // The link is taken from the first section, so the search must have left that one in front.
    ASSERT_EQ(p->current(), 0);
    const QString href = href_of(*p, u"أقفل اليوم"_qs);
    ASSERT_FALSE(href.isEmpty());
    // Emits the browser's signal directly, which spares the test from finding the link's pixels.
    emit p->view->anchorClicked(QUrl(href));
    EXPECT_TRUE(p->search_field->text().isEmpty());
    EXPECT_EQ(p->list->count(), 23);
    EXPECT_EQ(title(*p), u"قفل اليوم / الوردية");
    // The position counts from 1 and the list from 0, so the fourteenth section is "14 / 23" and
    // row 13.
    EXPECT_EQ(p->position->text(), u"14 / 23");
    EXPECT_EQ(p->list->currentRow(), 13);
    EXPECT_TRUE(marked(*p).isEmpty());
}

TEST_F(HelpPage, FitsTheShopsScreens) {
    for (const QString& role : {u"owner"_qs, u"keeper"_qs, u"cashier"_qs})
        rf::test::expect_page_fits(u"help"_qs, role);
}

// Runs the guide inside a real main window, to test how F1 and the navigation reach it.
class HelpKey : public rf::test::TempStore {
  protected:
    void SetUp() override {
        TempStore::SetUp();
        session().display_scale = 1.0;
        session().database_healthy = true;
        // Registered before a test builds its window, so that the window can show the page under
        // "help".
        register_help_page();
    }
    void TearDown() override {
        // The window goes first, while the store and session its pages use are still in place.
        w.reset();
        session().role = u"owner"_qs;
        session().user_name.clear();
        session().database_healthy = false;
        TempStore::TearDown();
    }
    // The section F1 opens over the page of `key`, for `role`.
    QString f1_over(const QString& role, const QString& key) {
        session().role = role;
        w = std::make_unique<MainWindow>();
        theme(w.get());
        // Replaces the window's quit action, so that calling it does nothing in the test process.
        w->quit = [] {};
        w->build_ui();
        w->show(key);
        // Fires the shortcut itself instead of sending a key, so the window needs no keyboard
        // focus. Disabled shortcuts are passed over, as a real key press would do.
        for (QShortcut* s : w->findChildren<QShortcut*>())
            if (s->key() == QKeySequence(Qt::Key_F1) && s->isEnabled()) emit s->activated();
        EXPECT_EQ(w->current_key(), u"help");
        auto* help = dynamic_cast<HelpScreen*>(w->page(u"help"_qs));
        // Another kind of page gives an empty title, and the caller's comparison fails instead of
        // a null pointer being used.
        return help ? help->guide().section(help->current()).title : QString();
    }
    std::unique_ptr<MainWindow> w;
};

TEST_F(HelpKey, F1OpensTheSectionOfThePageInFront) {
    const struct {
        QString role, key, title;
    } cases[] = {
        {u"owner"_qs, u"dash"_qs, u"لوحة التحكم"_qs},
        {u"owner"_qs, u"supp"_qs, u"العملاء والموردين"_qs},
        {u"owner"_qs, u"bret"_qs, u"مرتجع مشتريات"_qs},
        {u"keeper"_qs, u"prod"_qs, u"الأصناف"_qs},
        {u"cashier"_qs, u"prod"_qs, u"الباركود والملصقات"_qs},
        {u"cashier"_qs, u"close"_qs, u"قفل اليوم / الوردية"_qs},
        {u"cashier"_qs, u"sale"_qs, u"فاتورة بيع"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f1_over(c.role, c.key), c.title)
            << c.role.toStdString() << " " << c.key.toStdString();
    // Set only after the table, whose cashier case expects the normal sale section. With it on,
    // the cashier's F1 changes and the owner's does not.
    put(u"simple_cashier"_qs, u"1"_qs);
    EXPECT_EQ(f1_over(u"cashier"_qs, u"sale"_qs), u"وضع الكاشير المبسّط");
    EXPECT_EQ(f1_over(u"owner"_qs, u"sale"_qs), u"فاتورة بيع");
}

// The page object lives as long as the built interface: changing pages keeps it, and building
// again for another role replaces it.
TEST_F(HelpKey, TheGuideKeepsItsSearchWhileItLivesAndANewUserGetsANewOne) {
    session().role = u"owner"_qs;
    w = std::make_unique<MainWindow>();
    theme(w.get());
    w->quit = [] {};
    w->build_ui();
    w->show(u"help"_qs);
    auto* help = dynamic_cast<HelpScreen*>(w->page(u"help"_qs));
    ASSERT_NE(help, nullptr);
    type_keys(help->search_field, u"طباعة"_qs);
    // Steps on from the first result, so that a return to the start would show in the comparison
    // below.
    help->next_button->click();
    const qsizetype current = help->current();
    w->show(u"rep"_qs);
    w->show(u"help"_qs); // clicked in the navigation: nothing moves
    EXPECT_EQ(help->search_field->text(), u"طباعة");
    EXPECT_EQ(help->current(), current);
    session().role = u"cashier"_qs;
    w->build_ui();
    w->show(u"help"_qs);
    // Fetched again after the rebuild; the earlier pointer belongs to the former interface and is
    // not used from here on.
    auto* fresh = dynamic_cast<HelpScreen*>(w->page(u"help"_qs));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->search_field->text().isEmpty());
    EXPECT_EQ(fresh->list->count(), 11);
}

} // namespace
