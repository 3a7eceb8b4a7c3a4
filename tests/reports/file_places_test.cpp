// Where the file dialogs start: never the program's own folder (a shortcut's start folder, which
// an ordinary Windows user cannot write to), but the folder used last for that kind of file,
// else the automatic backups for a restore, else Documents.
#include "backup/restore.h"
#include "data/file_places.h"
#include "data/session.h"
#include "platform/paths.h"
#include "reports/reports.h"
#include "reports/reports_screen.h"
#include "support/shop.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace rf;

namespace {

class StartFolders : public rf::test::Shop {
  protected:
    void SetUp() override {
        Shop::SetUp();
        saved_home = qgetenv("HOME");
        saved_config = qgetenv("XDG_CONFIG_HOME");
        saved_current = QDir::currentPath();
#ifndef Q_OS_WIN
        // a home of the test's own, with its Documents
        qputenv("HOME", QFile::encodeName(path(u"home"_qs)));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(u"home/.config"_qs)));
        QDir().mkpath(path(u"home/Documents"_qs));
#endif
        // started by a shortcut in the program's folder
        QDir().mkpath(path(u"program"_qs));
        QDir::setCurrent(path(u"program"_qs));
    }
    void TearDown() override {
        QDir::setCurrent(saved_current);
        qputenv("HOME", saved_home);
        if (saved_config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", saved_config);
        Shop::TearDown();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // The folder a save dialog was opened in.
    QString proposed_folder() const {
        return QFileInfo(ask.last(u"save_file"_qs).text).absolutePath();
    }
    QByteArray saved_home, saved_config;
    QString saved_current;
};

TEST_F(StartFolders, EachKindOfFileStartsWhereItWentLastElseInDocuments) {
    const QString documents = platform::documents_folder();
#ifndef Q_OS_WIN
    EXPECT_EQ(documents, path(u"home/Documents"_qs));
#endif
    ASSERT_NE(QDir(documents), QDir(path(u"program"_qs)));
    ReportsScreen page(nullptr, &ask);
    page.show_report(stock_report());

    // nothing used yet: Documents, with the report's name proposed in it
    page.export_report();
    EXPECT_EQ(QDir(proposed_folder()), QDir(documents));
    EXPECT_EQ(QFileInfo(ask.last(u"save_file"_qs).text).fileName(), u"جرد المخزن.xlsx"_qs)
        << ask.last(u"save_file"_qs).text.toStdString();

    // saved on a flash drive: the next export starts there, and the message names the folder
    QDir().mkpath(path(u"flash/reports"_qs));
    ask.answers.push_back(path(u"flash/reports/stock.xlsx"_qs));
    page.export_report();
    ASSERT_EQ(ask.last().kind, u"info");
    EXPECT_TRUE(ask.last().text.endsWith(QDir::toNativeSeparators(path(u"flash/reports"_qs))))
        << ask.last().text.toStdString();
    page.export_report();
    EXPECT_EQ(QDir(proposed_folder()), QDir(path(u"flash/reports"_qs)));

    // a backup by hand is another kind of file: still Documents
    session().database_healthy = true;
    page.backup();
    EXPECT_EQ(QDir(proposed_folder()), QDir(documents));

    // remembered on this computer: a new start of the program still knows it
    session().data_folder = dir.path();
    EXPECT_EQ(QDir(start_folder(FilePlace::spreadsheet_out)), QDir(path(u"flash/reports"_qs)));

    // the flash drive taken out: Documents again
    QDir(path(u"flash"_qs)).removeRecursively();
    page.export_report();
    EXPECT_EQ(QDir(proposed_folder()), QDir(documents));
}

TEST_F(StartFolders, ARestoreStartsAmongTheAutomaticBackups) {
    // no automatic backup yet: Documents
    EXPECT_FALSE(restore_backup(ask, OWNER, [] {}));
    EXPECT_EQ(QDir(ask.last(u"open_file"_qs).text), QDir(platform::documents_folder()));

    QDir().mkpath(path(u"backup"_qs));
    EXPECT_FALSE(restore_backup(ask, OWNER, [] {}));
    EXPECT_EQ(QDir(ask.last(u"open_file"_qs).text), QDir(path(u"backup"_qs)));

    // a backup once restored from elsewhere: there next time
    QDir().mkpath(path(u"usb"_qs));
    remember_folder(FilePlace::backup_restore, path(u"usb/store_2026.db"_qs));
    EXPECT_FALSE(restore_backup(ask, OWNER, [] {}));
    EXPECT_EQ(QDir(ask.last(u"open_file"_qs).text), QDir(path(u"usb"_qs)));
}

} // namespace
