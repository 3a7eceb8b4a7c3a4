#pragma once
// A day field: typed in digits of any script with "-", "/" or "." between year, month and day,
// or picked from a calendar (Arabic month names, Saturday first, today marked). Whatever way it
// came, the field shows the day as the shop stores it: 2026-12-17.
#include <QLineEdit>
#include <QCalendarWidget>
#include <QPointer>


namespace rf {

class DateField : public QLineEdit {
    Q_OBJECT
  public:
    explicit DateField(const QString& day, QWidget* parent = nullptr);
    // Opens the calendar under the field on the day it shows (today when it shows none).
    void open_calendar();
    // The calendar while it is open.
    QCalendarWidget* calendar() const { return calendar_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override; // a read-only field shows no calendar button

  private:
    void pick(const QDate& day);
    // Rewrites a typed day in the stored form ("١٧/١٢/٢٠٢٦" is not read: the year comes first).
    void tidy_typed();
    QPointer<QCalendarWidget> calendar_;
    QAction* open_ = nullptr;
};

} // namespace rf
