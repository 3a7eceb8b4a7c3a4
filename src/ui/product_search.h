#pragma once
// The product name search of the counter and its dialogs: an editable combo box over the shared
// catalogue that narrows on every key without a widget or a copy per product.
#include "codes/catalogue.h"
#include "ledger/labels.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QComboBox>

namespace rf {

// The entries of the products that match a typed text, drawn only when shown.
class CatalogueModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit CatalogueModel(const Catalogue& catalogue, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Lists the products whose entry contains `typed` (all when blank).
    void narrow(const QString& typed);
    // Narrows again by the last text when the catalogue changed since.
    void follow_catalogue();
    const std::vector<int>& shown() const { return shown_; }

  private:
    const Catalogue& catalogue_;
    std::vector<int> shown_;
    QString typed_;
    quint64 seen_version_ = ~quint64(0);
};

// Brings the catalogue up to date; when it reads the whole list (after a restore or an import)
// it reads beside a progress window. True when anything changed.
bool sync_catalogue(Catalogue& catalogue);

// The products screen's table: every product that matches the search, nine columns formatted
// only when a cell is drawn, sortable by any column.
class ProductTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { ID, CODE, NAME, CAT, UNIT, BUY_PRICE, SELL, QTY, MINQ };
    static const QStringList CAPTIONS;

    explicit ProductTableModel(const Catalogue& catalogue, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Lists the products whose code, name or category contains `typed` (all when blank), in
    // the chosen sort order (by category and name until a heading is clicked); `also`, the
    // product the text names by one of its codes, stands first when it is not among them.
    void narrow(const QString& typed, std::optional<qint64> also = std::nullopt);
    // Narrows again by the last text when the catalogue changed since.
    void follow_catalogue();

    const ProductRow& product_at(int row) const { return catalogue_.product(shown_[size_t(row)]); }
    // The row showing product `id`, or -1.
    int row_of(qint64 id) const;
    // The rows showing these products (those listed), in no particular order.
    std::vector<int> rows_of(const QList<qint64>& ids) const;
    // Whether a product is at or below its re-order level.
    static bool low(const ProductRow& p) { return p.qty <= p.minq; }

  private:
    void apply_sort();

    const Catalogue& catalogue_;
    std::vector<int> shown_;
    QString typed_;
    std::optional<qint64> also_;
    quint64 seen_version_ = ~quint64(0);
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

class ProductSearch : public QComboBox {
    Q_OBJECT
  public:
    explicit ProductSearch(QWidget* parent, Catalogue& catalogue = rf::catalogue());

    // Reads what changed in the catalogue and narrows the list again if needed; keeps the text.
    void sync();
    // The product whose entry is the current text, if any.
    const ProductRow* chosen() const;
    // The products matching the current text (all for a blank text), in name order.
    std::vector<int> matches() const;
    // Narrows the list to the current text, keeping the text and the cursor.
    void narrow();
    // Empties the text and lists every product again.
    void clear_search();
    // Sets the text to a product's entry.
    void choose(qint64 product_id);

    Catalogue& catalogue() const { return catalogue_; }
    CatalogueModel* list_model() const { return model_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Catalogue& catalogue_;
    CatalogueModel* model_;
};

} // namespace rf
