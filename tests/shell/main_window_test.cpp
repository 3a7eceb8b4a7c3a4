/*
 * Checks the main window around its pages: which entries, menu items and function keys a role
 * gets, when pages are made, refreshed and discarded, what the header says of backups, how notices
 * arrive and how a lock ends. A test picks its user with as(), which fills the session and
 * rebuilds the window, then acts by show(), keys or clicks and reads the result from the window.
 * The session, the page registry and BACKUP_CLOCK belong to the whole process, so what a test
 * changes there has to be put back. The last test needs no window of the shell; it sends Ctrl keys
 * as an Arabic keyboard layout does.
 */
#include "backup/backups.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "ledger/journal.h"
#include "printing/print.h"
#include "shell/main_window.h"
#include "shell/settings_actions.h"
#include "support/temp_store.h"
#include "ui/page.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QMenu>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using namespace rf;

namespace {

// A screen that counts what the shell asks of it.
struct FakePage : Page {
    // The value is what is_sales() answers, and F12 saves pages that answer true.
    FakePage(QWidget* parent, bool on_sales) : Page(parent), sales(on_sales) {}
    bool is_sales() const override { return sales; }
    void refresh() override { ++refreshed; }
    void save() override { ++saved; }
    bool sales;
    // One for each time the page is shown, also when it is already the current one.
    int refreshed = 0;
    int saved = 0;
};

class Shell : public rf::test::TempStore {
  protected:
    void SetUp() override {
        TempStore::SetUp();
        // Stands for a passed health check; TearDown sets it back for the tests of other fixtures.
        session().database_healthy = true;
        w = std::make_unique<MainWindow>();
        theme(w.get());
        // Counts the ends of the program, so the test process itself goes on.
        w->quit = [this] { ++quits; };
        // Answers like a login window that was closed: no role. A test that needs a second user
        // puts its own function here.
        w->login = [](QWidget*) { return std::optional<QString>(); };
    }
    void TearDown() override {
        // The window goes first, while the session and the store it works on are still there.
        w.reset();
        session().role = QStringLiteral("owner");
        session().user_name.clear();
        session().database_healthy = false;
        // The registry outlives the fixture, so the fake pages would otherwise turn up in later
        // tests. These two keys are the ones the tests here replace.
        for (const char* k : {"sale", "buy"})
            register_page(QString::fromLatin1(k), {});
        TempStore::TearDown();
    }
    void as(const QString& role, const QString& name = {}) {
        // Role and name must be set before build_ui(), which makes the entries, the menu and the
        // user label from them.
        session().role = role;
        session().user_name = name;
        w->build_ui();
        // The base class is named because MainWindow has a show() of its own that takes a page
        // key.
        w->QMainWindow::show();
        QApplication::setActiveWindow(w.get());
        // Key clicks and focus need an active window. A failed ASSERT here leaves as() only, and
        // the test that called it goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    QStringList nav_order() const {
        QStringList keys;
        // Rows come in the order the parent holds them. Their object names have four characters
        // before the page key, which mid(4) cuts off.
        for (NavRow* r : w->findChild<QWidget*>(QStringLiteral("nav"))->findChildren<NavRow*>())
            keys << r->objectName().mid(4);
        return keys;
    }
    QStringList menu_entries() const {
        QStringList names;
        // Separators are kept as "-", so their place in the menu is compared as well.
        for (QAction* a : w->settings_menu()->actions())
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return names;
    }

