#pragma once
// A page of the main window shown on the shop's screens: 1366 × 768 at 100 % and at 125 %
// (1093 × 614 logical pixels), for one role; every control must be whole. With `family`, the
// pages are drawn in that font at the theme's size, as Windows draws its own wider fonts; the
// application's font is given back after. With RAFOUN_SHOTS naming a folder, a picture of each
// is saved there for a person to look at.
#include "data/session.h"
#include "data/store.h"
#include "ledger/journal.h"
#include "shell/main_window.h"
#include "shell/pages.h"
#include "support/fits.h"
#include "ui/page.h"
#include "ui/theme.h"

#include <QApplication>
#include <QScopeGuard>
#include <functional>

namespace rf::test {

inline void expect_page_fits(const QString& key, const QString& role,
                             const std::function<void(QWidget* page)>& more = {},
                             const QString& family = {}) {
    const auto give_font_back =
        qScopeGuard([kept = QApplication::font()] { QApplication::setFont(kept); });
    session().display_scale = 1.0;
    session().database_healthy = true;
    register_all_pages();
    for (const QSize screen : {QSize(1366, 768), QSize(1093, 614)}) {
        SCOPED_TRACE((key + u' ' + role + u' ' + QString::number(screen.width())).toStdString());
        session().role = role;
        MainWindow w;
        theme(&w);
        if (!family.isEmpty())
            QApplication::setFont(QFont(family, QApplication::font().pointSize()));
        w.quit = [] {};
        w.build_ui();
        w.setMinimumSize(960, 520);
        w.setGeometry(0, 0, screen.width(), screen.height() - 70);
        w.QMainWindow::show();
        w.show(key);
        QWidget* page = w.page(key);
        ASSERT_NE(page, nullptr);
        QApplication::processEvents();
        if (const QString shots = qEnvironmentVariable("RAFOUN_SHOTS"); !shots.isEmpty())
            w.grab().save(shots + QStringLiteral("/%1_%2_%3%4.png")
                                      .arg(key, role)
                                      .arg(screen.width())
                                      .arg(family.isEmpty() ? QString() : u'_' + family));
        expect_every_control_whole(page);
        if (more) more(page);
    }
    session().database_healthy = false;
}

} // namespace rf::test
