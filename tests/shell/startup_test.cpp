/*
 * Checks how the program starts and ends. The window is built hidden; after_login() shows it, has
 * a backup taken and then opens what the role and the state of the data call for, and closing
 * takes a backup and empties the database log. The fixture keeps the order settings, then window,
 * and the tests call after_login() with a role in place of a real login. What the user would be
 * asked is collected by a ScriptAsk. A separate test lets start_store() fail to move old data.
 */
#include "backup/backups.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "ledger/journal.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "support/modal.h"
#include "support/script_ask.h"
#include "support/temp_store.h"
#include "ui/page.h"
#include "ui/theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace rf;

namespace {

class Startup : public rf::test::TempStore {
  protected:
    void SetUp() override {
        TempStore::SetUp();
        session().database_healthy = true;
        start_settings();
        w = start_window();
        w->quit = [] {};
    }
    void TearDown() override {
        // The window goes before the session fields and the store it uses.
        w.reset();
        session().role = QStringLiteral("owner");
        session().user_name.clear();
        session().migrated_from.clear();
        session().database_healthy = false;
        // A test registers a lambda that refers to its own local counter, which is gone by now, so
        // the action must not stay registered.
        register_action(QStringLiteral("shop_settings"), {});
        TempStore::TearDown();
    }
    QStringList backups() const {
        return QDir(backup_dir()).entryList({QStringLiteral("store_*.db")});
    }

    std::unique_ptr<MainWindow> w;
    rf::test::ScriptAsk ask;
};

TEST_F(Startup, TheWindowWaitsHiddenForTheLogin) {
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), u"رفون - اسم المحل");
    // The size follows the display scale and is cut to whole pixels: at 1.25 it is 1200 by 650.
    EXPECT_EQ(w->minimumSize(), QSize(int(960 * session().display_scale), int(520 * session().display_scale)));
    EXPECT_TRUE(backups().isEmpty()); // nothing is copied before somebody logs in
}

TEST_F(Startup, AfterTheOwnersFirstLoginTheSettingsOpenAndABackupIsTaken) {
    int opened = 0;
    register_action(QStringLiteral("shop_settings"), [&] { ++opened; });
    after_login(*w, QStringLiteral("owner"), ask);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->current_key(), u"dash");
    // Without the wait the folder could be read before the copy is there.
    wait_for_backup(); // the start's copy runs beside the window
    EXPECT_EQ(backups().size(), 1);
    EXPECT_EQ(opened, 1); // no shop name saved yet
    EXPECT_TRUE(ask.asked.isEmpty());

    put(QStringLiteral("shop"), QStringLiteral("بقالة النور"));
    after_login(*w, QStringLiteral("owner"), ask);
    // Still 1: with a shop name saved, a second login no longer opens the settings.
    EXPECT_EQ(opened, 1);
}

TEST_F(Startup, ClosingTakesABackupAndLeavesAnEmptyLog) {
    int quits = 0;
    w->quit = [&] { ++quits; };
    put(QStringLiteral("shop"), QStringLiteral("بقالة النور"));
    after_login(*w, QStringLiteral("cashier"), ask);
    // A write of our own, so that the log has something in it to be emptied.
    q(QStringLiteral("insert into products(code, name) values('1', 'شاي')"));
    ASSERT_GT(QFileInfo(session().database_path + QStringLiteral("-wal")).size(), 0);
    w->close();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(w->isVisible());
    // QFileInfo gives size 0 for a missing file too, so an emptied and a removed log both pass.
    EXPECT_EQ(QFileInfo(session().database_path + QStringLiteral("-wal")).size(), 0);
    EXPECT_FALSE(backups().isEmpty());
}

TEST_F(Startup, TheDataMoveNoticeIsForTheOwnerOnly) {
    session().migrated_from = QStringLiteral("old/store.db");
    // The cashier logs in first, to show that the notice is not used up by a login that does not
    // see it.
    after_login(*w, QStringLiteral("cashier"), ask);
    EXPECT_TRUE(ask.asked.isEmpty());
    EXPECT_EQ(w->current_key(), u"sale");
    after_login(*w, QStringLiteral("owner"), ask);
    ASSERT_EQ(ask.asked.size(), 1);
    EXPECT_EQ(ask.last().title, u"نقل البيانات");
    EXPECT_EQ(ask.last().text,
              QStringLiteral("نُقلت بيانات البرنامج إلى مكان آمن:\n") + session().data_folder +
                  QStringLiteral("\n(الملف القديم بجانب البرنامج لا يزال موجوداً ولم يُحذف، "
                                 "ويمكنك حذفه بعد التأكد أن كل شيء سليم)"));
}

TEST_F(Startup, AFailedHealthCheckWarnsAndLeadsOnlyTheOwnerToTheRestore) {
    // Set here because SetUp has marked the database healthy.
    session().database_healthy = false;
    after_login(*w, QStringLiteral("keeper"), ask);
    ASSERT_EQ(ask.asked.size(), 1);
    EXPECT_EQ(ask.last().title, u"تحذير");
    EXPECT_TRUE(ask.last().text.endsWith(u"\nتواصل مع صاحب المحل."));
    EXPECT_TRUE(backups().isEmpty()); // a damaged file is never copied over good backups

    // Cleared so that places 0 and 1 below are the owner's prompts.
    ask.asked.clear();
    after_login(*w, QStringLiteral("owner"),
                ask); // the file chooser is cancelled
    ASSERT_GE(ask.asked.size(), 2);
    EXPECT_EQ(ask.asked[0].kind, u"error");
    EXPECT_TRUE(ask.asked[0].text.endsWith(u"اختر نسخة احتياطية سليمة من الشاشة التي ستظهر."));
    EXPECT_EQ(ask.asked[1].kind, u"open_file");
    EXPECT_TRUE(backups().isEmpty());
}

} // namespace

namespace {

TEST(StartStore, AFailedDataMoveIsShownAndEndsTheStart) {
    QTemporaryDir tmp;
    const QString base = tmp.filePath(QStringLiteral("prog"));
    QDir().mkpath(base);
    const QByteArray old_env = qgetenv("LOCALAPPDATA");
    // Moves the data folder into the temporary one, so the test cannot touch the data of the user
    // who runs it.
    qputenv("LOCALAPPDATA", QFile::encodeName(tmp.filePath(QStringLiteral("local"))));
    QFile legacy(QDir(base).filePath(QStringLiteral("store.db")));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write(QByteArray(8192, 'x')); // not a database: the copy fails
    legacy.close();

    rf::test::Modals modals;
    // Queued first, since start_store() waits until its message is answered.
    modals.then(rf::test::Modals::click(QStringLiteral("موافق")));
    EXPECT_FALSE(start_store(base));
    ASSERT_EQ(modals.seen.size(), 1);
    EXPECT_TRUE(modals.seen[0].startsWith(u"تعذّر نقل بيانات البرنامج من:"));
    EXPECT_FALSE(QFile::exists(session().database_path)); // the next start tries the move again

    // These fields outlive the test and would point into a folder that is deleted with tmp.
    session().legacy_move_failure.clear();
    session().program_folder.clear();
    session().data_folder.clear();
    session().database_path.clear();
    qputenv("LOCALAPPDATA", old_env);
}

} // namespace
