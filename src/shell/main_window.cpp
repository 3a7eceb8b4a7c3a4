/*
 * Builds the main window for the role that is logged in and rebuilds it when the role or the data
 * changes. build_ui takes the role's keys from visible_keys and makes the navigation rows and
 * shortcuts from them. Clicks and function keys both end in show(), which creates a page on first
 * use and later brings the same one forward and refreshes it. pages_, nav_rows_ and current_key_
 * are shared by these paths and are emptied together at a rebuild. Before a rebuild, a lock or the
 * exit, park_pages asks the open pages to put unsaved work aside.
 */
#include "shell/main_window.h"

#include "backup/backups.h"
#include "backup/restore.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "printing/print.h"
#include "platform/keys.h"
#include "security/login_window.h"
#include "security/recovery_windows.h"
#include "ui/ask_dialogs.h"
#include "ui/page.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QStyleOption>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace rf {

// The order here is the order of the owner's navigation. A function key of 0 means none. The last
// field is the argument for the page factory: "cust" passes "c" and "supp" passes "s". A new item
// appears for the owner at once, but the shorter lists of the other roles are kept in
// visible_keys.
const QList<NavItem> NAV_ITEMS = {
    {QStringLiteral("dash"), QStringLiteral("⌂"), QStringLiteral("لوحة التحكم"), Qt::Key_F5, {}},
    {QStringLiteral("sale"), QStringLiteral("⬆"), QStringLiteral("فاتورة بيع"), Qt::Key_F2,
     QStringLiteral("sale")},
    {QStringLiteral("buy"), QStringLiteral("⬇"), QStringLiteral("فاتورة شراء"), Qt::Key_F3,
     QStringLiteral("buy")},
    {QStringLiteral("sret"), QStringLiteral("↩"), QStringLiteral("مرتجع مبيعات"), 0,
     QStringLiteral("sret")},
    {QStringLiteral("bret"), QStringLiteral("↪"), QStringLiteral("مرتجع مشتريات"), 0,
     QStringLiteral("bret")},
    {QStringLiteral("prod"), QStringLiteral("▤"), QStringLiteral("الأصناف"), Qt::Key_F4, {}},
    {QStringLiteral("cust"), QStringLiteral("☺"), QStringLiteral("العملاء"), 0,
     QStringLiteral("c")},
    {QStringLiteral("supp"), QStringLiteral("⇄"), QStringLiteral("الموردين"), 0,
     QStringLiteral("s")},
    {QStringLiteral("exp"), QStringLiteral("$"), QStringLiteral("المصروفات"), 0, {}},
    {QStringLiteral("close"), QStringLiteral("◷"), QStringLiteral("قفل اليوم / الوردية"), 0, {}},
    {QStringLiteral("invs"), QStringLiteral("☰"), QStringLiteral("سجل الفواتير"), 0, {}},
    {QStringLiteral("rep"), QStringLiteral("▥"), QStringLiteral("التقارير"), Qt::Key_F6, {}},
    {QStringLiteral("help"), QStringLiteral("ⓘ"), QStringLiteral("دليل الاستخدام"), Qt::Key_F1, {}},
};

// Looked up by the same keys as NAV_ITEMS; a key missing here leaves the subtitle empty.
const QHash<QString, QString> SUBTITLES = {
    {QStringLiteral("dash"), QStringLiteral("نظرة سريعة على حالة المحل")},
    {QStringLiteral("sale"), QStringLiteral("سجّل المبيعات واطبع الفاتورة (قارئ الباركود جاهز)")},
    {QStringLiteral("buy"), QStringLiteral("سجّل البضاعة الواردة من الموردين")},
    {QStringLiteral("sret"), QStringLiteral("بضاعة أعادها العملاء")},
    {QStringLiteral("bret"), QStringLiteral("بضاعة أُعيدت إلى الموردين")},
    {QStringLiteral("prod"), QStringLiteral("كل أصناف المخزن وأرصدتها")},
    {QStringLiteral("cust"), QStringLiteral("حسابات العملاء والمديونيات")},
    {QStringLiteral("supp"), QStringLiteral("حسابات الموردين والمستحقات")},
    {QStringLiteral("exp"), QStringLiteral("مصروفات المحل")},
    {QStringLiteral("close"), QStringLiteral("ملخص الكاش والمبيعات ومطابقة الصندوق")},
    {QStringLiteral("invs"), QStringLiteral("كل الفواتير والمرتجعات")},
    {QStringLiteral("rep"), QStringLiteral("تقارير المخزون والمبيعات والأرباح")},
    {QStringLiteral("help"), QStringLiteral("شرح استخدام البرنامج خطوة بخطوة")},
};

