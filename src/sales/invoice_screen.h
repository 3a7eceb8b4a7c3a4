#pragma once
// The one invoice screen for the four kinds: cart, scanning, parties, totals and saving.
#include "ui/date_field.h"
#include "codes/codes.h"
#include "ledger/cart.h"
#include "sales/entry.h"
#include "sales/held.h"
#include "ui/page.h"

#include <QHash>
#include <QWidget>
#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QVBoxLayout;

namespace rf {

struct Ask;
class ProductSearch;
class Tree;

class InvoiceScreen : public Page {
    Q_OBJECT
  public:
    // `ask` answers the questions of saving and scanning; the screen's own message boxes when
    // none is given.
    InvoiceScreen(QWidget* parent, const QString& kind, Ask* ask = nullptr);
    ~InvoiceScreen() override;

    void refresh() override;
    bool is_sales() const override { return true; }
    // After a save only the sold products changed: the shared catalogue re-reads just those,
    // so the counter is ready for the next scan at once.
    void refresh_after_save();
    void save() override;
    // A cart in progress is held (with its audit line) and the screen emptied.
    bool park_unsaved() override;
    bool has_unsaved() const override { return !cart.empty(); }
    // "⏸ تعليق": the cart parked with its audit line; the screen is emptied only after that.
    virtual void hold();
    // "▶ استرجاع": one held invoice taken back, chosen from a list when there are several.
    virtual void resume();
    // The list of held invoices with "استرجاع" and "حذف"; the chosen one, or none.
    virtual std::optional<qint64> pick_held();
    // Takes a held invoice back into the empty screen.
    void load_held(qint64 id);
    // What the screen holds now, as a held invoice.
    HeldInvoice held_now() const;
    // Prints the last invoice saved on this screen again, or else the newest of its kind.
    void reprint_last();
    // Where every action that is not typing ends, so the next scan is a scan.
    void back_to_barcode();
    void show_cart(std::optional<int> row = std::nullopt); // redraws the cart and the side panel
    void update_change();
    void quick_amount(const QString& value);
    void clear_cart();
    void reset();
    std::optional<int> selected_line() const;

    void scan(bool repeat = false);
    void narrow_search();
    void price_entered();
    void pick();
    void add();
    void edit_quantity();
    void step_quantity(double step);
    void remove();
    void show_status(const QString& text, Tone tone);
    std::optional<qint64> party_id() const;
    // CUSTOMERS on the customer side, SUPPLIERS on the supplier side
    QString party_kind() const;
    std::optional<double> party_balance() const;
    // a return that names its sale is taxed at that sale's rate; none for the shop's own
    std::optional<double> return_rate() const;
    // the cart's figures at that rate
    Totals invoice_totals() const;
    // The original invoice was typed or corrected: lines at the counter's price take the price
    // under the sale it names now, said on the status line.
    void follow_original();
    void update_balance();
    void new_party(const std::function<void()>& done = {});
    void pick_customer(const std::function<void()>& after = {});

    // The simple mode's own actions.
    // A product picked by name goes to the cart at once: one piece, or the weight typed on the
    // number pad for a product sold by weight.
    void pick_add();
    // A tap on a quantity cell opens the number pad for that line.
    void row_click(const QModelIndex& index);
    // The customer strip follows the chosen party; `balance_words` as the balance label shows it.
    void update_customer_strip(const QString& balance_words);
    // Back to the cash customer, and the keyboard to the scanner.
    void to_cash();
    // Chooses the payment method and paints its button chosen.
    void set_method(const QString& method_name);
    // A method button: a payment other than cash pays the whole total, so no change shows.
    void choose_method(const QString& method_name);

    const QString kind;
    const bool faces_customer;
    const bool simple;
    Cart cart;

