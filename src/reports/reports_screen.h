#pragma once
// The reports page: one button per report over a shared table, a checked period, export to
// Excel or CSV, printing on A4, and the manual backup and restore.
#include "ui/date_field.h"
#include "reports/reports.h"
#include "ui/page.h"

#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <memory>

class QLabel;
class QLineEdit;
class QTreeView;

namespace rf {

class TableView;

struct Ask;

// A report's rows formatted only when drawn. Sorting orders what is shown, never the report:
// exports and prints keep the report's own order; the totals stay at the end either way.
class ReportModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void show(Report r);
    const Report& report() const { return report_; }
    int rowCount(const QModelIndex& = {}) const override { return int(shown_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return int(report_.captions.size()); }
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

  private:
    Report report_;
    std::vector<size_t> shown_; // indexes into report_.rows, in the order on screen
};

class ReportsScreen : public Page {
    Q_OBJECT
  public:
    explicit ReportsScreen(QWidget* parent, Ask* ask = nullptr);
    ~ReportsScreen() override;

    // Keeps the report on show; untouched period fields move to today after midnight.
    void refresh() override;
    // Runs a report that needs the period (none when the period was refused).
    bool run(const std::function<Report(const Period&)>& make);
    // The period in the fields, tidied; none (after a warning) when it was refused.
    std::optional<Period> read_period();
    // Makes a report on a worker thread with its own connection, beside a window that can stop
    // it, and shows it; a refusal is shown and the report on show stays. `make` must not touch
    // widgets: it reads the file only.
    bool show_made(const std::function<Report()>& make);
    void show_report(Report r);
    void export_report();
    void print_report();
    void backup();
    void stock_card();

    DateField* from = nullptr;
    DateField* to = nullptr;
    QLabel* title = nullptr;
    QLabel* warning = nullptr;
    TableView* table = nullptr;
    ReportModel* model = nullptr;

  private:
    Ask& ask() { return *ask_; }
    Ask* ask_;
    std::unique_ptr<Ask> own_ask_;
    QString auto_from_, auto_to_; // what the fields were set to, to know they are untouched
};

void register_reports_page();

} // namespace rf
