/*
 * Fills, sorts, draws and sizes the tables. fill() turns rows into lines of display text, raw
 * values and tags and hands them to the model in one reset; sort_tree() reorders those same lines
 * and hands them back. Column widths take a separate path: a width set by code or dragged by hand
 * is remembered, and fit_columns() works out the widths on show from the remembered ones, so a
 * squeeze on a narrow window does not overwrite the chosen width.
 */
#include "ui/tree.h"

#include "data/session.h"
#include "ledger/money.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QToolTip>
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
        // A line may hold fewer cells than there are captions; the rest show as empty.
        return i.column() < l.cells.size() ? l.cells[i.column()] : QString();
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        if (l.tags.contains(u"odd")) return ODD_ROW_COLOR;
        return QColor(Qt::white);
    case Qt::ForegroundRole:
        // The first tag with a colour wins. fill() puts the row's own tag before the stripe, so
        // "low" is tried before "odd".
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

// A reset makes the view drop its selection and current cell, so filling or sorting a table leaves
// no row selected.
void TreeModel::set_lines(std::vector<Line> lines) {
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

// Repaints without a reset, so the selection stays. It suits changes to fg or through lines_mut(),
// which announce nothing themselves. An empty model has no corner cells to name, hence the check.
void TreeModel::refresh_all() {
    if (!lines_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void CellDirection::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // A figure such as "-295.10" has no letter of either direction, so it does not count as
    // right-to-left and leaves the direction the cell takes from the view.
    if (!option->text.isRightToLeft()) option->direction = Qt::LeftToRight;
    // a signed figure or a date inside Arabic text too, whatever the style makes of the direction
    option->text = keep_figures_left_to_right(option->text);
}

bool CellDirection::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                              const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid()) {
        // The cell is prepared as it is for drawing, so the text measured is the text shown. A
        // model that supplies its own tooltip goes to the base class instead.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QStyle* style = view->style();
        // The space the style keeps on both sides of the text. With a metric of 2 this is 2 * (2 +
        // 1) = 6, so a text of 95 pixels in a room of 100 counts as cut short.
        const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, &cell, view) + 1);
        const QRect text_room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
        if (cell.fontMetrics.horizontalAdvance(cell.text) + margins > text_room.width()) {
            QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

TableView::TableView(QWidget* parent) : QTreeView(parent) {
    // setItemDelegate() does not take ownership, so the view is made the delegate's parent.
    setItemDelegate(new CellDirection(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // The view measures one row and uses that height for all, which keeps long tables quick but
    // requires rows of equal height.
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setLayoutDirection(Qt::RightToLeft); // the scrollbar stands at the left edge
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignCenter);
    // The header's own least width is its font's widest glyph (near 100 pixels in an Arabic
    // font), which would widen every column of figures; the fitting keeps each its heading.
    header()->setMinimumSectionSize(1);
    connect(header(), &QHeaderView::sectionResized, this,
            [this](int column, int old_size, int size) {
                // hiding a column takes it to 0 and showing it gives back its width of then:
                // neither is a width chosen
                if (fitting_ || size == 0 || old_size == 0) return;
                // Columns skipped by the resize get -1, which width_as_set() answers with the
                // header's default size.
                if (widths_as_set_.size() <= column) widths_as_set_.resize(column + 1, -1);
                widths_as_set_[column] = size;
            });
}

int TableView::width_as_set(int column) const {
    const int width = widths_as_set_.value(column, -1);
    return width >= 0 ? width : header()->defaultSectionSize();
}

int TableView::heading_width(int column) const {
    QStyleOptionHeader heading;
    heading.initFrom(header());
    heading.section = column;
    heading.text = model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    // the style sheet's font and padding of a section are the style's to measure
    return header()
        ->style()
        ->sizeFromContents(QStyle::CT_HeaderSection, &heading, QSize(), header())
        .width();
}

// A negative column means that none grows. Without `least` the column's width as set becomes its
// least, so widths should be set before this call.
void TableView::set_stretch_column(int column, int least) {
    stretch_column_ = column;
    if (column >= 0) least_width_ = least >= 0 ? least : width_as_set(column);
    fit_columns();
}

// The column must not be negative. Columns skipped by the resize get 0, which asks for nothing
// beyond the heading.
void TableView::set_least_width(int column, int least) {
    if (least_widths_.size() <= column) least_widths_.resize(column + 1, 0);
    least_widths_[column] = least;
    fit_columns();
}

// Of equally wide columns the first is taken. A widest column of 200 pixels may shrink to 133.
void TableView::stretch_widest_column() {
    int widest = -1;
    for (int c = 0; c < header()->count(); ++c)
        if (!isColumnHidden(c) && (widest < 0 || width_as_set(c) > width_as_set(widest)))
            widest = c;
    // on a narrow window it gives up a third of its width before the others give up theirs
    if (widest >= 0) set_stretch_column(widest, width_as_set(widest) * 2 / 3);
}

// The base class lays out the viewport first, so fit_columns() reads its new width.
void TableView::updateGeometries() {
    QTreeView::updateGeometries();
    fit_columns();
}

// Example: a room of 500, a growing column with least 133, and two others of 200 with leasts 100
// and 150. The others take 400, so the growing column gets max(133, 100) = 133 and 33 pixels are
// too many. The others hold 100 and 50 spare and give up 22 and 11, ending at 178 and 189; the sum
// is 500 again. If the excess is larger than all the spare, every column stands at its least and
// the table is wider than its room.
void TableView::fit_columns() {
    // Setting widths below can lead back here through updateGeometries().
    if (fitting_) return;
    struct Column {
        int index, width, least;
    };
    std::vector<Column> columns;
    for (int c = 0; c < header()->count(); ++c) {
        if (isColumnHidden(c)) continue;
        // A width set below this least is raised to it two lines down, while the remembered width
        // stays as it was.
        int least = std::max(heading_width(c), least_widths_.value(c));
        if (c == stretch_column_) least = std::max(least, least_width_);
        columns.push_back({c, std::max(width_as_set(c), least), least});
    }
    const int room = viewport()->width();
    int others = 0;
    int spare = 0; // what the columns that do not grow hold beyond their least
    for (const Column& col : columns)
        if (col.index != stretch_column_) {
            others += col.width;
            spare += col.width - col.least;
        }
    int excess = others - room;
    for (Column& col : columns)
        if (col.index == stretch_column_) {
            col.width = std::max(col.least, room - others);
            excess += col.width;
        }
    // still too wide with the growing column at its least: each other column gives up its share
    // by what it holds beyond its own least
    const int give = std::clamp(excess, 0, spare);
    // Each share is the difference of two running totals, so the pixels lost to rounding down
    // reach a later column and the shares add up to exactly `give`.
    qint64 counted = 0;
    int given = 0;
    for (Column& col : columns) {
        // With nothing spare `give` is 0, so this also keeps the division below from dividing by
        // zero.
        if (give == 0 || col.index == stretch_column_) continue;
        counted += col.width - col.least;
        const int upto = int(give * counted / spare);
        col.width -= upto - given;
        given = upto;
    }
    // While this is set, the sectionResized handler records nothing; otherwise fitted widths would
    // be taken for chosen ones.
    fitting_ = true;
    for (const Column& col : columns)
        if (columnWidth(col.index) != col.width) setColumnWidth(col.index, col.width);
    fitting_ = false;
}

Tree::Tree(QWidget* parent, const QStringList& captions)
    : TableView(parent), model_ptr(new TreeModel(captions, this)) {
    setModel(model_ptr);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // sort_tree() finds its column by caption, so captions must differ: a click on a second column
    // of the same name would sort the first.
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int col) { sort_tree(this, model_ptr->captions().value(col)); });
}

