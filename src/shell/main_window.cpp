#include "shell/main_window.h"

#include "data/settings.h"

namespace rf {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setLayoutDirection(Qt::RightToLeft);
    setMinimumSize(960, 600);
    resize(1150, 700);
    update_title();
}

void MainWindow::update_title() { setWindowTitle(APP + QStringLiteral(" - ") + SHOP); }

}  // namespace rf
