#pragma once
// A fresh store.db in a temporary folder, schema prepared and settings records loaded.
#include "data/db.h"
#include "support/qt_print.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rf::test {

class TempStore : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// The read-only folder of files shared with the project (fixtures); tests copy from it.
inline QString shared_dir() {
    const QString set = qEnvironmentVariable("RAFOUN_SHARED");
    return set.isEmpty() ? QStringLiteral(RAFOUN_SHARED_DIR) : set;
}

// Every table's rows, for comparing a whole file before and after an operation.
QString dump(Db& d);

}  // namespace rf::test
