#pragma once
#include <QStringList>

namespace rf {

// The category choices: the stored list in its order, then the products' other categories
// by character code; "عام" alone when both are empty.
QStringList category_choices();
// The same with the products' categories already known (from the catalogue).
QStringList category_choices(const QStringList& product_categories);

} // namespace rf
