/*
 * Builds the modal shop settings dialog from eight scrolling tabs, fills the fields from the
 * session and the stored settings, and writes them back together. The constructor creates the
 * widgets of all tabs before the dialog can be used, so a button on one tab may read fields of
 * another, as the invoice preview does. On save the values travel from the widgets through form()
 * into a ShopForm, then through the checks and the owner's confirmations to save_form(), and only
 * then does the dialog close. Samples and trials work on the typed values without storing them.
 * Two things go round that path: the backup button stores the second folder at once, and the
 * restore button just sets a flag and closes the dialog.
 */
#include "shop_settings/settings_dialog.h"

#include "backup/backup_reminder.h"
#include "backup/backups.h"
#include "backup/restore.h"
#include "data/db.h"
#include "data/session.h"
#include "data/store.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "platform/paths.h"
#include "printing/invoice_doc.h"
#include "printing/tax_qr.h"
#include "products/categories.h"
#include "sales/entry.h"
#include "till/expenses.h"
#include "ui/ask_dialogs.h"
#include "ui/page.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <thread>

namespace rf {

namespace {

const QString HINT_CSS = QStringLiteral("color:#64748b;");
const QString TITLE = QStringLiteral("تنبيه");

// A kind of shop and the categories offered for it. The names go into the business combo, and
// picking one copies its categories into the list on the shop tab.
struct Business {
    QString name;
    QStringList categories;
};

// The presets are built on the first call and live until the program ends, so the returned
// reference stays valid. Their order matters: the business combo has an empty item at 0, so combo
// index 2 stands for entry 1 here, the car parts shop.
const QList<Business>& businesses() {
    static const QList<Business> list = {
        {u"سوبر ماركت"_qs,
         {u"بقالة"_qs, u"ألبان وأجبان"_qs, u"مشروبات"_qs, u"عصائر وحلويات"_qs, u"منظفات"_qs,
          u"عناية شخصية"_qs, u"لحوم ودواجن"_qs, u"خضار وفاكهة"_qs, u"مجمدات"_qs, u"معلبات"_qs,
          u"أخرى"_qs}},
        {u"قطع غيار سيارات"_qs,
         {u"فلاتر"_qs, u"زيوت وشحومات"_qs, u"فرامل"_qs, u"كهرباء وبطاريات"_qs,
          u"نظام التعليق والتوجيه"_qs, u"محرك"_qs, u"إطارات"_qs, u"إكسسوارات"_qs, u"أخرى"_qs}},
        {u"تجهيز محلات"_qs,
         {u"حوامل عرض"_qs, u"مجسمات عرض"_qs, u"رفوف"_qs, u"تجهيز محلات"_qs, u"إكسسوارات"_qs,
          u"أخرى"_qs}},
        {u"ملابس وأحذية"_qs,
         {u"رجالي"_qs, u"حريمي"_qs, u"أطفال"_qs, u"أحذية"_qs, u"إكسسوارات"_qs, u"أخرى"_qs}},
        {u"صيدلية"_qs,
         {u"أدوية"_qs, u"مستحضرات تجميل"_qs, u"مستلزمات طبية"_qs, u"فيتامينات ومكملات"_qs,
          u"أطفال"_qs, u"أخرى"_qs}},
        {u"أدوات كهربائية وسباكة"_qs,
         {u"كهرباء"_qs, u"سباكة"_qs, u"دهانات"_qs, u"عدد وأدوات"_qs, u"مسامير وخردوات"_qs,
          u"أخرى"_qs}},
        {u"موبايلات وإلكترونيات"_qs,
         {u"موبايلات"_qs, u"إكسسوارات"_qs, u"شواحن وكابلات"_qs, u"سماعات"_qs, u"أجهزة"_qs,
          u"أخرى"_qs}},
        {u"مواد بناء"_qs,
         {u"أسمنت وطوب"_qs, u"حديد"_qs, u"سيراميك"_qs, u"أدوات صحية"_qs, u"دهانات"_qs, u"أخرى"_qs}},
        {u"أخرى (عام)"_qs, {u"عام"_qs}},
    };
    return list;
}

// Suggestions for the payment method combo and nothing more: one becomes a method of the shop when
// the owner picks it, and any other name can be typed.
const QStringList PAY_EXAMPLES = {
    u"مدى"_qs,        u"Apple Pay"_qs, u"STC Pay"_qs,         u"تحويل بنكي"_qs, u"KNET"_qs,
    u"BenefitPay"_qs, u"CliQ"_qs,      u"محفظة إلكترونية"_qs, u"شيك"_qs};

// Long Arabic texts wrap inside the page instead of forcing the dialog wider than the screen.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// Same label as caption(), in grey, for explanations that belong to no single field.
QLabel* hint(const QString& text, QWidget* parent) {
    QLabel* l = caption(text, parent);
    l->setStyleSheet(HINT_CSS);
    return l;
}

// (In a right-to-left window Qt mirrors AlignLeft: these texts stand at the right.)
// A tab page that scrolls, so every tab fits a 1366 x 768 screen at 125% with the footer.
QWidget* scrolling(QWidget* content) {
    // The area takes ownership of the page, which the tab builders create without a parent. The
    // page must already have its layout when it gets here, because QScrollArea does not show a
    // widget properly whose layout is added after setWidget; so each builder returns a finished
    // page.
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

// A read-only choice that ignores the mouse wheel unless it has the keyboard: a wheel turn
// while scrolling the page must not replace a list.
class StillCombo : public QComboBox {
  public:
    using QComboBox::QComboBox;

  protected:
    // An ignored wheel event travels on to the parent widgets, so the scroll area can move the
    // page with it.
    void wheelEvent(QWheelEvent* e) override {
        if (hasFocus())
            QComboBox::wheelEvent(e);
        else
            e->ignore();
    }
};

// Delete in a list removes its selected row.
class DeleteKey : public QObject {
  public:
    // The list is also the parent of the filter and deletes it, which is why callers create one
    // with new and keep no pointer. It also means list_ cannot outlive its list.
    explicit DeleteKey(QListWidget* list) : QObject(list), list_(list) {
        list->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        // The cast is valid because an event of type KeyPress is a QKeyEvent; the type has to be
        // tested first.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
            // Deleting a QListWidgetItem takes it out of its list. With nothing selected
            // currentItem() is null and the delete does nothing, but the key still counts as
            // handled.
            delete list_->currentItem();
            return true;
        }
        return false;
    }

  private:
    QListWidget* list_;
};

// The texts in the order shown, which is the order form() hands to the save. The add functions
// also use it to find duplicates, by exact comparison, so two spellings of one name count as two
// entries.
QStringList items_of(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Whether the second folder lies on the data folder's own disk (or inside it): then it is
// no copy outside the computer.
bool same_disk_as_data(const QString& folder) {
    // A folder that is empty, missing or not plugged in cannot be compared, so the answer is false
    // and the callers give no warning about it.
    if (folder.isEmpty() || session().data_folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    // Canonical paths resolve links and ".." parts, so a link that leads back into the data folder
    // is recognised as the data folder.
    const QString data = QDir(session().data_folder).canonicalPath();
    const QString second = QDir(folder).canonicalPath();
    // The slash keeps neighbours apart: with data in D:/shop, D:/shop/copies is inside it, while
    // D:/shop2 merely begins with the same letters.
    if (second == data || second.startsWith(data + u'/')) return true;
    // Folders that do not contain each other are compared by the volume they are stored on.
    return QStorageInfo(folder).device() == QStorageInfo(session().data_folder).device();
}

} // namespace

// A caller may pass its own Ask, which then has to outlive the dialog; without one the dialog
// makes a DialogAsk over itself and owns it. ask_ reads own_ask_ while the members are being
// initialised, so own_ask_ has to stay declared before it in the class.
SettingsDialog::SettingsDialog(QWidget* parent, Ask* ask)
    : QDialog(parent), own_ask_(ask ? nullptr : std::make_unique<DialogAsk>(this)),
      ask_(ask ? ask : own_ask_.get()) {
    setObjectName(QStringLiteral("shop_settings"));
    setWindowTitle(QStringLiteral("إعدادات المحل"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog{background:%1;}").arg(BG));
    // 780 x 680 where the screen has room; a short screen gets a shorter dialog whose pages
    // scroll, the save button always in view
    QSize size = geo_size(780, 680);
    // Without a parent the primary screen counts, and with no screen at all the wanted size stays.
    // The 20 and 60 pixels leave room for the window frame and title bar. If geo_size gives 780 x
    // 680 and the available area is 1366 x 728, the limit is 1346 x 668 and the dialog opens at
    // 780 x 668.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(20, 60));
    resize(size);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 8, 8, 0);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setStyleSheet(
        QStringLiteral("QTabBar::tab{font-size:10pt;font-weight:bold;padding:7px 10px;}"
                       "QTabBar::tab:selected{background:%1;color:black;}")
            .arg(GOLD));
    // When the eight tab titles do not fit the width, arrows appear and the tabs stay reachable.
    tabs->setUsesScrollButtons(true);
    // The order of these tabs has to match the values of SettingsTab, because save() turns
    // refusal->tab straight into a tab index. A tab inserted or moved here without changing the
    // enum would send the owner to the wrong page.
    tabs->addTab(scrolling(shop_tab()), QStringLiteral("بيانات المحل"));
    tabs->addTab(scrolling(currency_tab()), QStringLiteral("العملة"));
    tabs->addTab(scrolling(tax_tab()), QStringLiteral("الضريبة"));
    tabs->addTab(scrolling(methods_tab()), QStringLiteral("طرق الدفع"));
    tabs->addTab(scrolling(scale_tab()), QStringLiteral("الميزان"));
    tabs->addTab(scrolling(printing_tab()), QStringLiteral("الطباعة"));
    tabs->addTab(scrolling(limits_tab()), QStringLiteral("الصلاحيات"));
    tabs->addTab(scrolling(backup_tab()), QStringLiteral("النسخ الاحتياطي"));
    lay->addWidget(tabs, 1);

    auto* footer_strip = new QHBoxLayout;
    footer_strip->setContentsMargins(0, 10, 0, 10);
    save_button = make_button(
        this, QStringLiteral("حفظ"), [this] { save(); }, QStringLiteral("Accent"));
    save_button->setObjectName(QStringLiteral("save"));
    // In a QDialog, Enter in a line edit can also press an auto-default button. Here Enter adds a
    // category or a payment method or tries a barcode, and it must not save and close the dialog
    // on the way.
    save_button->setAutoDefault(false);
    footer_strip->addStretch();
    footer_strip->addWidget(save_button);
    footer_strip->addStretch();
    lay->addLayout(footer_strip);
}

// Defined here rather than in the header because unique_ptr needs the complete type to delete
// own_ask_, and ask_dialogs.h is included here.
SettingsDialog::~SettingsDialog() = default;

Ask& SettingsDialog::ask() {
    return *ask_;
}

// Shop name, kind of business and the category list. The list on screen is a working copy:
// presets, additions and deletions change it alone, and the stored categories stay as they are
// until save().
QWidget* SettingsDialog::shop_tab() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(24, 14, 24, 14);
    lay->addWidget(caption(QStringLiteral("اسم المحل (يظهر في الأعلى وعلى الفواتير)"), page));
    // While no name is stored the field starts empty instead of showing the name the session
    // holds, so a shop without a stored name is asked for one.
    shop = new QLineEdit(get(QStringLiteral("shop")) ? session().shop_name : QString(), page);
    shop->setObjectName(QStringLiteral("shop"));
    shop->setAlignment(Qt::AlignLeft);
    lay->addWidget(shop);

    lay->addWidget(caption(QStringLiteral("نوع النشاط (يجهّز لك تصنيفات جاهزة)"), page));
    business = new StillCombo(page);
    business->setObjectName(QStringLiteral("business"));
    // The empty first item means that no preset was chosen, so opening the dialog does not suggest
    // that the existing categories came from one.
    business->addItem(QString());
    for (const Business& b : businesses())
        business->addItem(b.name);
    lay->addWidget(business);

    lay->addWidget(hint(QStringLiteral("التصنيفات: اكتب التصنيف واضغط Enter (أو \"إضافة\")، بدون "
                                       "فواصل وبدون تغيير لغة لوحة المفاتيح."),
                        page));
    auto* row = new QHBoxLayout;
    category_entry = new QLineEdit(page);
    category_entry->setObjectName(QStringLiteral("category_entry"));
    row->addWidget(category_entry, 1);
    row->addWidget(make_button(page, QStringLiteral("إضافة"), [this] { add_categories(); }));
    lay->addLayout(row);
    connect(category_entry, &QLineEdit::returnPressed, this, [this] { add_categories(); });

    categories = new QListWidget(page);
    categories->setObjectName(QStringLiteral("categories"));
    categories->setStyleSheet(
        QStringLiteral("QListWidget{font-size:11pt;}QListWidget::item:selected{background:%1;"
                       "color:black;}")
            .arg(GOLD));
    categories->setMinimumHeight(5 * categories->fontMetrics().height() + 12);
    categories->addItems(category_choices());
    // Not a leak: the filter belongs to the list.
    new DeleteKey(categories);
    lay->addWidget(categories);
    lay->addWidget(make_button(
        page, QStringLiteral("حذف التصنيف المحدد"), [this] { delete categories->currentItem(); },
        QStringLiteral("Danger")));
    // activated comes from a choice by the user and not from filling the combo, so the categories
    // loaded above survive the opening. A choice replaces the whole list, including entries typed
    // by hand; the empty item at 0 changes nothing.
    connect(business, &QComboBox::activated, this, [this](int index) {
        if (index <= 0) return;
        categories->clear();
        categories->addItems(businesses()[index - 1].categories);
    });
    lay->addStretch();
    return page;
}

void SettingsDialog::add_categories() {
    // items_of() reads the list again for each entry, so a name that occurs twice in one input is
    // added once.
    for (const QString& c : split_entries(category_entry->text()))
        if (!items_of(categories).contains(c)) categories->addItem(c);
    category_entry->clear();
    categories->scrollToBottom();
}

// Name, symbol and number of decimals of the currency, with a live sample and a trial invoice. A
// preset merely fills the three fields, which can still be changed by hand afterwards.
QWidget* SettingsDialog::currency_tab() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(24, 14, 24, 14);
    lay->addWidget(caption(QStringLiteral("اختر عملتك من القائمة (أو اكتب بياناتها بنفسك في "
                                          "الأسفل)"),
                           page));
    currency_preset = new StillCombo(page);
    currency_preset->setObjectName(QStringLiteral("currency_preset"));
    currency_preset->addItem(QString());
    for (const CurrencyPreset& c : CURRENCIES)
        currency_preset->addItem(
            QStringLiteral("%1 (%2)  -  %3 كسور").arg(c.name, c.sym).arg(c.dec));
    lay->addWidget(currency_preset);
    lay->addWidget(caption(QStringLiteral("اسم العملة (يظهر في الرسائل، مثلاً: جنيه)"), page));
    cur_name = new QLineEdit(session().currency.name, page);
    cur_name->setObjectName(QStringLiteral("cur_name"));
    cur_name->setAlignment(Qt::AlignLeft);
    lay->addWidget(cur_name);
    lay->addWidget(
        caption(QStringLiteral("رمز العملة (يظهر على الفاتورة بجانب المبالغ، مثلاً: ج.م)"), page));
    cur_sym = new QLineEdit(session().currency.sym, page);
    cur_sym->setObjectName(QStringLiteral("cur_sym"));
    cur_sym->setAlignment(Qt::AlignCenter);
    lay->addWidget(cur_sym);
    lay->addWidget(
        caption(QStringLiteral("عدد الكسور العشرية (0 = بدون كسور، 2 = 10.50، 3 = 10.500)"), page));
    cur_dec = new StillCombo(page);
    cur_dec->setObjectName(QStringLiteral("cur_dec"));
    cur_dec->addItems({u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs});
    // On a combo that cannot be edited setCurrentText selects the matching item. A number without
    // one leaves the first item, 0, selected.
    cur_dec->setCurrentText(QString::number(session().currency.dec));
    lay->addWidget(cur_dec);
    currency_sample = new QLabel(page);
    currency_sample->setObjectName(QStringLiteral("currency_sample"));
    currency_sample->setStyleSheet(
        QStringLiteral("color:%1;font-size:16pt;font-weight:bold;").arg(NAVY));
    lay->addWidget(currency_sample);
    // Index 0 is the empty item, so the currency sits one place lower in CURRENCIES: combo index 1
    // is CURRENCIES[0].
    connect(currency_preset, &QComboBox::activated, this, [this](int index) {
        if (index <= 0) return;
        const CurrencyPreset& c = CURRENCIES[index - 1];
        cur_name->setText(c.name);
        cur_sym->setText(c.sym);
        cur_dec->setCurrentText(QString::number(c.dec));
        draw_currency_sample();
    });
    connect(cur_sym, &QLineEdit::textChanged, this, [this] { draw_currency_sample(); });
    connect(cur_dec, &QComboBox::currentTextChanged, this, [this] { draw_currency_sample(); });
    lay->addWidget(make_button(
        page, QStringLiteral("معاينة الفاتورة بهذه العملة"),
        [this] {
            // The preview takes what is typed now, with a fallback for each empty currency field
            // and for an empty shop name. paper, footer and shop live on other tabs; that works
            // because the lambda captures this and reads the members on the click, when every tab
            // has been built. Reading them while this tab is being built would be too early for
            // paper and footer.
            bool ok = false;
            const int dec = cur_dec->currentText().toInt(&ok);
            const QString name = cur_name->text().trimmed();
            const QString sym = cur_sym->text().trimmed();
            // A preview that fails is reported and the dialog stays open with the typed values.
            try {
                preview_invoice(name.isEmpty() ? u"جنيه"_qs : name, sym.isEmpty() ? u"ج.م"_qs : sym,
                                ok ? dec : 2, paper->currentText(), footer->text(),
                                shop->text().trimmed().isEmpty() ? session().shop_name : shop->text().trimmed());
            } catch (const std::exception& e) {
                ask().error(QStringLiteral("خطأ"),
                            QStringLiteral("تعذّرت المعاينة.\n") + QString::fromUtf8(e.what()));
            }
        },
        QStringLiteral("Accent")));
    lay->addWidget(hint(QStringLiteral("تفتح المعاينة فاتورة تجريبية في المتصفح بنفس الشكل الذي "
                                       "سيراه العملاء (دون حفظ الإعدادات). غيّر العملة قبل أن "
                                       "تبدأ تسجيل فواتير كثيرة، لأن الفواتير القديمة تُعرض "
                                       "بإعدادات العملة الجديدة."),
                        page));
    lay->addStretch();
    // Has to come after cur_sym, cur_dec and currency_sample exist. Connecting the signals draws
    // nothing by itself, so the first sample needs this call.
    draw_currency_sample();
    return page;
}

// Shows 1250.75 with the chosen decimals and the symbol as typed, so the effect is visible before
// saving. If the decimals cannot be read as a number, 2 is used, the same fallback as in the
// preview.
void SettingsDialog::draw_currency_sample() {
    bool ok = false;
    const int dec = cur_dec->currentText().toInt(&ok);
    currency_sample->setText(QStringLiteral("مثال:  ") + fixed(1250.75, ok ? dec : 2, true) +
                             QStringLiteral("  ") + cur_sym->text());
}

// The tax fields, a sample that follows them, and the switch that enables them. Turning the tax
// off greys the fields out but keeps their contents, and form() still reads them.
QWidget* SettingsDialog::tax_tab() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(24, 14, 24, 14);
    tax_on = new QCheckBox(QStringLiteral("تفعيل الضريبة على فواتير البيع"), page);
    tax_on->setObjectName(QStringLiteral("tax_on"));
    tax_on->setChecked(session().tax.on);
    lay->addWidget(tax_on);
    lay->addWidget(hint(QStringLiteral("إذا لم تكن لديك ضريبة اترك الخيار غير مفعّل، ولن تظهر أي "
                                       "ضريبة في الفواتير أو التقارير."),
                        page));
    lay->addWidget(caption(QStringLiteral("اسم الضريبة (يظهر على الفاتورة)"), page));
    tax_name = new QLineEdit(session().tax.name, page);
    tax_name->setObjectName(QStringLiteral("tax_name"));
    lay->addWidget(tax_name);
    lay->addWidget(caption(QStringLiteral("نسبة الضريبة %"), page));
    // A stored rate of 0 is shown as an empty field, and the sample then asks for a rate.
    tax_rate = new QLineEdit(session().tax.rate == 0 ? QString() : format_number(session().tax.rate, false), page);
    tax_rate->setObjectName(QStringLiteral("tax_rate"));
    tax_rate->setAlignment(Qt::AlignCenter);
    lay->addWidget(tax_rate);
    lay->addWidget(caption(QStringLiteral("طريقة احتساب الضريبة"), page));
    tax_added = new QRadioButton(
        QStringLiteral("الأسعار لا تشمل الضريبة (تُضاف على إجمالي الفاتورة)"), page);
    tax_included = new QRadioButton(
        QStringLiteral("الأسعار شاملة الضريبة (تُستخرج الضريبة من الإجمالي)"), page);
    tax_added->setObjectName(QStringLiteral("tax_added"));
    tax_included->setObjectName(QStringLiteral("tax_included"));
    // The group is exclusive: checking one button unchecks the other. That is why form() can read
    // tax_included alone.
    auto* group = new QButtonGroup(page);
    group->addButton(tax_added);
    group->addButton(tax_included);
    (session().tax.incl ? tax_included : tax_added)->setChecked(true);
    lay->addWidget(tax_added);
    lay->addWidget(tax_included);
    lay->addWidget(
        caption(QStringLiteral("الرقم الضريبي للمنشأة (اختياري، يظهر على الفاتورة)"), page));
    tax_no = new QLineEdit(session().tax.no, page);
    tax_no->setObjectName(QStringLiteral("tax_no"));
    tax_no->setAlignment(Qt::AlignCenter);
    lay->addWidget(tax_no);
    tax_qr = new QCheckBox(QStringLiteral("رمز QR للفاتورة الضريبية المبسطة على إيصال البيع "
                                          "(هيئة الزكاة والضريبة والدخل، يحتاج الرقم الضريبي)"),
                           page);
    tax_qr->setObjectName(QStringLiteral("zatca_qr"));
    tax_qr->setChecked(tax_qr_on());
    lay->addWidget(tax_qr);
    tax_sample = new QLabel(page);
    tax_sample->setObjectName(QStringLiteral("tax_sample"));
    tax_sample->setAlignment(Qt::AlignCenter);
    tax_sample->setStyleSheet(
        QStringLiteral("color:%1;font-size:12pt;font-weight:bold;").arg(NAVY));
    lay->addWidget(tax_sample);
    lay->addWidget(hint(QStringLiteral("تُطبَّق الضريبة على فواتير البيع ومرتجعات البيع فقط، وتظهر "
                                       "مفصولة في الفاتورة وتقفيل اليوم وتقرير الأرباح، ولا تدخل "
                                       "في حساب الربح. هذه الميزة لا تغني عن متطلبات الفوترة "
                                       "الإلكترونية في بلدك إن وُجدت."),
                        page));
    lay->addStretch();
    // Shared by the switch and by the first display. It also redraws the sample, whose text
    // depends on the same switch.
    const auto enable = [this] {
        for (QWidget* w : std::initializer_list<QWidget*>{tax_name, tax_rate, tax_added,
                                                          tax_included, tax_no, tax_qr})
            w->setEnabled(tax_on->isChecked());
        draw_tax_sample();
    };
    connect(tax_on, &QCheckBox::toggled, this, enable);
    connect(tax_rate, &QLineEdit::textChanged, this, [this] { draw_tax_sample(); });
    // tax_included toggles when it is checked and when it loses the check to tax_added, so one
    // connection covers both directions.
    connect(tax_included, &QRadioButton::toggled, this, [this] { draw_tax_sample(); });
    // The switch got its state before the signal was connected, so the fields are brought in line
    // by hand once.
    enable();
    return page;
}

// Works out the tax on a price of 100. It stops early with a plain text when the tax is off or the
// rate is missing, unreadable or not above zero, so the calculation below gets a positive rate.
void SettingsDialog::draw_tax_sample() {
    if (!tax_on->isChecked()) {
        tax_sample->setText(QStringLiteral("الضريبة غير مفعّلة"));
        return;
    }
    const auto rate = typed_figure(tax_rate->text(), 100);
    if (!rate || *rate <= 0) {
        tax_sample->setText(QStringLiteral("اكتب نسبة الضريبة"));
        return;
    }
    // The digits come from the currency in the session, not from a choice still unsaved on the
    // currency tab.
    const int d = session().currency.dec;
    if (tax_included->isChecked()) {
        // The price already contains the tax, so the net price is 100 / (1 + rate / 100) and the
        // tax is the rest. At 15% and two decimals: 100 / 1.15 = 86.9565, the rest 13.0435, shown
        // as 13.04.
        const double t = round_to_digits(100 - 100 / (1 + *rate / 100), d);
        tax_sample->setText(QStringLiteral("مثال: سعر 100 شامل الضريبة = ضريبة %1 داخل الإجمالي")
                                .arg(fixed(t, d, false)));
    } else {
        // The tax goes on top of the price. At 15% and two decimals the sample reads 100 + 15.00 =
        // 115.00. The sum uses the rounded tax, so the figures shown add up.
        const double t = round_to_digits(100 * *rate / 100, d);
        tax_sample->setText(QStringLiteral("مثال: 100 + ضريبة %1 = %2")
                                .arg(fixed(t, d, false), fixed(100 + t, d, false)));
    }
}

// The payment methods besides cash. Like the categories, the list is a working copy that form()
// collects on save.
QWidget* SettingsDialog::methods_tab() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(24, 14, 24, 14);
    lay->addWidget(hint(QStringLiteral("طريقة الدفع الأساسية \"نقدي\" ثابتة وتدخل في حساب الصندوق. "
                                       "أضف أي طرق دفع أخرى تقبلها في محلك (بطاقة، محفظة "
                                       "إلكترونية، تحويل بنكي...) وستظهر في شاشة البيع وتقفيل "
                                       "اليوم."),
                        page));
    lay->addSpacing(10);
    lay->addWidget(hint(
        QStringLiteral("اختر من الأمثلة أو اكتب الاسم بنفسك ثم اضغط Enter (أو \"إضافة\")"), page));
    auto* row = new QHBoxLayout;
    method_entry = new StillCombo(page);
    method_entry->setObjectName(QStringLiteral("method_entry"));
    method_entry->setEditable(true);
    // Without this the combo would add the typed text to its own drop-down on Enter; the text
    // belongs in the list below, through add_methods().
    method_entry->setInsertPolicy(QComboBox::NoInsert);
    for (const QString& e : PAY_EXAMPLES)
        if (!session().methods.contains(e)) method_entry->addItem(e);
    // The first item added to an empty combo becomes current and fills the edit field. Left there,
    // it would look typed, and form(), which also takes text not yet added, would save it as a
    // method the owner never chose.
    method_entry->setEditText(QString());
    row->addWidget(method_entry, 1);
    row->addWidget(make_button(page, QStringLiteral("إضافة"), [this] { add_methods(); }));
    lay->addLayout(row);
    connect(method_entry->lineEdit(), &QLineEdit::returnPressed, this, [this] { add_methods(); });
    connect(method_entry, &QComboBox::activated, this, [this] { add_methods(); });
    methods = new QListWidget(page);
    methods->setObjectName(QStringLiteral("methods"));
    // Cash is fixed and therefore not listed, so it cannot be deleted here. add_methods() and
    // form() skip it as well when it is typed.
    for (const QString& m : session().methods)
        if (m != CASH) methods->addItem(m);
    methods->setMinimumHeight(7 * methods->fontMetrics().height() + 12);
    new DeleteKey(methods);
    lay->addWidget(methods);
    lay->addWidget(make_button(
        page, QStringLiteral("حذف الطريقة المحددة"), [this] { delete methods->currentItem(); },
        QStringLiteral("Danger")));
    lay->addWidget(hint(QStringLiteral("حذف طريقة دفع لا يمسّ الفواتير القديمة المسجّلة بها، وتظل "
                                       "ظاهرة في تقفيل اليوم والتقارير."),
                        page));
    lay->addStretch();
    return page;
}

