#include "shell/startup.h"

#include "backup/backups.h"
#include "backup/restore.h"
#include "codes/catalogue.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "ledger/journal.h"
#include "platform/dpi.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "printing/print.h"
#include "shell/main_window.h"
#include "shell/pages.h"
#include "ui/ask_dialogs.h"
#include "ui/guarded_application.h"
#include "ui/page.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace rf {

bool start_store(const QString& base) {
    // the health check goes on while the login window waits; its result is read after login
    open_store(base, true);
    if (session().unreadable_reason.isEmpty() && session().legacy_move_failure.isEmpty()) return true;
    // No main window exists yet: the recovery's dialogs get a hidden one of their
    // own.
    QWidget owner;
    owner.setLayoutDirection(Qt::RightToLeft);
    DialogAsk ask(&owner);
    if (!session().legacy_move_failure.isEmpty()) {
        ask.error(QStringLiteral("نقل البيانات"), session().legacy_move_failure);
        return false;
    }
    return recover_unreadable_db(ask, session().unreadable_reason);
}

void start_settings() {
    session().role = OWNER;
    load_settings();
}

std::unique_ptr<MainWindow> start_window() {
    platform::dpi_aware();
    auto w = std::make_unique<MainWindow>();
    static ArabicLayoutShortcuts* ctrl = nullptr;
    if (!ctrl) {
        ctrl = new ArabicLayoutShortcuts(qApp);
        qApp->installEventFilter(ctrl);
    }
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    session().display_scale = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    // small enough for 1366 x 768 at 125% (1093 x 614 less the task bar and the title bar)
    w->setMinimumSize(int(960 * session().display_scale), int(520 * session().display_scale));
    w->update_title();
    w->resize(1150, 700);
    theme(w.get());
    const QIcon icon(icon_path());
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
    w->hide();
    return w;
}

void after_login(MainWindow& w, const QString& role, Ask& ask) {
    finish_health_check();
    session().role = role;
    w.showMaximized();
    if (!session().database_healthy) {
        const bool owner = session().role == OWNER;
        ask.error(QStringLiteral("تحذير"),
                  QStringLiteral("اكتشف فحص قاعدة البيانات مشكلة (ربما بسبب انقطاع الكهرباء).\n") +
                      (owner ? QStringLiteral("اختر نسخة احتياطية سليمة من الشاشة التي ستظهر.")
                             : QStringLiteral("تواصل مع صاحب المحل.")));
        // the contents are built below, so a successful restore needs no rebuild of
        // its own
        if (owner) restore_backup(ask, session().role, [&w] { w.update_title(); });
    }
    clean_tmp();
    // the product list is read beside the first page, so the counter opens without the wait
    catalogue().prefetch();
    backup_in_background(true);
    w.build_ui();
    if (session().role == OWNER && !get(QStringLiteral("shop")))
        if (const auto settings = action(QStringLiteral("shop_settings"))) settings();
    if (!session().migrated_from.isEmpty() && session().role == OWNER)
        ask.info(QStringLiteral("نقل البيانات"),
                 QStringLiteral("نُقلت بيانات البرنامج إلى مكان آمن:\n") + session().data_folder +
                     QStringLiteral("\n(الملف القديم بجانب البرنامج لا يزال موجوداً ولم يُحذف، "
                                    "ويمكنك حذفه بعد التأكد أن كل شيء سليم)"));
    if (const auto nag = action(QStringLiteral("backup_nag"))) QTimer::singleShot(2000, &w, nag);
    // the close request already runs on_close (MainWindow::closeEvent)
    bk_schedule();
}

int run_app(int argc, char** argv) {
    platform::prepare_process();
    GuardedApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    load_arabic_translation(platform::program_dir());
    // The program ends through on_close, never because a window happened to be
    // the last one.
    QApplication::setQuitOnLastWindowClosed(false);
    register_all_pages();

    if (!start_store(platform::program_dir())) return 1;
    start_settings();
    std::unique_ptr<MainWindow> w = start_window();
    const std::optional<QString> role = w->login(w.get());
    finish_health_check();
    if (!role) return 0; // no backup: nobody logged in
    DialogAsk ask(w.get());
    // a file the check could not even read gets the start's own recovery, as before the login
    if (!session().unreadable_reason.isEmpty() && !recover_unreadable_db(ask, session().unreadable_reason)) return 1;
    after_login(*w, *role, ask);
    return app.exec();
}

} // namespace rf
