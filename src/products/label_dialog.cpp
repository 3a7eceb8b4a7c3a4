/*
 * Asks how barcode labels should be printed, then builds the sheet and opens it in the browser.
 * The constructor fills the controls from the remembered options, and the button runs open_sheet,
 * which reads them back, works out the label counts, asks about codes too long for the size, saves
 * the options and writes the page. The dialog closes only when open_sheet returns true, so after a
 * refusal the user can correct the input and try again.
 */
#include "products/label_dialog.h"

#include "codes/label_sheet.h"
#include "data/ask.h"
#include "data/db.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "printing/print.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rf {

namespace {

const QString MEDIUM_A4 = QStringLiteral("ورقة ملصقات A4");
const QString MEDIUM_PRINTER = QStringLiteral("طابعة ملصقات (ملصق في كل صفحة)");

} // namespace

// The rows are the dialog's own copy, but `ask` is kept by reference and must outlive the dialog.
LabelDialog::LabelDialog(QWidget* parent, QList<LabelRow> rows, Ask& ask)
    : QDialog(parent), rows_(std::move(rows)), ask_(ask) {
    setWindowTitle(QStringLiteral("طباعة ملصقات باركود"));
    setLayoutDirection(Qt::RightToLeft);
    resize(geo_size(480, 600));
    const LabelOptions remembered = label_options();

    auto* lay = new QVBoxLayout(this);
    auto* chosen =
        new QLabel(QStringLiteral("عدد الأصناف المحدّدة: ") + QString::number(rows_.size()), this);
    chosen->setStyleSheet(QStringLiteral("font-weight:bold"));
    lay->addWidget(chosen);

    lay->addWidget(new QLabel(QStringLiteral("عدد الملصقات لكل صنف"), this));
    count = new QLineEdit(QStringLiteral("1"), this);
    count->setAlignment(Qt::AlignRight);
    lay->addWidget(count);
    by_stock =
        new QCheckBox(QStringLiteral("أو بعدد الكمية الموجودة في المخزن (مفيد بعد التوريد)"), this);
    lay->addWidget(by_stock);
    // The typed count has no use while the stock quantities decide, so its field is greyed out.
    connect(by_stock, &QCheckBox::toggled, count, &QWidget::setDisabled);

    lay->addWidget(new QLabel(QStringLiteral("مقاس الملصق"), this));
    size = new QComboBox(this);
    // The sizes are added in table order because open_sheet uses the selected index to look up
    // LABEL_SIZES.
    for (const LabelSize& s : LABEL_SIZES)
        size->addItem(s.name);
    // A remembered name that is no longer in the list changes nothing, and the first size stays
    // selected.
    size->setCurrentText(remembered.size);
    lay->addWidget(size);

    lay->addWidget(new QLabel(QStringLiteral("على ماذا تريد الطباعة؟"), this));
    medium = new QComboBox(this);
    medium->addItems({MEDIUM_A4, MEDIUM_PRINTER});
    medium->setCurrentIndex(remembered.thermal ? 1 : 0);
    lay->addWidget(medium);

    lay->addWidget(new QLabel(QStringLiteral("يظهر على الملصق:"), this));
    auto* shown = new QHBoxLayout;
    show_name = new QCheckBox(QStringLiteral("اسم الصنف"), this);
    show_price = new QCheckBox(QStringLiteral("السعر"), this);
    show_shop = new QCheckBox(QStringLiteral("اسم المحل"), this);
    show_name->setChecked(remembered.show_name);
    show_price->setChecked(remembered.show_price);
    show_shop->setChecked(remembered.show_shop);
    for (QCheckBox* c : {show_name, show_price, show_shop})
        shown->addWidget(c);
    shown->addStretch();
    lay->addLayout(shown);
    lay->addStretch();

    open_button = make_button(
        this, QStringLiteral("فتح للطباعة"),
        [this] {
            if (open_sheet()) accept();
        },
        QStringLiteral("Success"));
    open_button->setDefault(true);
    lay->addWidget(open_button);
}

bool LabelDialog::open_sheet() {
    // One quantity per row, in the order of rows_: the counts that come back are matched to the
    // rows by position.
    QList<double> stocks;
    for (const LabelRow& r : rows_)
        stocks << r.qty;
    const LabelCounts counts = label_counts(stocks, by_stock->isChecked(), count->text());
    if (!counts.refusal.isEmpty()) {
        ask_.warn(QStringLiteral("تنبيه"), counts.refusal);
        return false;
    }
    // Rows with a count of zero are left out, so positions in `items` need not match those in
    // rows_.
    QList<LabelItem> items;
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (counts.counts[i] > 0)
            // the price the till charges: with the tax when the tax is added on top
            items << LabelItem{rows_[i].code, rows_[i].name,
                               tax_split(rows_[i].sell, SALE).first,
                               counts.counts[i]};
    // The index is -1 when nothing is selected; the first size is used then.
    const LabelSize& label = LABEL_SIZES[std::max(0, size->currentIndex())];
    // Asked before anything is saved or written, so answering no leaves the remembered options and
    // the last page as they were. At most ten codes are listed to keep the message short.
    if (const QStringList narrow = codes_too_long(items, label); !narrow.isEmpty())
        if (!ask_.yes_no(QStringLiteral("تنبيه"),
                         QStringLiteral("هذه الأكواد طويلة على مقاس \"") + label.name +
                             QStringLiteral("\": خطوطها أرفع مما يقرؤه الماسح بثقة:\n") +
                             narrow.mid(0, 10).join(QLatin1Char('\n')) +
                             QStringLiteral("\nاختر مقاساً أعرض. هل تطبعها على هذا المقاس؟")))
            return false;

    LabelOptions chosen;
    chosen.size = label.name;
    // Matches the first word of MEDIUM_PRINTER, which MEDIUM_A4 does not begin with; rewording
    // either text must keep that difference.
    chosen.thermal = medium->currentText().startsWith(u"طابعة");
    chosen.show_name = show_name->isChecked();
    chosen.show_price = show_price->isChecked();
    chosen.show_shop = show_shop->isChecked();
    try {
        save_label_options(chosen);
    } catch (const DbError&) {
        // remembering the choice is a comfort; the sheet still prints
    }
    const LabelDoc doc = labels_html(items, label, chosen.thermal, chosen.show_shop,
                                     chosen.show_name, chosen.show_price);
    // With no labels to print no page is opened and `written` keeps its earlier value, but the
    // notice about skipped codes below can still appear.
    if (doc.labels > 0) {
        // Both calls throw Refusal. `written` is set before the page is opened, so it names the
        // new page even when the browser fails to start.
        try {
            written = write_tmp_html(doc.html);
            open_page(written);
        } catch (const Refusal& r) {
            ask_.error(QStringLiteral("خطأ"), r.msg);
            return false;
        }
    }
    if (!doc.skipped.isEmpty()) ask_.info(QStringLiteral("تنبيه"), skipped_message(items));
    return true;
}

// exec blocks until the dialog closes, so the local object and its reference to `ask` stay valid
// throughout.
void label_dialog(QWidget* parent, const QList<LabelRow>& rows, Ask& ask) {
    LabelDialog d(parent, rows, ask);
    d.exec();
}

} // namespace rf
