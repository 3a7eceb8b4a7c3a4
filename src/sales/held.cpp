#include "sales/held.h"

#include "data/db.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace rf {

namespace {

// One JSON value as text: QJsonObject would sort the keys, so the object is joined by hand
// from values that Qt writes.
QString json_value(const QJsonValue& v) {
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

} // namespace

QString held_json(const HeldInvoice& h) {
    QJsonArray lines;
    for (const CartLine& l : h.cart)
        lines.append(QJsonArray{l.prod, l.code, l.name, l.qty, l.price, l.cost});
    const std::pair<const char*, QJsonValue> fields[] = {
        {"cart", lines},  {"disc", h.disc},     {"recv", h.recv}, {"party", h.party},
        {"note", h.note}, {"method", h.method}, {"orig", h.orig},
    };
    QStringList parts;
    for (const auto& [key, value] : fields)
        parts << json_value(QString::fromLatin1(key)) + QLatin1Char(':') + json_value(value);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

qint64 hold_invoice(const HeldInvoice& h, const QString& why) {
    const double tot = total(h.cart, h.disc, h.kind);
    Tx tx;
    audit(QStringLiteral("تعليق فاتورة"), kind_label(h.kind), cart_text(h.cart),
          QStringLiteral("إجمالي ") + nf(tot), why);
    qr(QStringLiteral("insert into held(ts, kind, label, data) values(?,?,?,?)"),
       {ledger_now().toString(QStringLiteral("yyyy-MM-dd HH:mm")), h.kind,
        QStringLiteral("%1 صنف - إجمالي %2").arg(h.cart.size()).arg(nf(tot)), held_json(h)});
    return db().last_id();
}

} // namespace rf
