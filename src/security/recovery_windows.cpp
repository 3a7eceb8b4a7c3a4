/*
 * Runs the two ways to a new recovery code: the owner's menu entry, which asks for the password
 * and a confirmation, and the support reset, which takes a signed code from the support service.
 * In the reset, dev_reset opens SupportDialog with the device code and the stored challenge, the
 * dialog hands its input to apply_reset, and the resulting code travels back through new_code() to
 * show_rc. Settings carry the shared state: the hash in `rc`, the challenge in `reset_nonce`, and
 * failures counted under "reset". Both flows show the new code before they write their audit line.
 */
#include "security/recovery_windows.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/money.h"
#include "platform/browser.h"
#include "security/passwords.h"
#include "security/recovery.h"
#include "security/support_reset.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace rf {

namespace {

// Wrapped at the width the window gives it (about 420 design pixels in these windows).
QLabel* wrapped(const QString& text, QWidget* parent, const QString& css,
                Qt::Alignment align = Qt::AlignCenter) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(align);
    l->setStyleSheet(css);
    return l;
}

QLineEdit* code_box(const QString& text, QWidget* parent, int pt) {
    auto* e = new QLineEdit(text, parent);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->setLayoutDirection(Qt::LeftToRight); // a code reads left to right
    e->setStyleSheet(QStringLiteral("font-size:%1pt;font-weight:bold;").arg(pt));
    return e;
}

void prepare(QDialog* d, QWidget* parent, const QString& title, int w, int h) {
    Q_UNUSED(parent);
    d->setWindowTitle(title);
    d->setLayoutDirection(Qt::RightToLeft);
    d->setModal(true);
    d->resize(geo_size(w, h));
    d->setStyleSheet(QStringLiteral("QDialog{background:%1;}").arg(BG));
}

QWidget* top_of(QWidget* w) {
    // window() climbs to the top-level widget, so a dialog opened from a nested child belongs to
    // the whole window. A null parent stays null and gives a dialog without an owner.
    return w ? w->window() : nullptr;
}

// The fallback of chat_host when the setting is missing or is not a plain host name.
const QString DEFAULT_HOST = QStringLiteral("wa.me");

// The invisible right-to-left mark. reset_request puts it before its Arabic lines so that a
// program which takes a line's direction from its first strong character lays them out from the
// right.
const QChar RLM(0x200F);

} // namespace

// ---- the recovery-code window ----

RecoveryCodeWindow::RecoveryCodeWindow(QWidget* parent, const QString& code, const QString& heading)
    : QDialog(top_of(parent)) {
    prepare(this, parent, QStringLiteral("كود الاسترجاع"), 460, 270);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 16, 20, 14);
    lay->setSpacing(8);
    auto* head = wrapped(heading, this, QStringLiteral("font-size:10pt;"));
    head->setObjectName(QStringLiteral("heading"));
    lay->addWidget(head);
    code_ = code_box(code, this, 16);
    code_->setObjectName(QStringLiteral("code"));
    QFont big(font_family(), 16);
    // Matches the size and weight in code_box's style sheet, so that the width measured below fits
    // the text as drawn.
    big.setBold(true);
    // room for the code and a character more on each side
    code_->setMinimumWidth(QFontMetrics(big).horizontalAdvance(code + QStringLiteral("MM")) + 16);
    lay->addWidget(code_, 0, Qt::AlignHCenter);
    note_ = wrapped(QStringLiteral("اكتبه على ورقة أو صوّره واحتفظ بيه في مكان آمن بعيد عن الجهاز."),
                    this, QStringLiteral("color:#64748b;"));
    note_->setObjectName(QStringLiteral("note"));
    lay->addWidget(note_);
    lay->addStretch(1);
    auto* row = new QHBoxLayout;
    // The lambda holds its own copy of `code`: the constructor's parameter is a reference that may
    // be gone when the button is pressed.
    copy_ = make_button(this, QStringLiteral("نسخ الكود"), [this, code] {
        QApplication::clipboard()->setText(code);
        note_->setText(QStringLiteral("تم نسخ الكود"));
        note_->setStyleSheet(QStringLiteral("color:#047857;"));
    });
    copy_->setObjectName(QStringLiteral("copy"));
    auto* done = make_button(
        this, QStringLiteral("تم، حفظته"), [this] { accept(); }, QStringLiteral("Success"));
    done->setObjectName(QStringLiteral("done"));
    // Push buttons in a QDialog are autoDefault by themselves, and Enter would press one of them.
    // Switching it off keeps a stray Enter from closing the window before the code is written
    // down.
    for (QPushButton* b : {done, copy_})
        b->setAutoDefault(false);
    row->addStretch(1);
    row->addWidget(done);
    row->addWidget(copy_);
    row->addStretch(1);
    lay->addLayout(row);
}

