/*
 * Lets the counter deal with a code or name that has no product yet, either by creating the
 * product or by tying the code to an existing one. Both functions run a modal dialog and return
 * the product's id, or none when it is closed without success. The saving is done by add_product()
 * and link_code(), which are handed the dialog's own message helper; the dialog closes only when
 * they succeed. For a new product with a code but no name, a lookup runs in the background and may
 * fill in the name while the user types.
 */
#include "sales/product_dialogs.h"

#include "codes/lookup.h"
#include "codes/names.h"
#include "data/db.h"
#include "ledger/labels.h"
#include "products/categories.h"
#include "sales/counter_dialogs.h"
#include "sales/entry.h"
#include "ui/ask_dialogs.h"
#include "ui/product_search.h"
#include "ui/scanner_keys.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace rf {

// `stock` decides whether the quantity in the store is asked for; without it that field is not
// created and an empty quantity is passed on. Both the code and the name may be given as a start,
// and the user can change either.
std::optional<qint64> quick_add(QWidget* parent, const QString& code, const QString& name,
                                bool stock) {
    auto d = counter_dialog(parent, QStringLiteral("صنف جديد"), QStringLiteral("quick_add"), 430,
                            stock ? 640 : 580);
    auto* lay = new QVBoxLayout(d.get());
    auto* head =
        new QLabel(QStringLiteral("هذا الصنف جديد على البرنامج، اكتب بياناته بسرعة:"), d.get());
    head->setStyleSheet(QStringLiteral("font-weight:bold;"));
    lay->addWidget(head);
    // Adds a caption with its help and then the field to the layout, so the order of the calls
    // below is the order on the screen.
    auto entry = [&](const QString& caption, const QString& key, const QString& object,
                     const QString& start) {
        lay->addWidget(help_label(d.get(), caption, key));
        auto* e = new QLineEdit(start, d.get());
        e->setObjectName(object);
        e->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        lay->addWidget(e);
        return e;
    };
    auto combo = [&](const QString& caption, const QString& key, const QString& object,
                     const QStringList& items, const QString& start) {
        lay->addWidget(help_label(d.get(), caption, key));
        auto* c = new QComboBox(d.get());
        c->setObjectName(object);
        c->setEditable(true);
        c->addItems(items);
        // Must follow addItems: filling an empty combo selects its first item, and without this
        // line the optional category would start with one the user never chose. Being editable,
        // the combo also takes a value that is not in the list.
        c->setEditText(start);
        lay->addWidget(c);
        return c;
    };
    QLineEdit* name_e =
        entry(QStringLiteral("اسم الصنف"), QStringLiteral("name"), QStringLiteral("name"), name);
    QLineEdit* sell_e =
        entry(QStringLiteral("سعر البيع"), QStringLiteral("sell"), QStringLiteral("sell"), {});
    QLineEdit* buy_e =
        entry(QStringLiteral("سعر الشراء"), BUY, BUY, {});
    QComboBox* unit_c = combo(QStringLiteral("الوحدة"), QStringLiteral("unit"),
                              QStringLiteral("unit"), UNITS, DEFAULT_UNIT);
    QLineEdit* qty_e = stock ? entry(QStringLiteral("الكمية الموجودة الآن في المخزن"),
                                     QStringLiteral("qty"), QStringLiteral("qty"), {})
                             : nullptr;
    QStringList cat_list;
    // The category is optional, so a database error here only leaves its list empty; the dialog
    // still opens and a category can be typed.
    try {
        cat_list = category_choices();
    } catch (const DbError&) {
    }
    QComboBox* cat_c = combo(QStringLiteral("التصنيف (اختياري)"), QStringLiteral("cat"),
                             QStringLiteral("cat"), cat_list, {});
    QLineEdit* code_e =
        entry(QStringLiteral("الباركود (الأفضل مسحه من العبوة بالماسح - اتركه فارغاً إن لم يوجد)"),
              QStringLiteral("code"), QStringLiteral("code"), code);
    ScannerKeys::watch(code_e, ScannerKeys::When::scan_bursts);
    auto* look = new QLabel(d.get());
    look->setObjectName(QStringLiteral("lookup"));
    look->setStyleSheet(QStringLiteral("color:#64748b;"));
    lay->addWidget(look);
    auto* save = make_button(d.get(), QStringLiteral("حفظ وإضافة للفاتورة"), {}, QStringLiteral("Success"));
    save->setObjectName(QStringLiteral("save"));
    lay->addWidget(save);
    name_e->setFocus();

    // The lookup runs on its own thread; the dialog collects its one result by polling.
    std::shared_ptr<NameLookup> lookup;
    std::shared_ptr<std::function<void()>> poll;
    QPointer<QDialog> alive(d.get());
    // The lookup is started only when there is a code to look up and no name yet.
    if (!code.isEmpty() && name.trimmed().isEmpty()) {
        look->setText(QStringLiteral("بدوّر على اسم الصنف أونلاين..."));
        lookup = std::make_shared<NameLookup>(code);
        // The poller reaches itself through a weak pointer: a strong one would be a cycle that
        // keeps it and the lookup alive for ever. This function holds it while the dialog runs.
        poll = std::make_shared<std::function<void()>>();
        std::weak_ptr<std::function<void()>> self = poll;
        *poll = [alive, lookup, look, name_e, self] {
            // Stops the polling once the dialog is closed or destroyed. The check also covers
            // `look` and `name_e`: they are plain pointers to children of the dialog and go when
            // it goes.
            if (!alive || !alive->isVisible()) return;
            if (!lookup->ready()) {
                // Looks again every 200 ms: an answer that arrives after 450 ms is picked up at
                // about 600 ms. After the function has returned lock() gives nothing, and the
                // chain ends.
                if (const auto again = self.lock()) QTimer::singleShot(200, alive, *again);
                return;
            }
            const auto found = lookup->name();
            // A name typed while the lookup ran wins over the one found; in that case, and when
            // nothing was found, the status text is just cleared.
            if (found && name_e->text().trimmed().isEmpty()) {
                name_e->setText(*found);
                look->setText(QStringLiteral("جاء الاسم من الإنترنت - راجعه واكتب السعر"));
                look->setStyleSheet(QStringLiteral("color:#2a9d8f;"));
            } else {
                look->clear();
            }
        };
        // The first look has to wait for the event loop that exec() starts. Called directly here,
        // the poller would find the dialog not yet visible and stop for good.
        QTimer::singleShot(200, d.get(), *poll);
    }

    std::optional<qint64> result;
    DialogAsk ask(d.get());
    // The fields go over as typed, and add_product() checks them. When it returns no id the dialog
    // stays open with everything still filled in.
    auto try_save = [&] {
        const NewProduct np{name_e->text(),
                            sell_e->text(),
                            buy_e->text(),
                            unit_c->currentText(),
                            qty_e ? qty_e->text() : QString(),
                            cat_c->currentText(),
                            code_e->text()};
        if (const auto id = add_product(np, ask)) {
            result = id;
            d->accept();
        }
    };
    QObject::connect(save, &QPushButton::clicked, d.get(), try_save);
    // The name and the code are where a scan lands (the code is best scanned from the pack):
    // Return there moves on instead of saving a product without its price.
    on_return(d.get(), [&] {
        // Return depends on the focus: from the name it goes to the selling price, in the code
        // field it selects the text so that the next scan replaces it, and from anywhere else it
        // saves.
        QWidget* at = d->focusWidget();
        if (at == name_e) {
            sell_e->setFocus();
            sell_e->selectAll();
        } else if (at == code_e) {
            code_e->selectAll();
        } else {
            try_save();
        }
    });
    d->exec();
    return result;
}

