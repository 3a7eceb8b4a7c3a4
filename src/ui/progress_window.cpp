#include "ui/progress_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

namespace rf {

namespace {

// Below this a window would only flicker.
constexpr int SHOW_AFTER_MS = 400;
constexpr int LOOK_EVERY_MS = 50;

} // namespace

bool run_with_progress(QWidget* parent, const QString& title, const QString& doing,
                       const std::function<void(WorkProgress&)>& work, bool can_stop) {
    WorkProgress progress;
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    bool cancelled = false;

    QProgressDialog window(parent);
    window.setWindowTitle(title);
    window.setLayoutDirection(Qt::RightToLeft);
    window.setWindowModality(Qt::WindowModal);
    window.setAutoClose(false);
    window.setAutoReset(false);
    window.setMinimumWidth(420);
    window.setLabelText(doing);
    window.setRange(0, 0);
    window.setMinimumDuration(SHOW_AFTER_MS);
    if (can_stop) {
        auto* stop = new QPushButton(QStringLiteral("إيقاف"), &window);
        stop->setObjectName(QStringLiteral("stop"));
        stop->setAutoDefault(false); // a scanner's Return must not stop the work
        window.setCancelButton(stop);
    } else {
        window.setCancelButton(nullptr);
    }
    // "إيقاف", Escape or the window's close button: the window hides itself, and stays
    // until the work has stopped (or goes on when it cannot stop)
    QObject::connect(&window, &QProgressDialog::canceled, &window, [&] {
        if (can_stop) {
            progress.ask_to_stop();
            window.setLabelText(QStringLiteral("جارٍ الإيقاف…"));
        }
        if (!finished) window.show();
    });

    std::thread worker([&] {
        try {
            work(progress);
        } catch (const WorkCancelled&) {
            cancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });

    QEventLoop wait;
    QTimer look;
    look.setInterval(LOOK_EVERY_MS);
    QObject::connect(&look, &QTimer::timeout, &wait, [&] {
        if (finished) {
            wait.quit();
            return;
        }
        if (progress.stop_asked()) return;
        const QString step = progress.step();
        window.setLabelText(step.isEmpty() ? doing : doing + u'\n' + step);
        const qint64 total = progress.total();
        if (total > 0) {
            window.setRange(0, 1000);
            window.setValue(int(progress.done() * 1000 / total));
        } else {
            window.setRange(0, 0);
            window.setValue(0); // the time that passed counts towards showing the window
        }
    });
    look.start();
    if (!finished) wait.exec();
    worker.join();
    look.stop();
    window.close();
    if (failure) std::rethrow_exception(failure);
    return !cancelled;
}

} // namespace rf
