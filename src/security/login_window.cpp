/*
 * Runs the login as one modal window that ends with a role or with nothing. Whether the setting pw
 * exists is read once at construction and decides which form is built: the owner's first password
 * with a confirmation, or the role, cashier name and password. The button and Return both lead to
 * attempt(), which hands over to first_attempt() or normal_attempt(); these set result_ just
 * before accept(), and login() reads it once exec() returns. The forgotten-password path changes
 * the stored password but logs nobody in. Choosing a role repaints the segments, shows or hides
 * the cashier row and measures the window again.
 */
#include "security/login_window.h"

#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "security/accounts.h"
#include "security/passwords.h"
#include "security/recovery.h"
#include "security/recovery_windows.h"
#include "ui/ask_dialogs.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace rf {

namespace {

// The order matters: paint_roles() matches ROLES[i] with segments_[i], and build() fills segments_
// to agree with it.
const QStringList ROLES = {OWNER, KEEPER,
                           CASHIER};

// Scales a design measure to the display and drops the fraction: at a scale of 1.25, px(9) is 11,
// not 11.25.
int px(double v) {
    return int(v * session().display_scale);
}

// AlignAbsolute keeps the text at the physical right edge; without it Qt mirrors AlignRight to the
// left in this right-to-left window.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    l->setContentsMargins(0, 0, 0, 4);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:10pt;").arg(MUTED));
    return l;
}

} // namespace

// ---- password box ----