void show_rc(QWidget* parent, const QString& code, const QString& heading) {
    // exec() returns when the window is closed, so a caller's next step, such as the audit line,
    // runs after the code was on screen.
    RecoveryCodeWindow w(parent, code, heading);
    w.exec();
}

void renew_rc(Ask& ask, QWidget* main) {
    const std::optional<QString> pw = ask.password(
        QStringLiteral("كود الاسترجاع"), QStringLiteral("اكتب كلمة سر صاحب المحل للتأكيد:"));
    // A cancelled prompt ends without a message; an empty or wrong password gets the error box
    // below.
    if (!pw) return;
    if (pw->isEmpty() || !check(*pw, QStringLiteral("pw"))) {
        ask.error(QStringLiteral("خطأ"), QStringLiteral("كلمة السر خاطئة"));
        return;
    }
    if (!ask.yes_no(
            QStringLiteral("تأكيد"),
            QStringLiteral("سيصدر كود استرجاع جديد، وسيُبطل الكود القديم. هل تريد المتابعة؟")))
        return;
    QString code;
    // issue_recovery_code stores the hash before it returns the code. When the write throws,
    // `code` is still empty and a code that was not saved is not displayed.
    try {
        code = issue_recovery_code();
    } catch (const DbError& e) {
        ask.error(QStringLiteral("خطأ"),
                  QStringLiteral("لم يتغير شيء، والكود القديم لا يزال صالحاً.\n") +
                      explain_db_error(e));
        return;
    }
    // The stored code is the only way back in: the owner sees it before anything else runs.
    show_rc(main, code,
            QStringLiteral("كود الاسترجاع الجديد. اكتبه واحتفظ بيه في مكان آمن (والقديم اتبطّل):"));
    audit_now(QStringLiteral("إنشاء كود استرجاع جديد"));
}

// ---- the support reset ----

QString support_phone() {
    // Signs and spaces are dropped, so "+12 34" becomes "1234". A setting without a digit counts
    // as not set.
    QString digits;
    for (QChar c : get(QStringLiteral("sup_phone")).value_or(QString()))
        if (c.isDigit()) digits += QChar(u'0' + c.digitValue()); // also Arabic-Indic digits
    // The shop's own setting overrides the number the program was built with.
    return digits.isEmpty() ? built_in_support_phone() : digits;
}

QString chat_host() {
    const QString h = get(QStringLiteral("chat_host")).value_or(QString()).trimmed().toLower();
    // Only a plain host name: the setting must not be able to point the link anywhere else.
    static const QRegularExpression ok(QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?"
                                                      "(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$"));
    return ok.match(h).hasMatch() ? h : DEFAULT_HOST;
}

QString reset_request(const QString& device, const QString& challenge) {
    QStringList lines;
    lines << RLM + QStringLiteral("أريد استرجاع كلمة سر صاحب المحل في برنامج رفون.");
    if (const auto shop = get(QStringLiteral("shop")))
        lines << RLM + QStringLiteral("اسم المحل: ") + *shop;
    // Each code stands on a line of its own, apart from its Arabic label, so text of opposite
    // directions is not mixed within one line.
    lines << RLM + QStringLiteral("كود الجهاز:") << left_to_right(device);
    lines << RLM + QStringLiteral("كود التحدي:") << left_to_right(challenge);
    return lines.join(u'\n');
}

