#pragma once
// Long work (a copy to a flash drive, a large export, reading the whole catalogue) runs on a
// worker thread while a window says what is being done and how far it got; the rest of the
// program keeps painting. Work that can stop without leaving anything half done offers "إيقاف".
#include "data/work_progress.h"

#include <QString>
#include <functional>

class QWidget;

namespace rf {

// Runs `work` on a worker thread; it must not touch widgets or the main connection. Returns
// false when the person stopped it (the work threw WorkCancelled); rethrows any other error of
// the work here, on the interface thread. The window shows only when the work takes longer
// than a moment.
bool run_with_progress(QWidget* parent, const QString& title, const QString& doing,
                       const std::function<void(WorkProgress&)>& work, bool can_stop);

} // namespace rf
