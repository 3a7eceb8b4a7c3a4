#include "shell/settings_actions.h"

#include "backup/backup_reminder.h"
#include "backup/restore.h"
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "ledger/journal.h"
#include "shell/main_window.h"
#include "shop_settings/settings_dialog.h"
#include "ui/ask_dialogs.h"
#include "ui/page.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <thread>

namespace rf {

void open_shop_settings() {
    MainWindow* main = main_window();
    DialogAsk ask(main);
    if (main && main->any_unsaved()) {
        ask.warn(QStringLiteral("تنبيه"), QStringLiteral("احفظ أو علّق الفاتورة أولاً"));
        return;
    }
    SettingsDialog dialog(main);
    const bool saved = dialog.exec() == QDialog::Accepted;
    if (dialog.restore_asked()) {
        if (restore_backup(ask, session().role,
                           [main] {
                               if (main) main->update_title();
                           }) &&
            main)
            main->build_ui();
        return;
    }
    if (saved && main) {
        main->update_title();
        main->build_ui();
    }
}

void run_backup_reminder() {
    if (session().role != OWNER || !has_db()) return;
    ReminderFacts facts = stored_reminder_facts(session().role, QDateTime::currentDateTime());
    const QString today_text = facts.now.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (facts.nag_day && facts.nag_day->trimmed() >= today_text) return;
    // a network folder may take seconds to answer: asked on a worker thread
    std::thread([facts]() mutable {
        facts.folder_exists = !facts.backup2.isEmpty() && QFileInfo(facts.backup2).isDir();
        QMetaObject::invokeMethod(qApp, [facts] {
            if (session().role != facts.role || !has_db()) return;
            const auto message = backup_reminder(facts);
            if (!message) return;
            const QDate today = facts.now.date();
            MainWindow* main = main_window();
            if (!main) return;
            put(QStringLiteral("nag_day"), today.toString(QStringLiteral("yyyy-MM-dd")));
            // a line at the top of the window, never a dialog: it comes by itself, maybe in
            // the middle of a sale, and must not take a key or a scan meant for the page
            main->show_notice(
                QStringLiteral("backup_reminder"),
                QStringLiteral("تنبيه: النسخ الاحتياطي - ") + QString(*message).replace(u'\n', u' '),
                Tone::caution,
                {{REMIND_OPEN, [] { open_shop_settings(); }},
                 // the reminder comes back on the first day after nag_day: a week from today
                 {REMIND_LATER, [today] {
                      put(QStringLiteral("nag_day"), today.addDays(6).toString(u"yyyy-MM-dd"_qs));
                  }}});
        });
    }).detach();
}

void register_settings_actions() {
    register_action(QStringLiteral("shop_settings"), [] { open_shop_settings(); });
    register_action(QStringLiteral("backup_nag"), [] { run_backup_reminder(); });
}

} // namespace rf
