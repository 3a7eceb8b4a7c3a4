/*
 * Turns a filled-in settings form into rows of the settings table and reloads them. check_form
 * comes first and returns the first refusal; money_change_question then tells whether old or new
 * invoices would read differently; save_form writes the rows and refreshes the session's records.
 * save_form does no refusing of its own: it falls back to 0, an empty list or a default, so
 * calling it without check_form would store those in place of the owner's slip. The form keeps its
 * figures as typed text, and they become plain digits only on the way into the table.
 */
#include "shop_settings/shop_settings.h"

#include "data/db.h"
#include "data/session.h"
#include "ledger/money.h"
#include "printing/tax_qr.h"
#include "sales/entry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

namespace rf {

namespace {

const QString NUMBERS_TEXT =
    QStringLiteral("راجع الأرقام (الخصم من 0 إلى 100، وحد الطلب ليس سالباً)");

// A figure already checked by check_form, as stored: plain digits, no separators.
QString stored_figure(const QString& text) {
    // The 0 stands in only for text read_limit refuses, which check_form has already turned away.
    return format_number(read_limit(text).value_or(0), false);
}

// Quick amounts already checked by check_form, as stored: "50,100,200", or empty.
QString quick_amounts_text(const QString& typed) {
    // Typed order and repeats stay as read_quick_amounts gives them. An emptied field yields an
    // empty text, which the form takes as the currency's own notes.
    QStringList amounts;
    for (const double v : read_quick_amounts(typed).value_or(QList<double>{}))
        amounts << format_number(v, false);
    return amounts.join(u',');
}

} // namespace

// Emptiness is tested apart from the number, so a cleared field comes back as none and check_form
// can refuse it instead of storing 0.
std::optional<double> read_limit(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    return typed_figure(text, MAX_AMOUNT);
}

QStringList split_entries(const QString& text) {
    // Static, so the pattern is compiled once for the whole run.
    static const QRegularExpression separators(QStringLiteral("[,،؛;|\\r\\n]"));
    QStringList out;
    for (const QString& piece : text.split(separators)) {
        // Trimming comes before the empty test, so a piece of blanks is dropped too: "a, ;b" gives
        // "a" and "b". Repeats and order are kept; callers that mind repeats must remove them.
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// Stops at the first failure, so the owner sees one message at a time. The limits are tested
// before the currency and the tax, which is not the order of the tabs.
std::optional<SettingsRefusal> check_form(const ShopForm& form) {
    if (form.shop.trimmed().isEmpty())
        return SettingsRefusal{SettingsTab::shop, QStringLiteral("اكتب اسم المحل")};
    const auto discount = read_limit(form.max_discount);
    // A discount of exactly 100 passes and 100.5 is refused. The reorder level shares this
    // message, so both must be readable numbers.
    if (!discount || *discount > 100 || !read_limit(form.reorder_level))
        return SettingsRefusal{SettingsTab::limits, NUMBERS_TEXT};
    if (!read_limit(form.max_expense))
        return SettingsRefusal{SettingsTab::limits,
                               QStringLiteral("اكتب أقصى مصروف للكاشير رقماً من صفر فأكثر (0 = بلا "
                                              "حد)")};
    if (!read_quick_amounts(form.quick_amounts))
        return SettingsRefusal{SettingsTab::limits,
                               QStringLiteral("اكتب المبالغ السريعة أرقاماً أكبر من صفر بينها فاصلة "
                                              "(أربعة على الأكثر)، أو اتركها فارغة لتتبع العملة")};
    if (form.cur_name.trimmed().isEmpty() || form.cur_sym.trimmed().isEmpty())
        return SettingsRefusal{SettingsTab::currency,
                               QStringLiteral("اكتب اسم العملة ورمزها (تبويب العملة)")};
    if (form.tax_on) {
        const auto rate = typed_figure(form.tax_rate, 100);
        // With tax on, a rate of 0 is refused here; with tax off the rate is not looked at, and
        // save_form stores 0 for one it cannot read.
        if (!rate || *rate <= 0)
            return SettingsRefusal{SettingsTab::tax,
                                   QStringLiteral("اكتب نسبة الضريبة (رقم أكبر من صفر وحتى 100) "
                                                  "أو ألغِ تفعيل الضريبة")};
    }
    if (form.tax_on && form.tax_qr &&
        (!fits_tax_qr(form.shop.trimmed()) || !fits_tax_qr(form.tax_no.trimmed())))
        return SettingsRefusal{SettingsTab::tax,
                               QStringLiteral("اسم المحل أو الرقم الضريبي أطول مما يتسع له رمز QR "
                                              "للفاتورة الضريبية (255 بايت). اختصره أو ألغِ الرمز")};
    if (form.scale_on && form.scale_rules.empty())
        return SettingsRefusal{SettingsTab::scale,
                               QStringLiteral("اكتب سطر واحد على الأقل في تبويب الميزان أو "
                                              "ألغِ التفعيل")};
    return std::nullopt;
}

// The array keeps the order of the rules, and no rules give "[]".
QString scale_rules_json(const std::vector<ScaleRule>& rules) {
    QJsonArray list;
    for (const ScaleRule& r : rules) {
        QJsonObject o;
        o[u"prefixes"] = QJsonArray::fromStringList(r.prefixes);
        o[u"code_len"] = r.code_len;
        o[u"val_len"] = r.val_len;
        o[u"mode"] = QString(r.mode);
        o[u"dec"] = r.dec;
        list.append(o);
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

void save_form(const ShopForm& form) {
    // Decimals outside "0" to "3" are stored as "2", so "5" or an empty text becomes "2".
    const QString dec = QStringList{u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs}.contains(form.cur_dec)
                            ? form.cur_dec
                            : QStringLiteral("2");
    const QString tax_name = form.tax_name.trimmed();
    const QString rate = form.tax_rate.trimmed();
    // The cash method is left out because the form lists methods without it. Names are compared
    // trimmed, so "Card" and " Card " are stored once, at the first one's place.
    QStringList methods;
    for (const QString& m : form.methods)
        if (m.trimmed() != CASH && !methods.contains(m.trimmed())) methods << m.trimmed();
    // Categories are stored joined by "|", so none may hold that sign; split_entries cuts at it,
    // and its pieces therefore fit.
    const QStringList categories = form.categories;
    const std::vector<std::pair<QString, QString>> values = {
        {u"shop"_qs, form.shop.trimmed()},
        {u"cur_name"_qs, form.cur_name.trimmed()},
        {u"cur_sym"_qs, form.cur_sym.trimmed()},
        {u"cur_dec"_qs, dec},
        {u"tax_on"_qs, form.tax_on ? u"1"_qs : u"0"_qs},
        {u"tax_name"_qs, tax_name.isEmpty() ? Tax().name : tax_name},
        {u"tax_rate"_qs, rate.isEmpty() ? u"0"_qs : format_number(typed_figure(rate, 100).value_or(0), false)},
        {u"tax_incl"_qs, form.tax_incl ? u"1"_qs : u"0"_qs},
        {u"tax_no"_qs, form.tax_no.trimmed()},
        {u"zatca_qr"_qs, form.tax_qr ? u"1"_qs : u"0"_qs},
        {u"scale_on"_qs, form.scale_on ? u"1"_qs : u"0"_qs},
        {u"scale_rules"_qs, scale_rules_json(form.scale_rules)},
        {u"pay_methods"_qs,
         QString::fromUtf8(
             QJsonDocument(QJsonArray::fromStringList(methods)).toJson(QJsonDocument::Compact))},
        {u"cats"_qs, categories.isEmpty() ? u"عام"_qs : categories.join(u'|')},
        {u"paper"_qs, form.paper},
        {u"footer"_qs, form.footer.trimmed()},
        {u"maxdisc"_qs, stored_figure(form.max_discount)},
        {u"maxexp"_qs, stored_figure(form.max_expense)},
        {u"minq_def"_qs, stored_figure(form.reorder_level)},
        {u"simple_cashier"_qs, form.simple_cashier ? u"1"_qs : u"0"_qs},
        {u"quick_amounts"_qs, quick_amounts_text(form.quick_amounts)},
        {u"backup2"_qs, form.backup2.trimmed()},
    };
    {
        // The inner block ends the transaction before the settings are loaded. A write that throws
        // leaves the function here, so load_settings is not reached.
        Tx tx;
        for (const auto& [key, value] : values)
            qr(QStringLiteral("insert or replace into settings(k, v) values(?, ?)"), {key, value});
    }
    load_settings();
}

std::optional<QString> money_change_question(const ShopForm& form) {
    // Compared as text: with 2 decimals in the session, "2" is no change and "3" is one.
    const bool decimals_change = form.cur_dec != QString::number(session().currency.dec);
    // Counts only when tax is on both before and after. Turning tax on or off raises no question.
    const bool tax_way_change = form.tax_on && session().tax.on && form.tax_incl != session().tax.incl;
    if (!decimals_change && !tax_way_change) return std::nullopt;
    // Invoices of every kind count, returns and purchases included. The count is read only once a
    // change is found.
    const qint64 invoices = one(q(QStringLiteral("select count(*) from inv"))).to_int();
    if (invoices == 0) return std::nullopt;
    QStringList effects;
    if (decimals_change)
        effects << QStringLiteral("عدد الكسور العشرية سيتغير من %1 إلى %2: كل الفواتير القديمة "
                                  "(%3 فاتورة) والأرصدة ستُعرض وتُقرَّب بالكسور الجديدة.")
                       .arg(session().currency.dec)
                       .arg(form.cur_dec)
                       .arg(invoices);
    if (tax_way_change)
        effects << (form.tax_incl
                        ? QStringLiteral("الأسعار ستصبح شاملة الضريبة: الفواتير الجديدة ستستخرج "
                                         "الضريبة من السعر بدل أن تضيفها عليه.")
                        : QStringLiteral("الأسعار ستصبح غير شاملة الضريبة: الفواتير الجديدة "
                                         "ستضيف الضريبة على السعر بدل أن تستخرجها منه."));
    // Both effects can apply at once; each gets its own line and a single question follows.
    return effects.join(u'\n') + QStringLiteral("\n\nهل تريد حفظ هذا التغيير؟");
}

} // namespace rf
