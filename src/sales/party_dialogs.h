#pragma once
// Choosing and adding customers at the counter.
#include <QString>
#include <optional>
#include <utility>

class QWidget;

namespace rf {

// The new-customer dialog; the new customer's id and name, or none when closed.
std::optional<std::pair<qint64, QString>> new_customer_dialog(QWidget* parent);
// The customer search; the chosen customer's id, or none. `wants_new` is set when the user
// asked for a new customer instead.
std::optional<qint64> customer_search_dialog(QWidget* parent, bool* wants_new);

// An amount with a payment method; none when closed.
std::optional<std::pair<double, QString>>
pay_dialog(QWidget* parent, const QString& title = QStringLiteral("تسجيل دفعة"),
           const QString& amount = {}, const QString& method = {});

} // namespace rf
