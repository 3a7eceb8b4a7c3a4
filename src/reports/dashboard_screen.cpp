/*
 * Shows the owner's figures as cards, a chart of the week and a table of products to re-order. The
 * constructor builds the widgets once and files each card's value label under a key; refresh()
 * then reads all figures anew and writes them into those labels, the chart and the table. One
 * timer repeats this every minute, and a faster one renews only the backup line; both do nothing
 * while the page is hidden.
 */
#include "reports/dashboard_screen.h"

#include "data/session.h"
#include "reports/reports.h"

#include "backup/backups.h"
#include "ledger/journal.h"
#include "ledger/money.h"
#include "ui/theme.h"
#include "ui/tree.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace rf {

namespace {

constexpr int REFRESH_MS = 60'000;

// A whole number with thousands separators.
QString whole(double v) {
    return fixed(v, 0, true);
}

} // namespace

WeekChart::WeekChart(QWidget* parent) : QWidget(parent) {
    // 190 pixels where the screen has them, less on a small one
    setMinimumHeight(int(110 * session().display_scale));
    setMaximumHeight(int(190 * session().display_scale));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Tells Qt not to clear the background, so paintEvent() has to cover the whole widget itself,
    // which it does before it can return early.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WeekChart::set_days(std::vector<double> values, QStringList days) {
    values_ = std::move(values);
    days_ = std::move(days);
    // Only schedules a repaint; the bars are drawn when Qt next calls paintEvent().
    update();
}

void WeekChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // Until set_days() has delivered a full week the chart stays a white area.
    if (values_.size() != 7) return;
    // Drawing assumes at least this much room: in a smaller widget the picture is cut off at the
    // edge instead of the labels being squeezed together.
    const double w = std::max(500, width()), h = std::max(110, height());
    // Starting at 1 avoids a division by zero in a week without sales, whose bars then have no
    // height.
    double scale = 1;
    for (const double v : values_)
        scale = std::max(scale, v);
    const double slot = (w - 40) / 7;
    QFont bold = font();
    bold.setPointSize(9);
    bold.setBold(true);
    QFont plain = font();
    plain.setPointSize(9);
    for (int i = 0; i < 7; ++i) {
        // the oldest day at the left, today at the right, whatever the page's direction
        const double x0 = 20 + i * slot + 0.22 * slot, x1 = 20 + (i + 1) * slot - 0.22 * slot;
        const double y1 = h - 26;
        // The largest value gets h - 60 pixels, which leaves room for the number above and the
        // date below. At a height of 190 the base is at 164 and the tallest bar starts at 34; half
        // that value starts at 99. A day below zero gets no bar, but its label still shows the
        // negative number.
        const double y0 = y1 - (h - 60) * std::max(values_[size_t(i)], 0.0) / scale;
        p.fillRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), QColor(i == 6 ? GOLD : NAVY));
        const double x = (x0 + x1) / 2;
        p.setFont(bold);
        p.setPen(QColor(0x33, 0x41, 0x55));
        p.drawText(QRectF(x - 60, y0 - 20, 120, 16), Qt::AlignCenter, whole(values_[size_t(i)]));
        p.setFont(plain);
        p.setPen(QColor(0x64, 0x74, 0x8b));
        p.drawText(QRectF(x - 40, h - 19, 80, 16), Qt::AlignCenter, days_.value(i));
    }
}

