/*
 * Moves settings between the key/value table and the fields of session(). Each loader fetches its
 * texts through read_keys or read_key, which turn a database error into absent values, then puts
 * defaults in place of what is missing or unusable. put writes the table alone, so a changed value
 * reaches the session only when the matching loader runs again.
 */
#include "data/settings.h"

#include "data/db.h"
#include "data/session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace rf {

// nullopt means there is no row, which callers can tell from a stored empty text. Database errors
// pass through to the caller.
std::optional<QString> get(const QString& k) {
    const Rows r = q(QStringLiteral("select v from settings where k=?"), {k});
    if (r.empty()) return std::nullopt;
    return r.front().front().to_text();
}

// The replacement depends on a unique constraint on k; without one, a second row would be added.
void put(const QString& k, const QString& v) {
    q(QStringLiteral("insert or replace into settings(k, v) values(?, ?)"), {k, v});
}

const QList<CurrencyPreset> CURRENCIES = {
    {QStringLiteral("جنيه مصري"), QStringLiteral("ج.م"), 2},
    {QStringLiteral("ريال سعودي"), QStringLiteral("ر.س"), 2},
    {QStringLiteral("درهم إماراتي"), QStringLiteral("د.إ"), 2},
    {QStringLiteral("دينار كويتي"), QStringLiteral("د.ك"), 3},
    {QStringLiteral("دينار أردني"), QStringLiteral("د.أ"), 3},
    {QStringLiteral("ريال عماني"), QStringLiteral("ر.ع"), 3},
    {QStringLiteral("دينار بحريني"), QStringLiteral("د.ب"), 3},
    {QStringLiteral("ريال قطري"), QStringLiteral("ر.ق"), 2},
    {QStringLiteral("دينار ليبي"), QStringLiteral("د.ل"), 3},
    {QStringLiteral("دينار تونسي"), QStringLiteral("د.ت"), 3},
    {QStringLiteral("دينار عراقي"), QStringLiteral("د.ع"), 0},
    {QStringLiteral("ليرة لبنانية"), QStringLiteral("ل.ل"), 0},
    {QStringLiteral("جنيه سوداني"), QStringLiteral("ج.س"), 2},
    {QStringLiteral("دينار جزائري"), QStringLiteral("د.ج"), 2},
    {QStringLiteral("درهم مغربي"), QStringLiteral("د.م"), 2},
    {QStringLiteral("دولار أمريكي"), QStringLiteral("$"), 2},
    {QStringLiteral("يورو"), QStringLiteral("€"), 2},
};

// The prefixes are one comma-separated text, a form parse_scale_rules accepts beside an array. Two
// prefix digits plus 5 and 5 make 12, exactly the longest it keeps.
QJsonArray SCALE_DEFAULT() {
    QJsonObject r;
    r[u"prefixes"] = QStringLiteral("20,21,22,23,24,25,26,27,28,29");
    r[u"code_len"] = 5;
    r[u"val_len"] = 5;
    r[u"mode"] = QStringLiteral("w");
    r[u"dec"] = 3;
    return QJsonArray{r};
}

namespace {

// Reads several keys at once; a database error counts as all of them absent.
QList<std::optional<QString>> read_keys(const QStringList& keys) {
    QList<std::optional<QString>> out(keys.size());
    try {
        for (int i = 0; i < keys.size(); ++i) out[i] = get(keys[i]);
    } catch (const DbError&) {
        // Values read before the error are dropped too, so a loader never mixes stored values with
        // defaults because a later key failed.
        out.fill(std::nullopt);
    }
    return out;
}

std::optional<QString> read_key(const QString& k) { return read_keys({k}).front(); }

// Accepts ASCII digits only; QChar::isDigit would also let Arabic-Indic digits through. Empty text
// is refused.
bool all_digits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// A whole number stored as a JSON number or a text of digits.
std::optional<int> whole(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Refuses fractions such as 2.5, and the bound keeps the cast within the range of int.
        if (std::floor(d) != d || std::abs(d) > 1e9) return std::nullopt;
        return int(d);
    }
    if (v.isString()) {
        const QString s = v.toString().trimmed();
        // At most nine digits, so the largest, 999999999, still fits an int.
        if (all_digits(s) && s.size() < 10) return s.toInt();
    }
    return std::nullopt;
}

}  // namespace

void load_shop() {
    const auto v = read_key(QStringLiteral("shop"));
    // A stored empty name is kept; only an absent one becomes the default.
    session().shop_name = v ? *v : DEFAULT_SHOP;
}

