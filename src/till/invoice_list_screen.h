#pragma once
// The owner's register of invoices: a period, a kind and a search over saved and voided
// invoices a page at a time, reprints marked as copies, the lines of an invoice, and voids.
#include "ui/date_field.h"
#include "till/invoice_list.h"
#include "ui/page.h"

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace rf {

struct Ask;
class Tree;

class InvoiceListScreen : public Page {
    Q_OBJECT
  public:
    explicit InvoiceListScreen(QWidget* parent, Ask* ask = nullptr);
    ~InvoiceListScreen() override;

    void refresh() override;
    // Reads the filter and shows its first page; false when the period was refused.
    bool load();
    void show_page(int page);
    void choose_period(QuickPeriod p);
    std::optional<qint64> selected_invoice() const;
    void print_selected(bool direct = false);
    void void_selected();
    void show_lines();

    int page_number() const { return page_; }
    // Tests look at the lines window here instead of waiting in it.
    std::function<void(QDialog*)> show_lines_hook;
    int page_count() const;

    QComboBox* kind = nullptr;
    DateField* from = nullptr;
    DateField* to = nullptr;
    QLineEdit* search = nullptr;
    Tree* table = nullptr;
    QLabel* totals = nullptr;
    QLabel* pages = nullptr;
    QPushButton* previous = nullptr;
    QPushButton* next = nullptr;
    QTimer* search_pause = nullptr;

  private:
    bool voided_view() const;
    Ask& ask() { return *ask_; }

    Ask* ask_;
    std::unique_ptr<Ask> own_ask_;
    InvoiceFilter shown_;
    qint64 count_ = 0;
    int page_ = 0;
    // the period follows the calendar while it is the untouched "today"
    bool period_is_today_ = true;
};

void register_invoice_list_page();

} // namespace rf
