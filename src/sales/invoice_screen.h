#pragma once
// The one invoice screen for the four kinds: cart, scanning, parties, totals and saving.
#include "codes/codes.h"
#include "ledger/cart.h"
#include "sales/entry.h"
#include "ui/page.h"

#include <QHash>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStringListModel;

namespace rf {

struct Ask;
class Tree;

class Invoice : public Page {
    Q_OBJECT
  public:
    // `ask` answers the questions of saving and scanning; the screen's own message boxes when
    // none is given.
    Invoice(QWidget* parent, const QString& kind, Ask* ask = nullptr);
    ~Invoice() override;

    void refresh() override;
    bool is_sales() const override { return true; }
    // After a save only the sold products' stock changed: those entries are re-read instead
    // of the whole catalogue, so the counter is ready for the next scan at once.
    void refresh_after_save(const Cart& saved);
    void save() override;
    void show_(std::optional<int> row = std::nullopt); // redraws the cart and the side panel
    void calc();
    void quick(const QString& value);
    void clear_cart();
    void reset();
    std::optional<int> cur() const;

    void scan(bool repeat = false);
    void filt();
    void pr_enter();
    void pick();
    void add();
    void editq();
    void bump(double step);
    void remove();
    void say(const QString& text, const QString& color);
    std::optional<qint64> party_id() const;
    std::optional<double> bal_now() const;
    void upd_bal();
    void new_party(std::function<void()> done = {});
    void pick_customer(std::function<void()> after = {});

    const QString kind;
    const bool cust_side;
    const bool simple;
    Cart cart;

    // The widgets, named for tests and for the later parts of the screen.
    QComboBox* party = nullptr;
    QLabel* bal_label = nullptr;
    QLineEdit* date = nullptr;
    QLineEdit* note = nullptr;
    QLineEdit* orig = nullptr;
    QLineEdit* barcode = nullptr;
    QLabel* status = nullptr;
    QComboBox* search = nullptr;
    QLineEdit* qty = nullptr;
    QLineEdit* price = nullptr;
    Tree* table = nullptr;
    QLabel* count = nullptr;
    QLabel* tot_caption = nullptr;
    QLabel* tot = nullptr;
    QLineEdit* disc = nullptr;
    QComboBox* method = nullptr;
    QLineEdit* recv = nullptr;
    QLabel* change = nullptr;
    QCheckBox* keep = nullptr;
    QLabel* last_save = nullptr;
    QComboBox* receipt = nullptr;
    QPushButton* resume_btn = nullptr;
    QPushButton* save_btn = nullptr;

    // What the screen knows of the products, as loaded by refresh.
    std::vector<ProdRow> prods;
    QStringList entries;
    QHash<QString, int> by_entry;
    QHash<qint64, int> by_id;

  protected:
    // The places where the screen leaves itself: overridden by tests.
    virtual void bell();
    virtual std::optional<qint64> quick_add_dialog(const QString& code, const QString& name,
                                                   bool stock);
    virtual std::optional<qint64> link_dialog(const QString& code);
    virtual std::optional<double> ask_qty(const QString& name, double current);
    virtual bool print(qint64 id, bool direct); // false when direct printing did not happen
    virtual void hold() {}
    virtual void resume() {}
    bool eventFilter(QObject* o, QEvent* e) override;

    Ask& ask();

  private:
    void build();
    double default_price(const ProdRow& p) const;
    const ProdRow* entry_prod() const;
    void after_new_product(const QtyCode& qc, qint64 id, bool repeat);
    void select_party(std::optional<qint64> id);
    void load_parties();
    static QString entry_text(const ProdRow& p);

    std::unique_ptr<Ask> own_ask_;
    Ask* ask_;
    QStringListModel* search_model_ = nullptr;
    QSortFilterProxyModel* search_proxy_ = nullptr;
};

// Puts the four invoice kinds into the main window's navigation.
void register_invoice_pages();

} // namespace rf
