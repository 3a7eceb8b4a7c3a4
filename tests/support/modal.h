#pragma once
// Answers modal dialogs from a test: each step runs on the next modal window that opens
// (a dialog, a message box), in order, while the code under test waits in its exec().
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

namespace rf::test {

class Modals : public QObject {
  public:
    using Step = std::function<void(QWidget*)>;
    Modals() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start();
    }
    void then(Step s) { steps_.push_back(std::move(s)); }
    bool done() const { return steps_.empty(); }
    QStringList seen; // texts of the message boxes answered

    // A message box answered by the caption of one of its buttons ("نعم", "لا", "موافق").
    static Step click(const QString& caption) {
        return [caption](QWidget* w) {
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->text() == caption) return b->click();
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        };
    }

  private:
    void tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last_ || steps_.empty()) return;
        last_ = w;
        if (auto* m = qobject_cast<QMessageBox*>(w)) seen << m->text();
        Step s = std::move(steps_.front());
        steps_.pop_front();
        // run outside this timer's handler: a step that opens the next modal window blocks in
        // it, and a timer never fires again while its own handler is running
        QPointer<QWidget> target(w);
        QTimer::singleShot(0, this, [s, target] {
            if (target) s(target);
        });
    }
    QTimer timer_;
    std::deque<Step> steps_;
    QPointer<QWidget> last_;
};

} // namespace rf::test
