#pragma once
// The expenses page: the owner records expenses of any day and reads a period with its total;
// a cashier records today's expenses in his name and sees his own of today.
#include "ui/date_field.h"
#include "ui/page.h"

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace rf {

struct Ask;
class Tree;

class ExpensesScreen : public Page {
    Q_OBJECT
  public:
    explicit ExpensesScreen(QWidget* parent, Ask* ask = nullptr);
    ~ExpensesScreen() override;

    void refresh() override;
    // Refills the list and the total; false when the owner's period was refused.
    bool load();
    void add();
    void remove();

    DateField* date = nullptr; // the owner's only
    QComboBox* cat = nullptr;
    QLineEdit* amount = nullptr;
    QLineEdit* note = nullptr;
    DateField* from = nullptr; // the owner's only
    DateField* to = nullptr;   // the owner's only
    Tree* table = nullptr;
    QLabel* total = nullptr;

  private:
    void owner_ui();
    void cashier_ui();
    Ask& ask() { return *ask_; }

    Ask* ask_;
    std::unique_ptr<Ask> own_ask_;
    const bool cashier_;
};

void register_expenses_page();

} // namespace rf
