/*
 * Feeds a product search box and a product table from one catalogue. Both models keep slots, the
 * catalogue's own numbers for its products, and fetch a text when a view asks for it. A search
 * takes the matching slots from the catalogue and notes its version, by which follow_catalogue()
 * later sees that they are out of date. Sync the catalogue first, then let the models follow.
 */
#include "ui/product_search.h"

#include "ledger/labels.h"
#include "ledger/money.h"
#include "ui/progress_window.h"
#include "ui/scanner_keys.h"
#include "ui/tree.h"

#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <algorithm>
#include <functional>

namespace rf {

CatalogueModel::CatalogueModel(const Catalogue& catalogue, QObject* parent)
    : QAbstractListModel(parent), catalogue_(catalogue) {}

int CatalogueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant CatalogueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= shown_.size()) return {};
    // An editable QComboBox fills its line from EditRole, so both roles give the same entry.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return catalogue_.entry(shown_[size_t(index.row())]);
    return {};
}

void CatalogueModel::narrow(const QString& typed) {
    beginResetModel();
    typed_ = typed;
    shown_ = catalogue_.matching(typed);
    seen_version_ = catalogue_.version();
    endResetModel();
}

void CatalogueModel::follow_catalogue() {
    // seen_version_ starts at the highest quint64, so a model not yet narrowed differs from any
    // lower version and gets its first list here.
    if (seen_version_ != catalogue_.version()) narrow(typed_);
}

// Only a full read goes through the progress window, whose event loop lets timers run meanwhile;
// that is how a second call can arrive before the first has ended.
bool sync_catalogue(Catalogue& catalogue) {
    if (!catalogue.will_read_all()) return catalogue.sync();
    // a timer that fires while the window waits finds the list being read: it keeps the old one
    static bool reading = false;
    if (reading) return false;
    reading = true;
    // Clears the flag also when run_with_progress rethrows an error of the read; left set, it
    // would turn away each later full read.
    const auto done = qScopeGuard([] { reading = false; });
    // The lambda may hold `read` by reference because run_with_progress joins its worker thread
    // before it returns.
    catalogue.read_all_beside([](const std::function<void()>& read) {
        run_with_progress(QApplication::activeWindow(), QStringLiteral("الأصناف"),
                          QStringLiteral("جارٍ قراءة قائمة الأصناف…"),
                          [&read](WorkProgress&) { read(); }, false);
    });
    return true;
}

// In the order of Column, whose values serve as indexes here; the length gives the column count.
const QStringList ProductTableModel::CAPTIONS = {
    QStringLiteral("م"),       QStringLiteral("الكود"),  QStringLiteral("الاسم"),
    QStringLiteral("التصنيف"), QStringLiteral("الوحدة"), QStringLiteral("شراء"),
    QStringLiteral("بيع"),     QStringLiteral("الرصيد"), QStringLiteral("حد الطلب")};

ProductTableModel::ProductTableModel(const Catalogue& catalogue, QObject* parent)
    : QAbstractTableModel(parent), catalogue_(catalogue) {}

int ProductTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

int ProductTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(CAPTIONS.size());
}

namespace {

QVariant cell(const ProductRow& p, int column) {
    switch (column) {
    case ProductTableModel::ID:
        return format_cell(Value(p.id));
    case ProductTableModel::CODE:
        return p.code;
    case ProductTableModel::NAME:
        return p.name;
    case ProductTableModel::CAT:
        return p.cat;
    case ProductTableModel::UNIT:
        return p.unit;
    case ProductTableModel::BUY_PRICE:
        return format_cell(Value(p.buy));
    case ProductTableModel::SELL:
        return format_cell(Value(p.sell));
    case ProductTableModel::QTY:
        return format_cell(Value(p.qty));
    case ProductTableModel::MINQ:
        return format_cell(Value(p.minq));
    default:
        return {};
    }
}

} // namespace

QVariant ProductTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= shown_.size()) return {};
    const ProductRow& p = product_at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cell(p, index.column());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        return index.row() % 2 ? ODD_ROW_COLOR : QColor(Qt::white);
    case Qt::ForegroundRole:
        if (low(p)) return LOW_TEXT_COLOR;
        return {};
    default:
        return {};
    }
}