    std::unique_ptr<MainWindow> w;
    int quits = 0;
};

TEST_F(Shell, EachRoleSeesItsEntriesMenuAndFirstPage) {
    // The lists are complete and in order, so a row or entry too many fails as surely as a missing
    // one. A role without the dashboard starts on the sales page.
    const struct {
        const char* role;
        QStringList keys;
        QStringList menu;
        const char* first;
    } cases[] = {
        {"owner",
         {u"dash"_qs, u"sale"_qs, u"buy"_qs, u"sret"_qs, u"bret"_qs, u"prod"_qs, u"cust"_qs,
          u"supp"_qs, u"exp"_qs, u"close"_qs, u"invs"_qs, u"rep"_qs, u"help"_qs},
         {u"chg_pw"_qs, u"renew_rc"_qs, u"user_pw"_qs, u"cashiers"_qs, u"shop_settings"_qs,
          u"restore"_qs, u"-"_qs, u"lock"_qs, u"exit"_qs},
         "dash"},
        {"cashier",
         {u"sale"_qs, u"prod"_qs, u"exp"_qs, u"close"_qs, u"help"_qs},
         {u"lock"_qs, u"exit"_qs},
         "sale"},
        {"keeper",
         {u"sale"_qs, u"buy"_qs, u"prod"_qs, u"cust"_qs, u"supp"_qs, u"help"_qs},
         {u"lock"_qs, u"exit"_qs},
         "sale"},
    };
    for (const auto& c : cases) {
        // All roles get the same name, which lets the label checks after the loop tell who is
        // shown by it.
        as(QString::fromLatin1(c.role), u"سعيد"_qs);
        EXPECT_EQ(nav_order(), c.keys) << c.role;
        EXPECT_EQ(menu_entries(), c.menu) << c.role;
        EXPECT_EQ(w->current_key(), QString::fromLatin1(c.first)) << c.role;
        EXPECT_EQ(w->page_title(), nav_item(w->current_key())->title);
        EXPECT_EQ(w->page_subtitle(), SUBTITLES.value(w->current_key()));
        // The current row is marked twice, by its background and by its marker.
        EXPECT_EQ(w->nav_row(w->current_key())->background(), NAVY3);
        EXPECT_EQ(w->nav_row(w->current_key())->marker(), GOLD);
    }
    // the user label: a cashier's own name, otherwise the role's label
    EXPECT_EQ(w->findChild<QLabel*>(u"user"_qs)->text(), u"المستخدم: الرفون"_qs);
    as(u"cashier"_qs, u"سعيد"_qs);
    EXPECT_EQ(w->findChild<QLabel*>(u"user"_qs)->text(), u"المستخدم: سعيد"_qs);
}

TEST_F(Shell, TheSettingsMenuAndItsEntriesHaveNamesForScreenReaders) {
    as(u"owner"_qs, {});
    auto* gear = w->findChild<QPushButton*>(u"settings"_qs);
    ASSERT_NE(gear, nullptr);
    // The same interface a screen reader asks for its texts.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(gear);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), u"الإعدادات"_qs);
    QMenu* menu = w->settings_menu();
    // popup() returns at once, where exec() would wait for a choice.
    menu->popup(gear->mapToGlobal(QPoint(0, gear->height())));
    QApplication::processEvents();
    QAccessibleInterface* entries = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries->text(QAccessible::Name), u"الإعدادات"_qs);
    QStringList names;
    for (int i = 0; i < entries->childCount(); ++i)
        if (entries->child(i)->role() != QAccessible::Separator)
            names << entries->child(i)->text(QAccessible::Name);
    // Eight names for the owner's nine menu entries, the separator being the ninth.
    EXPECT_EQ(names, (QStringList{u"تغيير كلمة السر"_qs, u"إنشاء كود استرجاع جديد"_qs,
                                  u"كلمة سر الرفون"_qs, u"إدارة الكاشير (أسماء وكلمات السر)"_qs,
                                  u"إعدادات المحل"_qs, u"استرجاع نسخة احتياطية"_qs,
                                  u"قفل / تبديل المستخدم"_qs, u"خروج"_qs}));
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) {
            EXPECT_EQ(a->statusTip(), a->text()); // its description too
        }
    menu->close();
}

TEST_F(Shell, FunctionKeysFollowTheRoleAlsoAfterASwitchOfUser) {
    const int fkeys[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6};
    const struct {
        const char* role;
        const char* targets[6]; // what F1..F6 open, or null when the key does nothing
    } cases[] = {
        {"owner", {"help", "sale", "buy", "prod", "dash", "rep"}},
        {"keeper", {"help", "sale", "buy", "prod", nullptr, nullptr}},
        {"cashier", {"help", "sale", nullptr, "prod", nullptr, nullptr}},
    };
    // A null target means the page must not change: for the cashier F3 starts on help and has to
    // stay there, while for the owner it leads to buy.
    auto check = [&](const char* role, const char* const* targets) {
        for (int i = 0; i < 6; ++i) {
            // start each key from a page it does not open
            const QString start = i == 0 ? u"sale"_qs : u"help"_qs;
            w->show(start);
            // Sent to the window and not to a page, as the keys have to work from whichever page
            // is open.
            QTest::keyClick(w.get(), Qt::Key(fkeys[i]));
            const QString want = targets[i] ? QString::fromLatin1(targets[i]) : start;
            EXPECT_EQ(w->current_key(), want) << role << " F" << i + 1;
        }
    };
    for (const auto& c : cases) {
        as(QString::fromLatin1(c.role));
        check(c.role, c.targets);
    }
    // owner first, then a lock that logs a cashier in: the owner's keys are gone
    as(u"owner"_qs);
    // The login sets the user's name itself but only returns the role; lock() is what puts the
    // role into the session, as checked below.
    w->login = [](QWidget*) {
        session().user_name = u"سعيد"_qs;
        return std::optional<QString>(u"cashier"_qs);
    };
    w->lock();
    ASSERT_TRUE(w->isVisible());
    // The window has to be active again before it can be sent keys.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    EXPECT_EQ(session().role, u"cashier");
    // Row 2 of the table is the cashier, so this index depends on the order of the cases.
    check("cashier after the owner", cases[2].targets);
    // A lock that ends in a login does not end the program.
    EXPECT_EQ(quits, 0);
}

