#pragma once
// The products page: the whole catalogue with search, the form that adds and edits a product,
// stock counts, deletion, extra barcodes, the stock card and barcode labels. For a cashier the
// same page is a price look-up.
#include "products/products.h"
#include "ui/page.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeView;

namespace rf {

class TableView;

struct Ask;
class ProductTableModel;

class ProductsScreen : public Page {
    Q_OBJECT
  public:
    // `ask` answers the screen's questions; its own message boxes when none is given.
    explicit ProductsScreen(QWidget* parent, Ask* ask = nullptr);
    ~ProductsScreen() override;

    void refresh() override;

    // Lists the products matching the search text now (the search field waits for a pause);
    // returns the product the text names by one of its codes, if any.
    std::optional<qint64> load();
    // What Return in the search field does: a code scanned or typed there finds its product
    // by any of its codes and picks it; other text lists its matches at once.
    void search_now();
    void pick();
    void clear();
    void add();
    void update();
    void remove();
    void adjust();
    void labels();
    void remove_barcode();
    void stock_card();

    // "استيراد من Excel": a spreadsheet read, previewed, and imported in one transaction.
    void import_file();
    // "نموذج Excel": the template saved as .xlsx or CSV where the user chooses.
    void write_template();

    // The product the form was loaded from, if any.
    std::optional<qint64> loaded_id() const { return loaded_id_; }
    // The ids of the selected rows, in the table's order.
    QList<qint64> selected_ids() const;
    // Selects the rows of these products (those that are listed), without refilling the form.
    void select_ids(const QList<qint64>& ids);
    Ask& ask() { return *ask_; }

    // The widgets, named for tests.
    QLineEdit* search = nullptr;
    QLineEdit* code = nullptr;
    QLineEdit* name = nullptr;
    QComboBox* cat = nullptr;
    QComboBox* unit = nullptr;
    QLineEdit* buy = nullptr;
    QLineEdit* sell = nullptr;
    QLineEdit* minq = nullptr;
    QLineEdit* qty = nullptr;
    QLabel* editing = nullptr;
    QComboBox* barcodes = nullptr;
    TableView* table = nullptr;
    ProductTableModel* model = nullptr;
    QTimer* search_pause = nullptr;

  private:
    void build_form();
    void build_lookup();
    void build_table();
    ProductFields typed() const;
    void fill_form(const ProductFields& f);
    void show_loaded(qint64 id);
    void fill_barcodes();
    // Reads the changes since the last look and lists again, keeping the selection.
    void reload();
    bool owner_only(const QString& refusal);
    void back_to_search();

    Ask* ask_;
    std::unique_ptr<Ask> own_ask_;
    const bool cashier_;
    std::optional<qint64> loaded_id_;
    ProductFields loaded_;
    int sorted_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

void register_products_page();

} // namespace rf