// The pointer leads into the constant list NAV_ITEMS and stays valid. It is null for an unknown
// key, which show() tests, while navigation and bind_keys use it directly: visible_keys may return
// nothing but keys of NAV_ITEMS.
const NavItem* nav_item(const QString& key) {
    for (const NavItem& n : NAV_ITEMS)
        if (n.key == key) return &n;
    return nullptr;
}

// The order returned is the order of the rows. A role without a branch of its own falls through to
// the full list, so a new role with fewer screens needs one.
QStringList visible_keys(const QString& role) {
    if (role == CASHIER)
        return {QStringLiteral("sale"), QStringLiteral("prod"), QStringLiteral("exp"),
                QStringLiteral("close"), QStringLiteral("help")};
    if (role == KEEPER)
        return {QStringLiteral("sale"), QStringLiteral("buy"),  QStringLiteral("prod"),
                QStringLiteral("cust"), QStringLiteral("supp"), QStringLiteral("help")};
    QStringList all;
    for (const NavItem& n : NAV_ITEMS)
        all << n.key;
    return all;
}

QString clock_text(const QString& role, const QDateTime& now) {
    QString t = now.toString(QStringLiteral("yyyy-MM-dd   HH:mm"));
    if (role == OWNER) {
        const BackupStatus backup = backup_status();
        const QString today = now.toString(QStringLiteral("yyyy-MM-dd"));
        // the time alone for today, the whole stamp for an older day
        const auto when = [&today](const QString& stamp) {
            // The date takes ten characters and the separator one, so the time begins at position
            // 11.
            return stamp.startsWith(today) ? stamp.mid(11) : stamp;
        };
        if (backup.last_verified)
            t += QStringLiteral("   |   آخر نسخة احتياطية ") + when(*backup.last_verified);
        // Independent of the last verified copy: both parts appear when an earlier copy succeeded
        // and a failure is recorded too.
        if (backup.failed_at) t += QStringLiteral("   |   ⚠ فشلت نسخة ") + when(*backup.failed_at);
    }
    return t;
}

QString user_display() {
    // Cashiers have names of their own; for another role the label of the role is shown.
    return session().role == CASHIER ? session().user_name : label_of(WHO, session().role);
}

namespace {

// Set by the constructor and cleared by the destructor. The callbacks for backups and printing ask
// main_window() when they run instead of keeping a pointer, so they do nothing once the window is
// gone.
MainWindow* the_main = nullptr;

QString key_name(int key) {
    // Qt numbers the function keys consecutively: Key_F5 - Key_F1 + 1 is 5, which gives "F5".
    return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
}

// A placeholder for a screen that is not part of this build yet: its title and subtitle only.
class EmptyPage : public Page {
  public:
    using Page::Page;
};

} // namespace

MainWindow* main_window() {
    return the_main;
}

// ---- navigation rows ----

NavRow::NavRow(const NavItem& item, MainWindow* main, QWidget* parent)
    : QWidget(parent), key_(item.key), main_(main) {
    setObjectName(QStringLiteral("nav_") + item.key);
    setCursor(Qt::PointingHandCursor);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // marker bar at the right edge (first in a right-to-left row)
    bar_ = new QWidget(this);
    bar_->setFixedWidth(5);
    bar_->setAttribute(Qt::WA_StyledBackground);
    lay->addWidget(bar_);
    auto* icon = new QLabel(item.icon, this);
    // The width of three digits in the icon font makes a fixed column, so the titles line up
    // however wide the signs are.
    icon->setFixedWidth(
        QFontMetrics(QFont(symbol_font_family(), 15)).horizontalAdvance(QStringLiteral("000")));
    icon->setAlignment(Qt::AlignCenter);
    icon->setProperty("nav", QStringLiteral("icon"));
    lay->addWidget(icon);
    auto* title = new QLabel(item.title, this);
    title->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    title->setProperty("nav", QStringLiteral("title"));
    lay->addWidget(title, 1);
    labels_ << icon << title;
    if (item.fkey) {
        auto* k = new QLabel(key_name(item.fkey), this);
        k->setProperty("nav", QStringLiteral("key"));
        k->setContentsMargins(8, 0, 8, 0);
        lay->addWidget(k);
        labels_ << k;
    }
    for (QLabel* l : labels_)
        l->setCursor(Qt::PointingHandCursor);
    // Both colours equal the navigation's background: a new row looks idle and its marker bar
    // cannot be seen until show() paints it.
    paint(NAVY, NAVY);
}

