#include "ui/tree.h"

#include "data/session.h"
#include "ledger/money.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <algorithm>

namespace rf {

TreeModel::TreeModel(QStringList captions, QObject* parent)
    : QAbstractTableModel(parent), captions_(std::move(captions)) {
    fg.insert(QStringLiteral("low"), LOW_TEXT_COLOR);
}

QVariant TreeModel::data(const QModelIndex& i, int role) const {
    if (!i.isValid() || size_t(i.row()) >= lines_.size()) return {};
    const Line& l = lines_[size_t(i.row())];
    switch (role) {
    case Qt::DisplayRole:
        return i.column() < l.cells.size() ? l.cells[i.column()] : QString();
    case Qt::ToolTipRole: {
        // a long note or name read whole without widening its column
        const QString text = i.column() < l.cells.size() ? l.cells[i.column()] : QString();
        return text.size() > 24 ? QVariant(text) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        if (l.tags.contains(u"odd")) return ODD_ROW_COLOR;
        return QColor(Qt::white);
    case Qt::ForegroundRole:
        for (const QString& t : l.tags)
            if (fg.contains(t)) return fg.value(t);
        return {};
    default:
        return {};
    }
}

QVariant TreeModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < captions_.size())
        return captions_[section];
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

void TreeModel::set_lines(std::vector<Line> lines) {
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

void TreeModel::refresh_all() {
    if (!lines_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void CellDirection::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!option->text.isRightToLeft()) option->direction = Qt::LeftToRight;
    // a signed figure or a date inside Arabic text too, whatever the style makes of the direction
    option->text = keep_figures_left_to_right(option->text);
}

TableView::TableView(QWidget* parent) : QTreeView(parent) {
    setItemDelegate(new CellDirection(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setLayoutDirection(Qt::RightToLeft); // the scrollbar stands at the left edge
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignCenter);
}

void TableView::set_stretch_column(int column, int least) {
    stretch_column_ = column;
    if (column < 0) return;
    least_width_ = least >= 0 ? least : columnWidth(column);
    fill_width();
}

void TableView::stretch_widest_column() {
    int widest = -1;
    for (int c = 0; c < header()->count(); ++c)
        if (!isColumnHidden(c) && (widest < 0 || columnWidth(c) > columnWidth(widest))) widest = c;
    // on a narrow window it gives up a third of its width before the table scrolls sideways
    if (widest >= 0) set_stretch_column(widest, columnWidth(widest) * 2 / 3);
}

void TableView::updateGeometries() {
    QTreeView::updateGeometries();
    fill_width();
}

void TableView::fill_width() {
    if (filling_ || stretch_column_ < 0 || stretch_column_ >= header()->count()) return;
    filling_ = true;
    int others = 0;
    for (int c = 0; c < header()->count(); ++c)
        if (c != stretch_column_ && !isColumnHidden(c)) others += columnWidth(c);
    const int wanted = std::max(least_width_, viewport()->width() - others);
    if (columnWidth(stretch_column_) != wanted) setColumnWidth(stretch_column_, wanted);
    filling_ = false;
}

Tree::Tree(QWidget* parent, const QStringList& captions)
    : TableView(parent), model_ptr(new TreeModel(captions, this)) {
    setModel(model_ptr);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int col) { sort_tree(this, model_ptr->captions().value(col)); });
}

Row Tree::row_values(int row) const {
    if (row < 0 || row >= rows()) return {};
    return model_ptr->lines()[size_t(row)].values;
}

int Tree::selected_index() const {
    const auto sel = selectionModel()->selectedRows();
    return sel.isEmpty() ? -1 : sel.first().row();
}

Row Tree::selected() const {
    return row_values(selected_index());
}

QString Tree::cell(int row, int col) const {
    if (row < 0 || row >= rows()) return {};
    return model_ptr->lines()[size_t(row)].cells.value(col);
}

QStringList Tree::tags(int row) const {
    if (row < 0 || row >= rows()) return {};
    return model_ptr->lines()[size_t(row)].tags;
}

Tree* make_tree(QWidget* parent, const QStringList& captions, const QList<int>& widths,
              int visible_rows, const QString& style) {
    auto* t = new Tree(parent, captions);
    if (!style.isEmpty()) set_style(t, style);
    for (int c = 0; c < captions.size(); ++c)
        t->setColumnWidth(c, widths.value(c, 110));
    t->stretch_widest_column();
    const int row_h = int((style == u"Big" ? 38 : 32) * session().display_scale);
    t->setMinimumHeight(row_h * (visible_rows + 1));
    return t;
}

int code_column_width(QFont font, int points) {
    font.setPointSize(points);
    return QFontMetrics(font).horizontalAdvance(QStringLiteral("0000000000000")) + 24;
}

QString stripe(size_t i) {
    return i % 2 ? QStringLiteral("odd") : QStringLiteral("even");
}

void fill(Tree* t, const Rows& rows, const TagFn& tag) {
    std::vector<TreeModel::Line> lines;
    lines.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        TreeModel::Line l;
        l.cells.reserve(qsizetype(rows[i].size()));
        for (const Value& v : rows[i])
            l.cells << format_cell(v);
        l.values = rows[i];
        l.tags = QStringList{tag ? tag(rows[i]) : QString(), stripe(i)};
        lines.push_back(std::move(l));
    }
    t->model_()->set_lines(std::move(lines));
}

void sort_tree(Tree* t, const QString& caption) {
    const int col = int(t->model_()->captions().indexOf(caption));
    if (col < 0) return;
    // first click ascending, then each click reverses this column's last direction
    const bool desc = t->descending.contains(caption) ? !t->descending[caption] : false;
    t->descending[caption] = desc;

    struct Key {
        int group; // 0 numbers, 1 texts
        double n;
        QString s;
    };
    auto& lines = t->model_()->lines_mut();
    std::vector<std::pair<Key, size_t>> keys;
    keys.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        QString text = lines[i].cells.value(col);
        text.remove(QLatin1Char(','));
        const auto n = to_real(text);
        keys.push_back({n && !std::isnan(*n) ? Key{0, *n, {}} : Key{1, 0, text}, i});
    }
    auto less = [](const Key& a, const Key& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.group == 0) return a.n < b.n;
        return a.s < b.s;
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return desc ? less(b.first, a.first) : less(a.first, b.first);
    });
    std::vector<TreeModel::Line> sorted;
    sorted.reserve(lines.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        TreeModel::Line l = std::move(lines[keys[i].second]);
        l.tags.removeAll(QStringLiteral("odd"));
        l.tags.removeAll(QStringLiteral("even"));
        l.tags << stripe(i);
        sorted.push_back(std::move(l));
    }
    t->model_()->set_lines(std::move(sorted));
}

} // namespace rf
