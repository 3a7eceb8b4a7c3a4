#pragma once
// Whether a page shows every control whole: inside its parent, as tall as its text needs, and
// buttons and check boxes as wide as their captions.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace rf::test {

inline void expect_every_control_whole(QWidget* page) {
    for (QWidget* c : page->findChildren<QWidget*>()) {
        if (!c->isVisible() || !c->parentWidget() || c->objectName().startsWith(u"qt_")) continue;
        std::string what =
            std::string(c->metaObject()->className()) + " " + c->objectName().toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(c))
            what += " \"" + b->text().toStdString() + '"';
        const QRect at = c->geometry(), room = c->parentWidget()->rect();
        EXPECT_TRUE(room.contains(at))
            << what << " at x " << at.x() << ".." << at.right() << ", y " << at.y() << ".."
            << at.bottom() << " in " << room.width() << " x " << room.height();
        const bool in_combo = qobject_cast<QComboBox*>(c->parentWidget());
        if (!in_combo && (qobject_cast<QPushButton*>(c) || qobject_cast<QComboBox*>(c) ||
                          qobject_cast<QLineEdit*>(c) || qobject_cast<QCheckBox*>(c))) {
            EXPECT_GE(c->height(), c->minimumSizeHint().height()) << what;
        }
        // a caption is whole (a field's width is its own business)
        if (qobject_cast<QPushButton*>(c) || qobject_cast<QCheckBox*>(c)) {
            EXPECT_GE(c->width(), c->minimumSizeHint().width()) << what;
        }
        if (auto* b = qobject_cast<QPushButton*>(c)) {
            EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
        }
    }
}

} // namespace rf::test
