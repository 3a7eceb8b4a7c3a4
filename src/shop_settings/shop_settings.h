#pragma once
// What the shop settings dialog saves: the values as the owner typed them, checked, then written
// together in one transaction and loaded.
#include "data/settings.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace rf {

// The dialog's tabs, in their order; a refusal brings its tab to the front.
enum class SettingsTab { shop, currency, tax, methods, scale, printing, limits, backup };

struct ShopForm {
    QString shop;
    QStringList categories;
    QString cur_name, cur_sym, cur_dec;
    bool tax_on = false;
    QString tax_name, tax_rate;
    bool tax_incl = false;
    QString tax_no;
    bool tax_qr = false; // the tax authority's QR code on sale receipts
    bool scale_on = false;
    std::vector<ScaleRule> scale_rules; // as read from the scale rows
    QStringList methods;                // without the cash method
    QString paper, footer;
    QString max_discount, max_expense, reorder_level;
    bool simple_cashier = false;
    QString quick_amounts; // empty: the currency's notes
    QString backup2;
};

struct SettingsRefusal {
    SettingsTab tab;
    QString text;
};

// The first reason the form cannot be saved, in the order the owner meets them.
std::optional<SettingsRefusal> check_form(const ShopForm& form);

// Writes every key of the form in one transaction, then loads the settings records. A failure
// (DbError) leaves every key and every loaded record as it was.
void save_form(const ShopForm& form);

// A limit as typed (maximum discount, maximum expense, reorder level): a finite number of 0 or
// more with digits of any script. None for text that is no number ("200 ج"), a negative
// number or an emptied field, so a slip never turns a limit off; only "0" means none.
std::optional<double> read_limit(const QString& text);

// A typed list of categories or payment methods: split at ",", "،", "؛", ";", "|" and line
// breaks, each piece trimmed, empty pieces dropped.
QStringList split_entries(const QString& text);

// The stored form of scale rules (`scale_rules`).
QString scale_rules_json(const std::vector<ScaleRule>& rules);

// When invoices exist and the form changes how their amounts read (the currency's decimals, or
// tax included versus added), the question that names the effect; none otherwise.
std::optional<QString> money_change_question(const ShopForm& form);

} // namespace rf