Row Tree::row_values(int row) const {
    if (row < 0 || row >= rows()) return {};
    return model_ptr->lines()[size_t(row)].values;
}

// Gives -1 when nothing is selected, which row_values() answers with an empty row.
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
    // Columns without a width in the list get 110. The widths must be in place before the widest
    // column is picked.
    for (int c = 0; c < captions.size(); ++c)
        t->setColumnWidth(c, widths.value(c, 110));
    t->stretch_widest_column();
    const int row_h = int((style == u"Big" ? 38 : 32) * session().display_scale);
    // The extra row is for the heading: 12 rows at scale 1 give 32 * 13 = 416 pixels.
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
        // The row's own tag stands first even when it is empty, so the stripe is always the
        // second.
        l.tags = QStringList{tag ? tag(rows[i]) : QString(), stripe(i)};
        lines.push_back(std::move(l));
    }
    t->model_()->set_lines(std::move(lines));
}

// Sorts by the text on show, not by the raw values. The last direction is kept per caption and
// survives a new fill(), so the next click on that column still reverses it.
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
        // Without its thousands commas "1,250.50" can be read as the number 1250.5. The displayed
        // cell is untouched.
        text.remove(QLatin1Char(','));
        const auto n = to_real(text);
        // NaN goes with the texts, because it compares false with everything and would break the
        // ordering the sort relies on.
        keys.push_back({n && !std::isnan(*n) ? Key{0, *n, {}} : Key{1, 0, text}, i});
    }
    // Numbers come before texts when ascending and after them when descending.
    auto less = [](const Key& a, const Key& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.group == 0) return a.n < b.n;
        return a.s < b.s;
    };
    // Descending swaps the two sides instead of reversing the result, so rows with equal keys keep
    // their present order in both directions.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return desc ? less(b.first, a.first) : less(a.first, b.first);
    });
    std::vector<TreeModel::Line> sorted;
    sorted.reserve(lines.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // Each index occurs once in keys, so no line is moved from twice. The stripe is then given
        // anew by position, or shaded rows would end up side by side.
        TreeModel::Line l = std::move(lines[keys[i].second]);
        l.tags.removeAll(QStringLiteral("odd"));
        l.tags.removeAll(QStringLiteral("even"));
        l.tags << stripe(i);
        sorted.push_back(std::move(l));
    }
    t->model_()->set_lines(std::move(sorted));
}

} // namespace rf