QVariant ProductTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return CAPTIONS.value(section);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

// Sorting comes before `also` is put in, so that product stands first whatever the column or
// direction. It is remembered with the text, so a new sort or a catalogue change puts it back.
void ProductTableModel::narrow(const QString& typed, std::optional<qint64> also) {
    beginResetModel();
    typed_ = typed;
    also_ = also;
    shown_ = catalogue_.matching(typed, Catalogue::SearchIn::code_name_category);
    seen_version_ = catalogue_.version();
    apply_sort();
    if (const auto slot = also ? catalogue_.slot_of_id(*also) : std::nullopt;
        slot && std::find(shown_.begin(), shown_.end(), *slot) == shown_.end())
        shown_.insert(shown_.begin(), *slot);
    endResetModel();
}

void ProductTableModel::follow_catalogue() {
    if (seen_version_ != catalogue_.version()) narrow(typed_, also_);
}

int ProductTableModel::row_of(qint64 id) const {
    const auto slot = catalogue_.slot_of_id(id);
    if (!slot) return -1;
    const auto at = std::find(shown_.begin(), shown_.end(), *slot);
    return at == shown_.end() ? -1 : int(at - shown_.begin());
}

// Walks the list once and stops when each wanted slot is found. Repeated ids share a slot: for 7,
// 7 and 9, all listed, the hash holds two slots and the walk ends at the second hit. Ids without a
// slot are left out.
std::vector<int> ProductTableModel::rows_of(const QList<qint64>& ids) const {
    std::vector<int> rows;
    if (ids.isEmpty()) return rows;
    QHash<int, int> wanted; // slot, and later its row
    for (const qint64 id : ids)
        if (const auto slot = catalogue_.slot_of_id(id)) wanted.insert(*slot, -1);
    for (size_t row = 0; row < shown_.size() && rows.size() < size_t(wanted.size()); ++row)
        if (wanted.contains(shown_[row])) rows.push_back(int(row));
    return rows;
}

// A column out of range, such as the -1 a header gives for no sorting, leaves the order as it was.
void ProductTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount()) return;
    sort_column_ = column;
    sort_order_ = order;
    // sorting starts again from the matches in name order
    narrow(typed_, also_);
}