// The taller of the caption and icon fonts decides the height, so a low window can squeeze the
// rows without cutting their text.
QSize NavRow::minimumSizeHint() const {
    QFont caption(font_family(), 11);
    caption.setBold(true);
    const int line = std::max(QFontMetrics(caption).height(),
                              QFontMetrics(QFont(symbol_font_family(), 15)).height());
    return {QWidget::minimumSizeHint().width(), line + 4};
}

QSize NavRow::sizeHint() const {
    // Takes the 4 pixels of the minimum off again and adds 24. With a line of 20 the row can
    // shrink to 24 and prefers 44.
    return {QWidget::sizeHint().width(), minimumSizeHint().height() - 4 + 24};
}

// The style sheet reaches only the labels and picks their look by the `nav` property set in the
// constructor. The row's own background is filled in paintEvent, which is why `bg` is stored and
// update() is called.
void NavRow::paint(const QString& bg, const QString& marker) {
    bg_ = bg;
    marker_ = marker;
    const QString font = QStringLiteral("font-family:'%1';").arg(font_family());
    setStyleSheet(QStringLiteral("QLabel{background:%1;}"
                                 "QLabel[nav=\"icon\"]{color:%2;font-family:'%4';font-size:15pt;}"
                                 "QLabel[nav=\"title\"]{color:#e8edf7;font-size:11pt;"
                                 "font-weight:bold;%3}"
                                 "QLabel[nav=\"key\"]{color:#7d8db0;font-size:8pt;%3}")
                      .arg(bg, GOLD2, font, symbol_font_family()));
    bar_->setStyleSheet(QStringLiteral("background:%1;").arg(marker));
    update();
}

void NavRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(bg_));
}

void NavRow::mousePressEvent(QMouseEvent* e) {
    // A null event is accepted too and just opens the screen. Accepting a real one keeps it from
    // going on to the parent widget.
    if (e) e->accept();
    main_->show(key_);
}

void NavRow::enterEvent(QEnterEvent*) {
    main_->hover(key_, true);
}

void NavRow::leaveEvent(QEvent*) {
    main_->hover(key_, false);
}

// ---- main window ----

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    the_main = this;
    setObjectName(QStringLiteral("main"));
    setLayoutDirection(Qt::RightToLeft);
    // lock() and end_program() call whatever these two members hold, so they can be replaced after
    // construction. An empty `login` counts as a login that was given up, and an empty `quit` is
    // skipped.
    login = [](QWidget* main) { return rf::login(main); };
    quit = [] { QCoreApplication::quit(); };
    update_title();
    // news that comes by itself is shown where it takes no key from the counter
    BACKUP_ENDED = [] {
        if (MainWindow* main = main_window()) main->refresh_backup_time();
    };
    DIRECT_PRINT_FAILED = [](const QString& page, const QString& message) {
        if (MainWindow* main = main_window()) main->show_print_failure(page, message);
    };
}

void MainWindow::show_print_failure(const QString& page, const QString& message) {
    show_notice(QStringLiteral("print"), message, Tone::bad,
                {{QStringLiteral("افتح صفحة الطباعة"), [page] {
                      // Exceptions must not cross Qt's event handling, so a Refusal from opening
                      // the page becomes a notice. It uses the key "print" again and thereby
                      // replaces the failure bar.
                      try {
                          open_page(page);
                      } catch (const Refusal& r) {
                          if (MainWindow* main = main_window())
                              main->show_notice(QStringLiteral("print"), r.msg, Tone::bad);
                      }
                  }}});
}