// Runs for Enter, for the button and for a pick from the drop-down, since currentText() holds the
// name in all three cases. Cash and names already listed are passed over without a message.
void SettingsDialog::add_methods() {
    for (const QString& m : split_entries(method_entry->currentText()))
        if (m != CASH && !items_of(methods).contains(m)) methods->addItem(m);
    method_entry->setEditText(QString());
}

// Up to three rows describe how a scale builds its barcodes, and a trial field shows what a code
// would give under the rows as typed. Each column maps onto one field of ScaleRow;
// typed_scale_rows() is the way back.
QWidget* SettingsDialog::scale_tab() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(24, 14, 24, 14);
    scale_on = new QCheckBox(
        QStringLiteral("تفعيل قراءة باركود الميزان الإلكتروني (وزن أو سعر مدمج في الباركود)"),
        page);
    scale_on->setObjectName(QStringLiteral("scale_on"));
    scale_on->setChecked(session().scale.on);
    lay->addWidget(scale_on);
    lay->addWidget(hint(
        QStringLiteral("الميزان بيطبع باركود من 13 رقم: بادئة + كود الصنف + الوزن (أو السعر) + رقم "
                       "تحقق. أشكاله بتختلف من ميزان لميزان، فاختار الشكل الأقرب من القائمة أو "
                       "اكتب الأرقام بنفسك. الكود المسجّل للصنف في البرنامج لازم يساوي كود الصنف "
                       "في الميزان (الأصفار اللي في الأول مش بتفرق). الباركود العادي بيتجرّب الأول "
                       "دايماً."),
        page));
    lay->addWidget(caption(QStringLiteral("شكل جاهز (يملأ السطر الأول)"), page));
    scale_preset = new StillCombo(page);
    scale_preset->setObjectName(QStringLiteral("scale_preset"));
    scale_preset->addItem(QString());
    for (const ScalePreset& p : scale_presets())
        scale_preset->addItem(p.name);
    lay->addWidget(scale_preset);

    auto* grid = new QGridLayout;
    const QStringList heads = {u"البادئات (بفاصلة)"_qs, u"خانات كود الصنف"_qs, u"خانات القيمة"_qs,
                               u"نوع القيمة"_qs, u"الكسور العشرية"_qs};
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(new QLabel(heads[c], page), 0, c);
    const ScaleRows loaded = rows_of(session().scale.rules);
    // Grid row 0 holds the headings, so scale row r stands in grid row r + 1. The index in
    // scale_rows is the same as in ScaleRows, and typed_scale_rows() relies on that.
    for (int r = 0; r < 3; ++r) {
        ScaleRowWidgets& w = scale_rows[size_t(r)];
        w.prefixes = new QLineEdit(loaded[size_t(r)].prefixes, page);
        // Prefixes are digits separated by commas; left to right keeps them in the order typed
        // inside the right-to-left dialog.
        w.prefixes->setLayoutDirection(Qt::LeftToRight);
        w.prefixes->setObjectName(QStringLiteral("prefixes%1").arg(r + 1));
        w.code_len = new QLineEdit(loaded[size_t(r)].code_len, page);
        w.val_len = new QLineEdit(loaded[size_t(r)].val_len, page);
        for (QLineEdit* e : {w.code_len, w.val_len}) {
            e->setAlignment(Qt::AlignCenter);
            e->setMaximumWidth(int(80 * session().display_scale));
        }
        w.mode = new StillCombo(page);
        w.mode->addItems({u"وزن"_qs, u"سعر"_qs});
        // Index 1 is price, stored as 'p'; any other mode shows as weight at index 0. The item
        // order must stay in step with typed_scale_rows(), which turns the index back into the
        // letter.
        w.mode->setCurrentIndex(loaded[size_t(r)].mode == u'p' ? 1 : 0);
        w.dec = new StillCombo(page);
        w.dec->addItems({u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs});
        // The items are 0 to 4 in order, so the index is itself the number of decimals. The clamp
        // keeps a stored value outside that range from leaving the combo without a selection: 7
        // shows as 4.
        w.dec->setCurrentIndex(std::clamp(loaded[size_t(r)].dec, 0, 4));
        grid->addWidget(w.prefixes, r + 1, 0);
        grid->addWidget(w.code_len, r + 1, 1);
        grid->addWidget(w.val_len, r + 1, 2);
        grid->addWidget(w.mode, r + 1, 3);
        grid->addWidget(w.dec, r + 1, 4);
    }
    grid->setColumnStretch(0, 1);
    lay->addLayout(grid);
    // A preset overwrites the first row and leaves the other two, so a second format entered there
    // survives. As its dec is used as an index without a clamp, a preset must keep it between 0
    // and 4.
    connect(scale_preset, &QComboBox::activated, this, [this](int index) {
        if (index <= 0) return;
        const ScaleRow& p = scale_presets()[index - 1].row;
        ScaleRowWidgets& w = scale_rows[0];
        w.prefixes->setText(p.prefixes);
        w.code_len->setText(p.code_len);
        w.val_len->setText(p.val_len);
        w.mode->setCurrentIndex(p.mode == u'p' ? 1 : 0);
        w.dec->setCurrentIndex(p.dec);
    });
    lay->addWidget(hint(QStringLiteral("اترك السطر فاضي لو مش محتاجه. الوزن: القيمة ÷ 10 أُس "
                                       "الكسور (جرام = 3). السعر: القيمة ÷ 10 أُس الكسور (قروش = "
                                       "2) ثم نقسم المبلغ على سعر الصنف لنعرف الكمية."),
                        page));
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    lay->addWidget(line);
    lay->addWidget(caption(
        QStringLiteral("تجربة باركود (ألصقه أو امسحه بالسكانر)، بدون ما تحتاج ميزان"), page));
    auto* row = new QHBoxLayout;
    scale_try = new QLineEdit(page);
    scale_try->setObjectName(QStringLiteral("scale_try"));
    scale_try->setAlignment(Qt::AlignCenter);
    scale_try->setMaxLength(64);
    row->addWidget(scale_try, 1);
    row->addWidget(make_button(
        page, QStringLiteral("تجربة"), [this] { try_scale(); }, QStringLiteral("Accent")));
    row->addWidget(make_button(page, QStringLiteral("مثال"), [this] { scale_example_code(); }));
    lay->addLayout(row);
    connect(scale_try, &QLineEdit::returnPressed, this, [this] { try_scale(); });
    scale_result = new QLabel(page);
    scale_result->setObjectName(QStringLiteral("scale_result"));
    scale_result->setWordWrap(true);
    scale_result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scale_result->setStyleSheet(
        QStringLiteral("color:%1;font-size:11pt;font-weight:bold;").arg(NAVY));
    lay->addWidget(scale_result);
    lay->addStretch();
    return page;
}

