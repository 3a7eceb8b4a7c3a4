#pragma once
// The main window: top bar with the clock and the settings menu, the side navigation of the
// logged-in role, and the page area that shows one screen at a time.
#include "ui/notice_bar.h"

#include <QDateTime>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>
#include <optional>

class QShortcut;

namespace rf {

class Page;

inline const QString APP = QStringLiteral("رفون");

struct NavItem {
    QString key;
    QString icon;
    QString title;
    int fkey = 0; // Qt::Key of the shortcut, 0 when the entry has none
    QString arg;  // what the page is created with: an invoice kind, c or s
};
// Every entry in display order; each role sees a subset in the same order.
extern const QList<NavItem> NAV_ITEMS;
// The subtitle under each page's title, by navigation key.
extern const QHash<QString, QString> SUBTITLES;
const NavItem* nav_item(const QString& key);
QStringList visible_keys(const QString& role);

// The top bar's clock: "YYYY-MM-DD   HH:MM", and for the owner the time of the last backup.
QString clock_text(const QString& role, const QDateTime& now = QDateTime::currentDateTime());
// The name after "المستخدم: ": the cashier's own name, else the role's label.
QString user_display();

// Asks for a login over the main window; the role, or none when the window was closed.
using LoginFn = std::function<std::optional<QString>(QWidget* main)>;

// One entry of the side navigation: marker bar, icon, title and the shortcut's key name.
class NavRow : public QWidget {
    Q_OBJECT
  public:
    NavRow(const NavItem& item, class MainWindow* main, QWidget* parent);
    void paint(const QString& bg, const QString& marker);
    QString background() const { return bg_; }
    QString marker() const { return marker_; }
    // 12 pixels above and below the caption where the window has room; on a short one the rows
    // give up that room, never the caption's own height.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void mousePressEvent(class QMouseEvent* e) override;
    void enterEvent(class QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(class QPaintEvent* e) override;

  private:
    QString key_;
    class MainWindow* main_;
    QWidget* bar_;
    QList<QLabel*> labels_;
    QString bg_, marker_;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void update_title();
    // Builds the top bar, navigation and page area afresh for ROLE and shows its first page.
    void build_ui();
    // Shows the page of a navigation key, creating it on first use.
    using QMainWindow::show;
    void show(const QString& key);
    // Hides the window, asks for a login and rebuilds for the new user; ends the program when
    // the login is closed.
    void lock();
    void hover(const QString& key, bool inside);
    // F12: saves the invoice screen on show, if any.
    void save_key();
    // The forced backup, the log truncation and the end of the process.
    void end_program();
    // Every page puts its unsaved work aside (a cart becomes a held invoice); false when one
    // could not, and the lock or exit must not go on.
    bool park_pages();
    // Whether a page holds unsaved work (a cart).
    bool any_unsaved() const;

    // The login `lock` asks for; start-up sets the real window, tests a script.
    LoginFn login;
    // What ends the process once the data is safe; tests replace it.
    std::function<void()> quit;

    // The page of a navigation key once it was shown, else null; the key shown now.
    Page* page(const QString& key) const { return pages_.value(key); }
    QString current_key() const { return current_key_; }
    QString page_title() const;
    QString page_subtitle() const;
    QLabel* clock_label() const { return clock_; }
    QMenu* settings_menu() const { return menu_; }
    NavRow* nav_row(const QString& key) const { return nav_rows_.value(key); }

    // A notice across the top of the page for news that comes by itself; it never takes the
    // keyboard. It replaces the notice of the same key, and goes with a rebuild of the window.
    void show_notice(const QString& key, const QString& text, Tone tone,
                     const QList<NoticeAction>& actions = {});
    // The notice of a key on show, or null.
    NoticeBar* notice(const QString& key) const;
    // A direct print's browser failed: the page kept for printing from the default browser.
    void show_print_failure(const QString& page, const QString& message);
    // The header's time of the last backup, read again (a backup just ended).
    void refresh_backup_time() { tick_clock(); }

  protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    QDate clock_day_; // the day the clock last showed
    QWidget* top_bar();
    QWidget* navigation(const QStringList& keys);
    void paint_row(const QString& key, const QString& bg, const QString& marker);
    void bind_keys(const QStringList& keys);
    void tick_clock();

    QHash<QString, Page*> pages_;
    QString current_key_;
    QHash<QString, NavRow*> nav_rows_;
    QList<QShortcut*> shortcuts_;
    QPointer<QLabel> clock_;
    QPointer<QLabel> title_;
    QPointer<QLabel> subtitle_;
    QPointer<QWidget> area_;
    QPointer<QWidget> top_bar_;
    QPointer<QVBoxLayout> content_layout_;
    QPointer<QWidget> notices_;
    // Leaves out the page's subtitle, then its title, on a short window.
    void fit_height();
    QPointer<QMenu> menu_;
    bool ending_ = false;
};

// The one main window of the process, or null before it exists.
MainWindow* main_window();

// Ctrl+C, V, X and A by physical key, so the shortcuts work under an Arabic layout too.
class ArabicLayoutShortcuts : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // One Ctrl+key press received by `w`; true when it was handled here and is consumed.
    static bool handle_ctrl_key(QWidget* w, const class QKeyEvent* e);

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};

} // namespace rf