TEST_F(Shell, F12SavesOnlyAVisibleInvoiceScreen) {
    // Registered before as(), so that the window is built with the fake pages.
    for (const char* k : {"sale", "buy"})
        register_page(QString::fromLatin1(k),
                      [](QWidget* parent, const QString&) { return new FakePage(parent, true); });
    as(u"owner"_qs);
    QTest::keyClick(w.get(), Qt::Key_F12); // the dashboard: nothing to save
    w->show(u"buy"_qs);
    // The cast holds because the function registered above makes this page.
    auto* buy = static_cast<FakePage*>(w->page(u"buy"_qs));
    QTest::keyClick(w.get(), Qt::Key_F12);
    EXPECT_EQ(buy->saved, 1);
    w->show(u"sale"_qs);
    auto* sale = static_cast<FakePage*>(w->page(u"sale"_qs));
    QTest::keyClick(w.get(), Qt::Key_F12);
    EXPECT_EQ(sale->saved, 1);
    EXPECT_EQ(buy->saved, 1); // hidden, so untouched
    w->show(u"prod"_qs);
    QTest::keyClick(w.get(), Qt::Key_F12);
    // The products page is no invoice screen, so the total stays at 2 after a third kind of page
    // had its turn.
    EXPECT_EQ(sale->saved + buy->saved, 2);
}

TEST_F(Shell, PagesAreMadeOnceRefreshedAtEveryShowAndHoverSparesTheCurrentRow) {
    register_page(u"sale"_qs,
                  [](QWidget* parent, const QString&) { return new FakePage(parent, true); });
    // The keeper starts on the sales page, so building the window has already shown it once.
    as(u"keeper"_qs);
    auto* sale = static_cast<FakePage*>(w->page(u"sale"_qs));
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(sale->refreshed, 1);
    // The same pointer with a higher count: the page is refreshed and not made anew.
    QTest::mouseClick(w->nav_row(u"sale"_qs), Qt::LeftButton); // the current entry again
    EXPECT_EQ(w->page(u"sale"_qs), sale);
    EXPECT_EQ(sale->refreshed, 2);
    w->show(u"prod"_qs);
    EXPECT_FALSE(sale->isVisible());
    EXPECT_EQ(w->nav_row(u"sale"_qs)->background(), NAVY);
    // a screen not in this build: title and subtitle over an empty page
    EXPECT_EQ(w->page_title(), u"الأصناف");
    EXPECT_EQ(w->page_subtitle(), u"كل أصناف المخزن وأرصدتها");
    // The current row keeps its colour under the mouse. Another row turns to NAVY_HV and goes back
    // to NAVY when the mouse leaves.
    w->hover(u"prod"_qs, true);
    EXPECT_EQ(w->nav_row(u"prod"_qs)->background(), NAVY3);
    w->hover(u"buy"_qs, true);
    EXPECT_EQ(w->nav_row(u"buy"_qs)->background(), NAVY_HV);
    w->hover(u"buy"_qs, false);
    EXPECT_EQ(w->nav_row(u"buy"_qs)->background(), NAVY);
    // a rebuild discards every page
    QPointer<Page> old = sale;
    w->build_ui();
    // Objects given to deleteLater() wait for the event loop; this destroys them now, so the check
    // does not depend on timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    // Building the window opens the keeper's first page again, so a new sales page is there at
    // once.
    EXPECT_NE(w->page(u"sale"_qs), nullptr);
}

