#pragma once
// A line across the top of the window for news that comes by itself (a print that failed, the
// daily backup reminder). It never takes the keyboard: a scan or a key meant for the page goes
// on reaching the page, and the notice waits until someone clicks one of its buttons.
#include "data/tone.h"

#include <QFrame>
#include <QList>
#include <functional>

class QLabel;

namespace rf {

struct NoticeAction {
    QString caption;
    std::function<void()> run; // the notice closes first
};

class NoticeBar : public QFrame {
    Q_OBJECT
  public:
    // `key` names the kind of news: a newer notice of the same kind takes this one's place.
    NoticeBar(QWidget* parent, const QString& key, const QString& text, Tone tone,
              const QList<NoticeAction>& actions);
    QString key() const { return key_; }
    QString text() const;

  private:
    QString key_;
    QLabel* text_;
};

// The caption of the button that closes a notice without doing anything.
inline const QString NOTICE_DISMISS = QStringLiteral("إخفاء");

} // namespace rf
