#pragma once
// The striped, sortable tables of every screen. Rows are kept as display text in a model,
// so a table of 100,000 rows fills without a widget per cell.
#include "data/db.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>

namespace rf {

// The shading of every other row and the text colour of a product at or below its re-order level.
inline const QColor ODD_ROW_COLOR(0xf3, 0xf6, 0xfb);
inline const QColor LOW_TEXT_COLOR(0xc1, 0x12, 0x1f);

class TreeModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    struct Line {
        QStringList cells; // displayed text
        Row values;        // the values as read, for the screens' own use
        QStringList tags;  // the row's tag and its odd/even stripe
    };

    explicit TreeModel(QStringList captions, QObject* parent = nullptr);
    int rowCount(const QModelIndex& = {}) const override { return int(lines_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return int(captions_.size()); }
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    void set_lines(std::vector<Line> lines);
    const std::vector<Line>& lines() const { return lines_; }
    std::vector<Line>& lines_mut() { return lines_; }
    void refresh_all();
    const QStringList& captions() const { return captions_; }
    // Text colour of a tag; `low` is red unless a screen says otherwise.
    QHash<QString, QColor> fg;

  private:
    QStringList captions_;
    std::vector<Line> lines_;
};

// Lays out a cell that holds no right-to-left letter as a left-to-right line, so a negative
// figure, a date or a code reads the same inside an Arabic table as anywhere else.
class CellDirection : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // A cell cut short by a narrow column shows its whole text as a tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// A table of the shop's screens: one column (by default the widest as designed) takes the room
// the others leave, so the rows reach the scroll bar at every window size. Where the columns as
// set need more than the table's width, the growing column gives up its room down to its least,
// then the others give up theirs alike, none narrower than its heading or its own least, so every
// heading reads whole without a sideways scroll (a long cell is cut short; its tooltip holds it
// whole). A cell without Arabic letters (a figure, a date, a code) is laid out left to right, so
// "-295.10" keeps its sign in front.
class TableView : public QTreeView {
    Q_OBJECT
  public:
    explicit TableView(QWidget* parent);
    // The column that grows; never narrower than `least` (its width as set when not given).
    void set_stretch_column(int column, int least = -1);
    int stretch_column() const { return stretch_column_; }
    // Takes the widest visible column as the one that grows, down to two thirds of its width.
    void stretch_widest_column();
    // A column never narrower than `least` besides its heading (a code read whole); 0 for none.
    void set_least_width(int column, int least);
    // The width a column's heading takes whole in the header's font, with the section's padding.
    int heading_width(int column) const;

  protected:
    void updateGeometries() override;

  private:
    int width_as_set(int column) const;
    void fit_columns();
    QList<int> widths_as_set_; // by column, as the screen or the person set them; -1 never set
    QList<int> least_widths_;  // by column, beside the heading's
    int stretch_column_ = -1;
    int least_width_ = 0;
    bool fitting_ = false;
};

class Tree : public TableView {
    Q_OBJECT
  public:
    Tree(QWidget* parent, const QStringList& captions);
    TreeModel* model_() const { return model_ptr; }
    int rows() const { return model_ptr->rowCount(); }
    // The values of a row as filled, or of the selected row; empty when none.
    Row row_values(int row) const;
    Row selected() const;
    int selected_index() const;
    QString cell(int row, int col) const;
    QStringList tags(int row) const;

    QHash<QString, bool> descending; // the last direction of each column, by caption

  private:
    TreeModel* model_ptr;
};

using TagFn = std::function<QString(const Row&)>;

Tree* make_tree(QWidget* parent, const QStringList& captions, const QList<int>& widths = {},
                int visible_rows = 12, const QString& style = {});
void fill(Tree* t, const Rows& rows, const TagFn& tag = {});
// The width of a column that shows a 13-digit code whole in a font of `points`, with the cell's
// padding.
int code_column_width(QFont font, int points);
// The stripe tag of the row at `i`: "odd" rows are shaded.
QString stripe(size_t i);
void sort_tree(Tree* t, const QString& caption);

} // namespace rf