MainWindow::~MainWindow() {
    // Only the registered window clears the pointer; an older one destroyed later would otherwise
    // unregister its successor.
    if (the_main == this) the_main = nullptr;
}

void MainWindow::update_title() {
    setWindowTitle(APP + QStringLiteral(" - ") + session().shop_name);
}

QString MainWindow::page_title() const {
    return title_ ? title_->text() : QString();
}

QString MainWindow::page_subtitle() const {
    return subtitle_ ? subtitle_->text() : QString();
}

// May be called again on a live window, as lock() and a restore do. The session's role must be set
// before, because the keys, the menu and the first page follow from it. Pages are parked before
// they are thrown away, and show() comes last because it needs the new area, titles and rows.
void MainWindow::build_ui() {
    // The old contents may be the sender of the call (a menu entry), so they go later; the
    // shortcuts go now, so that the new role's keys are the only ones bound.
    for (QShortcut* s : std::as_const(shortcuts_)) {
        s->setEnabled(false);
        s->deleteLater();
    }
    shortcuts_.clear();
    park_pages(); // a rebuild throws the pages away; a failure was shown and nothing more can be
                  // done
    if (QWidget* old = takeCentralWidget()) {
        old->hide();
        old->deleteLater();
    }
    pages_.clear();
    nav_rows_.clear();
    // With no current key, the show() at the end does not look for a page or row of the old
    // contents.
    current_key_.clear();

    const QStringList keys = visible_keys(session().role);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    top_bar_ = top_bar();
    lay->addWidget(top_bar_);
    auto* rule = new QWidget(central);
    rule->setFixedHeight(2);
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setStyleSheet(QStringLiteral("background:%1;").arg(GOLD));
    lay->addWidget(rule);
    // Without margins or contents this strip takes no height until show_notice adds a bar. Being
    // part of the central widget, it loses its notices at a rebuild.
    notices_ = new QWidget(central);
    notices_->setObjectName(QStringLiteral("notices"));
    auto* notice_lay = new QVBoxLayout(notices_);
    notice_lay->setContentsMargins(0, 0, 0, 0);
    notice_lay->setSpacing(0);
    lay->addWidget(notices_);

    auto* body = new QWidget(central);
    auto* bl = new QHBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    bl->addWidget(navigation(keys)); // first in a right-to-left row: the right edge

    auto* content = new QWidget(body);
    content->setObjectName(QStringLiteral("content"));
    auto* cl = new QVBoxLayout(content);
    cl->setContentsMargins(22, 14, 22, 14);
    cl->setSpacing(2);
    content_layout_ = cl;
    title_ =
        styled_label({}, content, QStringLiteral("color:%1;font-size:22pt;font-weight:bold;").arg(NAVY));
    title_->setObjectName(QStringLiteral("page_title"));
    title_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    subtitle_ = styled_label({}, content, QStringLiteral("color:#64748b;font-size:10pt;"));
    subtitle_->setObjectName(QStringLiteral("page_subtitle"));
    subtitle_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    cl->addWidget(title_);
    cl->addWidget(subtitle_);
    cl->addSpacing(10);
    area_ = new QWidget(content);
    area_->setObjectName(QStringLiteral("area"));
    // show() puts the pages into the same grid cell and hides the one before, so they take turns
    // in one place.
    auto* al = new QGridLayout(area_);
    al->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(area_, 1);
    bl->addWidget(content, 1);
    lay->addWidget(body, 1);

    setCentralWidget(central);
    fit_height();
    bind_keys(keys);
    // The owner starts at the dashboard. The other roles start at the sale, which is in both of
    // their lists in visible_keys.
    show(session().role == OWNER ? QStringLiteral("dash") : QStringLiteral("sale"));
}

