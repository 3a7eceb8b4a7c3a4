#pragma once
// The product name search of the counter and its dialogs: an editable combo box over the shared
// catalogue that narrows on every key without a widget or a copy per product.
#include "codes/catalogue.h"

#include <QAbstractListModel>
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

class ProductSearch : public QComboBox {
    Q_OBJECT
  public:
    explicit ProductSearch(QWidget* parent, Catalogue& catalogue = rf::catalogue());

    // Reads what changed in the catalogue and narrows the list again if needed; keeps the text.
    void sync();
    // The product whose entry is the current text, if any.
    const ProdRow* chosen() const;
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
