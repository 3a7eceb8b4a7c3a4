#pragma once
// A page of the main window, and the registry through which the screens plug in.
#include <QString>
#include <QWidget>
#include <functional>

namespace rf {

class Page : public QWidget {
    Q_OBJECT
  public:
    explicit Page(QWidget* parent = nullptr) : QWidget(parent) {}
    // Called every time the page is shown: read the data anew.
    virtual void refresh() {}
    // The invoice screens answer true; F12 saves the one on show.
    virtual bool is_sales() const { return false; }
    virtual void save() {}
    // Puts unsaved work aside before the page is thrown away (lock, change of user, exit);
    // false when that failed and the page must stay.
    virtual bool park_unsaved() { return true; }
    // Work on the page that a rebuild of the window would have to put aside (a cart).
    virtual bool has_unsaved() const { return false; }
    // Its function key opened the page while the page of `page_key` was in front (F1 on a
    // screen opens the guide at that screen's section).
    virtual void opened_from(const QString& page_key) { Q_UNUSED(page_key); }
};

using PageFactory = std::function<Page*(QWidget* parent, const QString& arg)>;

// Registers the screen of a navigation key (replacing an earlier one). A key without a
// factory shows an empty page under its title and subtitle.
void register_page(const QString& key, const PageFactory& make);
PageFactory page_factory(const QString& key);

// Actions of the settings menu and of the start-up that later screens provide: "shop_settings",
// "chg_pw", "user_pw", "cashiers", "backup_nag". A menu entry without one is shown disabled.
void register_action(const QString& key, const std::function<void()>& run);
std::function<void()> action(const QString& key);

} // namespace rf