// Raw texts and choices, unchecked; read_scale_rows() turns them into rules or into an error text.
// Both trial functions, form() and save() start from here, so a trial judges the same rows that a
// save would.
ScaleRows SettingsDialog::typed_scale_rows() const {
    ScaleRows rows;
    for (size_t r = 0; r < rows.size(); ++r) {
        const ScaleRowWidgets& w = scale_rows[r];
        rows[r] = {w.prefixes->text(), w.code_len->text(), w.val_len->text(),
                   w.mode->currentIndex() == 1 ? QLatin1Char('p') : QLatin1Char('w'),
                   w.dec->currentIndex()};
    }
    return rows;
}

// Tries the code against the typed rows, whether or not the scale is switched on and without
// saving anything. If a row is wrong, its error takes the place of the result.
void SettingsDialog::try_scale() {
    const auto read = read_scale_rows(typed_scale_rows());
    if (const auto* error = std::get_if<QString>(&read)) {
        scale_result->setText(*error);
        return;
    }
    scale_result->setText(
        try_scale_code(scale_try->text(), std::get<std::vector<ScaleRule>>(read)));
}

void SettingsDialog::scale_example_code() {
    const auto read = read_scale_rows(typed_scale_rows());
    if (const auto* error = std::get_if<QString>(&read)) {
        scale_result->setText(*error);
        return;
    }
    const auto& rules = std::get<std::vector<ScaleRule>>(read);
    // Rows left empty are no error but give no rules, and front() on an empty vector is undefined,
    // so this test has to come first.
    if (rules.empty()) {
        scale_result->setText(QStringLiteral("اكتب سطر واحد على الأقل"));
        return;
    }
    // The example follows the first rule alone. Passing it through try_scale() shows the owner
    // both a code in that format and how it is read.
    scale_try->setText(scale_example(rules.front()));
    try_scale();
}