QWidget* MainWindow::top_bar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("top_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // The height for a tall window; fit_height lowers it when the window is short.
    bar->setFixedHeight(int(68 * session().display_scale));
    bar->setStyleSheet(
        QStringLiteral("QWidget#top_bar{background:%1;} QLabel{background:%1;}").arg(NAVY));
    auto* lay = new QHBoxLayout(bar);
    lay->setContentsMargins(16, 0, 16, 0);
    lay->setSpacing(12);

    // from the right edge: logo, product name, divider, shop name
    const QPixmap logo = app_logo(46 * session().display_scale);
    if (!logo.isNull()) {
        auto* l = new QLabel(bar);
        l->setObjectName(QStringLiteral("logo"));
        l->setPixmap(logo);
        lay->addWidget(l);
    }
    auto* app = styled_label(APP, bar, QStringLiteral("color:white;font-size:22pt;font-weight:bold;"));
    lay->addWidget(app);
    auto* div_box = new QWidget(bar);
    auto* dl = new QVBoxLayout(div_box);
    const int clear = int(18 * session().display_scale);
    // At scale 1 the bar's 68 pixels less 18 above and 18 below leave a divider of 32.
    dl->setContentsMargins(0, clear, 0, clear);
    auto* div = new QWidget(div_box);
    div->setFixedWidth(2);
    div->setAttribute(Qt::WA_StyledBackground);
    div->setStyleSheet(QStringLiteral("background:%1;").arg(NAVY3));
    dl->addWidget(div);
    lay->addWidget(div_box);
    auto* shop =
        styled_label(session().shop_name, bar, QStringLiteral("color:%1;font-size:13pt;font-weight:bold;").arg(GOLD2));
    shop->setObjectName(QStringLiteral("shop_name"));
    lay->addWidget(shop);
    lay->addStretch(1);

    // from the left edge: settings button, user, clock (laid out inwards, so in reverse)
    clock_ = styled_label({}, bar, QStringLiteral("color:#94a3b8;font-size:10pt;"));
    clock_->setObjectName(QStringLiteral("clock"));
    lay->addWidget(clock_);
    auto* user =
        styled_label(QStringLiteral("المستخدم: ") + user_display(), bar, QStringLiteral("color:#cbd5e1;"));
    user->setObjectName(QStringLiteral("user"));
    lay->addWidget(user);

    auto* gear = new QPushButton(QStringLiteral("⚙  الإعدادات"), bar);
    gear->setObjectName(QStringLiteral("settings"));
    gear->setCursor(Qt::PointingHandCursor);
    gear->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;font-size:10pt;font-weight:bold;"
                       "padding:8px 16px;border:none;}"
                       "QPushButton:pressed,QPushButton:open{background:%2;color:%3;}"
                       "QPushButton::menu-indicator{width:0;image:none;}")
            .arg(NAVY2, GOLD, NAVY));
    menu_ = new QMenu(gear);
    menu_->setObjectName(QStringLiteral("settings_menu"));
    menu_->setLayoutDirection(Qt::RightToLeft);
    // a screen reader names the button, the menu and each entry in words, not by the gear sign
    gear->setAccessibleName(QStringLiteral("الإعدادات"));
    menu_->setAccessibleName(QStringLiteral("الإعدادات"));
    auto entry = [this](const QString& text, const QString& name,
                        const std::function<void()>& run) {
        QAction* a = menu_->addAction(text);
        a->setObjectName(name);
        a->setStatusTip(text);
        a->setToolTip(text);
        // An unregistered action gives an empty function, and its entry is still listed but greyed
        // out. The lookup happens while the menu is built, so an action registered later takes
        // effect at the next rebuild.
        if (run)
            connect(a, &QAction::triggered, this, [run] { run(); });
        else
            a->setEnabled(false); // the screen behind it is not part of this build
        return a;
    };
    // The other roles get the lock and the exit alone. The menu is made anew by each build_ui, so
    // a change of user also changes its entries.
    if (session().role == OWNER) {
        entry(QStringLiteral("تغيير كلمة السر"), QStringLiteral("chg_pw"),
              action(QStringLiteral("chg_pw")));
        entry(QStringLiteral("إنشاء كود استرجاع جديد"), QStringLiteral("renew_rc"), [this] {
            DialogAsk ask(this);
            renew_rc(ask, this);
        });
        entry(QStringLiteral("كلمة سر الرفون"), QStringLiteral("user_pw"),
              action(QStringLiteral("user_pw")));
        entry(QStringLiteral("إدارة الكاشير (أسماء وكلمات السر)"), QStringLiteral("cashiers"),
              action(QStringLiteral("cashiers")));
        entry(QStringLiteral("إعدادات المحل"), QStringLiteral("shop_settings"),
              action(QStringLiteral("shop_settings")));
        // the reports page offers the same restore
        register_action(QStringLiteral("restore"), [this] {
            DialogAsk ask(this);
            if (restore_backup(ask, session().role, [this] { update_title(); }))
                QTimer::singleShot(100, this, [this] { build_ui(); });
        });
        entry(QStringLiteral("استرجاع نسخة احتياطية"), QStringLiteral("restore"),
              action(QStringLiteral("restore")));
        menu_->addSeparator();
    }
    // The lock and the exit run after the menu has closed: both may rebuild or end everything.
    entry(QStringLiteral("قفل / تبديل المستخدم"), QStringLiteral("lock"),
          [this] { QTimer::singleShot(0, this, [this] { lock(); }); });
    entry(QStringLiteral("خروج"), QStringLiteral("exit"),
          [this] { QTimer::singleShot(0, this, [this] { close(); }); });
    gear->setMenu(menu_);
    lay->addWidget(gear);

    // Fills the label now; the timer's first tick comes 30 seconds later.
    tick_clock();
    auto* timer = new QTimer(clock_); // dies with its label, so a rebuild ends the old cycle
    connect(timer, &QTimer::timeout, this, [this] { tick_clock(); });
    timer->start(30'000);
    return bar;
}

