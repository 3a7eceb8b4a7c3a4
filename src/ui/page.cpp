/*
 * Keeps page factories and actions in two tables by key, each built on first use, so a
 * registration during static initialisation finds it ready.
 */
#include "ui/page.h"

#include <QHash>

namespace rf {

namespace {

QHash<QString, PageFactory>& factories() {
    static QHash<QString, PageFactory> f;
    return f;
}

QHash<QString, std::function<void()>>& actions() {
    static QHash<QString, std::function<void()>> a;
    return a;
}

} // namespace

void register_page(const QString& key, const PageFactory& make) {
    factories().insert(key, make);
}

PageFactory page_factory(const QString& key) {
    // An unknown key gives an empty function: test it before calling.
    return factories().value(key);
}

void register_action(const QString& key, const std::function<void()>& run) {
    actions().insert(key, run);
}

std::function<void()> action(const QString& key) {
    return actions().value(key);
}

} // namespace rf