// Percent-encoding turns the multi-line request into one query value: a line break becomes %0A,
// and an `&` or `#` in the shop's name cannot cut the text short.
QUrl chat_link(const QString& text) {
    // Without a number the chat program lets the owner pick the support contact.
    const QByteArray url = "https://" + chat_host().toLatin1() + '/' + support_phone().toLatin1() +
                           "?text=" + QUrl::toPercentEncoding(text);
    // The bytes are already encoded, so they are parsed as such; building the URL from a plain
    // string could treat the percent signs differently. StrictMode gives an invalid URL for
    // malformed input rather than repairing it.
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

ResetOutcome apply_reset(const QString& code, const QString& challenge, const QString& new_pw,
                         const std::function<bool(const QString&, const QString&)>& verify) {
    // Tested before the support code, so a password that is too short does not count as a failed
    // attempt.
    if (password_too_short(new_pw)) return {false, PASSWORD_TOO_SHORT, {}};
    // An empty `verify` selects the real signature check, with the built-in public key and this
    // computer's device code.
    const bool good = verify ? verify(code, challenge) : parse_reset(code, challenge);
    if (!good) {
        const int fails = lock_fail(QStringLiteral("reset"));
        return {false,
                QStringLiteral("الكود خاطئ أو لا يخص هذا الجهاز (%1/5)").arg(fail_step(fails)),
                {}};
    }
    // The password first: when it cannot be stored, the locks and the challenge stay as they
    // were and the same support code still works. The new recovery code last, right before it
    // is shown.
    set_password(new_pw, QStringLiteral("pw"));
    lock_clear(QStringLiteral("reset"));
    // The owner's login may be locked by the wrong guesses that led here; without this the new
    // password would have to wait for that lockout to end.
    lock_clear(OWNER);
    // reset_nonce() treats an empty value as no challenge, so the next request draws a new one and
    // the support code just used no longer matches.
    put(QStringLiteral("reset_nonce"), QString());
    return {true, {}, issue_recovery_code()};
}

// Lays out the three numbered steps from top to bottom: send the request, paste the answer, choose
// a password. request_ is composed once here, so the chat button and the copy button send the same
// text. challenge_ is kept because reset() must check the pasted code against the challenge that
// was shown.
SupportDialog::SupportDialog(QWidget* parent, const QString& device, const QString& challenge,
                             Verify verify)
    : QDialog(top_of(parent)), challenge_(challenge), request_(reset_request(device, challenge)),
      verify_(std::move(verify)) {
    prepare(this, parent, QStringLiteral("استرجاع كلمة السر عن طريق الدعم"), 480, 640);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 14, 24, 14);
    lay->setSpacing(4);
    auto line = [this, lay](const QString& text, const QString& css) {
        auto* l = new QLabel(text, this);
        l->setWordWrap(true);
        // AlignAbsolute means the physical right edge. Without it Qt mirrors AlignRight in a
        // right-to-left layout and the text would move to the left.
        l->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        l->setStyleSheet(css);
        lay->addWidget(l);
        return l;
    };
    const QString bold = QStringLiteral("font-weight:bold;font-size:11pt;");
    line(QStringLiteral("1) أرسل لنا هذه الرسالة (كود الجهاز + كود التحدي)"), bold);
    line(QStringLiteral("كود الجهاز"), QStringLiteral("color:#475569;"));
    auto* dev = code_box(device, this, 13);
    dev->setObjectName(QStringLiteral("device"));
    lay->addWidget(dev);
    line(QStringLiteral("كود التحدي"), QStringLiteral("color:#475569;"));
    auto* chal = code_box(challenge, this, 13);
    chal->setObjectName(QStringLiteral("challenge"));
    lay->addWidget(chal);
    lay->addSpacing(6);
    auto* chat = make_button(
        this, QStringLiteral("فتح واتساب وإرسال الطلب"),
        [this] {
            // When the link cannot be opened, the message line tells the owner to copy the
            // request, which the next button does.
            if (!platform::open_url(chat_link(request_)))
                show_message(QStringLiteral("تعذّر فتح المتصفح. انسخ رسالة الطلب وأرسلها بنفسك."), Tone::bad);
        },
        QStringLiteral("Success"));
    chat->setObjectName(QStringLiteral("chat"));
    auto* copy = make_button(this, QStringLiteral("نسخ رسالة الطلب"), [this] { copy_request(); });
    copy->setObjectName(QStringLiteral("copy"));
    lay->addWidget(chat);
    lay->addWidget(copy);
    auto* note =
        wrapped(QStringLiteral("مهم: لا تغلق البرنامج حتى يصلك الكود. إذا فتحت النافذة مرة "
                               "أخرى فستجد نفس كود التحدي."),
                this, QStringLiteral("color:#64748b;"));
    lay->addWidget(note);
    lay->addSpacing(8);
    line(QStringLiteral("2) الصق الكود الذي وصلك"), bold);
    code_ = new QLineEdit(this);
    code_->setObjectName(QStringLiteral("support_code"));
    code_->setAlignment(Qt::AlignCenter);
    code_->setLayoutDirection(Qt::LeftToRight);
    lay->addWidget(code_);
    lay->addSpacing(6);
    line(QStringLiteral("3) كلمة السر الجديدة لصاحب المحل (4 حروف أو أرقام على الأقل)"), bold);
    pw_ = new QLineEdit(this);
    pw_->setObjectName(QStringLiteral("new_password"));
    pw_->setAlignment(Qt::AlignCenter);
    pw_->setEchoMode(QLineEdit::Password);
    // Style sheets take the mask character as a decimal code point; 9679 is the filled circle
    // U+25CF.
    pw_->setStyleSheet(QStringLiteral("lineedit-password-character:9679;"));
    lay->addWidget(pw_);
    msg_ = wrapped({}, this, QStringLiteral("color:#c1121f;"));
    msg_->setObjectName(QStringLiteral("message"));
    // Two lines of height are reserved while the text is empty, so a message that appears does not
    // push the button below it down.
    msg_->setMinimumHeight(2 * QFontMetrics(msg_->font()).lineSpacing());
    lay->addWidget(msg_);
    lay->addStretch(1);
    auto* go = make_button(
        this, QStringLiteral("تغيير كلمة السر"), [this] { reset(); }, QStringLiteral("Success"));
    go->setObjectName(QStringLiteral("reset"));
    lay->addWidget(go);
    // With autoDefault off, a focused button leaves Enter to keyPressEvent, and the key runs the
    // reset instead of opening the chat or copying.
    for (QPushButton* b : {chat, copy, go})
        b->setAutoDefault(false);
    code_->setFocus();
}

