#pragma once
// The guide page: the sections of the logged-in role in a searchable list on the right, the
// chosen one on the left with stepping buttons and its place among the results.
#include "help/guide.h"
#include "ui/page.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace rf {

inline const QString NO_RESULT =
    QStringLiteral("لا توجد نتيجة لهذا البحث. جرّب كلمة أخرى (مثلاً: خصم، باركود، طباعة).");

class HelpScreen : public Page {
    Q_OBJECT
  public:
    // The role's sections are fixed here; a change of user builds a new page.
    explicit HelpScreen(QWidget* parent, const QString& role);

    // The page keeps its search and section while it lives.
    void refresh() override {}
    // F1 over another page: that page's section, with every section listed again.
    void opened_from(const QString& page_key) override;

    // The search field's text against the role's sections; shows the first result.
    void search();
    // The section of the line chosen in the list.
    void pick();
    // One place through the results: +1 next, -1 previous; nothing at either end or when the
    // section on show is not among them.
    void step(int delta);
    // A link: the search emptied, every section listed, the section of that title shown.
    void go_to(const QString& title);
    // Shows one of the role's sections; `from_list` when the list chose it, so the list is not
    // moved under the pointer.
    void show_section(qsizetype index, bool from_list = false);

    const Guide& guide() const { return guide_; }
    qsizetype current() const { return current_; }
    const QList<qsizetype>& results() const { return results_; }

    QLineEdit* search_field = nullptr;
    QListWidget* list = nullptr;
    QTextBrowser* view = nullptr;
    QPushButton* previous_button = nullptr;
    QPushButton* next_button = nullptr;
    QLabel* position = nullptr;

  private:
    void fill_list();
    void render(qsizetype index);
    void link_clicked(const QUrl& url);

    Guide guide_;
    QList<qsizetype> results_;
    qsizetype current_ = -1;
    QString typed_; // the search as it was when the results were made
};

void register_help_page();

} // namespace rf
