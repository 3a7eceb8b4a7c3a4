#pragma once
// The day close: the cash that should be in the drawer for a day or one user's shift, the count,
// its record and its printed summary on the receipt roll or A4; past closes printed again.
#include "ui/date_field.h"
#include "till/day_close.h"
#include "ui/page.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace rf {

struct Ask;
class Tree;

class DayCloseScreen : public Page {
    Q_OBJECT
  public:
    explicit DayCloseScreen(QWidget* parent, Ask* ask = nullptr);
    ~DayCloseScreen() override;

    void refresh() override;
    // Fills the users, computes the summary for the date and user in the fields and shows it
    // with the history; false when the date was refused.
    bool load();
    // Shows the difference for the counted cash, recomputing the expected cash first.
    void diff();
    void save() override;
    // The summary printed on the receipt roll (`paper` "80" or "58") or A4 ("a4").
    void print_summary(const QString& paper);
    void reprint_selected();

    DateField* date = nullptr;
    QComboBox* user = nullptr;
    QLineEdit* float_cash = nullptr;
    QLineEdit* counted = nullptr;
    QLineEdit* note = nullptr;
    QLabel* expected = nullptr;
    QLabel* difference = nullptr;
    QLabel* warning = nullptr;
    QLabel* span = nullptr; // a cashier's shift: from when to when
    QCheckBox* blind = nullptr; // the owner's only
    Tree* summary = nullptr;
    Tree* history = nullptr;

  private:
    bool blind_count() const;
    bool compute();
    QString receipt_paper() const;
    Ask& ask() { return *ask_; }

    Ask* ask_;
    std::unique_ptr<Ask> own_ask_;
    const bool cashier_;
    DaySums sums_;
    CloseScope scope_;
    QString computed_date_, computed_user_;
    bool auto_today_ = true; // the date field follows the calendar while untouched
};

void register_day_close_page();

} // namespace rf
