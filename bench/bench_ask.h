#pragma once
// Answers to the questions of an operation when nobody is at the counter: every question is
// "yes" or the first option; an error ends the run, since a benchmark must not measure failures.
#include "data/ask.h"

#include <QtGlobal>

namespace rf::bench {

struct NoAsk : Ask {
    void warn(const QString&, const QString&) override {}
    void error(const QString&, const QString& t) override { qFatal("%s", qPrintable(t)); }
    void info(const QString&, const QString&) override {}
    bool yes_no(const QString&, const QString&) override { return true; }
    std::optional<bool> yes_no_cancel(const QString&, const QString&) override { return true; }
    std::optional<int> choose(const QString&, const QString&, const QList<Choice>&) override {
        return 0;
    }
    std::optional<QString> password(const QString&, const QString&) override { return {}; }
    std::optional<QString> text(const QString&, const QString&, const QString&) override {
        return {};
    }
    std::optional<QString> open_file(const QString&, const QString&, const QString&) override {
        return {};
    }
};

} // namespace rf::bench