// Paper size and the closing line of the invoice. The currency tab's preview reads both fields as
// they stand.
QWidget* SettingsDialog::printing_tab() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(24, 14, 24, 14);
    lay->addWidget(caption(QStringLiteral("نوع ورق الطباعة"), page));
    paper = new StillCombo(page);
    paper->setObjectName(QStringLiteral("paper"));
    for (const auto& p : PAPERS)
        paper->addItem(p.first);
    // The setting stores the code, such as 80, while the combo shows its label, so label_of()
    // translates here and form() goes back through the index. Without a stored value 80 is taken.
    paper->setCurrentText(label_of(PAPERS, get(QStringLiteral("paper")).value_or(u"80"_qs)));
    if (paper->currentIndex() < 0) paper->setCurrentIndex(0);
    lay->addWidget(paper);
    lay->addWidget(caption(QStringLiteral("الجملة التي تظهر في آخر الفاتورة"), page));
    // The default text is used when nothing is stored.
    footer = new QLineEdit(get(QStringLiteral("footer")).value_or(u"شكراً لزيارتكم"_qs), page);
    footer->setObjectName(QStringLiteral("footer"));
    lay->addWidget(footer);
    lay->addStretch();
    return page;
}

QWidget* SettingsDialog::limits_tab() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(24, 14, 24, 14);
    // Builds one labelled entry for a setting. The key serves both to read the value and as the
    // object name; absent is what the field shows while nothing is stored under the key.
    const auto field = [&](const QString& text, const QString& key, const QString& absent) {
        lay->addWidget(caption(text, page));
        auto* e = new QLineEdit(get(key).value_or(absent), page);
        e->setObjectName(key);
        e->setAlignment(Qt::AlignCenter);
        e->setMaximumWidth(int(200 * session().display_scale));
        lay->addWidget(e, 0, Qt::AlignLeft);
        return e;
    };
    max_discount = field(QStringLiteral("أقصى خصم يمكن للكاشير منحه دون موافقتك (% من الفاتورة)"),
                         QStringLiteral("maxdisc"), QStringLiteral("10"));
    max_expense = field(QStringLiteral("أقصى مصروف يسجّله الكاشير دون موافقتك (بالعملة المحددة، "
                                       "0 = بلا حد)"),
                        QStringLiteral("maxexp"), QString::number(MAXEXP_DEFAULT));
    reorder_level = field(QStringLiteral("حد الطلب الافتراضي للصنف الجديد (يظهر التنبيه عندما يقل "
                                         "الرصيد عنه)"),
                          QStringLiteral("minq_def"), QStringLiteral("5"));
    lay->addSpacing(10);
    simple_cashier = new QCheckBox(QStringLiteral("وضع الكاشير المبسّط (شاشة بيع بسيطة للكاشير: "
                                                  "بدون خصم أو ملاحظات)"),
                                   page);
    simple_cashier->setObjectName(QStringLiteral("simple_cashier"));
    // Just a stored "1" ticks the box; a setting that was never stored compares unequal and leaves
    // it off.
    simple_cashier->setChecked(get(QStringLiteral("simple_cashier")) == u"1");
    lay->addWidget(simple_cashier);
    quick_amounts = field(QStringLiteral("أزرار المبالغ السريعة تحت المبلغ المستلم (مثل 50، 100، "
                                         "200؛ فارغ = حسب العملة)"),
                          QStringLiteral("quick_amounts"), QString());
    // The amounts for the session's currency appear as a placeholder, not as text. form()
    // therefore still reads an empty field, and the owner sees which amounts an empty field stands
    // for.
    QStringList notes;
    for (const double v : currency_quick_amounts(session().currency.sym))
        notes << format_number(v, false);
    quick_amounts->setPlaceholderText(notes.join(QStringLiteral("، ")));
    lay->addStretch();
    return page;
}