void MainWindow::tick_clock() {
    // a right-to-left mark keeps the date at the right whether or not Arabic text follows
    if (clock_) clock_->setText(QChar(0x200F) + clock_text(session().role));
    // a program left open overnight reminds on the new day as a start would
    const QDate today = QDate::currentDate();
    // The first tick finds no valid day and just records it. A later tick on another date queues
    // the reminder, which runs after this function is done. clock_day_ is not reset by a rebuild,
    // so changing the user does not repeat the reminder.
    if (clock_day_.isValid() && clock_day_ != today)
        if (const auto nag = action(QStringLiteral("backup_nag"))) QTimer::singleShot(0, this, nag);
    clock_day_ = today;
}

QWidget* MainWindow::navigation(const QStringList& keys) {
    auto* nav = new QWidget;
    nav->setObjectName(QStringLiteral("nav"));
    nav->setAttribute(Qt::WA_StyledBackground);
    nav->setFixedWidth(int(240 * session().display_scale));
    nav->setStyleSheet(QStringLiteral("QWidget#nav{background:%1;}").arg(NAVY));
    auto* lay = new QVBoxLayout(nav);
    lay->setContentsMargins(0, 10, 0, 0);
    lay->setSpacing(0);
    for (const QString& k : keys) {
        auto* row = new NavRow(*nav_item(k), this, nav);
        nav_rows_.insert(k, row);
        lay->addWidget(row);
    }
    lay->addStretch(1);
    return nav;
}

void MainWindow::bind_keys(const QStringList& keys) {
    for (const QString& k : keys) {
        const NavItem* n = nav_item(k);
        // Screens without a function key are reached through their navigation row.
        if (!n->fkey) continue;
        auto* s = new QShortcut(QKeySequence(n->fkey), this);
        connect(s, &QShortcut::activated, this, [this, k] {
            // Read before show() overwrites it. The page is told where the user came from when a
            // different page was in front; pressing the key of the open page just refreshes it. A
            // click on a navigation row does not take this path and gives no such call.
            const QString in_front = current_key_;
            show(k);
            if (Page* p = pages_.value(k); p && !in_front.isEmpty() && in_front != k)
                p->opened_from(in_front);
        });
        shortcuts_ << s;
    }
    // Bound for whichever role is logged in; save_key decides whether there is something to save.
    auto* save = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(save, &QShortcut::activated, this, [this] { save_key(); });
    shortcuts_ << save;
}

