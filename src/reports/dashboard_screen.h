#pragma once
// The owner's dashboard: eight figure cards, the last seven days' sales and the products to
// order again. Read when shown and every minute while it stays on show.
#include "reports/dashboard.h"
#include "ui/page.h"

#include <QHash>

class QLabel;
class QTimer;

namespace rf {

class Tree;

// The bars of the last seven days, drawn from the values given at the last refresh.
class WeekChart : public QWidget {
    Q_OBJECT
  public:
    explicit WeekChart(QWidget* parent = nullptr);
    void set_days(std::vector<double> values, QStringList days);
    const std::vector<double>& values() const { return values_; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    std::vector<double> values_;
    QStringList days_;
};

class DashboardScreen : public Page {
    Q_OBJECT
  public:
    explicit DashboardScreen(QWidget* parent = nullptr);
    void refresh() override;

    QHash<QString, QLabel*> cards; // by key: sales_d, sales_m, profit, exp, stock, recv, pay, low
    WeekChart* chart = nullptr;
    QLabel* reorder_caption = nullptr;
    QLabel* stock_warning = nullptr; // under the stock value: products below zero
    QLabel* backup_line = nullptr; // the last good copy, or the failure since
    Tree* reorder = nullptr;
    QTimer* every_minute = nullptr;

  private:
    // The backup line alone, read again every few seconds: the copy taken at start ends soon
    // after the dashboard is first shown.
    void show_backup_status();
};

void register_dashboard_page();

} // namespace rf
