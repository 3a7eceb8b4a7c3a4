#pragma once
// The owner's windows for the accounts: the cashiers' names and passwords; the settings menu's
// password entries.
#include <QDialog>

class QLineEdit;

namespace rf {

struct Ask;
class Tree;

class CashiersDialog : public QDialog {
    Q_OBJECT
  public:
    CashiersDialog(QWidget* parent, Ask& ask);
    void reload();
    // "إضافة / تغيير كلمة السر" and "حذف", on what the fields and the selection hold.
    void save();
    void remove();

    QLineEdit* name = nullptr;
    QLineEdit* password = nullptr;
    Tree* list = nullptr;

  private:
    Ask& ask_;
};

// The settings menu's "cashiers", "user_pw" and "chg_pw".
void register_account_actions();

} // namespace rf
