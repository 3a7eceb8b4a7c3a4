#pragma once
// The windows of the owner's recovery: the recovery-code window, a new code from the menu, and
// the support reset dialog.
#include "data/tone.h"

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace rf {

struct Ask;

// Shows a recovery code, selectable and copyable, until the window is closed.
class RecoveryCodeWindow : public QDialog {
    Q_OBJECT
  public:
    RecoveryCodeWindow(QWidget* parent, const QString& code, const QString& heading);
    QLineEdit* code_field() const { return code_; }
    QLabel* note() const { return note_; }
    QPushButton* copy_button() const { return copy_; }

  private:
    QLineEdit* code_;
    QLabel* note_;
    QPushButton* copy_;
};

void show_rc(QWidget* parent, const QString& code, const QString& heading);

// The owner's menu entry "إنشاء كود استرجاع جديد": the owner's password, a confirmation, a new
// code shown over `main`.
void renew_rc(Ask& ask, QWidget* main);

// The support service's chat: the phone number (the setting `sup_phone` when it holds digits,
// else the number built in with RAFOUN_SUPPORT_PHONE) and the chat link's host (setting
// `chat_host`).
QString support_phone();
QString chat_host();
// The request the owner sends: device code and challenge, with the shop's name when set.
QString reset_request(const QString& device, const QString& challenge);
// The chat link that opens a message with `text` to the support number.
QUrl chat_link(const QString& text);

// What the reset action did: a message for the dialog's line, or the new recovery code.
struct ResetOutcome {
    bool ok = false;
    QString message; // the refusal, empty on success
    QString code;    // the new recovery code on success
};
// Checks the support code and, when it holds, sets the new owner password, clears both locks,
// retires the challenge and issues a new recovery code. The caller shows the code, then writes
// the audit line.
ResetOutcome apply_reset(const QString& code, const QString& challenge, const QString& new_pw,
                         const std::function<bool(const QString&, const QString&)>& verify);

// The support reset dialog over the login window.
class SupportDialog : public QDialog {
    Q_OBJECT
  public:
    using Verify = std::function<bool(const QString& code, const QString& challenge)>;
    SupportDialog(QWidget* parent, const QString& device, const QString& challenge,
                  Verify verify = {});
    QLineEdit* code_edit() const { return code_; }
    QLineEdit* password_edit() const { return pw_; }
    QLabel* message() const { return msg_; }
    QString request() const { return request_; }
    // The new recovery code after a successful reset.
    QString new_code() const { return new_code_; }
    void reset();
    void copy_request();

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void show_message(const QString& text, Tone tone);

    QString challenge_;
    QString request_;
    Verify verify_;
    QLineEdit* code_;
    QLineEdit* pw_;
    QLabel* msg_;
    QString new_code_;
};

// Opens the support reset over `parent` (the login window), unless the reset key is locked;
// after a success shows the new recovery code over `parent`, then writes the audit line.
// `verify` replaces the signature check (tests).
void dev_reset(QWidget* parent, Ask& ask, SupportDialog::Verify verify = {});

} // namespace rf