void load_currency() {
    const auto v = read_keys({QStringLiteral("cur_name"), QStringLiteral("cur_sym"),
                              QStringLiteral("cur_dec")});
    const Currency def;
    session().currency.name = v[0] && !v[0]->isEmpty() ? *v[0] : def.name;
    session().currency.sym = v[1] && !v[1]->isEmpty() ? *v[1] : def.sym;
    // Set first, so that absent or unparsable text gives 2 instead of leaving the previous load's
    // value.
    session().currency.dec = 2;
    if (v[2]) {
        bool ok = false;
        const int d = v[2]->trimmed().toInt(&ok);
        // "5" becomes 3 and "-1" becomes 0.
        if (ok) session().currency.dec = std::clamp(d, 0, 3);
    }
}

void load_tax() {
    const auto v = read_keys({QStringLiteral("tax_on"), QStringLiteral("tax_name"),
                              QStringLiteral("tax_rate"), QStringLiteral("tax_incl"),
                              QStringLiteral("tax_no")});
    double rate = 0;
    if (v[2]) {
        bool ok = false;
        rate = v[2]->trimmed().toDouble(&ok);
        if (!ok || std::isnan(rate)) rate = 0;
    }
    session().tax.rate = std::clamp(rate, 0.0, 100.0);
    const QString name = v[1] ? v[1]->trimmed() : QString();
    session().tax.name = name.isEmpty() ? Tax().name : name;
    // Needs the clamped rate from above: a stored "1" with rate 0 leaves the tax off. An absent
    // key never equals "1".
    session().tax.on = v[0] == u"1" && session().tax.rate > 0;
    session().tax.incl = v[3] == u"1";
    session().tax.no = v[4] ? v[4]->trimmed() : QString();
}

void load_methods() {
    const auto v = read_key(QStringLiteral("pay_methods"));
    const QJsonDocument doc = v ? QJsonDocument::fromJson(v->toUtf8()) : QJsonDocument();
    if (!doc.isArray()) {
        session().methods = DEFAULT_METHODS;
        return;
    }
    // Cash comes first whatever is stored, so an empty stored array gives cash alone, not the
    // defaults.
    QStringList list{CASH};
    for (const auto& e : doc.array()) {
        const QString m = e.toVariant().toString().trimmed();
        if (!m.isEmpty() && !list.contains(m)) list << m;
    }
    session().methods = list;
}

std::vector<ScaleRule> parse_scale_rules(const QJsonArray& arr) {
    std::vector<ScaleRule> rules;
    // The limit counts array positions, not kept rules: an invalid element among the first three
    // uses up a place, and a valid fourth is still ignored.
    for (qsizetype i = 0; i < std::min<qsizetype>(arr.size(), 3); ++i) {
        if (!arr[i].isObject()) continue;
        const QJsonObject o = arr[i].toObject();
        ScaleRule r;
        QStringList raw;
        const QJsonValue p = o.value(u"prefixes");
        if (p.isArray())
            for (const auto& e : p.toArray())
                raw << e.toVariant().toString();
        else if (p.isString())
            raw = p.toString().split(QLatin1Char(','));
        // A bad prefix is dropped alone; the rule survives on its remaining ones.
        for (const QString& s : raw)
            if (all_digits(s.trimmed())) r.prefixes << s.trimmed();
        const auto cl = whole(o.value(u"code_len"));
        const auto vl = whole(o.value(u"val_len"));
        // An absent dec means 0, but one that is present and unreadable drops the whole rule.
        const auto dc = o.contains(u"dec") ? whole(o.value(u"dec")) : std::optional<int>(0);
        if (!cl || !vl || !dc) continue;
        r.code_len = *cl;
        r.val_len = *vl;
        r.dec = *dc;
        r.mode = o.value(u"mode").toString() == u"p" && o.value(u"mode").isString()
                     ? QLatin1Char('p')
                     : QLatin1Char('w');
        bool ok = !r.prefixes.isEmpty() && r.code_len >= 1 && r.code_len <= 8 &&
                  r.val_len >= 1 && r.val_len <= 8 && r.dec >= 0 && r.dec <= 4;
        // One prefix that is too long rejects the rule for all: with lengths 5 and 5, "20" gives
        // 12 and passes, "200" gives 13 and fails.
        for (const QString& pre : r.prefixes)
            ok = ok && pre.size() + r.code_len + r.val_len <= 12;
        if (ok) rules.push_back(r);
    }
    return rules;
}

void load_scale() {
    const auto v = read_keys({QStringLiteral("scale_on"), QStringLiteral("scale_rules")});
    session().scale.on = v[0] == u"1";
    const QJsonDocument doc = v[1] ? QJsonDocument::fromJson(v[1]->toUtf8()) : QJsonDocument();
    // Defaults replace only absent text or text that is not an array. A stored array without a
    // valid rule gives an empty list.
    session().scale.rules = parse_scale_rules(doc.isArray() ? doc.array() : SCALE_DEFAULT());
}

void load_settings() {
    load_shop();
    load_currency();
    load_tax();
    load_methods();
    load_scale();
}

}  // namespace rf