// Hides QWidget's show() without arguments, so showing the window itself has to be written
// QMainWindow::show(). An unknown key, or a call before build_ui, changes nothing.
void MainWindow::show(const QString& key) {
    const NavItem* item = nav_item(key);
    if (!item || !area_) return;
    if (Page* cur = pages_.value(current_key_); cur && current_key_ != key) cur->hide();
    Page* page = pages_.value(key);
    if (!page) {
        const PageFactory make = page_factory(key);
        page = make ? make(area_, item->arg) : nullptr;
        // Stands in when no factory is registered or it returns null. It is stored in pages_ like
        // a real page, so the factory is not asked again before a rebuild.
        if (!page) page = new EmptyPage(area_);
        page->setObjectName(QStringLiteral("page_") + key);
        static_cast<QGridLayout*>(area_->layout())->addWidget(page, 0, 0);
        pages_.insert(key, page);
    }
    page->show();
    // Runs at each opening, also for a page that is already in front, so changes made on other
    // screens show up.
    page->refresh();
    if (!current_key_.isEmpty() && current_key_ != key) paint_row(current_key_, NAVY, NAVY);
    current_key_ = key;
    paint_row(key, NAVY3, GOLD);
    title_->setText(item->title);
    subtitle_->setText(SUBTITLES.value(key));
}

void MainWindow::paint_row(const QString& key, const QString& bg, const QString& marker) {
    if (NavRow* r = nav_rows_.value(key)) r->paint(bg, marker);
}

void MainWindow::hover(const QString& key, bool inside) {
    // The open page's row ignores the mouse; repainting it on leave would wipe out its highlight
    // and gold marker.
    if (key == current_key_) return;
    paint_row(key, inside ? NAVY_HV : NAVY, NAVY);
}

// show() leaves one page visible, so at most that page is saved. When it is not a sales page, the
// key has no effect.
void MainWindow::save_key() {
    for (Page* p : std::as_const(pages_))
        if (p->is_sales() && p->isVisible()) {
            p->save();
            return;
        }
}

bool MainWindow::any_unsaved() const {
    for (const Page* p : std::as_const(pages_))
        if (p->has_unsaved()) return true;
    return false;
}

// Stops at the first page that cannot put its work aside; pages asked before it may have parked
// theirs already. lock() and end_program() give up on false, whereas build_ui goes on.
bool MainWindow::park_pages() {
    for (Page* p : std::as_const(pages_))
        if (!p->park_unsaved()) return false;
    return true;
}

void MainWindow::lock() {
    if (!park_pages()) return; // the work on the screen stays where it is
    // The window is out of sight while the next user logs in, so the previous user's screen cannot
    // be read or used.
    hide();
    const std::optional<QString> role = login ? login(this) : std::nullopt;
    if (!role) {
        // A login that returns no role leaves nobody to show the window to, so the program ends.
        end_program();
        return;
    }
    // Has to precede build_ui, which reads the role for the rows, the menu and the first page.
    session().role = *role;
    build_ui();
    QMainWindow::show();
    // the owner who takes over the computer hears about the copy outside it too
    if (const auto nag = action(QStringLiteral("backup_nag"))) QTimer::singleShot(2000, this, nag);
}

void MainWindow::end_program() {
    // A second call, such as another close event while the first is still at work, returns here,
    // so the closing steps run once. The flag is set only after parking succeeded; a refused exit
    // can be tried again.
    if (ending_) return;
    if (!park_pages()) return;
    ending_ = true;
    // the exit's copy may take a while on a large shop or a slow second folder: say so
    QProgressDialog progress(QStringLiteral("جارٍ حفظ نسخة احتياطية من البيانات قبل الإغلاق..."),
                             QString(), 0, 0, this);
    progress.setWindowTitle(QStringLiteral("نسخة احتياطية"));
    progress.setCancelButton(nullptr);
    // Zero shows the dialog at once instead of after Qt's usual delay. Its range of 0 to 0 makes
    // it a busy bar, since the length of the copy is not known.
    progress.setMinimumDuration(0);
    progress.show();
    // Gives the dialog a chance to paint before on_close takes over this thread. User input is
    // held back, so a click cannot start something in the middle of the exit.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on leaving the function, also when on_close throws; override cursors are
    // stacked and need one restore for each set.
    const auto restore_cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    on_close([this] {
        hide();
        if (quit) quit();
    });
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    fit_height();
}

