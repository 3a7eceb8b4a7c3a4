// The message-box answers used by the recovery at start, before any main window exists.
#include "support/qt_print.h"
#include "ui/ask_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace rf;

namespace {

// What one message box showed, copied out while it was open, since the box may be gone once the
// ask call returns.
struct Shown {
    QString title, text;
    QStringList buttons;
    Qt::LayoutDirection dir = Qt::LeftToRight;
};

// Clicks the button captioned `caption` on the next message box, recording what it showed.
void click_next(const QString& caption, Shown& shown) {
    // The zero timer fires inside the event loop that the modal box runs, so this must be called
    // before the ask method that blocks. `shown` is held by reference and has to outlive that
    // call.
    QTimer::singleShot(0, [caption, &shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Assigning the whole struct drops the previous box's record, buttons included, so one
        // Shown can serve several questions in a row.
        shown = {box->windowTitle(), box->text(), {}, box->layoutDirection()};
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            shown.buttons << b->text();
            if (b->text() == caption) target = b;
        }
        // A caption that is not found still closes the box, so the test fails on its expectations
        // instead of hanging in the modal loop.
        if (target)
            target->click();
        else
            box->reject();
    });
}

TEST(DialogAsk, ArabicButtonsRightToLeftAndTheAnswerClicked) {
    QWidget hidden; // as at start: a parent that is never shown
    DialogAsk ask(&hidden);
    Shown s;

    click_next(u"موافق"_qs, s);
    ask.error(u"قاعدة البيانات تالفة"_qs, u"ملف البيانات تالف"_qs);
    EXPECT_EQ(s.title, u"قاعدة البيانات تالفة");
    EXPECT_EQ(s.text, u"ملف البيانات تالف");
    EXPECT_EQ(s.buttons, QStringList{u"موافق"_qs});
    EXPECT_EQ(s.dir, Qt::RightToLeft);

    click_next(u"نعم"_qs, s);
    EXPECT_TRUE(ask.yes_no(u"تأكيد الاسترجاع"_qs, u"هل تريد المتابعة؟"_qs));
    EXPECT_EQ(s.buttons.size(), 2);
    click_next(u"لا"_qs, s);
    EXPECT_FALSE(ask.yes_no(u"تأكيد الاسترجاع"_qs, u"هل تريد المتابعة؟"_qs));

    // Cancel and no must stay distinct: an empty optional does not compare equal to false, so the
    // second check passes just when a real "no" came back.
    click_next(u"إلغاء"_qs, s);
    EXPECT_EQ(ask.yes_no_cancel(u"حفظ"_qs, u"حفظ التغييرات؟"_qs), std::nullopt);
    click_next(u"لا"_qs, s);
    EXPECT_EQ(ask.yes_no_cancel(u"حفظ"_qs, u"حفظ التغييرات؟"_qs), false);
}

TEST(DialogAsk, ClosedFileChooserIsNoAnswer) {
    QWidget hidden;
    DialogAsk ask(&hidden);
    QString title;
    // Queued before open_file blocks; capturing `title` by reference works because the chooser is
    // closed before that call returns.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        d->reject();
    });
    EXPECT_EQ(ask.open_file(u"اختر ملف النسخة الاحتياطية"_qs, QDir::tempPath(),
                            u"نسخة احتياطية (*.db);;كل الملفات (*.*)"_qs),
              std::nullopt);
    EXPECT_EQ(title, u"اختر ملف النسخة الاحتياطية");
}

} // namespace
