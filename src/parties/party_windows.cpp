/*
 * Shared pieces of the party windows: window setup, table lines, amount cells and plain labels.
 */
#include "parties/party_windows.h"

#include "ledger/money.h"
#include "ui/theme.h"

namespace rf {

void make_independent(QDialog* d, const QString& title, int width, int height) {
    d->setWindowFlag(Qt::Window);
    // Closing deletes the dialog, so create it with new and keep no pointer to it that is used
    // after it closes.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setLayoutDirection(Qt::RightToLeft);
    d->setWindowTitle(title);
    d->resize(geo_size(width, height));
}

QString money_cell(const std::optional<double>& v) {
    return v ? format_money(*v) : QString();
}

TreeModel::Line table_line(QStringList cells, Row values, const QString& tag, size_t row) {
    return {std::move(cells), std::move(values), {tag, stripe(row)}};
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace rf