// Expects shown_ fresh from narrow(). Equal numbers, codes or units keep the name order in both
// directions, because the stable sort swaps its operands for descending. Name and category lists
// are reversed whole, so descending by category also turns the names round.
void ProductTableModel::apply_sort() {
    // shown_ arrives in name order; the catalogue keeps the name and the category orders, so
    // only the other columns cost a sort
    const bool down = sort_order_ == Qt::DescendingOrder;
    if (sort_column_ == NAME) {
        if (down) std::reverse(shown_.begin(), shown_.end());
        return;
    }
    if (sort_column_ < 0 || sort_column_ == CAT) {
        catalogue_.to_listing_order(shown_);
        if (down) std::reverse(shown_.begin(), shown_.end());
        return;
    }
    const auto numeric = [this](int column) -> std::function<double(int)> {
        switch (column) {
        case ID:
            return [this](int s) { return double(catalogue_.product(s).id); };
        case BUY_PRICE:
            return [this](int s) { return catalogue_.product(s).buy; };
        case SELL:
            return [this](int s) { return catalogue_.product(s).sell; };
        case QTY:
            return [this](int s) { return catalogue_.product(s).qty; };
        case MINQ:
            return [this](int s) { return catalogue_.product(s).minq; };
        default:
            return {};
        }
    }(sort_column_);
    if (numeric) {
        std::vector<std::pair<double, int>> keyed;
        keyed.reserve(shown_.size());
        for (const int slot : shown_)
            keyed.emplace_back(numeric(slot), slot);
        std::stable_sort(keyed.begin(), keyed.end(), [down](const auto& a, const auto& b) {
            return down ? b.first < a.first : a.first < b.first;
        });
        for (size_t i = 0; i < keyed.size(); ++i)
            shown_[i] = keyed[i].second;
        return;
    }
    // texts: copied side by side first, so the comparisons read one block of memory instead of
    // reaching into each product's own text
    struct Keyed {
        // Offset and length instead of a pointer, since the arena may move as it grows. Codes "A1"
        // and "B22" become "A1B22" with (0, 2) and (2, 3).
        qsizetype at, size;
        int slot;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(shown_.size());
    QString arena;
    for (const int slot : shown_) {
        const ProductRow& p = catalogue_.product(slot);
        const QString& t = sort_column_ == CODE ? p.code : p.unit;
        keyed.push_back({arena.size(), t.size(), slot});
        arena += t;
    }
    const auto view = [&arena](const Keyed& k) { return QStringView(arena).mid(k.at, k.size); };
    // Texts compare by character code, so code "10" comes before "9".
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        return down ? view(b) < view(a) : view(a) < view(b);
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        shown_[i] = keyed[i].slot;
}

ProductSearch::ProductSearch(QWidget* parent, Catalogue& catalogue)
    : QComboBox(parent), catalogue_(catalogue), model_(new CatalogueModel(catalogue, this)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(15);
    // measuring every entry for the box's width would read the whole catalogue at first show
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(18);
    setModel(model_);
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
    // An editable box holds the keyboard itself and hands each key to its line by a direct
    // call, past any filter on the line: the keys are watched on the box. A key sent to the
    // line itself (as a test does) is watched there.
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
    // Qt runs the filter installed last first, so the scan reader sees a key before this class
    // does. Letters it holds back until a key's release are therefore in the line when narrow()
    // reads it.
    ScannerKeys::watch(this, ScannerKeys::When::scan_bursts);
}

// The result of sync_catalogue() is not needed: follow_catalogue() compares versions, which also
// catches changes that another caller read first. The text is taken after that call, since its
// event loop could let it change.
void ProductSearch::sync() {
    sync_catalogue(catalogue_);
    const QString typed = currentText();
    const int pos = lineEdit()->cursorPosition();
    {
        QSignalBlocker block(this);
        model_->follow_catalogue();
    }
    if (currentText() != typed) {
        setEditText(typed);
        lineEdit()->setCursorPosition(pos);
    }
}

const ProductRow* ProductSearch::chosen() const {
    const auto slot = catalogue_.slot_of_entry(currentText());
    return slot ? &catalogue_.product(*slot) : nullptr;
}

// Asks the catalogue by the text itself, because the model's list may still belong to an earlier
// text.
std::vector<int> ProductSearch::matches() const {
    return catalogue_.matching(currentText());
}

void ProductSearch::narrow() {
    QLineEdit* edit = lineEdit();
    const QString text = edit->text();
    // A model reset makes the box change its line, so text and cursor are taken first; blocked
    // signals keep that passing state from listeners.
    const int pos = edit->cursorPosition();
    {
        QSignalBlocker block(this);
        model_->narrow(text);
    }
    // narrowing the list must not replace what the user is typing
    setEditText(text);
    edit->setCursorPosition(pos);
}

// Narrows the model directly, as narrow() would search by the old text still in the line.
void ProductSearch::clear_search() {
    {
        QSignalBlocker block(this);
        model_->narrow(QString());
    }
    setEditText(QString());
}

// An id without a slot leaves the text alone. The list keeps its last narrowing until narrow()
// runs.
void ProductSearch::choose(qint64 product_id) {
    if (const auto slot = catalogue_.slot_of_id(product_id)) setEditText(catalogue_.entry(*slot));
}

// Acts on the release because at the press the character is not yet in the line. The keys listed
// move, confirm or leave, and resetting the list for them would lose the current row. Others
// narrow, so Backspace counts, and after Ctrl+V the release of V does. The event always goes on to
// the base class.
bool ProductSearch::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == this || watched == lineEdit()) && event->type() == QEvent::KeyRelease) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Shift:
        case Qt::Key_Control:
            break;
        default:
            narrow();
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace rf