TEST_F(Shell, OnlyTheOwnersClockShowsTheLastBackup) {
    // The time is handed in, so the texts can be compared whole.
    const QDateTime now(QDate(2026, 11, 5), QTime(9, 5));
    EXPECT_EQ(clock_text(u"owner"_qs, now), u"2026-11-05   09:05"_qs); // no backup yet
    put(u"last_backup"_qs, u"2026-11-05 08:55"_qs);
    // A copy from the same day is shown by its hour alone.
    EXPECT_EQ(clock_text(u"owner"_qs, now), u"2026-11-05   09:05   |   آخر نسخة احتياطية 08:55"_qs);
    for (const char* role : {"keeper", "cashier"})
        EXPECT_EQ(clock_text(QString::fromLatin1(role), now), u"2026-11-05   09:05"_qs);
    as(u"owner"_qs);
    // shown on another day: with its day
    EXPECT_TRUE(w->clock_label()->text().endsWith(u"آخر نسخة احتياطية 2026-11-05 08:55"));
    as(u"cashier"_qs);
    EXPECT_FALSE(w->clock_label()->text().contains(u"آخر نسخة"));
}

TEST_F(Shell, TheHeaderTellsOfEveryBackupAsSoonAsItEnds) {
    // Gives backups a fixed time on today's date, so the header text can be foretold.
    BACKUP_CLOCK = [] { return QDateTime(QDate::currentDate(), QTime(10, 40)); };
    // Counted back from today, so the copy is from another day whenever the test runs.
    put(u"last_backup"_qs, QDate::currentDate().addDays(-2).toString(u"yyyy-MM-dd"_qs) + u" 21:15"_qs);
    as(u"owner"_qs);
    // an older day's copy shows its day, not only its hour
    EXPECT_TRUE(w->clock_label()->text().contains(u"آخر نسخة احتياطية "_qs +
                                                  QDate::currentDate().addDays(-2).toString(u"yyyy-MM-dd"_qs) +
                                                  u" 21:15"_qs))
        << w->clock_label()->text().toStdString();
    // a copy saved by hand, and then an automatic one: the header follows each at once
    record_manual_backup();
    EXPECT_TRUE(w->clock_label()->text().endsWith(u"آخر نسخة احتياطية 10:40"_qs))
        << w->clock_label()->text().toStdString();
    // Another minute than the copy by hand, so the header matches only if it followed this second
    // copy.
    BACKUP_CLOCK = [] { return QDateTime(QDate::currentDate(), QTime(10, 55)); };
    ASSERT_TRUE(auto_backup(true));
    EXPECT_TRUE(w->clock_label()->text().endsWith(u"آخر نسخة احتياطية 10:55"_qs))
        << w->clock_label()->text().toStdString();
    // The clock is shared by the process; left in place it would stamp the copies of later tests.
    BACKUP_CLOCK = {};
}

TEST_F(Shell, NewsThatComesByItselfNeverTakesAKeyFromThePage) {
    register_page(u"sale"_qs, [](QWidget* parent, const QString&) {
        auto* page = new FakePage(parent, true);
        // Stands for the field a barcode scanner types into; the test is about its focus.
        auto* barcode = new QLineEdit(page);
        barcode->setObjectName(u"barcode"_qs);
        return page;
    });
    as(u"owner"_qs);
    w->show(u"sale"_qs);
    auto* barcode = w->page(u"sale"_qs)->findChild<QLineEdit*>(u"barcode"_qs);
    barcode->setFocus();
    ASSERT_TRUE(barcode->hasFocus());

    // the daily reminder, and a direct print whose browser refused to start
    put(u"nag_day"_qs, u"2000-01-01"_qs);
    register_settings_actions();
    action(u"backup_nag"_qs)();
    // The notice need not be up when the action returns, so the test waits for it, at most ten
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return w->notice(u"backup_reminder"_qs) != nullptr; }, 10000));
    w->show_print_failure(u"/tmp/page.html"_qs, direct_print_failure_text(21));
    NoticeBar* reminder = w->notice(u"backup_reminder"_qs);
    ASSERT_NE(w->notice(u"print"_qs), nullptr);
    EXPECT_TRUE(reminder->text().contains(u"لا توجد نسخة احتياطية خارج الجهاز"));
    EXPECT_TRUE(w->notice(u"print"_qs)->text().contains(u"(رمز 21)"));
    // Showing the reminder stores today, which keeps it from coming twice in a day.
    EXPECT_EQ(get(u"nag_day"_qs), QDate::currentDate().toString(u"yyyy-MM-dd"_qs));

    // a scan goes on reaching the barcode field, its Return answers nothing
    EXPECT_TRUE(barcode->hasFocus());
    // Typed into whatever has the focus and not into the field by name: had a notice taken the
    // focus, the digits would be missing below.
    QTest::keyClicks(QApplication::focusWidget(), u"6221234567890"_qs);
    // A scanner ends with Return, which would press a focused button; the reminder must still be
    // there afterwards.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(barcode->text(), u"6221234567890");
    EXPECT_NE(w->notice(u"backup_reminder"_qs), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // one way to close it, and the one that postpones a week
    QStringList captions;
    for (QPushButton* b : reminder->findChildren<QPushButton*>()) {
        captions << b->text();
        // With NoFocus neither Tab nor a click can move the focus to the button, so the field
        // keeps it after the click below.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->text().toStdString();
    }
    EXPECT_EQ(captions, (QStringList{u"فتح إعدادات المحل"_qs, u"ذكّرني بعد أسبوع"_qs, NOTICE_DISMISS}));
    for (QPushButton* b : reminder->findChildren<QPushButton*>())
        if (b->text() == u"ذكّرني بعد أسبوع") b->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->notice(u"backup_reminder"_qs), nullptr);
    // Six days ahead and not seven, as the stored day is itself still without a reminder: on the
    // 10th it is the 16th, and the first day after it is the 17th, a week on.
    EXPECT_EQ(get(u"nag_day"_qs), QDate::currentDate().addDays(6).toString(u"yyyy-MM-dd"_qs));
    EXPECT_TRUE(barcode->hasFocus());

    // the same news again replaces its notice instead of piling up
    w->show_print_failure(u"/tmp/page.html"_qs, direct_print_failure_text(3));
    // Destroys the replaced bar first, or it could still be counted. The reminder is closed by
    // now, so the print notice is the only one left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->findChildren<NoticeBar*>().size(), 1);
    EXPECT_TRUE(w->notice(u"print"_qs)->text().contains(u"(رمز 3)"));
}

