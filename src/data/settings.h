#pragma once
// The settings table and the records loaded from it at start.
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace rf {

std::optional<QString> get(const QString& k);
void put(const QString& k, const QString& v);

inline const QString DEFAULT_SHOP = QStringLiteral("اسم المحل");

struct Currency {
    QString name = QStringLiteral("جنيه");
    QString sym = QStringLiteral("ج.م");
    int dec = 2;
};

struct Tax {
    bool on = false;
    QString name = QStringLiteral("ضريبة القيمة المضافة");
    double rate = 0;
    bool incl = false;
    QString no;
};

inline const QString CASH = QStringLiteral("نقدي");
// The method of the entry that carries a party's balance over from paper: a payment-like row
// whose amount is the negative of that balance. Never cash, never money received or paid.
inline const QString OPENING_BALANCE = QStringLiteral("رصيد افتتاحي");
inline const QStringList DEFAULT_METHODS = {CASH, QStringLiteral("بطاقة")};

struct ScaleRule {
    QStringList prefixes;
    int code_len = 0;
    int val_len = 0;
    QChar mode = QLatin1Char('w');  // 'w' weight in kilograms, 'p' price
    int dec = 0;
    bool operator==(const ScaleRule&) const = default;
};
struct Scale {
    bool on = false;
    std::vector<ScaleRule> rules;
};
// The built-in rule list, in the stored JSON form, used when no rules are stored.
QJsonArray SCALE_DEFAULT();

struct CurrencyPreset {
    QString name;
    QString sym;
    int dec;
};
extern const QList<CurrencyPreset> CURRENCIES;

void load_shop();
void load_currency();
void load_tax();
void load_methods();
void load_scale();
// Shop name, currency, tax, methods and scale, in that order.
void load_settings();

// The kept rules of a stored rule array (invalid elements dropped, at most three).
std::vector<ScaleRule> parse_scale_rules(const QJsonArray& arr);

}  // namespace rf