PasswordBox::PasswordBox(QWidget* parent) : QFrame(parent) {
    // The style rules at the end of the constructor select the two frames by these object names,
    // so the colours do not spread to the labels and the entry inside.
    setObjectName(QStringLiteral("pwbox"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1); // the frame's colour shows as a thin border
    auto* inner = new QFrame(this);
    inner->setObjectName(QStringLiteral("pwinner"));
    outer->addWidget(inner);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(4);
    // A white twin of the toggle on the right keeps the entry's text centred.
    auto* twin = new QLabel(QStringLiteral("إظهار"), inner);
    twin->setStyleSheet(QStringLiteral("color:white;background:white;font-size:9pt;"));
    edit_ = new QLineEdit(inner);
    edit_->setObjectName(QStringLiteral("password"));
    edit_->setAlignment(Qt::AlignCenter);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setStyleSheet(
        QStringLiteral("QLineEdit{border:none;background:white;color:%1;font-size:14pt;"
                       "padding:%2px 0;lineedit-password-character:9679;}")
            .arg(INK)
            .arg(px(9)));
    toggle_ = new ClickLabel(QStringLiteral("إظهار"), inner);
    toggle_->setObjectName(QStringLiteral("toggle"));
    toggle_->setStyleSheet(QStringLiteral("color:%1;background:white;font-size:9pt;").arg(MUTED));
    // Both words are measured and the wider one sets the width, so the row does not shift when the
    // toggle changes its text.
    const int w =
        std::max(QFontMetrics(toggle_->font()).horizontalAdvance(QStringLiteral("إظهار")),
                 QFontMetrics(toggle_->font()).horizontalAdvance(QStringLiteral("إخفاء")));
    twin->setFixedWidth(w + 6);
    toggle_->setFixedWidth(w + 6);
    // right to left: the twin at the right edge, the toggle at the left
    row->addWidget(twin);
    row->addWidget(edit_, 1);
    row->addWidget(toggle_);
    connect(toggle_, &ClickLabel::clicked, this, [this] {
        // The echo mode itself is the only record of the state. The label names what the next
        // click will do, so a password that was hidden is now shown under the word for hiding.
        const bool hidden = edit_->echoMode() == QLineEdit::Password;
        edit_->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        toggle_->setText(hidden ? QStringLiteral("إخفاء") : QStringLiteral("إظهار"));
    });
    setStyleSheet(
        QStringLiteral("QFrame#pwbox{background:%1;} QFrame#pwinner{background:white;}").arg(LINE));
    // The focus belongs to the line edit, not to this frame, so the border colour has to follow
    // the entry's events.
    edit_->installEventFilter(this);
}

// A new style sheet replaces the old one whole, so the white rule for the inner frame is repeated
// with each border colour. Returning false lets the entry handle its own focus change.
bool PasswordBox::eventFilter(QObject* o, QEvent* e) {
    if (o == edit_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        setStyleSheet(
            QStringLiteral("QFrame#pwbox{background:%1;} QFrame#pwinner{background:white;}")
                .arg(e->type() == QEvent::FocusIn ? GOLD : LINE));
    return false;
}

// ---- login window ----

LoginWindow::LoginWindow(QWidget* parent, Ask* ask) : QDialog(parent), ask_(ask) {
    // An Ask given by the caller is not owned and must outlive the window; without one the window
    // makes its own and keeps it in own_ask_. From here on ask_ is never null.
    if (!ask_) {
        own_ask_ = std::make_unique<DialogAsk>(this);
        ask_ = own_ask_.get();
    }
    // Both hooks are only stored here and called on a later click or attempt, so they can be
    // replaced any time after construction.
    show_code = [](QWidget* p, const QString& code, const QString& heading) {
        show_rc(p, code, heading);
    };
    support = [this](QWidget* p) { dev_reset(p, *ask_); };
    // Must be known before build(), which chooses the widgets by it. It is not read again, so the
    // form stays the same for the life of the window.
    first_ = !get(QStringLiteral("pw")).has_value();
    const QString last = get(QStringLiteral("last_role")).value_or(QString());
    // A missing or unknown remembered role becomes the owner. select_role() refuses unknown roles
    // too, so role_ is one of ROLES throughout.
    role_ = ROLES.contains(last) ? last : OWNER;
    build();
}

// Defined here and not in the header because own_ask_ needs the complete type Ask to delete it,
// and the header only declares the name.
LoginWindow::~LoginWindow() = default;

// Builds the widgets from top to bottom. On a first run names_, cashier_row_ and segments_ stay
// empty, otherwise confirm_ does, which is why other methods test these pointers or first_. The
// event filter goes on near the end, to the children that exist by then; a widget created later
// would need it installed separately.
void LoginWindow::build() {
    setWindowTitle(QStringLiteral("تسجيل الدخول"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setWindowIcon(QIcon(icon_path()));
    setStyleSheet(QStringLiteral("QDialog{background:%1;}").arg(NAVY));
    width_ = px(440);

    auto* dl = new QVBoxLayout(this);
    dl->setContentsMargins(0, 0, 0, 0);
    auto* canvas = new GradientWidget(QStringLiteral("#0a121f"), QStringLiteral("#17325e"), this);
    canvas->setObjectName(QStringLiteral("canvas"));
    dl->addWidget(canvas);
    outer_ = new QVBoxLayout(canvas);
    outer_->setContentsMargins(0, px(26), 0, px(34));
    outer_->setSpacing(0);
    // The layout puts no size limits on the canvas: relayout() measures the content and fixes the
    // window's size itself.
    outer_->setSizeConstraint(QLayout::SetNoConstraint);

    logo_size_ = int(150 * session().display_scale);
    const QPixmap logo = app_logo(logo_size_);
    // Without a logo image logo_ stays null, and relayout() then skips the step that shrinks it.
    if (!logo.isNull()) {
        auto* l = logo_ = new QLabel(canvas);
        l->setObjectName(QStringLiteral("logo"));
        l->setPixmap(logo);
        l->setStyleSheet(QStringLiteral("background:transparent;"));
        outer_->addWidget(l, 0, Qt::AlignHCenter);
        outer_->addSpacing(px(16));
    }
    auto* tag = new QLabel(QStringLiteral("نظام إدارة المخازن والمبيعات"), canvas);
    tag->setStyleSheet(
        QStringLiteral("background:transparent;color:%1;font-size:12pt;").arg(GOLD2));
    outer_->addWidget(tag, 0, Qt::AlignHCenter);
    outer_->addSpacing(px(30));
    auto* rule = new QWidget(canvas);
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setFixedSize(px(26) * 2, 2);
    rule->setStyleSheet(QStringLiteral("background:%1;").arg(GOLD));
    outer_->addWidget(rule, 0, Qt::AlignHCenter);
    outer_->addSpacing(px(18));

    auto* card = card_ = new QFrame(canvas);
    card->setObjectName(QStringLiteral("card"));
    card->setFixedWidth(width_ - 2 * px(34));
    card->setStyleSheet(QStringLiteral("QFrame#card{background:%1;border:1px solid %2;}"
                                       "QLabel{background:transparent;}")
                            .arg(IVORY, GOLD));
    outer_->addWidget(card, 0, Qt::AlignHCenter);
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(px(26), px(22), px(26), px(24));
    cl->setSpacing(0);
    // The width left for text inside the card's margins. At a scale of 1 the window is 440, the
    // card 440 - 68 = 372 and the text 372 - 52 = 320.
    const int text_w = card->width() - 2 * px(26);

    auto* title = new QLabel(first_ ? QStringLiteral("إنشاء كلمة سر لصاحب المحل")
                                    : QStringLiteral("تسجيل الدخول"),
                             card);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color:%1;font-size:15pt;font-weight:bold;").arg(NAVY));
    cl->addWidget(title);
    auto* sub = new QLabel(first_ ? QStringLiteral("ستستخدمها للدخول كصاحب للمحل")
                                  : QStringLiteral("اختر نوع الحساب ثم اكتب كلمة السر"),
                           card);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("color:%1;font-size:10pt;").arg(MUTED));
    cl->addWidget(sub);
    cl->addSpacing(16);

    if (!first_) {
        auto* strip = new QFrame(card);
        strip->setObjectName(QStringLiteral("roles"));
        strip->setStyleSheet(QStringLiteral("QFrame#roles{background:#e7ebf3;border:none;}"));
        auto* sl = new QHBoxLayout(strip);
        sl->setContentsMargins(3, 3, 3, 3);
        sl->setSpacing(1);
        // owner, keeper, cashier from left to right: in a right-to-left row the cashier comes
        // first
        for (qsizetype i = ROLES.size() - 1; i >= 0; --i) {
            const QString& r = ROLES[i];
            auto* seg = new ClickLabel(label_of(WHO, r), strip);
            seg->setObjectName(QStringLiteral("role_") + r);
            seg->setAlignment(Qt::AlignCenter);
            // The role is captured by value, so each segment keeps its own after the loop has
            // ended.
            connect(seg, &ClickLabel::clicked, this, [this, r] { select_role(r); });
            sl->addWidget(seg, 1);
            // The loop runs backwards through ROLES, so prepending brings segments_ back into the
            // order of ROLES.
            segments_.prepend(seg);
        }
        cl->addWidget(strip);

        // The caption and the name list share one parent widget, so select_role() can show or hide
        // them together.
        cashier_row_ = new QWidget(card);
        auto* cr = new QVBoxLayout(cashier_row_);
        cr->setContentsMargins(0, 12, 0, 0);
        cr->setSpacing(0);
        cr->addWidget(caption(QStringLiteral("اسم الكاشير"), cashier_row_));
        names_ = new QComboBox(cashier_row_);
        names_->setObjectName(QStringLiteral("cashier_name"));
        // editable only so that the text can be centred and a remembered name that is no
        // longer in the list still shows; the user can only pick from the list
        names_->setEditable(true);
        names_->setInsertPolicy(QComboBox::NoInsert);
        names_->lineEdit()->setReadOnly(true);
        names_->lineEdit()->setAlignment(Qt::AlignCenter);
        names_->lineEdit()->installEventFilter(this);
        names_->setStyleSheet(
            QStringLiteral("QComboBox{font-size:12pt;padding:8px;background:white;color:%1;"
                           "border:1px solid %2;selection-background-color:white;"
                           "selection-color:%1;}"
                           "QComboBox::drop-down{width:%3px;background:#eef1f7;border:none;}"
                           "QComboBox::down-arrow{image:url(:/rf/arrow_down.png);width:%4px;"
                           "height:%4px;}"
                           "QComboBox QAbstractItemView{font-size:12pt;}")
                .arg(INK, LINE)
                .arg(px(16) + 8)
                .arg(px(16)));
        names_->addItems(cashier_names());
        // Must follow addItems(), which selects the first name in an empty box. With no remembered
        // cashier the field is then blank instead of showing somebody else's name.
        names_->setEditText(get(QStringLiteral("last_cashier")).value_or(QString()));
        cr->addWidget(names_);
        cl->addWidget(cashier_row_);
    }

    auto* pwcap = caption(QStringLiteral("كلمة السر"), card);
    cl->addSpacing(16);
    cl->addWidget(pwcap);
    pw_ = new PasswordBox(card);
    cl->addWidget(pw_);
    if (first_) {
        cl->addSpacing(12);
        cl->addWidget(caption(QStringLiteral("تأكيد كلمة السر"), card));
        confirm_ = new PasswordBox(card);
        confirm_->edit()->setObjectName(QStringLiteral("confirm"));
        cl->addWidget(confirm_);
    }
    msg_ = new QLabel(card);
    msg_->setObjectName(QStringLiteral("message"));
    msg_->setAlignment(Qt::AlignCenter);
    msg_->setWordWrap(true);
    msg_->setStyleSheet(QStringLiteral("color:#b42318;font-size:10pt;"));
    msg_->setFixedWidth(text_w);
    // Room for two lines is reserved even while the message is empty, so show_message() can set
    // the text without measuring the window again.
    msg_->setFixedHeight(2 * QFontMetrics(msg_->font()).lineSpacing() + 6);
    cl->addWidget(msg_);

    go_ = new QPushButton(first_ ? QStringLiteral("إنشاء ودخول") : QStringLiteral("دخول"), card);
    go_->setObjectName(QStringLiteral("go"));
    go_->setCursor(Qt::PointingHandCursor);
    // Return is handled by eventFilter(). QDialog would otherwise treat the button as a default
    // one and could press it for the same key.
    go_->setAutoDefault(false);
    go_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;"
                                      "font-size:13pt;font-weight:bold;padding:%3px 8px;}"
                                      "QPushButton:hover,QPushButton:pressed{background:%4;}")
                           .arg(GOLD, NAVY)
                           .arg(px(9))
                           .arg(GOLD2));
    connect(go_, &QPushButton::clicked, this, [this] { attempt(); });
    cl->addWidget(go_);

    if (!first_) {
        cl->addSpacing(14);
        auto* link = new ClickLabel(QStringLiteral("نسيت كلمة سر صاحب المحل؟"), card);
        link->setObjectName(QStringLiteral("forgot"));
        link->setAlignment(Qt::AlignCenter);
        link->setStyleSheet(QStringLiteral("color:#2c4a8a;font-size:10pt;"));
        link->installEventFilter(this); // underlined while the pointer is over it
        connect(link, &ClickLabel::clicked, this, [this] { forgot(); });
        cl->addWidget(link);
    }

    // Return anywhere in the window logs in.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // The typing starts in the password box, since the role and often the cashier's name are
    // already filled in from the last login.
    pw_->edit()->setFocus();
    if (first_)
        relayout();
    else
        select_role(role_);
}

// Sees the events of the child widgets before they do; true swallows an event, false passes it on.
// While the name list is open, Return and Escape are left to it, so they choose a name or close
// the list and do not log in.
bool LoginWindow::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            if (names_ && names_->view()->isVisible()) return false; // choosing a name
            // The attempt may already have closed the window when it returns, so the key is
            // swallowed and nothing further acts on it.
            attempt();
            return true;
        }
        // Only the window's close button ends the login: a stray Escape must not end the
        // program.
        if (k == Qt::Key_Escape && !(names_ && names_->view()->isVisible())) return true;
    }
    // The list opens when the click ends: opened on the press, the release that follows would
    // land on the list and close it at once.
    if (names_ && o == names_->lineEdit() && e->type() == QEvent::MouseButtonPress) return true;
    // The line edit is read-only and covers most of the box, so a click on it has to open the list
    // by hand; the arrow does so by itself.
    if (names_ && o == names_->lineEdit() && e->type() == QEvent::MouseButtonRelease) {
        names_->showPopup();
        return true;
    }
    // The link is recognised by its object name because build() keeps no pointer to it. The events
    // still go on to the label afterwards.
    if (o->objectName() == u"forgot" &&
        (e->type() == QEvent::Enter || e->type() == QEvent::Leave)) {
        auto* w = static_cast<QWidget*>(o);
        QFont f = w->font();
        f.setUnderline(e->type() == QEvent::Enter);
        w->setFont(f);
    }
    return false;
}

