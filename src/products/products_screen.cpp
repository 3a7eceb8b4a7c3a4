/*
 * Runs the products page. The signed-in role decides at construction whether a search-only price
 * look-up or the full edit form stands above the shared table. Selecting a row loads that product
 * into the form and remembers its id and field texts; editing, deleting, counting, barcode
 * unlinking and the stock card then act on that remembered id, not on the current selection. After
 * adding, editing, deleting or counting, the handlers sync the catalogue and list again with the
 * selection kept by product id, because row numbers change. Questions and messages go through one
 * Ask object, supplied or built here.
 */
#include "products/products_screen.h"

#include "backup/backups.h"
#include "codes/catalogue.h"
#include "codes/names.h"
#include "data/ask.h"
#include "data/db.h"
#include "data/file_places.h"
#include "data/files.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "products/categories.h"
#include "products/label_dialog.h"
#include "products/product_import.h"
#include "sales/entry.h"
#include "ui/ask_dialogs.h"
#include "ui/product_search.h"
#include "ui/scanner_keys.h"
#include "ui/theme.h"
#include "ui/tree.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace rf {

namespace {

const QString NOT_ALLOWED = QStringLiteral("غير مسموح");
const QString PICK_FIRST = QStringLiteral("اختر الصنف من الجدول أولاً");

// The pause after the last key before the list narrows: typing stays fluid at 100,000 products.
constexpr int SEARCH_PAUSE_MS = 150;

QLineEdit* entry(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setAlignment(Qt::AlignRight);
    return e;
}

QComboBox* editable_combo(QWidget* parent, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    // Return in the field must not add the typed text to the list of choices.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // Adding items to an empty combo box makes the first one current. Dropping the index leaves
    // the field blank, so a new product does not silently start with the first unit of UNITS.
    c->setCurrentIndex(-1);
    // the field keeps its column's width: a long category or unit the shop typed scrolls in it
    // instead of widening the form past the screen
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(6);
    return c;
}

// The order matters: setting the index to -1 also empties the edit field, so the text goes in
// last. With the index gone, the text may be one that is not in the list.
void set_combo_text(QComboBox* c, const QString& text) {
    c->setCurrentIndex(-1);
    c->setEditText(text);
}

} // namespace

// The order of the steps is fixed: the builders add to the page's layout, so the root layout comes
// first, and refresh() reads the table and its model, so it comes last.
ProductsScreen::ProductsScreen(QWidget* parent, Ask* ask)
    : Page(parent), ask_(ask), cashier_(session().role == CASHIER) {
    // A supplied Ask stays the caller's and must outlive the page. The page's own one is held by
    // own_ask_, and ask_ merely points at it.
    if (!ask_) {
        own_ask_ = std::make_unique<DialogAsk>(this);
        ask_ = own_ask_.get();
    }
    setLayoutDirection(Qt::RightToLeft);
    search_pause = new QTimer(this);
    search_pause->setSingleShot(true);
    search_pause->setInterval(SEARCH_PAUSE_MS);
    connect(search_pause, &QTimer::timeout, this, [this] { load(); });

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    if (cashier_)
        build_lookup();
    else
        build_form();
    build_table();
    refresh();
}

// Defined here and not in the header, where Ask is just a forward declaration: destroying own_ask_
// needs the complete type.
ProductsScreen::~ProductsScreen() = default;

// Creates the search field and none of the form's widgets, so their pointers stay null for a
// cashier. refresh() tests `cat` for this, and the handlers that read the form must not run on
// this page.
void ProductsScreen::build_lookup() {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("ابحث عن سعر صنف:"), this);
    caption->setStyleSheet(QStringLiteral("font-weight:bold"));
    search = entry(this);
    QFont big = search->font();
    big.setPointSize(12);
    search->setFont(big);
    width_in_chars(search, 40);
    ScannerKeys::watch(search, ScannerKeys::When::scan_bursts);
    row->addWidget(caption);
    row->addWidget(search);
    row->addStretch();
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    // start() restarts a running timer, so keys at 0, 100 and 200 ms give one listing at 350 ms.
    // textEdited reports the user's typing and not text set by the program.
    connect(search, &QLineEdit::textEdited, search_pause, qOverload<>(&QTimer::start));
    connect(search, &QLineEdit::returnPressed, this, [this] { search_now(); });
}

