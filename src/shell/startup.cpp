#include "shell/startup.h"

#include "data/settings.h"
#include "data/store.h"
#include "platform/paths.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QMessageBox>

namespace rf {

int run_app(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);

    open_store(platform::program_dir());
    if (!UNREADABLE.isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("خطأ"),
                              QStringLiteral("تعذر فتح قاعدة البيانات:\n") + UNREADABLE);
        return 1;
    }
    load_settings();

    MainWindow w;
    w.show();
    return app.exec();
}

}  // namespace rf
