#pragma once
// The customers and suppliers pages: the parties of one kind with their balances and a search,
// payments with their corrections, the profile and the printable account statement.
#include "sales/party_dialogs.h"
#include "ui/page.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QTimer;

namespace rf {

struct Ask;
struct Statement;
class Tree;

// Opens the payment dialog; tests put their own answer here.
using PaymentInputFn = std::function<std::optional<PaymentInput>(
    QWidget* parent, const QString& title, const QString& amount, const QString& method,
    bool details)>;

class PartiesScreen;

class PaymentsWindow;
class StatementWindow;

class PartiesScreen : public Page {
    Q_OBJECT
  public:
    // `kind` is "c" for the customers page, "s" for the suppliers page. `ask` answers the
    // screen's questions; its own message boxes when none is given.
    PartiesScreen(QWidget* parent, const QString& kind, Ask* ask = nullptr);
    ~PartiesScreen() override;

    void refresh() override;
    // The profile and statement windows close before the window is rebuilt for another user.
    bool park_unsaved() override;

    // Lists the parties matching the search now, keeping the selection.
    void load();
    void pick();
    void add();
    void update();
    void remove();
    void payment();
    void payments_list();
    // The profile or the statement of a party (the selected one when none is given); the
    // window opened, or none.
    QDialog* profile(std::optional<qint64> party = {});
    StatementWindow* open_statement(std::optional<qint64> party = {});

    std::optional<qint64> selected_id() const;
    void select_id(std::optional<qint64> id);
    // The profile and statement windows still open.
    QList<QDialog*> open_windows() const;
    const QString& kind() const { return kind_; }
    Ask& ask() { return *ask_; }
    bool owner_only(const QString& refusal);

    PaymentInputFn payment_input;

    QLineEdit* search = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* phone = nullptr;
    QLineEdit* note = nullptr;
    QLineEdit* opening = nullptr;
    Tree* table = nullptr;
    QLabel* totals = nullptr;
    QTimer* search_pause = nullptr;

  private:
    void build_form();
    void build_table();
    void show_totals();
    void keep(QDialog* window);
    void back_to_search();
    // "اختر الاسم من الجدول أولاً." under `title` when nothing is selected.
    std::optional<qint64> chosen(const QString& title);

    const QString kind_;
    Ask* ask_;
    std::unique_ptr<Ask> own_ask_;
    QList<QPointer<QDialog>> windows_;
};

void register_parties_pages();

} // namespace rf