// The filter covers only the children. When the window itself has the focus, Escape arrives here,
// and QDialog would answer it by rejecting the login.
void LoginWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(e);
}

void LoginWindow::select_role(const QString& role) {
    // On a first run there is no cashier row to show, so the call must stop before the pointer is
    // used.
    if (first_ || !ROLES.contains(role)) return;
    role_ = role;
    // role_ is set before this because the painting reads it, and the row's visibility is settled
    // before relayout() because the measured height depends on it.
    paint_roles();
    cashier_row_->setVisible(role == CASHIER);
    relayout();
}

// Styles every segment anew, so the one chosen before loses its highlight without having to be
// remembered.
void LoginWindow::paint_roles() {
    for (qsizetype i = 0; i < segments_.size(); ++i) {
        const bool on = ROLES[i] == role_;
        segments_[i]->setStyleSheet(
            QStringLiteral("background:%1;color:%2;font-size:10pt;font-weight:bold;"
                           "padding:%3px 4px;")
                .arg(on ? NAVY : QStringLiteral("#e7ebf3"), on ? GOLD2 : QStringLiteral("#51607d"))
                .arg(px(8)));
    }
}

void LoginWindow::relayout() {
    // The height follows the content (the cashier row comes and goes); the place is chosen
    // once, so the window does not jump when the role changes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Layouts cache their size hints. The caches are dropped from the card outwards, or the height
    // could still be the one from before the cashier row changed.
    for (QLayout* l : {card_->layout(), static_cast<QLayout*>(outer_), layout()})
        l->invalidate();
    card_->updateGeometry();
    outer_->activate();
    // Wrapped labels make the height depend on the width, so it is asked for at the window's fixed
    // width. Qt answers -1 when no item has such a dependence, and the plain size hint serves
    // then.
    const auto content_height = [this] {
        return outer_->totalHeightForWidth(width_) > 0 ? outer_->totalHeightForWidth(width_)
                                                       : outer_->totalSizeHint().height();
    };
    int h = content_height();
    // On a short screen (1366 × 768 with a task bar) the logo gives up what the window lacks,
    // so the password box and the button stay on the screen with the cashier row shown.
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen(); s && logo_) {
        // The shortage is worked out as if the logo had its full size, so repeated calls give the
        // same answer and the logo grows back when the cashier row goes. At a scale of 1, with h
        // 740, a full logo of 150 and 728 available, 740 - 150 + 150 + 32 - 728 = 44 are lacking
        // and the logo becomes 106. The next call finds h 696 and again gets 696 - 106 + 150 + 32
        // - 728 = 44. It never goes below px(56).
        const int full = int(150 * session().display_scale);
        const int title_bar = px(32);
        const int lacking = h - logo_size_ + full + title_bar - s->availableGeometry().height();
        const int size = lacking > 0 ? std::max(px(56), full - lacking) : full;
        // The image is replaced only when its size changes and the new one loads; the height must
        // then be measured again before the window is fixed to it.
        if (const QPixmap resized = app_logo(size); size != logo_size_ && !resized.isNull()) {
            logo_size_ = size;
            logo_->setPixmap(resized);
            outer_->invalidate();
            outer_->activate();
            h = content_height();
        }
    }
    setFixedSize(width_, h);
    if (!placed_) {
        placed_ = true;
        if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
            // Centred, then raised by px(20), but never above the top edge of the screen: with 768
            // high and h 696 the offset is 36 - 20 = 16.
            const QRect g = s->geometry();
            move(g.x() + (g.width() - width_) / 2,
                 g.y() + std::max(0, (g.height() - h) / 2 - px(20)));
        }
    }
}

