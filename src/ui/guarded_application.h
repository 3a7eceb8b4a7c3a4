#pragma once
// The application object with a guard around every event: an error that escapes an action ends
// that action only, with a message, instead of the whole program (and its closing backup).
#include <QApplication>

namespace rf {

class GuardedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace rf