// Builds three rows above the table: the fields, the buttons, and the state of the loaded product
// with the search. `qty` sits among the fields but is the opening stock of a new product, which an
// edit does not read.
void ProductsScreen::build_form() {
    auto* grid = new QGridLayout;
    code = entry(this);
    name = entry(this);
    cat = editable_combo(this, {});
    unit = editable_combo(this, UNITS);
    buy = entry(this);
    sell = entry(this);
    minq = entry(this);
    qty = entry(this);
    code->setObjectName(QStringLiteral("code"));
    ScannerKeys::watch(code, ScannerKeys::When::scan_bursts);
    const struct {
        const char16_t* caption;
        const char* key;
        QWidget* widget;
    } fields[] = {{u"الكود (اختياري)", "code", code},
                  {u"اسم الصنف", "name", name},
                  {u"التصنيف", "cat", cat},
                  {u"الوحدة", "unit", unit},
                  {u"سعر الشراء", "buy", buy},
                  {u"سعر البيع", "sell", sell},
                  {u"حد الطلب (تنبيه النواقص)", "minq", minq},
                  {u"رصيد افتتاحي (الموجود الآن)", "qty", qty}};
    // Four fields to a line, each line taking two grid rows: caption above, field below. For i = 5
    // the integer division gives 5 / 4 * 2 = 2 and column 1, so the caption goes to (2, 1) and the
    // field to (3, 1). The bound of 8 must follow the length of `fields`.
    for (int i = 0; i < 8; ++i) {
        const int row = i / 4 * 2, column = i % 4;
        grid->addWidget(help_label(this, QString::fromUtf16(fields[i].caption),
                                   QString::fromLatin1(fields[i].key)),
                        row, column);
        grid->addWidget(fields[i].widget, row + 1, column);
    }
    connect(qty, &QLineEdit::returnPressed, this, [this] { add(); });
    static_cast<QVBoxLayout*>(layout())->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(make_button(this, QStringLiteral("تفريغ"), [this] {
        clear();
        back_to_search();
    }));
    buttons->addWidget(make_button(this, QStringLiteral("حذف"), [this] { remove(); }));
    buttons->addWidget(make_button(this, QStringLiteral("تسوية رصيد (جرد)"), [this] { adjust(); }));
    buttons->addWidget(make_button(this, QStringLiteral("تعديل"), [this] { update(); }));
    buttons->addWidget(make_button(this, QStringLiteral("إضافة"), [this] { add(); }));
    buttons->addWidget(make_button(this, QStringLiteral("استيراد من Excel"), [this] { import_file(); }));
    buttons->addWidget(make_button(this, QStringLiteral("نموذج Excel"), [this] { write_template(); }));
    buttons->addStretch();
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);

    // the product being edited with its stock, extra barcodes, stock card and labels; the
    // search at the left end (one row for all buttons and the search is too wide for a
    // 1366-pixel screen at 125%)
    auto* state = new QHBoxLayout;
    editing = new QLabel(this);
    editing->setTextFormat(Qt::PlainText);
    editing->setStyleSheet(QStringLiteral("font-weight:bold;color:#1d4ed8"));
    // a long name is cut, never widens the page
    editing->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    state->addWidget(editing, 1);
    barcodes = new QComboBox(this);
    barcodes->setPlaceholderText(QStringLiteral("باركودات إضافية"));
    barcodes->setToolTip(QStringLiteral("الباركودات الإضافية المربوطة بالصنف"));
    width_in_chars(barcodes, 12);
    state->addWidget(barcodes);
    state->addWidget(make_button(this, QStringLiteral("فك الباركود"), [this] { remove_barcode(); }));
    state->addWidget(make_button(this, QStringLiteral("كارت الصنف"), [this] { stock_card(); }));
    state->addWidget(make_button(this, QStringLiteral("طباعة ملصقات باركود"), [this] { labels(); }));
    state->addSpacing(12);
    state->addWidget(new QLabel(QStringLiteral("بحث:"), this));
    search = entry(this);
    // 25 characters where the row has room, less on a small screen
    const int unit_width = QFontMetrics(search->font()).averageCharWidth();
    // The 24 pixels are room beyond the text itself. With an average character of 8 pixels the
    // field may range from 104 to 224 pixels.
    search->setMinimumWidth(unit_width * 10 + 24);
    search->setMaximumWidth(unit_width * 25 + 24);
    ScannerKeys::watch(search, ScannerKeys::When::scan_bursts);
    state->addWidget(search, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(state);
    connect(search, &QLineEdit::textEdited, search_pause, qOverload<>(&QTimer::start));
    connect(search, &QLineEdit::returnPressed, this, [this] { search_now(); });
}