TEST_F(Shell, ClosingTheLoginOfALockEndsAfterAForcedBackup) {
    as(u"cashier"_qs);
    // Uses the login from SetUp.
    w->lock(); // the login returns no role
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(w->isVisible());
    // The copy must be there although the cashier only closed a login window.
    EXPECT_FALSE(QDir(backup_dir()).entryList({u"store_*.db"_qs}).isEmpty());
    w->close(); // a second end does not run twice
    EXPECT_EQ(quits, 1);
}

// Ctrl with the physical C, V, X or A key, as a layout that puts Arabic letters there sends it.
void ctrl_key(QWidget* target, int key, quint32 scan, quint32 vk) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier, scan, vk, 0);
    QApplication::sendEvent(target, &e);
}

TEST(ArabicLayout, CtrlShortcutsActByPhysicalKeyAndOnlyOnce) {
    // Static, so a repeated run in the same process installs no second filter; the application
    // owns it.
    static ArabicLayoutShortcuts* filter = [] {
        auto* f = new ArabicLayoutShortcuts(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    Q_UNUSED(filter);
    // X11 key code and Windows virtual key of each position
    const quint32 A[] = {38, 65}, C[] = {54, 67}, V[] = {55, 86}, X[] = {53, 88};
    QLineEdit edit;
    edit.setText(u"رفون 123"_qs);
    // Starts at the front, so that the cursor at the end is the work of selecting all.
    edit.setCursorPosition(0);
    ctrl_key(&edit, 0x0634, A[0], A[1]); // ش sits on the A key
    EXPECT_EQ(edit.selectedText(), u"رفون 123"_qs);
    EXPECT_EQ(edit.cursorPosition(), edit.text().size());
    // The steps build on each other: copying leaves the selection for the cut, and the cut leaves
    // on the clipboard what the paste brings back.
    ctrl_key(&edit, 0x0624, C[0], C[1]); // ؤ on the C key
    EXPECT_EQ(QApplication::clipboard()->text(), u"رفون 123"_qs);
    ctrl_key(&edit, 0x0621, X[0], X[1]); // ء on the X key
    EXPECT_EQ(edit.text(), QString());
    ctrl_key(&edit, 0x0631, V[0], V[1]); // ر on the V key
    EXPECT_EQ(edit.text(), u"رفون 123"_qs);
    // a Latin layout: the field's own paste, once
    edit.clear();
    ctrl_key(&edit, Qt::Key_V, V[0], V[1]);
    // A second paste would double the text and fail here.
    EXPECT_EQ(edit.text(), u"رفون 123"_qs);
    // any other key is left alone
    edit.clear();
    // Neither code is in the arrays above. The clipboard is still full, so a wrong paste would
    // show.
    ctrl_key(&edit, 0x0628, 40, 70);
    EXPECT_EQ(edit.text(), QString());
}

} // namespace
