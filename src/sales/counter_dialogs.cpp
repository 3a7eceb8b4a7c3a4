/*
 * Builds the counter's bare dialog window and attaches the event filter that turns Return into an
 * action. The filter goes only on widgets that exist at that moment, so on_return must come after
 * the dialog's content.
 */
#include "sales/counter_dialogs.h"

#include "ui/theme.h"

#include <QKeyEvent>

namespace rf {

namespace {

class OnReturn : public QObject {
  public:
    OnReturn(QDialog* d, std::function<void()> f) : QObject(d), f_(std::move(f)) {
        d->installEventFilter(this);
        for (QWidget* w : d->findChildren<QWidget*>())
            w->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                f_();
                // Consumes the key, so the focused widget or a default button does not act on it
                // as well.
                return true;
            }
        }
        return false;
    }

  private:
    std::function<void()> f_;
};

} // namespace

std::unique_ptr<QDialog> counter_dialog(QWidget* parent, const QString& title,
                                        const QString& object, int w, int h) {
    auto d = std::make_unique<QDialog>(parent ? parent->window() : nullptr);
    d->setObjectName(object);
    d->setWindowTitle(title);
    d->setLayoutDirection(Qt::RightToLeft);
    d->setStyleSheet(QStringLiteral("QDialog{background:%1;}").arg(BG));
    d->resize(geo_size(w, h));
    return d;
}

void on_return(QDialog* d, std::function<void()> action) {
    // Owned by the dialog and deleted with it, so `action` may be called as long as the dialog
    // lives.
    new OnReturn(d, std::move(action));
}

} // namespace rf
