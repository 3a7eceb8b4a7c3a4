#include "shell/startup.h"

#include "backup/restore.h"
#include "data/settings.h"
#include "data/store.h"
#include "platform/paths.h"
#include "shell/ask_dialogs.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QWidget>

namespace rf {

int run_app(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);

    open_store(platform::program_dir());
    if (!UNREADABLE.isEmpty()) {
        // No main window exists yet: the recovery's dialogs get a hidden one of their own.
        QWidget owner;
        owner.setLayoutDirection(Qt::RightToLeft);
        DialogAsk ask(&owner);
        if (!recover_unreadable_db(ask, UNREADABLE)) return 1;
    }
    load_settings();

    MainWindow w;
    w.show();
    return app.exec();
}

}  // namespace rf
