#pragma once
#include <QMainWindow>

namespace rf {

inline const QString APP = QStringLiteral("رفون");

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    void update_title();
};

}  // namespace rf
