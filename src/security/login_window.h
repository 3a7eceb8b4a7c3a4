#pragma once
// The login window: the owner's first password on the very first run; afterwards the role,
// the cashier's name and the password, with the lockout and the forgot-password paths.
#include <QDialog>
#include <QFrame>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace rf {

struct Ask;
class ClickLabel;

// A password entry that looks like a thin-bordered box, with a show/hide toggle.
class PasswordBox : public QFrame {
    Q_OBJECT
  public:
    explicit PasswordBox(QWidget* parent);
    QLineEdit* edit() const { return edit_; }
    ClickLabel* toggle() const { return toggle_; }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    QLineEdit* edit_;
    ClickLabel* toggle_;
};

class LoginWindow : public QDialog {
    Q_OBJECT
  public:
    // `ask` answers the forgot-password questions; the window's own message boxes when null.
    explicit LoginWindow(QWidget* parent = nullptr, Ask* ask = nullptr);
    ~LoginWindow() override;

    bool first_run() const { return first_; }
    QString role() const { return role_; }
    void select_role(const QString& role);
    QString cashier_name() const;
    void set_cashier_name(const QString& name);

    // The login action (the main button and Return) and the forgot-password link.
    void attempt();
    void forgot();

    QLineEdit* password_edit() const;
    QLineEdit* confirm_edit() const;
    QComboBox* cashier_box() const { return names_; }
    QWidget* cashier_row() const { return cashier_row_; }
    QString message() const;
    QPushButton* main_button() const { return go_; }
    // The role logged in, or none while the window is open or when it was closed.
    std::optional<QString> result_role() const { return result_; }

    // How a recovery code is shown and how the support reset opens; tests replace them.
    std::function<void(QWidget*, const QString& code, const QString& heading)> show_code;
    std::function<void(QWidget*)> support;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void build();
    void relayout();
    void paint_roles();
    void show_message(const QString& text);
    void shake();
    void first_attempt();
    void normal_attempt();

    Ask* ask_;
    std::unique_ptr<Ask> own_ask_;
    bool first_ = false;
    bool placed_ = false;
    int width_ = 0;
    QString role_;
    std::optional<QString> result_;
    QVBoxLayout* outer_ = nullptr;
    QFrame* card_ = nullptr;
    QList<ClickLabel*> segments_;
    QWidget* cashier_row_ = nullptr;
    QComboBox* names_ = nullptr;
    PasswordBox* pw_ = nullptr;
    PasswordBox* confirm_ = nullptr;
    QLabel* msg_ = nullptr;
    QLabel* logo_ = nullptr;
    int logo_size_ = 0; // the logo as shown; smaller on a short screen
    QPushButton* go_ = nullptr;
};

// Opens the login window over the (hidden) main window and waits: the role, or none.
std::optional<QString> login(QWidget* main);

} // namespace rf