// State of the backups, the second folder, and the buttons for a copy now and for a restore.
QWidget* SettingsDialog::backup_tab() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(24, 14, 24, 14);
    QString text = QStringLiteral("تُؤخذ نسخة تلقائياً كلما تغيّرت البيانات (حوالي كل 10 دقائق) "
                                  "وعند إغلاق البرنامج.");
    // Before the first backup there is no such setting and the line is left out.
    if (const auto last = get(QStringLiteral("last_backup")))
        text += QStringLiteral("\nآخر نسخة: ") + *last;
    lay->addWidget(caption(text, page));
    lay->addWidget(
        hint(QStringLiteral("مكان بيانات البرنامج: ") + QDir::toNativeSeparators(session().data_folder), page));
    lay->addWidget(caption(QStringLiteral("مجلد نسخ ثانٍ (فلاشة أو قرص آخر) - مهم جداً، وسيذكّرك "
                                          "البرنامج كل يوم إن لم يُضبط"),
                           page));
    auto* row = new QHBoxLayout;
    backup2 = new QLineEdit(get(QStringLiteral("backup2")).value_or(QString()), page);
    backup2->setObjectName(QStringLiteral("backup2"));
    // Paths read left to right even in this dialog.
    backup2->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(backup2, 1);
    row->addWidget(make_button(page, QStringLiteral("اختيار..."), [this] {
        // The chooser opens in the typed folder if that exists, otherwise in the documents folder.
        // Cancelling returns an empty string, and the field then keeps its text.
        const QString dir = QFileDialog::getExistingDirectory(
            this, QStringLiteral("اختر مجلد النسخ الاحتياطي الثاني"),
            QFileInfo(backup2->text().trimmed()).isDir() ? backup2->text().trimmed()
                                                         : platform::documents_folder());
        if (!dir.isEmpty()) backup2->setText(QDir::toNativeSeparators(dir));
    }));
    lay->addLayout(row);
    backup_now = make_button(
        page, QStringLiteral("نسخ احتياطي الآن"), [this] { backup_now_clicked(); },
        QStringLiteral("Accent"));
    backup_now->setObjectName(QStringLiteral("backup_now"));
    lay->addWidget(backup_now);
    auto* restore = make_button(page, QStringLiteral("استرجاع نسخة احتياطية..."), [this] {
        // The restore does not run inside the dialog. The flag is set before reject(), so whoever
        // opened the dialog finds it once the dialog has closed; edits not yet saved are dropped.
        restore_asked_ = true;
        reject();
    });
    restore->setObjectName(QStringLiteral("restore"));
    lay->addWidget(restore);
    lay->addStretch();
    return page;
}

