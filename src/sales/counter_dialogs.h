#pragma once
// What every small dialog of the counter shares: a modal window over the screen in the
// theme's background, sized by the display scale, where Return anywhere runs its main action.
#include <QDialog>
#include <functional>
#include <memory>

namespace rf {

std::unique_ptr<QDialog> counter_dialog(QWidget* parent, const QString& title,
                                        const QString& object, int w, int h);
// Return or Enter in the dialog or any of its widgets (made so far) runs `action`.
void on_return(QDialog* d, std::function<void()> action);

} // namespace rf