    // The widgets, named for tests and for the later parts of the screen.
    QComboBox* party = nullptr;
    QLabel* balance_label = nullptr;
    DateField* date = nullptr;
    QLineEdit* note = nullptr;
    QLineEdit* original_field = nullptr;
    QLineEdit* barcode = nullptr;
    QLabel* status = nullptr;
    ProductSearch* search = nullptr;
    QLineEdit* qty = nullptr;
    QLineEdit* price = nullptr;
    Tree* table = nullptr;
    QLabel* count = nullptr;
    QLabel* total_heading = nullptr;
    QLabel* total_label = nullptr;
    QLineEdit* discount_field = nullptr;
    QComboBox* method = nullptr;
    QLineEdit* received_field = nullptr;
    QLabel* change = nullptr;
    QCheckBox* keep_change_box = nullptr;
    QLabel* last_save = nullptr;
    QComboBox* receipt = nullptr;
    QPushButton* resume_btn = nullptr;
    QPushButton* save_btn = nullptr;
    // the simple mode's customer strip and method buttons
    QLabel* customer_label = nullptr;
    QPushButton* to_cash_btn = nullptr;
    std::vector<QPushButton*> method_buttons;

  protected:
    // The places where the screen leaves itself: overridden by tests.
    virtual void bell();
    virtual std::optional<qint64> quick_add_dialog(const QString& code, const QString& name,
                                                   bool stock);
    virtual std::optional<qint64> link_dialog(const QString& code);
    virtual bool print(qint64 id, bool direct); // false when direct printing did not happen
    // The simple mode's number pad: the new quantity, or none.
    virtual std::optional<double> qty_pad(const QString& name, double current);
    bool eventFilter(QObject* o, QEvent* e) override;

    Ask& ask();

  private:
    void build();
    void build_top_row();     // party, balance, date, note, the sale a return refers to
    void build_barcode_bar(); // the barcode field and the status line
    void build_search_row();  // search by name, quantity, price, add
    QVBoxLayout* build_cart_area();
    QFrame* build_side_panel();
    void build_customer_strip(); // the simple mode's customer strip
    // Runs one user action: an error ends only the action, with its message, and the cursor
    // goes back to the barcode field.
    void run(const std::function<void()>& action);
    std::optional<double> ask_qty(const QString& name, double current);
    // Return in a field other than the barcode field: a product code that the scanner typed at
    // its end goes to the cart as a scan and the field keeps what was typed before it.
    // `sensible` says whether the field's text makes sense as it stands: then only a tail of
    // barcode length counts as a scan.
    bool take_stray_scan(QLineEdit* field, bool sensible, const QString& emptied = {});
    void received_entered();
    void figure_enter(QLineEdit* field, double max, const QString& emptied);
    void discount_entered();
    void text_enter(QLineEdit* field);
    // The invoice date follows the ledger's day until someone types another one.
    void follow_ledger_date();
    // After direct printing the browser may take the keyboard: take it back for the counter.
    void keep_counter_focus();
    void print_saved(qint64 id, bool direct);
    // Smaller type and spacing where the page is short (a small screen, or 125%).
    void apply_density(bool compact);
    // The point size of the change label for the size its text asks for.
    int change_points(int wanted) const;
    void resizeEvent(QResizeEvent* e) override;
    bool compact_ = false;
    // the simple mode's big buttons, with the style each has on a short page
    std::vector<std::pair<QPushButton*, QString>> big_buttons_;
    // a payment by card in the simple mode: the received amount is the total as it changes
    bool received_follows_total_ = false;
    // whether paying by this method makes the received amount follow the total
    bool received_follows(const QString& method_name) const;
    QPushButton* remove_btn_ = nullptr;
    QPushButton* edit_btn_ = nullptr;
    QLabel* discount_caption_ = nullptr;
    QLabel* method_caption_ = nullptr;
    QLabel* received_caption_ = nullptr;
    QBoxLayout* root_layout_ = nullptr;
    QBoxLayout* bar_layout_ = nullptr;
    QBoxLayout* side_layout_ = nullptr;
    QString auto_date_;
    // the original invoice the cart's prices follow, as last typed
    QString priced_for_;
    qint64 last_saved_ = 0;
    double default_price(const ProductRow& p) const;
    const ProductRow* entered_product() const;
    void after_new_product(const QtyCode& qc, qint64 id, bool repeat);
    void select_party(std::optional<qint64> id);
    void load_parties();

    std::unique_ptr<Ask> own_ask_;
    Ask* ask_;
    // the parties as last read, in the order they were added: the box is sorted and filled again
    // only when they differ
    std::vector<std::pair<qint64, QString>> parties_read_;
};

// Puts the four invoice kinds into the main window's navigation.
void register_invoice_pages();

} // namespace rf