void ProductsScreen::build_table() {
    model = new ProductTableModel(catalogue(), this);
    table = new TableView(this);
    table->setModel(model);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view's own sorting stays off because a sort must also carry the selection along. The
    // heading handler below does both and sets the indicator by hand.
    table->setSortingEnabled(false);
    table->header()->setSortIndicatorShown(true);
    // Indexed by column, so it needs at least one width for every entry of CAPTIONS. The scaled
    // width is cut to whole pixels: 90 at a scale of 1.25 is 112.5 and becomes 112.
    const int widths[] = {40, 90, 220, 100, 70, 80, 80, 80, 80};
    for (int c = 0; c < ProductTableModel::CAPTIONS.size(); ++c)
        table->setColumnWidth(c, int(widths[c] * session().display_scale));
    // a 13-digit barcode whole, whatever the font
    table->set_least_width(ProductTableModel::CODE, code_column_width(table->font(), 10));
    connect(table->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // first click ascending, each later click on the same heading reverses
        const Qt::SortOrder order = column == sorted_column_ && sort_order_ == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        sorted_column_ = column;
        sort_order_ = order;
        // Taken before the sort, as products change rows in it. Putting the selection back by id
        // keeps the same products marked, and select_ids() does so without reloading the form over
        // unsaved typing.
        const QList<qint64> kept = selected_ids();
        model->sort(column, order);
        table->header()->setSortIndicator(column, order);
        select_ids(kept);
    });
    // A cashier sees neither purchase prices nor ids and reorder levels. Selection is not
    // connected to pick() either, since pick() writes to form fields this page does not have.
    if (cashier_) {
        for (const int hidden :
             {ProductTableModel::ID, ProductTableModel::BUY_PRICE, ProductTableModel::MINQ})
            table->setColumnHidden(hidden, true);
    } else {
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { pick(); });
    }
    table->set_stretch_column(ProductTableModel::NAME); // the name takes the room
    static_cast<QVBoxLayout*>(layout())->addWidget(table, 1);
}

// Does what reload() does and also renews the category choices, which is needed when the page is
// built and after an import that may bring new categories.
void ProductsScreen::refresh() {
    reload();
    if (cat) {
        // the list of choices changes under the typed text without replacing it
        const QString typed = cat->currentText();
        QStringList choices = category_choices(catalogue().categories());
        // Clearing an editable combo box wipes its text too, which is why the text was saved above
        // and is put back after the new choices are in.
        cat->clear();
        cat->addItems(choices);
        set_combo_text(cat, typed);
    }
    back_to_search();
}

// The selected ids are read before the model follows the catalogue; afterwards the same row
// numbers may stand for other products.
void ProductsScreen::reload() {
    sync_catalogue(catalogue());
    const QList<qint64> kept = selected_ids();
    model->follow_catalogue();
    select_ids(kept);
}

std::optional<qint64> ProductsScreen::load() {
    // A direct call, as from Return, may come while the pause is still running. Stopping the timer
    // avoids a second listing of the same text a moment later.
    search_pause->stop();
    const QString text = search->text();
    const Found f = find_code(text.trimmed());
    const auto named = f.found() ? std::optional<qint64>(f.prod.id) : std::nullopt;
    const QList<qint64> kept = selected_ids();
    // The product found by its code is handed over beside the text, so the model knows the exact
    // hit as well as what was typed.
    model->narrow(text, named);
    select_ids(kept);
    return named;
}

