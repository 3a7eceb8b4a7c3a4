#pragma once
// The windows of a party that the customers and suppliers pages open: its payments with the
// owner's corrections, and its statement over a period; and what they share.
#include "ui/date_field.h"
#include "ui/tree.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <optional>

namespace rf {

class PartiesScreen;
struct Statement;

// The payments of one party, newest first, with the owner's corrections.
class PaymentsWindow : public QDialog {
    Q_OBJECT
  public:
    PaymentsWindow(PartiesScreen& page, qint64 party);
    void reload();
    void edit_selected();
    void cancel_selected();
    Tree* table = nullptr;

  private:
    std::optional<qint64> selected_id() const;
    PartiesScreen& page_;
    const qint64 party_;
};

// A party's statement over a period, with printing and saving as a file. Keeps its own party.
class StatementWindow : public QDialog {
    Q_OBJECT
  public:
    StatementWindow(PartiesScreen& page, qint64 party);
    ~StatementWindow() override;
    qint64 party() const { return party_; }
    // Reads the period typed and shows the statement; false when the period was refused.
    bool show_period();
    void print();
    void save_as_file();

    DateField* from = nullptr;
    DateField* to = nullptr;
    Tree* table = nullptr;
    QLabel* balance_line = nullptr;
    QLabel* warning = nullptr;

  private:
    PartiesScreen& page_;
    const qint64 party_;
    std::unique_ptr<Statement> shown_;
};

// A window of its own that belongs to the page: rebuilt or closed with it.
void make_independent(QDialog* d, const QString& title, int width, int height);
// An amount as a cell shows it; empty for none.
QString money_cell(const std::optional<double>& v);
// One table line with its tag and the stripe of its row.
TreeModel::Line table_line(QStringList cells, Row values, const QString& tag, size_t row);
// Text shown as it is, never read as markup.
QLabel* plain_label(const QString& text, QWidget* parent);

} // namespace rf
