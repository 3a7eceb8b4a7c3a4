#pragma once
// The owner's shop settings: eight tabs and one save, the scale rules with their try-out, the
// backup buttons; and the daily reminder about the copy outside the computer.
#include "shop_settings/shop_settings.h"
#include "codes/scale_rows.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace rf {

struct Ask;

class SettingsDialog : public QDialog {
    Q_OBJECT
  public:
    // `ask` answers the questions (tests); the dialog's own message boxes when none is given.
    explicit SettingsDialog(QWidget* parent, Ask* ask = nullptr);
    ~SettingsDialog() override;

    // The form as it stands (text still in the category and method fields included).
    ShopForm form() const;
    // Checks, asks what must be asked, writes; true when the settings were saved (then the
    // dialog is accepted).
    bool save();
    // The owner asked to restore a backup: the dialog closed for it.
    bool restore_asked() const { return restore_asked_; }

    // What the tabs hold, named for tests.
    QTabWidget* tabs = nullptr;
    QPushButton* save_button = nullptr;
    QLineEdit* shop = nullptr;
    QComboBox* business = nullptr;
    QLineEdit* category_entry = nullptr;
    QListWidget* categories = nullptr;
    QComboBox* currency_preset = nullptr;
    QLineEdit* cur_name = nullptr;
    QLineEdit* cur_sym = nullptr;
    QComboBox* cur_dec = nullptr;
    QLabel* currency_sample = nullptr;
    QCheckBox* tax_on = nullptr;
    QLineEdit* tax_name = nullptr;
    QLineEdit* tax_rate = nullptr;
    QRadioButton* tax_added = nullptr;
    QRadioButton* tax_included = nullptr;
    QLineEdit* tax_no = nullptr;
    QLabel* tax_sample = nullptr;
    QComboBox* method_entry = nullptr;
    QListWidget* methods = nullptr;
    QCheckBox* scale_on = nullptr;
    QComboBox* scale_preset = nullptr;
    struct ScaleRowWidgets {
        QLineEdit* prefixes;
        QLineEdit* code_len;
        QLineEdit* val_len;
        QComboBox* mode;
        QComboBox* dec;
    };
    std::array<ScaleRowWidgets, 3> scale_rows{};
    QLineEdit* scale_try = nullptr;
    QLabel* scale_result = nullptr;
    QComboBox* paper = nullptr;
    QLineEdit* footer = nullptr;
    QLineEdit* max_discount = nullptr;
    QLineEdit* max_expense = nullptr;
    QLineEdit* reorder_level = nullptr;
    QCheckBox* simple_cashier = nullptr;
    QCheckBox* tax_qr = nullptr;
    QLineEdit* quick_amounts = nullptr;
    QLineEdit* backup2 = nullptr;
    QPushButton* backup_now = nullptr;

    ScaleRows typed_scale_rows() const;
    void add_categories();
    void add_methods();
    void try_scale();
    void scale_example_code();
    void backup_now_clicked();

  private:
    QWidget* shop_tab();
    QWidget* currency_tab();
    QWidget* tax_tab();
    QWidget* methods_tab();
    QWidget* scale_tab();
    QWidget* printing_tab();
    QWidget* limits_tab();
    QWidget* backup_tab();
    void draw_currency_sample();
    void draw_tax_sample();
    Ask& ask();

    std::unique_ptr<Ask> own_ask_;
    Ask* ask_;
    bool restore_asked_ = false;
};

} // namespace rf