// Syncs before looking, which a listing after the typing pause does not do, so a code stored since
// the last look can be found.
void ProductsScreen::search_now() {
    sync_catalogue(catalogue());
    if (const auto named = load()) {
        const int row = model->row_of(*named);
        if (row >= 0) {
            // Signals are not blocked here, unlike in select_ids(): for the owner's form the
            // selection change runs pick(), and that is how a scan loads the product. A product
            // that is not listed has a negative row and changes nothing.
            table->selectionModel()->select(model->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
            table->scrollTo(model->index(row, 0));
        }
    }
    // the next scan replaces this one
    back_to_search();
    search->selectAll();
}

QList<qint64> ProductsScreen::selected_ids() const {
    QList<qint64> ids;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    std::vector<int> sorted;
    sorted.reserve(size_t(rows.size()));
    for (const QModelIndex& i : rows)
        sorted.push_back(i.row());
    // The selection model gives rows in no promised order. Sorted, a selection of rows 7, 2 and 5
    // yields the products of rows 2, 5 and 7, so pick() takes the topmost and labels come out in
    // table order.
    std::sort(sorted.begin(), sorted.end());
    for (const int row : sorted)
        if (row < model->rowCount()) ids << model->product_at(row).id;
    return ids;
}

void ProductsScreen::select_ids(const QList<qint64>& ids) {
    QItemSelection selection;
    // The range runs from the first column to the last because selectedRows() reports a row only
    // when all its columns are selected.
    for (const int row : model->rows_of(ids))
        selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    // keeping a selection across a reload must not refill the form with what is stored
    QSignalBlocker block(table->selectionModel());
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The view learns of selection changes through the signals blocked above, so it has to be told
    // to repaint.
    table->viewport()->update();
}

ProductFields ProductsScreen::typed() const {
    // Filled by position, and every member is a QString: swapping two would still compile but save
    // one field's text in another. The order must match ProductFields.
    return {code->text(), name->text(), cat->currentText(), unit->currentText(),
            buy->text(),  sell->text(), minq->text()};
}

void ProductsScreen::fill_form(const ProductFields& f) {
    code->setText(f.code);
    name->setText(f.name);
    set_combo_text(cat, f.cat);
    set_combo_text(unit, f.unit);
    buy->setText(f.buy);
    sell->setText(f.sell);
    minq->setText(f.minq);
}

// With several rows selected the topmost is loaded. An empty selection, or a product whose fields
// come back with a null name, leaves the form and the remembered product as they were.
void ProductsScreen::pick() {
    const QList<qint64> ids = selected_ids();
    if (ids.isEmpty()) return;
    const ProductFields f = product_fields(ids.first());
    if (f.name.isNull()) return;
    fill_form(f);
    // the opening stock belongs to a new product: a picked one shows its stock beside
    qty->clear();
    // The id must be set before show_loaded(), which lists the barcodes of loaded_id_. The texts
    // in loaded_ are the baseline update() compares the typed ones with.
    loaded_id_ = ids.first();
    loaded_ = f;
    show_loaded(ids.first());
}

void ProductsScreen::show_loaded(qint64 id) {
    const auto level = stock_level(id);
    if (!level) {
        editing->clear();
        barcodes->clear();
        return;
    }
    editing->setText(QStringLiteral("تعديل: ") + level->name +
                     QStringLiteral("   —   الرصيد الحالي: ") + format_number(level->qty) +
                     QLatin1Char(' ') + level->unit);
    fill_barcodes();
}

void ProductsScreen::fill_barcodes() {
    barcodes->clear();
    if (loaded_id_) barcodes->addItems(extra_barcodes(*loaded_id_));
    // with a placeholder the box would stay on it: show the first barcode
    if (barcodes->count() > 0) barcodes->setCurrentIndex(0);
}

// Forgets the loaded product as well as the texts, so update() and remove() ask for a product to
// be picked again. Needs the form's widgets.
void ProductsScreen::clear() {
    for (QLineEdit* e : {code, name, buy, sell, minq, qty})
        e->clear();
    set_combo_text(cat, {});
    set_combo_text(unit, {});
    loaded_id_.reset();
    loaded_ = {};
    editing->clear();
    barcodes->clear();
    QSignalBlocker block(table->selectionModel());
    table->clearSelection();
}

void ProductsScreen::back_to_search() {
    // While the page is hidden, as during construction, it must not ask for the focus.
    if (search && isVisible()) search->setFocus();
}

// Tests for the owner and not against the cashier: a role that is neither gets the form but is
// refused wherever this is called. The caller must stop when it returns false.
bool ProductsScreen::owner_only(const QString& refusal) {
    if (session().role == OWNER) return true;
    ask().warn(NOT_ALLOWED, refusal);
    return false;
}

// Ignores loaded_id_: with a product loaded, the form's texts are still submitted as a new one. On
// refusal the form stays filled for correction. On success the focus goes to the name and not to
// the search, ready for the next product.
void ProductsScreen::add() {
    NewProduct np;
    np.code = code->text();
    np.name = name->text();
    np.cat = cat->currentText();
    np.unit = unit->currentText();
    np.buy = buy->text();
    np.sell = sell->text();
    np.minq = minq->text();
    np.qty = qty->text();
    np.from = NewProduct::From::products_screen;
    if (!add_product(np, ask())) return;
    clear();
    reload();
    name->setFocus();
}

void ProductsScreen::update() {
    if (name->text().trimmed().isEmpty()) {
        ask().warn(QStringLiteral("تنبيه"), QStringLiteral("اكتب اسم الصنف"));
        return;
    }
    if (!loaded_id_) {
        ask().warn(QStringLiteral("تنبيه"), PICK_FIRST);
        return;
    }
    const qint64 id = *loaded_id_;
    // A refused edit returns before anything is reloaded, so the typed texts and the old baseline
    // both remain for another try.
    if (!update_product(id, loaded_, typed(), ask())) return;
    // the next edit compares with what is stored now
    loaded_ = product_fields(id);
    reload();
    show_loaded(id);
    back_to_search();
}

void ProductsScreen::remove() {
    if (!owner_only(QStringLiteral("الحذف لصاحب المحل فقط"))) return;
    if (!loaded_id_) {
        ask().warn(QStringLiteral("تنبيه"), PICK_FIRST);
        return;
    }
    const qint64 id = *loaded_id_;
    // Asked before the confirmation, so nobody confirms a deletion that cannot happen.
    // delete_product() checks again because a sale may come in while the question is open, hence
    // the Refusal caught below.
    if (const auto refusal = delete_refusal(id)) {
        ask().error(QStringLiteral("خطأ"), *refusal);
        return;
    }
    // The question names the product as stored, since the name field may hold an unsaved edit.
    const ProductFields f = product_fields(id);
    if (!ask().yes_no(QStringLiteral("تأكيد"),
                      QStringLiteral("حذف الصنف ") + quoted(f.name) + QStringLiteral("؟")))
        return;
    try {
        delete_product(id);
    } catch (const Refusal& r) {
        ask().error(QStringLiteral("خطأ"), r.msg);
        return;
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"),
                    QStringLiteral("لم يُحذف الصنف.\n") + explain_db_error(e));
        return;
    }
    // Comes before reload(), which would otherwise carry the deleted id along as selected. It also
    // drops loaded_id_: a freed id can go to the next new product, and the form would then act on
    // that one.
    clear();
    reload();
    back_to_search();
}