// Gives the text in the field, which may be a remembered name missing from the list. It is not
// trimmed here; normal_attempt() does that.
QString LoginWindow::cashier_name() const {
    return names_ ? names_->currentText() : QString();
}

void LoginWindow::set_cashier_name(const QString& name) {
    if (names_) names_->setEditText(name);
}

QLineEdit* LoginWindow::password_edit() const {
    return pw_->edit();
}

// Null except on a first run, so callers must test it.
QLineEdit* LoginWindow::confirm_edit() const {
    return confirm_ ? confirm_->edit() : nullptr;
}

QString LoginWindow::message() const {
    return msg_->text();
}

void LoginWindow::show_message(const QString& text) {
    msg_->setText(text);
}

// Override cursors form a stack, so each way out must restore exactly once. Success, a refused
// login and a Refusal all fall through to the last line.
void LoginWindow::attempt() {
    QApplication::setOverrideCursor(Qt::WaitCursor); // a check takes a good part of a second
    try {
        first_ ? first_attempt() : normal_attempt();
    } catch (const Refusal& r) {
        show_message(r.msg);
    } catch (const DbError& e) {
        // Restored before the error box opens, so the user does not answer it under a wait cursor;
        // the return below keeps the last line from restoring a second time.
        QApplication::restoreOverrideCursor();
        const QString failed = QStringLiteral("تعذّر الوصول إلى قاعدة البيانات، لم يتغير شيء.");
        show_message(failed);
        // the cause and what to do need more than the two lines under the password
        ask_->error(QStringLiteral("خطأ"), failed + u'\n' + explain_db_error(e));
        return;
    }
    QApplication::restoreOverrideCursor();
}

