/*
 * Shows a coloured strip with a message and action buttons. Every button, including the dismiss
 * button added at the end, first removes the bar and then queues its action, so an action never
 * runs while the bar is still handling the click.
 */
#include "ui/notice_bar.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace rf {

namespace {

QString background_of(Tone tone) {
    switch (tone) {
    case Tone::bad: return QStringLiteral("#fde2e2");
    case Tone::caution: return QStringLiteral("#fdf0d5");
    case Tone::good: return QStringLiteral("#dcf5ea");
    default: return QStringLiteral("#e2e8f0");
    }
}

} // namespace

NoticeBar::NoticeBar(QWidget* parent, const QString& key, const QString& text, Tone tone,
                     const QList<NoticeAction>& actions)
    : QFrame(parent), key_(key) {
    setObjectName(QStringLiteral("notice_") + key);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StyledBackground);
    // The selector names this frame by its object name, so the background and border do not spread
    // to the label and buttons inside. The name must therefore be set first.
    setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border-bottom:1px solid #cbd5e1;}")
                      .arg(objectName(), background_of(tone)));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(16, 4, 16, 4);
    text_ = new QLabel(text, this);
    text_->setObjectName(QStringLiteral("notice_text"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setStyleSheet(
        QStringLiteral("color:%1;font-weight:bold;background:transparent;").arg(NAVY));
    lay->addWidget(text_, 1);
    QList<NoticeAction> all = actions;
    // An empty action: this button only closes the bar.
    all.append({NOTICE_DISMISS, {}});
    for (const NoticeAction& a : all) {
        auto* b = new QPushButton(a.caption, this);
        // clicked with the mouse only: Return or Space from a scanner never presses it
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        // The bar is hidden at once but deleted later, because the button sending this signal is
        // its child. The action is captured by value and outlives both.
        connect(b, &QPushButton::clicked, this, [this, run = a.run] {
            hide();
            deleteLater();
            // after this notice is gone: the action may open a dialog or rebuild the window
            if (run) QTimer::singleShot(0, run);
        });
        lay->addWidget(b);
    }
}

QString NoticeBar::text() const {
    return text_->text();
}

} // namespace rf
