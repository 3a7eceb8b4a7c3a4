// The shop settings dialog as the owner uses it: every tab on a small screen, the save, the
// cart it must not lose, and the scale try-out.
#include "data/session.h"
#include "shell/main_window.h"
#include "shell/pages.h"
#include "shell/settings_actions.h"
#include "shell/startup.h"
#include "shop_settings/settings_dialog.h"
#include "support/modal.h"
#include "support/shop.h"
#include "ui/page.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

using namespace rf;
using rf::test::Modals;

namespace {

using SettingsScreen = rf::test::Shop;

TEST_F(SettingsScreen, EveryTabFitsASmallScreenWithTheSaveInView) {
    // 780 x 680 at 100%; at 125% on 1366 x 768 the dialog gets at most 1073 x 554
    for (const QSize size : {QSize(780, 680), QSize(975, 554), QSize(760, 500)}) {
        SettingsDialog d(nullptr, &ask);
        d.resize(size);
        d.show();
        for (int tab = 0; tab < d.tabs->count(); ++tab) {
            d.tabs->setCurrentIndex(tab);
            // The new page is laid out only when its events run; measured before that, the
            // rectangles could still be the old ones.
            QApplication::processEvents();
            // The button's own position is relative to its parent, so it is mapped to the dialog
            // before it is compared with the dialog's rectangle.
            const QRect save(d.save_button->mapTo(&d, QPoint(0, 0)), d.save_button->size());
            EXPECT_TRUE(d.save_button->isVisible());
            EXPECT_TRUE(d.rect().contains(save)) << size.width() << " tab " << tab;
            // the page scrolls instead of squeezing its fields
            auto* area = qobject_cast<QScrollArea*>(d.tabs->currentWidget());
            ASSERT_TRUE(area);
            // A combo box sizes the editor inside it, so only fields standing on their own are
            // measured.
            for (QLineEdit* e : area->widget()->findChildren<QLineEdit*>())
                if (e->isVisible() && !qobject_cast<QComboBox*>(e->parentWidget())) {
                    EXPECT_GE(e->height(), e->minimumSizeHint().height()) << tab;
                }
        }
        // With RAFOUN_SHOTS set to a folder, each tab is also saved as a picture, the first at 780
        // wide as settings_780_0.png.
        if (const QString shots = qEnvironmentVariable("RAFOUN_SHOTS"); !shots.isEmpty())
            for (int tab = 0; tab < d.tabs->count(); ++tab) {
                d.tabs->setCurrentIndex(tab);
                d.grab().save(shots +
                              QStringLiteral("/settings_%1_%2.png").arg(size.width()).arg(tab));
            }
    }
}

TEST_F(SettingsScreen, SavingWritesTheTypedValuesAndRefusalsShowTheirTab) {
    SettingsDialog d(nullptr, &ask);
    d.shop->setText(u"بقالة الخير"_qs);
    d.category_entry->setText(u"خضار، فاكهة|خضار"_qs); // not yet added with Enter
    d.max_expense->setText(u"200 ج"_qs);
    // "200 ج" is not a plain number, so the save is refused and the dialog turns to the tab with
    // the bad field.
    EXPECT_FALSE(d.save());
    EXPECT_EQ(d.tabs->currentIndex(), int(SettingsTab::limits));
    EXPECT_EQ(ask.last().title, u"تنبيه");
    d.max_expense->setText(u"٣٠٠"_qs);
    d.scale_on->setChecked(true);
    d.scale_rows[0].prefixes->setText(u"٢٠"_qs);
    // The first row is good, so the refusal must name the second; rows are counted from 1 in the
    // message and from 0 in scale_rows.
    d.scale_rows[1].prefixes->setText(u"2x"_qs);
    EXPECT_FALSE(d.save());
    EXPECT_EQ(d.tabs->currentIndex(), int(SettingsTab::scale));
    EXPECT_EQ(ask.last().text, u"السطر 2: البادئات أرقام فقط ومفصولة بفاصلة");
    // A row without prefixes is skipped, so the save passes and one rule is left in the session.
    d.scale_rows[1].prefixes->clear();
    EXPECT_TRUE(d.save());
    EXPECT_EQ(get(u"shop"_qs), u"بقالة الخير");
    EXPECT_EQ(get(u"maxexp"_qs), u"300");
    // The typed entry named خضار twice, yet it is added once, and both new names follow the
    // categories already there.
    EXPECT_TRUE(get(u"cats"_qs)->endsWith(u"|خضار|فاكهة"));
    EXPECT_TRUE(session().scale.on);
    ASSERT_EQ(session().scale.rules.size(), 1u);
    EXPECT_EQ(session().scale.rules[0].prefixes, QStringList{u"20"_qs});
}

TEST_F(SettingsScreen, TheTryOutAndTheExampleUseTheTypedRows) {
    SettingsDialog d(nullptr, &ask);
    d.scale_preset->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it.
    emit d.scale_preset->activated(1);
    EXPECT_EQ(d.scale_rows[0].prefixes->text(), u"20,21,22,23,24,25,26,27,28,29");
    d.scale_example_code();
    EXPECT_EQ(d.scale_try->text().size(), 13);
    EXPECT_TRUE(d.scale_result->text().startsWith(u"كود الصنف في الباركود: 00123"))
        << d.scale_result->text().toStdString();
    EXPECT_TRUE(d.scale_result->text().contains(u"مفيش صنف مسجّل بالكود ده"));
}

TEST_F(SettingsScreen, ACartOnTheCounterKeepsTheDialogClosed) {
    register_all_pages();
    put(u"shop"_qs, u"بقالة"_qs);
    auto w = start_window();
    w->quit = [] {};
    session().role = u"owner"_qs;
    w->build_ui();
    w->show(u"sale"_qs);
    Page* sale = w->page(u"sale"_qs);
    ASSERT_TRUE(sale);
    auto* barcode = sale->findChild<QLineEdit*>(u"barcode"_qs);
    barcode->setText(u"A1"_qs);
    QTest::keyClick(barcode, Qt::Key_Return);
    ASSERT_TRUE(sale->has_unsaved());
    Modals m;
    // The click is queued before the call, since a modal box holds the call until it is answered.
    m.then(Modals::click(u"موافق"_qs));
    open_shop_settings();
    EXPECT_EQ(m.seen.value(0), u"احفظ أو علّق الفاتورة أولاً");
    EXPECT_TRUE(sale->has_unsaved()); // the same screen, the same cart
    // Comparing pointers shows that the page was not rebuilt, which could have dropped the cart.
    EXPECT_EQ(w->page(u"sale"_qs), sale);
    w.reset();
}

} // namespace