void ProductsScreen::adjust() {
    if (!owner_only(QStringLiteral("الجرد لصاحب المحل فقط"))) return;
    if (!loaded_id_) return;
    const qint64 id = *loaded_id_;
    const auto level = stock_level(id);
    if (!level) return;
    const double stored = level->qty;
    const QString prompt = level->name + QStringLiteral("\nالرصيد المسجّل: ") + format_number(stored) +
                           QStringLiteral("\nاكتب الرصيد الفعلي الجديد:");
    std::optional<double> counted;
    QString answer;
    // Repeats until the text reads as a number, handing the rejected text to the next prompt.
    // Giving no answer ends the count with nothing written.
    while (!counted) {
        const auto typed_count = ask().text(QStringLiteral("جرد"), prompt, answer);
        if (!typed_count) return;
        answer = *typed_count;
        counted = read_count(answer);
        if (!counted)
            ask().warn(QStringLiteral("تنبيه"),
                       QStringLiteral("اكتب الرصيد رقماً، مثلاً 12 أو 2.375 أو -3"));
    }
    // Typed counts move in steps of 0.001, so a gap under 1e-9 is mere floating-point residue: a
    // stored 0.1 + 0.2 equals a counted 0.3. Returning here also spares the question about a
    // reason.
    if (std::abs(*counted - stored) < 1e-9) return;
    // The reason is optional: giving no answer here does not cancel the count, which is recorded
    // with an empty reason.
    const QString reason = ask()
                               .text(QStringLiteral("سبب التسوية"),
                                     QStringLiteral("سبب التسوية (اختياري، مثلاً: جرد آخر الشهر / "
                                                    "تالف):"))
                               .value_or(QString())
                               .trimmed();
    try {
        // Passes the counted figure itself and not the difference: with 10 recorded and 8 counted,
        // 8 is handed over.
        count_stock(id, *counted, reason);
    } catch (const Refusal& r) {
        ask().error(QStringLiteral("خطأ"), QStringLiteral("التسوية متسجّلتش.\n") + r.msg);
        return;
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"),
                    QStringLiteral("التسوية متسجّلتش.\n") + explain_db_error(e));
        return;
    }
    reload();
    show_loaded(id);
    back_to_search();
}

