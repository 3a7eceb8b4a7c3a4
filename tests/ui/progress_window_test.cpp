/*
 * Runs work through run_with_progress and checks what the user sees and what the caller gets back.
 * The call holds up the test until the work ends, so a QTimer started beforehand looks for the
 * dialog among the top-level widgets and clicks in it meanwhile. What the timer saw goes into
 * locals captured by reference, which are checked after the call.
 */
#include "ui/progress_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace rf;
using namespace std::chrono_literals;

namespace {

// The open progress window, once it shows.
QProgressDialog* open_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible()) return p;
    return nullptr;
}

TEST(ProgressWindow, LongWorkShowsItsStepAndStopsWhenAsked) {
    QWidget owner;
    owner.show();
    QString seen_text;
    bool had_stop_button = false;
    // once the window shows, read it and press "إيقاف"
    QTimer press;
    press.setInterval(20);
    QObject::connect(&press, &QTimer::timeout, [&] {
        QProgressDialog* w = open_window();
        // A maximum of 0 is a bar without a total. The work calls set_step before its first
        // report, so waiting for the total lets the label be read with the step in it.
        if (!w || w->maximum() == 0) return;
        seen_text = w->labelText();
        auto* stop = w->findChild<QPushButton*>(u"stop"_qs);
        had_stop_button = stop && stop->isVisible() && stop->text() == u"إيقاف";
        if (stop) stop->click();
        press.stop();
    });
    press.start();
    // Declared outside the work so the count can be read afterwards. Run to its end, the loop
    // would take at least 4 seconds (400 times 10 ms).
    int steps = 0;
    const bool finished = run_with_progress(
        &owner, u"نسخة احتياطية"_qs, u"جارٍ حفظ النسخة"_qs,
        [&](WorkProgress& p) {
            p.set_step(u"جارٍ نسخ البيانات…"_qs);
            for (steps = 0; steps < 400; ++steps) {
                p.report(steps, 400);
                p.check_stop();
                std::this_thread::sleep_for(10ms);
            }
        },
        true);
    EXPECT_FALSE(finished);
    EXPECT_LT(steps, 400); // it stopped early
    EXPECT_TRUE(had_stop_button);
    EXPECT_EQ(seen_text, u"جارٍ حفظ النسخة\nجارٍ نسخ البيانات…"_qs);
    EXPECT_EQ(open_window(), nullptr); // and the window is gone
}

TEST(ProgressWindow, ErrorsOfTheWorkReachTheCallerAndQuickWorkShowsNoWindow) {
    bool shown = false;
    QTimer look;
    look.setInterval(5);
    // Once true it stays true: a window seen at one look counts even if it is gone by the next.
    QObject::connect(&look, &QTimer::timeout, [&] { shown = shown || open_window(); });
    look.start();
    EXPECT_TRUE(run_with_progress(nullptr, u"تصدير"_qs, u"جارٍ التصدير"_qs,
                                  [](WorkProgress&) { std::this_thread::sleep_for(50ms); }, true));
    EXPECT_FALSE(shown);
    EXPECT_THROW(run_with_progress(
                     nullptr, u"تصدير"_qs, u"جارٍ التصدير"_qs,
                     [](WorkProgress&) { throw std::runtime_error("disk full"); }, false),
                 std::runtime_error);
}

} // namespace
