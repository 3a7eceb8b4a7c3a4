#pragma once
// Long work done on a worker thread tells the window how far it got, and learns there whether
// the person asked it to stop. The window reads and the worker writes: every field is atomic
// or guarded.
#include <QString>
#include <atomic>
#include <mutex>

namespace rf {

// Thrown by work that stopped because it was asked to; it left nothing half written.
struct WorkCancelled {};

class WorkProgress {
  public:
    // `total` 0 means the amount is not known: the window shows that work goes on.
    void report(qint64 done, qint64 total) {
        total_ = total;
        done_ = done;
    }
    qint64 done() const { return done_; }
    qint64 total() const { return total_; }
    // What is being done now, in the person's words ("جارٍ فحص النسخة…").
    void set_step(const QString& step) {
        const std::lock_guard lock(guard_);
        step_ = step;
    }
    QString step() const {
        const std::lock_guard lock(guard_);
        return step_;
    }
    void ask_to_stop() { stop_ = true; }
    bool stop_asked() const { return stop_; }
    // Throws WorkCancelled when asked to stop; called between steps that can be undone.
    void check_stop() const {
        if (stop_) throw WorkCancelled{};
    }

  private:
    std::atomic<qint64> done_{0}, total_{0};
    std::atomic<bool> stop_{false};
    mutable std::mutex guard_;
    QString step_;
};

} // namespace rf
