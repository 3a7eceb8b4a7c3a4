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

// What the payment dialog hands back: an amount above 0 as typed (not yet rounded), a method,
// and with the details a note (a cheque or transfer number) and a day as stored.
struct PaymentInput {
    double amount = 0;
    QString method;
    QString note;
    QString date;
};
// An amount with a payment method, and with `details` a note and a date (today to start with);
// none when closed.
std::optional<PaymentInput> pay_dialog(QWidget* parent,
                                       const QString& title = QStringLiteral("تسجيل دفعة"),
                                       const QString& amount = {}, const QString& method = {},
                                       bool details = false);

} // namespace rf
