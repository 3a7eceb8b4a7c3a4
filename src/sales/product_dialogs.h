#pragma once
// The small dialogs the counter opens for a code without a product.
#include <QString>
#include <optional>

class QWidget;

namespace rf {

// A new product, with the online name lookup for a scanned code; its id, or none when closed.
std::optional<qint64> quick_add(QWidget* parent, const QString& code = {}, const QString& name = {},
                                bool stock = true);
// Adds `code` as an extra barcode of a chosen product; the product's id, or none when closed.
std::optional<qint64> link_barcode(QWidget* parent, const QString& code);

} // namespace rf