// The code is fixed by the caller and only shown here; the user picks the product it belongs to.
// The dialog stays open until link_code() succeeds or the user closes it.
std::optional<qint64> link_barcode(QWidget* parent, const QString& code) {
    auto d = counter_dialog(parent, QStringLiteral("ربط الباركود بصنف"),
                            QStringLiteral("link_barcode"), 520, 250);
    auto* lay = new QVBoxLayout(d.get());
    auto* head = new QLabel(QStringLiteral("الباركود: ") + code, d.get());
    head->setStyleSheet(QStringLiteral("font-size:12pt;font-weight:bold;"));
    lay->addWidget(head);
    lay->addWidget(new QLabel(
        QStringLiteral("اختر الصنف الذي يخصه هذا الباركود (اكتب جزءاً من الاسم للبحث):"), d.get()));
    // the counter's own search over the shared catalogue: nothing is read or copied per key
    auto* box = new ProductSearch(d.get());
    box->setObjectName(QStringLiteral("product"));
    // Brings the search up to date with the catalogue and empties it before the dialog is shown,
    // so no earlier choice can be linked by mistake.
    box->sync();
    box->clear_search();
    lay->addWidget(box);
    auto* link = make_button(d.get(), QStringLiteral("ربط"), {}, QStringLiteral("Success"));
    link->setObjectName(QStringLiteral("link"));
    lay->addWidget(link);
    box->setFocus();

    std::optional<qint64> result;
    DialogAsk ask(d.get());
    auto try_link = [&] {
        const ProductRow* chosen = box->chosen();
        if (!chosen) {
            ask.warn(QStringLiteral("تنبيه"), QStringLiteral("اختر الصنف من القائمة"));
            return;
        }
        // The id is copied out before link_code() runs, so nothing after that call depends on a
        // pointer into the catalogue's rows.
        const qint64 id = chosen->id;
        if (link_code(code, id, ask)) {
            result = id;
            d->accept();
        }
    };
    QObject::connect(link, &QPushButton::clicked, d.get(), try_link);
    on_return(d.get(), try_link);
    d->exec();
    return result;
}

} // namespace rf