// Prints the selected products, or after a confirmation all the listed ones, so a search narrows
// what is printed. Syncing first gives the labels the latest stored prices and names.
void ProductsScreen::labels() {
    sync_catalogue(catalogue());
    QList<qint64> ids = selected_ids();
    if (ids.isEmpty()) {
        const int listed = model->rowCount();
        if (listed == 0) return;
        if (!ask().yes_no(QStringLiteral("ملصقات"),
                          QStringLiteral("لم تحدد أي صنف. هل تطبع ملصقات لكل الأصناف المعروضة "
                                         "(%1)؟\n(لتحديد أصناف معينة اضغط Ctrl أو Shift أثناء "
                                         "الاختيار)")
                              .arg(listed)))
            return;
        for (int row = 0; row < listed; ++row)
            ids << model->product_at(row).id;
    }
    QList<LabelRow> rows;
    rows.reserve(ids.size());
    // An id the catalogue no longer holds has no slot and is left out of the labels.
    for (const qint64 id : ids)
        if (const auto slot = catalogue().slot_of_id(id)) {
            const ProductRow& p = catalogue().product(*slot);
            rows << LabelRow{p.code, p.name, p.sell, p.qty};
        }
    label_dialog(this, rows, ask());
    back_to_search();
}

void ProductsScreen::remove_barcode() {
    if (!loaded_id_ || barcodes->currentText().isEmpty()) {
        ask().warn(QStringLiteral("تنبيه"), QStringLiteral("اختر الصنف وباركوده الإضافي أولاً"));
        return;
    }
    const QString code_text = barcodes->currentText();
    if (!ask().yes_no(QStringLiteral("تأكيد"),
                      QStringLiteral("فك الباركود ") + code_text + QStringLiteral(" من الصنف ") +
                          quoted(loaded_.name) +
                          QStringLiteral("؟\nلن يجد المسح هذا الصنف بهذا الباركود بعد ذلك.")))
        return;
    try {
        remove_extra_barcode(*loaded_id_, code_text);
    } catch (const Refusal& r) {
        ask().error(QStringLiteral("خطأ"), r.msg);
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"), explain_db_error(e));
    }
    // Runs after a failure too: if the link was already gone, the refusal is shown and the barcode
    // then leaves the box.
    fill_barcodes();
    back_to_search();
}

void ProductsScreen::stock_card() {
    if (!loaded_id_) {
        ask().warn(QStringLiteral("تنبيه"), PICK_FIRST);
        return;
    }
    QDialog d(this);
    d.setWindowTitle(QStringLiteral("كارت الصنف: ") + loaded_.name);
    d.setLayoutDirection(Qt::RightToLeft);
    d.resize(geo_size(900, 560));
    auto* lay = new QVBoxLayout(&d);
    auto* note = new QLabel(
        QStringLiteral("أحدث الحركات أولاً (آخر %1 حركة على الأكثر)").arg(STOCK_CARD_ROWS), &d);
    lay->addWidget(note);
    // Captions and widths follow the column order of the rows that rf::stock_card() returns.
    Tree* moves =
        make_tree(&d,
                {QStringLiteral("الوقت"), QStringLiteral("النوع"), QStringLiteral("الكمية"),
                 QStringLiteral("الرصيد بعدها"), QStringLiteral("المرجع"),
                 QStringLiteral("المستخدم"), QStringLiteral("ملاحظة")},
                {150, 110, 80, 90, 80, 110, 200});
    moves->setObjectName(QStringLiteral("stock_card"));
    // The rf:: is needed because the member function of the same name hides the free one. The
    // default limit is the same STOCK_CARD_ROWS that the note above announces.
    fill(moves, rf::stock_card(*loaded_id_));
    lay->addWidget(moves, 1);
    lay->addWidget(make_button(&d, QStringLiteral("إغلاق"), [&d] { d.accept(); }));
    d.exec();
    back_to_search();
}

