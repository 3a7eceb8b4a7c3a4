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

struct Shown {
    QString title, text;
    QStringList buttons;
    Qt::LayoutDirection dir = Qt::LeftToRight;
};

// Clicks the button captioned `caption` on the next message box, recording what it showed.
void click_next(const QString& caption, Shown& shown) {
    QTimer::singleShot(0, [caption, &shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = {box->windowTitle(), box->text(), {}, box->layoutDirection()};
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            shown.buttons << b->text();
            if (b->text() == caption) target = b;
        }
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

    click_next("موافق", s);
    ask.error("قاعدة البيانات تالفة", "ملف البيانات تالف");
    EXPECT_EQ(s.title, u"قاعدة البيانات تالفة");
    EXPECT_EQ(s.text, u"ملف البيانات تالف");
    EXPECT_EQ(s.buttons, QStringList{"موافق"});
    EXPECT_EQ(s.dir, Qt::RightToLeft);

    click_next("نعم", s);
    EXPECT_TRUE(ask.yes_no("تأكيد الاسترجاع", "هل تريد المتابعة؟"));
    EXPECT_EQ(s.buttons.size(), 2);
    click_next("لا", s);
    EXPECT_FALSE(ask.yes_no("تأكيد الاسترجاع", "هل تريد المتابعة؟"));

    click_next("إلغاء", s);
    EXPECT_EQ(ask.yes_no_cancel("حفظ", "حفظ التغييرات؟"), std::nullopt);
    click_next("لا", s);
    EXPECT_EQ(ask.yes_no_cancel("حفظ", "حفظ التغييرات؟"), false);
}

TEST(DialogAsk, ClosedFileChooserIsNoAnswer) {
    QWidget hidden;
    DialogAsk ask(&hidden);
    QString title;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        d->reject();
    });
    EXPECT_EQ(ask.open_file("اختر ملف النسخة الاحتياطية", QDir::tempPath(),
                            "نسخة احتياطية (*.db);;كل الملفات (*.*)"),
              std::nullopt);
    EXPECT_EQ(title, u"اختر ملف النسخة الاحتياطية");
}

} // namespace