// Backs up at once with the folder as typed. A folder on the data disk draws a warning but does
// not stop the copy.
void SettingsDialog::backup_now_clicked() {
    const QString folder = backup2->text().trimmed();
    if (same_disk_as_data(folder))
        ask().warn(TITLE, QStringLiteral("المجلد الثاني على نفس قرص بيانات البرنامج، فلن يحميها "
                                         "إذا تعطل القرص. اختر فلاشة أو قرصاً آخر."));
    // Stored right here and not through save(), so the folder stays set even if the dialog is then
    // closed without saving.
    put(QStringLiteral("backup2"), folder);
    // The disabled button prevents a second copy from being started here until the callback
    // enables it again.
    backup_now->setEnabled(false);
    backup_now->setText(QStringLiteral("جارٍ النسخ..."));
    // the copy, and above all a slow second folder, goes on beside the dialog
    QPointer<SettingsDialog> self(this);
    // The dialog may be closed and destroyed while the copy runs. QPointer turns null then and the
    // callback returns; a captured this would point at freed memory. The callback touches widgets,
    // which Qt allows in the GUI thread alone, so it has to be called there.
    backup_in_background(true, [self](bool all) {
        if (!self) return;
        self->backup_now->setEnabled(true);
        self->backup_now->setText(QStringLiteral("نسخ احتياطي الآن"));
        self->ask().info(QStringLiteral("نسخة احتياطية"),
                         all ? QStringLiteral("تم إنشاء نسخة احتياطية.")
                             : QStringLiteral("حدثت مشكلة في النسخ. تأكد من المجلد المختار."));
    });
}