DashboardScreen::DashboardScreen(QWidget* parent) : Page(parent) {
    setLayoutDirection(Qt::RightToLeft);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    // The keys tie the cards to refresh(), which finds the labels by the same text, so a key must
    // be changed in both places.
    const struct {
        const char* key;
        const char16_t* caption;
        const char* strip;
    } specs[] = {
        {"sales_d", u"مبيعات اليوم", "#2a9d8f"},
        {"sales_m", u"صافي مبيعات الشهر", "#264653"},
        {"profit", u"صافي ربح الشهر (بعد المصروفات)", "#2a9d8f"},
        {"exp", u"مصروفات الشهر", "#e76f51"},
        {"stock", u"قيمة المخزون (بسعر الشراء)", "#264653"},
        {"recv", u"مستحق لنا عند العملاء", "#fca311"},
        {"pay", u"مستحق علينا للموردين", "#e76f51"},
        {"low", u"أصناف تحت حد الطلب", "#c1121f"},
    };
    // The bound is written out and has to match the number of entries above; the grid below places
    // four cards to a row.
    for (int i = 0; i < 8; ++i) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("card"));
        card->setStyleSheet(QStringLiteral("QFrame#card{background:white;border-top:5px solid %1;}")
                                .arg(QLatin1String(specs[i].strip)));
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(10, 6, 10, 6);
        auto* caption = new QLabel(QString::fromUtf16(specs[i].caption), card);
        caption->setStyleSheet(QStringLiteral("color:#667085;font-size:10pt"));
        inside->addWidget(caption);
        auto* value = new QLabel(QStringLiteral("0"), card);
        value->setObjectName(QLatin1String(specs[i].key));
        value->setStyleSheet(QStringLiteral("font-weight:bold;font-size:18pt;color:%1").arg(NAVY));
        inside->addWidget(value);
        cards.insert(QLatin1String(specs[i].key), value);
        // filled from the left in a right-to-left page
        grid->addWidget(card, i / 4, 3 - i % 4);
    }
    root->addLayout(grid);
    // The label's parent is the card itself, so the warning can be added under the value in the
    // same frame.
    QWidget* stock_card = cards[QStringLiteral("stock")]->parentWidget();
    stock_warning = new QLabel(stock_card);
    stock_warning->setObjectName(QStringLiteral("stock_warning"));
    stock_warning->setWordWrap(true);
    stock_warning->setStyleSheet(QStringLiteral("color:#c1121f;font-size:9pt"));
    stock_card->layout()->addWidget(stock_warning);
    backup_line = new QLabel(this);
    backup_line->setObjectName(QStringLiteral("backup_line"));
    // The line can contain a failure reason, and plain text keeps characters such as < from being
    // read as markup.
    backup_line->setTextFormat(Qt::PlainText);
    backup_line->setWordWrap(true);
    root->addWidget(backup_line);
    auto* band = new QFrame(this);
    band->setStyleSheet(QStringLiteral("background:white"));
    auto* band_layout = new QVBoxLayout(band);
    band_layout->setContentsMargins(6, 4, 6, 4);
    auto* chart_caption = new QLabel(QStringLiteral("مبيعات آخر 7 أيام"), band);
    chart_caption->setStyleSheet(
        QStringLiteral("color:%1;font-weight:bold;font-size:11pt").arg(NAVY));
    band_layout->addWidget(chart_caption);
    chart = new WeekChart(band);
    chart->setLayoutDirection(Qt::LeftToRight);
    band_layout->addWidget(chart);
    root->addWidget(band, 2);
    reorder_caption = new QLabel(QStringLiteral("أصناف تحتاج إعادة طلب"), this);
    reorder_caption->setStyleSheet(QStringLiteral("font-weight:bold;font-size:12pt"));
    root->addWidget(reorder_caption);
    reorder =
        make_tree(this,
                {QStringLiteral("الكود"), QStringLiteral("الصنف"), QStringLiteral("التصنيف"),
                 QStringLiteral("الرصيد"), QStringLiteral("حد الطلب")},
                {int(110 * session().display_scale), int(220 * session().display_scale), int(110 * session().display_scale), int(110 * session().display_scale), int(110 * session().display_scale)}, 2);
    root->addWidget(reorder, 3);
    every_minute = new QTimer(this);
    every_minute->setInterval(REFRESH_MS);
    connect(every_minute, &QTimer::timeout, this, [this] {
        // Skips the queries while nobody can see the result.
        if (isVisible()) refresh();
    });
    every_minute->start();
    // A backup can start or fail between two full refreshes, so its line is renewed more often,
    // without reading the figures again.
    auto* backup_watch = new QTimer(this);
    backup_watch->setInterval(10'000);
    connect(backup_watch, &QTimer::timeout, this, [this] {
        if (isVisible()) show_backup_status();
    });
    backup_watch->start();
    // Has to come last, because it writes into the cards, the warning, the chart and the table
    // created above.
    refresh();
}

void DashboardScreen::show_backup_status() {
    const BackupStatus backup = backup_status();
    BackupLine line = backup_status_line(backup);
    // The reason is added only when a failure is recorded and has a text, so the line never ends
    // in a bare colon.
    if (backup.failed_at && !backup.failure_reason.isEmpty())
        line.text += QStringLiteral(": ") + backup.failure_reason;
    backup_line->setText(line.text);
    backup_line->setStyleSheet(
        QStringLiteral("font-weight:bold;color:%1").arg(tone_color(line.tone)));
}

void DashboardScreen::refresh() {
    // The day comes from the ledger's clock at each refresh, so a page left open overnight moves
    // on to the new day.
    const DashboardFigures f = dashboard_figures(ledger_now().date());
    const QList<QPair<const char*, double>> money = {
        {"sales_d", f.sales_day},  {"sales_m", f.sales_month}, {"profit", f.profit_month},
        {"exp", f.expenses_month}, {"stock", f.stock_value},   {"recv", f.receivable},
        {"pay", f.payable}};
    for (const auto& [key, v] : money)
        cards[QLatin1String(key)]->setText(format_money(v));
    // Kept out of the list above because it is a count of products and not an amount of money.
    cards[QStringLiteral("low")]->setText(QString::number(f.low_count));
    // one line fits the card; the whole warning is its tip
    stock_warning->setVisible(f.negative_count > 0);
    stock_warning->setText(
        QStringLiteral("تنبيه: منها %1 صنف رصيده بالسالب").arg(f.negative_count));
    stock_warning->setToolTip(negative_stock_warning(f.negative_count));
    show_backup_status();
    chart->set_days(f.week, f.week_days);
    fill(reorder, f.reorder, [](const Row&) { return QStringLiteral("low"); });
    // The table is cut at REORDER_ROWS, while low_count counts all such products. With 250 of them
    // and 200 rows the caption names both numbers; when all fit, it stays plain.
    reorder_caption->setText(f.low_count > qint64(f.reorder.size())
                                 ? QStringLiteral("أصناف تحتاج إعادة طلب (أكبر %1 نقص من %2)")
                                       .arg(f.reorder.size())
                                       .arg(f.low_count)
                                 : QStringLiteral("أصناف تحتاج إعادة طلب"));
}

void register_dashboard_page() {
    // Only hands over a way to build the page; the widgets, timers and first queries start when
    // that function is called.
    register_page(QStringLiteral("dash"),
                  [](QWidget* parent, const QString&) { return new DashboardScreen(parent); });
}

} // namespace rf