// Nothing is written to the products until the file has been read, the plan accepted, the preview
// confirmed and a backup made or knowingly skipped.
void ProductsScreen::import_file() {
    if (!owner_only(QStringLiteral("الاستيراد لصاحب المحل فقط"))) return;
    const auto path = ask_open_path(ask(), FilePlace::spreadsheet_in,
                                    QStringLiteral("اختر ملف الأصناف (Excel أو CSV)"),
                                    QStringLiteral("Excel / CSV (*.xlsx *.xlsm *.csv *.txt);;"
                                                   "كل الملفات (*.*)"));
    if (!path) return;
    Sheet sheet;
    ImportPlan plan;
    QString unreadable;
    {
        // The inner block ends the wait cursor before any message appears. That is why a refusal
        // is kept in `unreadable` and shown after the block.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        try {
            sheet = read_sheet_file(*path);
            plan = plan_import(sheet);
        } catch (const Refusal& r) {
            unreadable = r.msg;
        }
    }
    if (!unreadable.isNull()) {
        ask().error(QStringLiteral("خطأ"), UNREADABLE_FILE + unreadable);
        return;
    }
    if (plan.empty) {
        ask().warn(QStringLiteral("تنبيه"), plan.refusal);
        return;
    }
    if (!plan.refusal.isEmpty()) {
        ask().error(QStringLiteral("خطأ"), plan.refusal);
        return;
    }
    if (!ask().yes_no(QStringLiteral("استيراد الأصناف"), import_preview(sheet, plan))) return;
    // The second question comes up only when the backup fails; answering no to it stops the
    // import.
    if (!auto_backup(true) &&
        !ask().yes_no(QStringLiteral("تنبيه"),
                      QStringLiteral("تعذّر أخذ نسخة احتياطية قبل الاستيراد. هل تستورد بدونها؟")))
        return;
    // The null button text leaves out a cancel button, as the import is one transaction with no
    // way to stop it halfway from here.
    QProgressDialog progress(QStringLiteral("جارٍ استيراد الأصناف…"), QString(), 0,
                             int(plan.rows.size()), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    try {
        apply_import(plan, *path, [&progress](int done) {
            progress.setValue(done);
            // Lets the progress window repaint while this thread is busy, leaving clicks and keys
            // unprocessed so that they start nothing in the middle of the transaction.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const Refusal& r) {
        ask().error(QStringLiteral("خطأ"), QStringLiteral("توقف الاستيراد في المنتصف ولم يُسجَّل "
                                                          "أي صنف. راجع الملف وحاول مرة أخرى.\n") +
                                               r.msg);
        return;
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"), QStringLiteral("توقف الاستيراد في المنتصف ولم يُسجَّل "
                                                          "أي صنف. راجع الملف وحاول مرة أخرى.\n") +
                                               explain_db_error(e));
        return;
    }
    progress.reset();
    refresh();
    ask().info(QStringLiteral("تم الاستيراد"), import_summary(plan));
}

void ProductsScreen::write_template() {
    const auto path = ask_save_path(ask(), FilePlace::spreadsheet_out,
                                    QStringLiteral("حفظ نموذج الأصناف"),
                                    QStringLiteral("نموذج_الأصناف.xlsx"),
                                    QStringLiteral("Excel (*.xlsx);;Excel CSV (*.csv)"));
    if (!path) return;
    try {
        // The chosen name decides the format: any case of .csv gives CSV, while every other
        // ending, or none, gives a workbook.
        write_file_safely(*path, path->endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)
                                     ? import_template_csv()
                                     : import_template_xlsx());
    } catch (const Refusal& r) {
        ask().error(QStringLiteral("خطأ"), r.msg);
        return;
    }
    ask().info(QStringLiteral("تم"),
               QStringLiteral("تم حفظ النموذج. افتحه بـ Excel وامسح الأمثلة واكتب أصنافك ثم احفظه، "
                              "وبعدها اضغط \"استيراد من Excel\".\n\nالمطلوب فقط عمود \"اسم "
                              "الصنف\"، والباقي اختياري.") +
                   saved_in_folder(*path));
    back_to_search();
}

// The factory passes no Ask, so a page opened this way builds its own dialogs.
void register_products_page() {
    register_page(QStringLiteral("prod"),
                  [](QWidget* parent, const QString&) { return new ProductsScreen(parent); });
}

} // namespace rf
