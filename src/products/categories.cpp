/*
 * Builds the category choices by merging the stored setting, split at "|", with the categories
 * found on products; the version without arguments queries the products and hands their categories
 * to the other.
 */
#include "products/categories.h"

#include "data/db.h"
#include "data/settings.h"

namespace rf {

QStringList category_choices() {
    QStringList found;
    for (const Row& r : q(QStringLiteral("select distinct cat from products where cat is not null "
                                         "and cat <> '' order by cat")))
        found << r[0].to_text();
    return category_choices(found);
}

QStringList category_choices(const QStringList& product_categories) {
    QStringList out;
    for (const QString& c : get(QStringLiteral("cats")).value_or(QString()).split(QLatin1Char('|')))
        if (!c.isEmpty() && !out.contains(c)) out << c;
    for (const QString& c : product_categories)
        if (!c.isEmpty() && !out.contains(c)) out << c;
    // Callers thus get at least one choice.
    if (out.isEmpty()) out << QStringLiteral("عام");
    return out;
}

} // namespace rf