// Gathers the fields of every tab as typed, without judging them; check_form() and the questions
// in save() do that. It changes no widget, so a refused save leaves the dialog as it was.
ShopForm SettingsDialog::form() const {
    ShopForm f;
    f.shop = shop->text();
    f.categories = items_of(categories);
    // A category typed but not yet added is included, so pressing save without Enter loses
    // nothing. Checking against f.categories, which grows in the loop, also catches a name typed
    // twice.
    for (const QString& c : split_entries(category_entry->text()))
        if (!f.categories.contains(c)) f.categories << c;
    f.cur_name = cur_name->text();
    f.cur_sym = cur_sym->text();
    f.cur_dec = cur_dec->currentText();
    f.tax_on = tax_on->isChecked();
    f.tax_name = tax_name->text();
    f.tax_rate = tax_rate->text();
    f.tax_incl = tax_included->isChecked();
    f.tax_no = tax_no->text();
    f.tax_qr = tax_qr->isChecked();
    f.scale_on = scale_on->isChecked();
    // Rows with an error leave scale_rules unfilled here, because this function has no way to
    // report it. save() reads the rows again and refuses on that error, so such a form does not
    // reach save_form().
    const auto read = read_scale_rows(typed_scale_rows());
    if (const auto* rules = std::get_if<std::vector<ScaleRule>>(&read)) f.scale_rules = *rules;
    f.methods = items_of(methods);
    // The same as for the categories, with cash left out because it is not kept in the list.
    for (const QString& m : split_entries(method_entry->currentText()))
        if (m != CASH && !f.methods.contains(m)) f.methods << m;
    // value() gives an empty pair for an index out of range, such as -1 when nothing is selected,
    // and the next line turns that into 80.
    f.paper = PAPERS.value(paper->currentIndex()).second;
    if (f.paper.isEmpty()) f.paper = QStringLiteral("80");
    f.footer = footer->text();
    f.max_discount = max_discount->text();
    f.max_expense = max_expense->text();
    f.reorder_level = reorder_level->text();
    f.simple_cashier = simple_cashier->isChecked();
    f.quick_amounts = quick_amounts->text();
    f.backup2 = backup2->text();
    return f;
}

