#pragma once
// Tools some tests borrow from the Linux machine they are built on: Chromium printing to PDF,
// pdftoppm, zbarimg, the fixtures' Python. On Linux a missing one is a fault of the setup
// (scripts/deps.sh installs each), so the test fails; the Windows test programs have none of
// them, so there the test is skipped with the reason.
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#define RF_NEED_LINUX_TOOL(present, what)                                                          \
    if (present) {                                                                                 \
    } else                                                                                         \
        GTEST_SKIP() << (what) << " runs only on the Linux build machine"
#else
#define RF_NEED_LINUX_TOOL(present, what)                                                          \
    ASSERT_TRUE(present) << (what) << " is not installed (scripts/deps.sh installs it)"
#endif

namespace rf::test {

// Path of a program on the search path, or empty.
inline QString linux_tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

} // namespace rf::test