void SupportDialog::show_message(const QString& text, Tone tone) {
    msg_->setText(text);
    msg_->setStyleSheet(QStringLiteral("color:%1;").arg(tone_color(tone)));
}

void SupportDialog::copy_request() {
    QApplication::clipboard()->setText(request_);
    show_message(QStringLiteral("تم نسخ الرسالة. الصقها وابعتها"), Tone::good);
}

// A Refusal, a database error and a result that is not ok leave the dialog open with a message, so
// the input can be corrected and sent again. On success the new code is put in new_code_ before
// accept(), because dev_reset reads it as soon as exec() returns.
void SupportDialog::reset() {
    ResetOutcome r;
    try {
        r = apply_reset(code_->text(), challenge_, pw_->text(), verify_);
    } catch (const Refusal& e) {
        show_message(e.msg, Tone::bad);
        return;
    } catch (const DbError& e) {
        show_message(QStringLiteral("تعذّر الحفظ في قاعدة البيانات:\n") + explain_db_error(e), Tone::bad);
        return;
    }
    if (!r.ok) {
        show_message(r.message, Tone::bad);
        return;
    }
    new_code_ = r.code;
    accept();
}

// Return and the keypad's Enter act like the reset button from whichever field has the focus.
// Other keys, Escape among them, keep QDialog's handling.
void SupportDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        reset();
        return;
    }
    QDialog::keyPressEvent(e);
}

void dev_reset(QWidget* parent, Ask& ask, SupportDialog::Verify verify) {
    // Asked before the dialog is built, so a locked key also creates no challenge.
    if (const int left = lock_left(QStringLiteral("reset")); left > 0) {
        ask.warn(QStringLiteral("استرجاع"), lockout_message(left));
        return;
    }
    // reset_nonce() hands back the stored challenge when there is one. Closing and reopening the
    // dialog therefore keeps a support code that is still on its way usable.
    SupportDialog d(parent, machine_code(), reset_nonce(), std::move(verify));
    if (d.exec() != QDialog::Accepted || d.new_code().isEmpty()) return;
    // As with a new code from the menu: shown before the audit line is written.
    show_rc(parent, d.new_code(),
            QStringLiteral(
                "تم تغيير كلمة السر. هذا هو كود الاسترجاع الجديد، احتفظ به (وقد أُبطل القديم):"));
    audit_now(QStringLiteral("استرجاع كلمة سر صاحب المحل عن طريق الدعم"));
}

} // namespace rf