// Returns true once the settings are stored and the dialog is accepted. Any refusal, a No to a
// question or a database error returns false and leaves the dialog open with the typed values.
// Faults come before questions, so the owner is not asked to confirm something that is refused
// afterwards.
bool SettingsDialog::save() {
    const ShopForm f = form();
    // the checks in the order the owner meets them; the scale rows' own error comes first for
    // its tab
    std::optional<SettingsRefusal> refusal = check_form(f);
    // form() could not pass a row error on, so the rows are read again. The error replaces a
    // refusal for the scale tab, while one for another tab, say the tax tab, stays and is shown
    // first. In both cases refusal is set afterwards, even with the scale switched off, so
    // unreadable rows stop the save.
    const auto read = read_scale_rows(typed_scale_rows());
    if (const auto* error = std::get_if<QString>(&read)) {
        if (!refusal || refusal->tab == SettingsTab::scale)
            refusal = SettingsRefusal{SettingsTab::scale, *error};
    }
    if (refusal) {
        // The page is brought forward before the message, so the field in question is behind it
        // when it closes.
        tabs->setCurrentIndex(int(refusal->tab));
        ask().warn(TITLE, refusal->text);
        return false;
    }
    // Asked only while the scale is switched on, because the prefixes matter then. A No leads back
    // to the scale tab to change them.
    const QStringList unusual = unusual_prefixes(f.scale_rules);
    if (f.scale_on && !unusual.isEmpty() &&
        !ask().yes_no(TITLE, QStringLiteral("البادئة (%1) ليست من بادئات الموازين المعتادة (20 إلى "
                                            "29 أو 02). باركودات المنتجات العادية التي تبدأ بها "
                                            "(مثل 62 لمصر و628 للسعودية و629 للإمارات) ستُقرأ "
                                            "على أنها وزن أو سعر من الميزان.\nهل أنت متأكد؟")
                                 .arg(unusual.join(QStringLiteral("، "))))) {
        tabs->setCurrentIndex(int(SettingsTab::scale));
        return false;
    }
    try {
        // No question means no confirmation is needed. A No leaves before anything is written.
        if (const auto question = money_change_question(f);
            question && !ask().yes_no(TITLE, *question))
            return false;
        // Just a warning: the save goes on afterwards, since a second folder on the same disk is
        // allowed.
        if (same_disk_as_data(f.backup2.trimmed()))
            ask().warn(TITLE,
                       QStringLiteral("المجلد الثاني على نفس قرص بيانات البرنامج، فلن يحميها "
                                      "إذا تعطل القرص. اختر فلاشة أو قرصاً آخر."));
        // The error text below tells the owner that nothing was changed, so save_form() has to
        // store everything or nothing; a part written before an exception would make that text
        // untrue.
        save_form(f);
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"),
                    QStringLiteral("لم تُحفظ الإعدادات ولم يتغير شيء.\n") + explain_db_error(e));
        return false;
    }
    // Reached after a successful save and nowhere else, so an accepted dialog tells its opener
    // that the settings are stored.
    accept();
    return true;
}

} // namespace rf
