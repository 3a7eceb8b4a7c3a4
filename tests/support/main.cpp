#include "platform/process.h"
#include "ui/guarded_application.h"

#include <gtest/gtest.h>

// Every test program gets an application object, so widget tests and core tests share one
// main; under QT_QPA_PLATFORM=offscreen no display is needed.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    rf::platform::prepare_process();        // as the program starts
    rf::GuardedApplication app(argc, argv); // as the program runs
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
