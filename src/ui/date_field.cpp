/*
 * Lets a day be typed or picked and brings both to one stored text form. Typed text passes through
 * tidy_typed() when editing finishes; a day from the popup calendar goes through pick(), which
 * writes the text and then emits editingFinished itself, so listeners need only that one signal.
 * The calendar is built anew for each opening and deletes itself on closing, and calendar_ turns
 * null with it.
 */
#include "ui/date_field.h"

#include "ledger/journal.h"
#include "ui/theme.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTextCharFormat>

namespace rf {

namespace {

// Used both to write a picked day and to parse the texts from read_day() and today(), so all of
// them must agree on this form.
const QString STORED_FORM = QStringLiteral("yyyy-MM-dd");

// A small leaf of a wall calendar, drawn so that no font or image file can be missing.
QIcon calendar_icon() {
    QPixmap leaf(32, 32);
    leaf.fill(Qt::transparent);
    QPainter p(&leaf);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(NAVY), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(3, 6, 26, 23), 3, 3);
    p.fillRect(QRectF(4, 7, 24, 6), QColor(NAVY));
    p.fillRect(QRectF(9, 2, 3, 7), QColor(NAVY));
    p.fillRect(QRectF(20, 2, 3, 7), QColor(NAVY));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(GOLD));
    // Six squares for the days: left edges at 7, 14 and 21, tops at 16 and 22. The last one ends
    // at 25 by 26, inside the leaf's outline.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(7 + col * 7, 16 + row * 6, 4, 4));
    return QIcon(leaf);
}

} // namespace

DateField::DateField(const QString& day, QWidget* parent) : QLineEdit(day, parent) {
    setAlignment(Qt::AlignCenter);
    setPlaceholderText(QStringLiteral("2026-01-31"));
    setToolTip(QStringLiteral("اكتب التاريخ (سنة-شهر-يوم) أو اختره من التقويم (Alt+↓)"));
    open_ = addAction(calendar_icon(), QLineEdit::TrailingPosition);
    // the text is the button's name for a screen reader as well as its tip
    open_->setText(QStringLiteral("اختيار التاريخ من التقويم"));
    open_->setToolTip(open_->text());
    open_->setObjectName(QStringLiteral("open_calendar"));
    connect(open_, &QAction::triggered, this, [this] { open_calendar(); });
    // connected first, so every later listener reads the tidied day
    connect(this, &QLineEdit::editingFinished, this, [this] { tidy_typed(); });
}

// Text that read_day() cannot read stays as typed, so the user can correct it. "2026/12/17"
// becomes "2026-12-17".
void DateField::tidy_typed() {
    const auto day = read_day(text());
    if (!day || *day == text()) return;
    // setText() clears the modified flag, so it is saved and put back; otherwise tidying would
    // make a typed change look untouched.
    const bool typed = isModified();
    setText(*day);
    setModified(typed);
}

bool DateField::event(QEvent* e) {
    // The null test covers events that arrive before the constructor has added the action.
    if (e->type() == QEvent::ReadOnlyChange && open_) open_->setVisible(!isReadOnly());
    return QLineEdit::event(e);
}

void DateField::keyPressEvent(QKeyEvent* e) {
    // Alt+Down and F4 are consumed even in a read-only field, where they do nothing.
    if ((e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) || e->key() == Qt::Key_F4) {
        if (!isReadOnly()) open_calendar();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DateField::open_calendar() {
    // At most one calendar is open at a time, whichever of the button, keys or callers asks for
    // it.
    if (isReadOnly() || calendar_) return;
    auto* cal = new QCalendarWidget(this);
    calendar_ = cal;
    cal->setObjectName(QStringLiteral("calendar"));
    cal->setWindowFlags(Qt::Popup);
    // Closing deletes the widget, which clears the QPointer and lets the next call build a fresh
    // one.
    cal->setAttribute(Qt::WA_DeleteOnClose);
    cal->setLayoutDirection(Qt::RightToLeft);
    // Arabic month and day names ("يناير" to "ديسمبر") with the digits the rest of the program
    // shows: the Emirates' Arabic is the one with both
    QLocale names(QLocale::Arabic, QLocale::UnitedArabEmirates);
    // Keeps a year such as 2026 free of a thousands separator.
    names.setNumberOptions(QLocale::OmitGroupSeparator);
    cal->setLocale(names);
    cal->setFirstDayOfWeek(Qt::Saturday);
    // Friday is the day off; the calendar's own guess marks Saturday and Sunday
    QTextCharFormat weekday;
    weekday.setForeground(QColor(INK));
    QTextCharFormat day_off;
    day_off.setForeground(QColor(0xc1, 0x12, 0x1f));
    for (const Qt::DayOfWeek d : {Qt::Saturday, Qt::Sunday})
        cal->setWeekdayTextFormat(d, weekday);
    cal->setWeekdayTextFormat(Qt::Friday, day_off);
    cal->setGridVisible(true);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // These limits apply to picking only; typed days are judged by read_day().
    cal->setMinimumDate(QDate(2000, 1, 1));
    cal->setMaximumDate(QDate(2099, 12, 31));
    cal->setStyleSheet(
        QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar{background:%1;}"
                       "QCalendarWidget QToolButton{color:white;background:%1;font-weight:bold;"
                       "font-size:11pt;padding:4px 8px;}"
                       "QCalendarWidget QAbstractItemView{font-size:11pt;"
                       "selection-background-color:%2;selection-color:%1;}")
            .arg(NAVY, GOLD));
    const QDate today_day = QDate::fromString(today(), STORED_FORM);
    QTextCharFormat today_mark;
    today_mark.setFontWeight(QFont::Bold);
    today_mark.setBackground(QColor(0xfd, 0xe7, 0xc3));
    today_mark.setForeground(QColor(NAVY));
    today_mark.setToolTip(QStringLiteral("اليوم"));
    cal->setDateTextFormat(today_day, today_mark);
    const auto shown = read_day(text());
    // An empty or unreadable field opens the calendar on today.
    cal->setSelectedDate(shown ? QDate::fromString(*shown, STORED_FORM) : today_day);
    // Both signals are needed: clicked reports the mouse, activated also reports Return on the
    // keyboard.
    connect(cal, &QCalendarWidget::clicked, this, [this](QDate d) { pick(d); });
    connect(cal, &QCalendarWidget::activated, this, [this](QDate d) { pick(d); });
    connect(cal, &QObject::destroyed, this, [this] { setFocus(Qt::PopupFocusReason); });

    cal->adjustSize();
    // under the field, its right edge at the field's right edge, and whole on the screen
    QPoint at = mapToGlobal(QPoint(width() - cal->width(), height()));
    if (const QScreen* s = screen()) {
        const QRect room = s->availableGeometry();
        // Without room below, the calendar goes above the field, its bottom at the field's top.
        if (at.y() + cal->height() > room.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - cal->height());
        // On a screen spanning 0 to 1365, a calendar of 300 gets x between 0 and 1065. The inner
        // max keeps the upper bound from dropping below the lower one on a narrow screen, which
        // std::clamp does not allow.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - cal->width())));
        at.setY(std::max(at.y(), room.top()));
    }
    cal->move(at);
    cal->show();
    cal->setFocus(Qt::PopupFocusReason);
}

// setText() clears the modified flag and emits no editingFinished, so both are done by hand. The
// signal comes last, when text, flag and focus are already final.
void DateField::pick(const QDate& day) {
    setText(day.toString(STORED_FORM));
    setModified(true);
    if (calendar_) calendar_->close();
    setFocus(Qt::OtherFocusReason);
    emit editingFinished();
}

} // namespace rf
