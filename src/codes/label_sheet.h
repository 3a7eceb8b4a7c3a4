#pragma once
// The barcode label document: one HTML page of Code 128 labels, on A4 sheets or one label per
// page for a label printer, opened in the browser for printing.
#include <QList>
#include <QString>
#include <QStringList>

namespace rf {

struct LabelSize {
    QString name; // as offered to the user
    double w;     // centimetres
    double h;
};
extern const QList<LabelSize> LABEL_SIZES;

// One product's request: `count` labels of this code, name and price.
struct LabelItem {
    QString code;
    QString name;
    double price = 0;
    int count = 0;
};

struct LabelDoc {
    QString html;
    QStringList skipped; // names of products whose code cannot be drawn as Code 128
    int labels = 0;      // labels in the document
};

LabelDoc labels_html(const QList<LabelItem>& items, const LabelSize& size, bool thermal,
                     bool show_shop, bool show_name, bool show_price);

} // namespace rf