// Both entries are checked before anything is stored, so a short or mismatched password leaves the
// settings as they were.
void LoginWindow::first_attempt() {
    const QString pw = pw_->edit()->text();
    if (password_too_short(pw)) return show_message(PASSWORD_TOO_SHORT);
    if (confirm_->edit()->text() != pw) return show_message(QStringLiteral("كلمتا السر غير متطابقتين"));
    set_password(pw, QStringLiteral("pw"));
    const QString code = issue_recovery_code();
    // Swaps the wait cursor for an arrow while the code is on show. One pop and one push leave the
    // stack level, so the restore at the end of attempt() still matches.
    QApplication::restoreOverrideCursor();
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    show_code(this, code,
              QStringLiteral("اكتب هذا الكود واحتفظ به في مكان آمن، ستحتاجه إذا نسيت كلمة السر:"));
    result_ = OWNER;
    accept();
}

// decide_login() judges the entry and this method only acts on the answer. The name is passed for
// every role, trimmed.
void LoginWindow::normal_attempt() {
    const LoginDecision decision =
        decide_login(role_, cashier_name().trimmed(), pw_->edit()->text());
    if (decision.accepted) {
        result_ = role_;
        accept();
        return;
    }
    show_message(decision.message);
    // When the refusal has another reason than the password, the typed text is kept and the window
    // does not shake.
    if (!decision.wrong_password) return;
    pw_->edit()->clear();
    // result_ is still empty here, so login() returns no role, just as when the user closes the
    // window.
    if (decision.ends_login) {
        reject();
        return;
    }
    shake();
}

