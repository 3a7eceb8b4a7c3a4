/*
 * Builds the product categories to offer: the stored list in its own order, then those found on
 * products, without repeats, and a single default when both give nothing.
 */
#include "backoffice/categories.h"

#include "data/db.h"
#include "data/settings.h"

namespace rf {

QStringList category_choices() {
    QStringList out;
    for (const QString& c : get(QStringLiteral("cats")).value_or(QString()).split(QLatin1Char('|')))
        if (!c.isEmpty() && !out.contains(c)) out << c;
    for (const Row& r : q(QStringLiteral("select distinct cat from products where cat is not null "
                                         "and cat <> '' order by cat")))
        if (!out.contains(r[0].to_text())) out << r[0].to_text();
    if (out.isEmpty()) out << QStringLiteral("عام");
    return out;
}

} // namespace rf