// A notice with the same key replaces the earlier one, so repeated print failures leave one bar
// with the latest text. Before build_ui has made the strip, a notice is dropped.
void MainWindow::show_notice(const QString& key, const QString& text, Tone tone,
                             const QList<NoticeAction>& actions) {
    if (!notices_) return;
    if (NoticeBar* old = notice(key)) {
        old->hide();
        old->deleteLater();
    }
    auto* bar = new NoticeBar(notices_, key, text, tone, actions);
    notices_->layout()->addWidget(bar);
    bar->show();
}

NoticeBar* MainWindow::notice(const QString& key) const {
    if (!notices_) return nullptr;
    // A replaced bar remains a child until deleteLater takes effect, but it is hidden and
    // therefore skipped. isVisible() would not do here: it is also false for a current bar while
    // the whole window is hidden, as during a login.
    for (NoticeBar* bar : notices_->findChildren<NoticeBar*>(Qt::FindDirectChildrenOnly))
        if (bar->key() == key && !bar->isHidden()) return bar;
    return nullptr;
}

void MainWindow::fit_height() {
    // A resize can arrive before build_ui has made these widgets.
    if (!title_ || !subtitle_ || !top_bar_ || !content_layout_) return;
    // A 1366 x 768 screen leaves about 700 pixels, and at 125% about 545: the page gets the
    // height that the headings would take.
    const int h = height();
    subtitle_->setVisible(h >= int(760 * session().display_scale));
    title_->setVisible(h >= int(620 * session().display_scale));
    top_bar_->setFixedHeight(int((h >= int(620 * session().display_scale) ? 68 : 46) * session().display_scale));
    const int margin = h >= int(760 * session().display_scale) ? 14 : 6;
    content_layout_->setContentsMargins(22, margin, 22, margin);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    end_program();
    // end_program returns nothing, so the flag tells whether the exit went ahead or stopped
    // because a page could not be parked.
    if (ending_)
        e->accept();
    else
        e->ignore(); // the cart could not be put aside: the window stays
}

// ---- Ctrl shortcuts under any keyboard layout ----

bool ArabicLayoutShortcuts::handle_ctrl_key(QWidget* w, const QKeyEvent* e) {
    // With a Latin layout the widget's own handling is the right one.
    switch (e->key()) {
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_A:
        return false;
    default:
        break;
    }
    // Under an Arabic layout Qt reports the Arabic letter, so the Latin one is worked out from the
    // physical key's codes. Zero means that it is not a shortcut handled here.
    const int code = platform::ctrl_letter(e->nativeScanCode(), e->nativeVirtualKey());
    if (!code) return false;
    // The clipboard actions of the widget, or of the line inside a spin box or combo box.
    QWidget* target = w;
    // The clipboard methods belong to the line edit inside, not to the spin box or combo box
    // around it. A combo box that is not editable stays the target and fails the method lookup
    // below.
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(w)) target = sb->findChild<QLineEdit*>();
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->isEditable()) target = cb->lineEdit();
    if (!target) return false;
    // 65 is the letter A. Select-all is done for single lines only; another widget gets the key
    // press unchanged.
    if (code == 65) {
        auto* line = qobject_cast<QLineEdit*>(target);
        if (!line) return false;
        line->selectAll(); // leaves the insertion cursor at the end
        return true;
    }
    // 67 is C and 86 is V; whatever else ctrl_letter returns ends as "cut", so a further letter
    // needs its own case before this line.
    const char* method = code == 67 ? "copy" : code == 86 ? "paste" : "cut";
    // Looking the method up by name serves line edits and multi-line text fields alike, without a
    // cast for each class. A widget that lacks it keeps its key press.
    if (target->metaObject()->indexOfMethod((QByteArray(method) + "()").constData()) < 0)
        return false;
    return QMetaObject::invokeMethod(target, method);
}

// True swallows the key press, so the widget does not act on it a second time; false lets it
// travel on. Exceptions end here because they must not pass through Qt's event delivery.
bool ArabicLayoutShortcuts::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !o->isWidgetType()) return false;
    const auto* k = static_cast<QKeyEvent*>(e);
    if (!(k->modifiers() & Qt::ControlModifier)) return false;
    try {
        return handle_ctrl_key(static_cast<QWidget*>(o), k);
    } catch (...) {
        return false;
    }
}

} // namespace rf