// Each step is an offset from the starting place, not from the step before, so the last one, 0,
// puts the window back exactly. From x = 500 it goes to 491, 509, 493, 507, 496, 504 and 500, 35
// ms apart. The timers run after this method has returned, and self keeps a late one from touching
// a destroyed window.
void LoginWindow::shake() {
    const QPoint start = pos();
    QPointer<LoginWindow> self(this);
    const int steps[] = {-9, 9, -7, 7, -4, 4, 0};
    for (int i = 0; i < 7; ++i) {
        const int x = start.x() + steps[i];
        QTimer::singleShot(35 * i, this, [self, x, y = start.y()] {
            if (self) self->move(x, y);
        });
    }
}

// Replaces the owner's password with the help of the recovery code or opens the support path. It
// sets no result, so the owner still has to log in with the new password.
void LoginWindow::forgot() {
    // Wrong codes are counted under their own key, apart from other lockouts. The test comes
    // before the first question, so no code can be entered during a lock.
    if (const int left = lock_left(QStringLiteral("recovery")); left > 0) {
        ask_->warn(QStringLiteral("استرجاع"), lockout_message(left));
        return;
    }
    const std::optional<bool> has = ask_->yes_no_cancel(
        QStringLiteral("استرجاع"),
        QStringLiteral("عندك كود الاسترجاع؟\n\nنعم = عندي الكود\nلا = ضاع مني الكود (استرجاع عن "
                       "طريق الدعم)\nإلغاء = رجوع"));
    // No value means cancel, false means the code is lost, true means it is at hand.
    if (!has) return;
    if (!*has) {
        support(this);
        return;
    }
    const std::optional<QString> code =
        ask_->text(QStringLiteral("استرجاع"), QStringLiteral("اكتب كود الاسترجاع (لصاحب المحل):"));
    // Cancelling or leaving the code blank is not counted as a wrong entry.
    if (!code || code->isEmpty()) return;
    try {
        if (!check_rc(*code)) {
            lock_fail(QStringLiteral("recovery"));
            ask_->error(QStringLiteral("خطأ"), QStringLiteral("الكود خاطئ"));
            return;
        }
        const std::optional<QString> pw = ask_->password(QStringLiteral("كلمة سر جديدة"),
                                                         QStringLiteral("اكتب كلمة السر الجديدة:"));
        if (!pw || password_too_short(*pw)) return; // the old code stays valid
        // Cleared only once an acceptable new password is there: a right code followed by a
        // cancelled password question leaves the count as it was.
        lock_clear(QStringLiteral("recovery"));
        set_password(*pw, QStringLiteral("pw"));
        // A new code is issued with each change of password and has to be shown now, as the user
        // needs it for the next recovery.
        const QString fresh = issue_recovery_code();
        show_code(
            this, fresh,
            QStringLiteral("تم تغيير كلمة السر. كود الاسترجاع الجديد (احتفظ بيه، والقديم اتبطّل):"));
    } catch (const Refusal& r) {
        ask_->warn(QStringLiteral("تنبيه"), r.msg);
    } catch (const DbError& e) {
        ask_->error(QStringLiteral("خطأ"),
                    QStringLiteral("تعذّر الوصول إلى قاعدة البيانات، لم يتغير شيء.\n") +
                        explain_db_error(e));
    }
}

// exec() blocks until the window closes. The role is read while w still exists and returned by
// value.
std::optional<QString> login(QWidget* main) {
    LoginWindow w(main);
    w.exec();
    return w.result_role();
}

} // namespace rf
