/*
 * Drives the date field through key presses, inserted text and its calendar's own signal, then
 * reads back the text, the modified flag and the editingFinished count. Typed text is rewritten
 * when Return is pressed; a day picked in the calendar is written at once and closes it. Tests
 * that depend on today replace the program's clock through LEDGER_NOW for their own length. The
 * calendar is reached through calendar(), which is null while none is open, so events are
 * processed after each close before that is checked.
 */
#include "ledger/journal.h"
#include "ui/date_field.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>

using namespace rf;

namespace {

// Sets the clock to nine in the evening of 2026-12-17 and clears the override at the end of the
// scope. Declare it before the field, so that it is destroyed after it. LEDGER_NOW is shared, so
// two of these must not overlap.
struct FixedToday {
    FixedToday() { LEDGER_NOW = [] { return QDateTime(QDate(2026, 12, 17), QTime(21, 0)); }; }
    ~FixedToday() { LEDGER_NOW = nullptr; }
};

TEST(DateField, TypedDaysInAnyDigitsAreShownAsStored) {
    const struct {
        QString typed;
        QString shown;
    } cases[] = {
        {u"٢٠٢٦/١٢/٥"_qs, u"2026-12-05"_qs},
        {u"۲۰۲۶-۰۳-۰۱"_qs, u"2026-03-01"_qs}, // Persian digits
        {u" 2026.1.9 "_qs, u"2026-01-09"_qs},
        {u"2026-02-30"_qs, u"2026-02-30"_qs}, // no such day: left for the screen to refuse
        {u"31-12-2026"_qs, u"31-12-2026"_qs},
    };
    // Text that is not a real day written year first must come back unchanged, as the last two
    // cases show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        DateField field(QString{});
        field.show();
        field.setFocus();
        field.insert(c.typed); // as typed: Arabic-Indic keys are no ASCII key clicks
        EXPECT_TRUE(field.isModified());
        QSignalSpy finished(&field, &QLineEdit::editingFinished);
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_EQ(field.text(), c.shown);
        // a screen that reloads on a typed change still sees it as typed
        EXPECT_TRUE(field.isModified());
        // Rewriting the text must not announce a second end of editing.
        EXPECT_EQ(finished.count(), 1);
    }
}

TEST(DateField, TheCalendarStartsOnSaturdayMarksTodayAndPicksADay) {
    FixedToday clock;
    DateField field(u"2026-11-03"_qs);
    field.show();
    QTest::keyClick(&field, Qt::Key_Down, Qt::AltModifier);
    QCalendarWidget* cal = field.calendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_TRUE(cal->isVisible());
    EXPECT_EQ(cal->firstDayOfWeek(), Qt::Saturday);
    EXPECT_EQ(cal->selectedDate(), QDate(2026, 11, 3)); // opens on the day shown
    EXPECT_EQ(cal->locale().language(), QLocale::Arabic);
    EXPECT_EQ(cal->locale().monthName(12), u"ديسمبر"_qs);
    // Today's cell is bold by the fixed clock, though the calendar opens on a day in November.
    EXPECT_EQ(cal->dateTextFormat(QDate(2026, 12, 17)).fontWeight(), QFont::Bold);
    EXPECT_EQ(cal->minimumDate(), QDate(2000, 1, 1)); // the years a typed day may have
    EXPECT_EQ(cal->maximumDate(), QDate(2099, 12, 31));
    // With RAFOUN_SHOTS naming a folder, a picture of the calendar is saved there for looking at;
    // nothing is tested by it.
    if (const QString shots = qEnvironmentVariable("RAFOUN_SHOTS"); !shots.isEmpty())
        cal->grab().save(shots + QStringLiteral("/calendar.png"));

    // The spy starts after the calendar is open, so it counts the pick alone.
    QSignalSpy finished(&field, &QLineEdit::editingFinished);
    // The signal is emitted directly, which spares the test from finding where a day's cell is
    // drawn.
    emit cal->clicked(QDate(2026, 11, 28));
    EXPECT_EQ(field.text(), u"2026-11-28"_qs);
    EXPECT_TRUE(field.isModified());
    EXPECT_EQ(finished.count(), 1);
    QApplication::processEvents();
    EXPECT_EQ(field.calendar(), nullptr); // closed
}

TEST(DateField, TheCalendarButtonHasANameForScreenReaders) {
    DateField field(u"2026-12-01"_qs);
    field.show();
    const auto buttons = field.findChildren<QToolButton*>();
    // Exactly one tool button is expected; adding another to the field means choosing here which
    // one to ask.
    ASSERT_EQ(buttons.size(), 1);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(buttons.first());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), u"اختيار التاريخ من التقويم");
}

TEST(DateField, EscapeLeavesTheDayAndAReadOnlyFieldOpensNoCalendar) {
    FixedToday clock;
    DateField field(u"2026-12-01"_qs);
    field.show();
    field.open_calendar();
    ASSERT_NE(field.calendar(), nullptr);
    EXPECT_EQ(field.calendar()->selectedDate(), QDate(2026, 12, 1));
    // The key goes to the calendar itself, not to the field.
    QTest::keyClick(field.calendar(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(field.calendar(), nullptr);
    EXPECT_EQ(field.text(), u"2026-12-01"_qs);

    DateField blank(QString{});
    blank.show();
    blank.open_calendar();
    ASSERT_NE(blank.calendar(), nullptr);
    EXPECT_EQ(blank.calendar()->selectedDate(), QDate(2026, 12, 17)); // today when empty
    blank.calendar()->close();
    QApplication::processEvents();

    // Both ways in are tried on a read-only field: the F4 key and the button's action.
    DateField fixed(u"2026-12-01"_qs);
    fixed.setReadOnly(true); // a cashier's close is of today
    fixed.show();
    QTest::keyClick(&fixed, Qt::Key_F4);
    EXPECT_EQ(fixed.calendar(), nullptr);
    // The action is found by its object name, so renaming it means changing this line too.
    EXPECT_FALSE(fixed.findChild<QAction*>(u"open_calendar"_qs)->isVisible()); // nor its button
}

} // namespace
