/*
 * Parks an unfinished invoice as one row of `held` and brings it back later. held_json writes it
 * as a JSON object, and read_held accepts only an object with a cart array. take_held checks the
 * lines, party and payment method against what exists now, keeps the held prices while reporting
 * those that differ, and deletes the row in the same Tx. A change to a key or to a cart field's
 * position must be made in the writer and its readers together, and rows already stored must still
 * read.
 */
#include "sales/held.h"

#include "codes/codes.h"
#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "sales/entry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace rf {

namespace {

// One JSON value as text: QJsonObject would sort the keys, so the object is joined by hand
// from values that Qt writes.
QString json_value(const QJsonValue& v) {
    // QJsonDocument holds an array or an object, not a bare value, so the value is wrapped in an
    // array and the two brackets are cut off: ["note"] becomes "note" with its quotes and escapes
    // intact.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

const QString DAMAGED_HELD_MESSAGE =
    QStringLiteral("بيانات الفاتورة المعلّقة تالفة ولا يمكن قراءتها. لم تُحذف، وهي باقية في القائمة "
                   "ليراجعها صاحب المحل.");

// The held object read back; none when it is not the object a hold writes.
std::optional<QJsonObject> read_held(const QString& data) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    // A missing cart counts as damage. Taken as an empty one, the invoice would come back without
    // lines and its row would be deleted.
    if (!o.value(QStringLiteral("cart")).isArray()) return std::nullopt;
    return o;
}

} // namespace

QString held_json(const HeldInvoice& h) {
    QJsonArray lines;
    // The order is a contract: take_held and delete_held read these fields by position, from 0 for
    // the product id to 5 for the cost.
    for (const CartLine& l : h.cart)
        lines.append(QJsonArray{l.prod, l.code, l.name, l.qty, l.price, l.cost});
    // Without a party id, party_id is written as null; take_held tells that from a real id with
    // isDouble and then goes by the name.
    const std::pair<const char*, QJsonValue> fields[] = {
        {"cart", lines},
        {"disc", h.discount_text},
        {"recv", h.received_text},
        {"party", h.party},
        {"party_id", h.party_id ? QJsonValue(*h.party_id) : QJsonValue()},
        {"note", h.note},
        {"method", h.method},
        {"orig", h.original_number},
    };
    QStringList parts;
    for (const auto& [key, value] : fields)
        parts << json_value(QString::fromLatin1(key)) + QLatin1Char(':') + json_value(value);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

qint64 hold_invoice(const HeldInvoice& h, const QString& why) {
    const double invoice_total = total(h.cart, h.discount_text, h.kind);
    Tx tx;
    audit(QStringLiteral("تعليق فاتورة"), kind_label(h.kind), cart_text(h.cart),
          QStringLiteral("إجمالي ") + format_number(invoice_total), why);
    qr(QStringLiteral("insert into held(ts, kind, label, data) values(?,?,?,?)"),
       {ledger_now().toString(QStringLiteral("yyyy-MM-dd HH:mm")), h.kind,
        QStringLiteral("%1 صنف - إجمالي %2").arg(h.cart.size()).arg(format_number(invoice_total)), held_json(h)});
    return db().last_id();
}

std::vector<HeldRow> held_list(const QString& kind) {
    std::vector<HeldRow> rows;
    for (const Row& r :
         q(QStringLiteral("select id, ts, label from held where kind=? order by id"), {kind}))
        rows.push_back({r[0].to_int(), r[1].to_text(), r[2].to_text()});
    return rows;
}

Restored take_held(qint64 id, const QString& kind, const QStringList& methods) {
    Restored out;
    Tx tx;
    // The kind is part of the search, so an id held under another kind is refused as no longer
    // there.
    const Rows row =
        qr(QStringLiteral("select data, ts from held where id=? and kind=?"), {id, kind});
    if (row.empty())
        throw Refusal(QStringLiteral("هذه الفاتورة المعلّقة لم تعد موجودة (ربما استرجعها أحد "
                                     "غيرك)."));
    const auto held = read_held(row[0][0].to_text());
    // Thrown before the delete is reached, so a damaged row stays in the list.
    if (!held) throw Refusal(DAMAGED_HELD_MESSAGE);
    const QJsonObject& o = *held;
    out.held_at = row[0][1].to_text();
    HeldInvoice& h = out.inv;
    h.kind = kind;
    const auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString(); };
    h.discount_text = text("disc");
    h.received_text = text("recv");
    h.note = text("note");
    h.original_number = text("orig");

    int dropped = 0;
    for (const QJsonValue& v : o.value(QStringLiteral("cart")).toArray()) {
        const QJsonArray a = v.toArray();
        // NaN stands for a missing or non-numeric value and fails the isfinite test below. The
        // usual default of 0 would let a missing price pass as a free item.
        const double quantity = a.at(3).toDouble(std::nan(""));
        const double price = a.at(4).toDouble(std::nan(""));
        // Runs before the size test, which is harmless: at() past the end gives an undefined
        // value, and an unreadable id becomes -1.
        const Rows p = qr(QStringLiteral("select " PRODUCT_COLUMNS " from products p where id=?"),
                          {qint64(a.at(0).toDouble(-1))});
        // the product must be the one held: same id and the same code, letter case aside
        if (a.size() < 6 || p.empty() || !std::isfinite(quantity) || !(quantity > 0) ||
            quantity > MAX_QTY || !std::isfinite(price) || price < 0 || price > MAX_AMOUNT ||
            product_row(p[0]).code.compare(a.at(1).toString(), Qt::CaseInsensitive) != 0) {
            ++dropped;
            continue;
        }
        const ProductRow now = product_row(p[0]);
        const double current = counter_price(now, kind, h.original_number);
        // The line keeps the held price but takes today's name, code and cost. current_prices gets
        // the same line at today's price in the same step, so both carts match index by index.
        h.cart.push_back({now.id, now.code, now.name, quantity, price, now.buy});
        out.current_prices.push_back({now.id, now.code, now.name, quantity, current, now.buy});
        if (price_changed(price, current))
            out.price_changes
                << QStringLiteral("%1: %2 ← الآن %3").arg(now.name, format_money(price), format_money(current));
    }
    if (dropped > 0)
        out.notes << QStringLiteral("بعض الأصناف في الفاتورة المعلّقة حُذفت أو تغيّر كودها أو "
                                    "كانت بياناتها غير صالحة فلم تُضَف (%1).")
                         .arg(dropped);

    // the party by id; rows held before ids were kept name a party, used only when unique
    const bool customer = customer_side(kind);
    const QString party_kind = customer ? CUSTOMERS : SUPPLIERS;
    const QString held_name = text("party");
    const QJsonValue held_id = o.value(QStringLiteral("party_id"));
    // Once an id was held, only that id counts: if its party is gone, the name is not tried, as it
    // could belong to someone else.
    if (held_id.isDouble()) {
        const Rows p = qr(QStringLiteral("select name from parties where id=? and kind=?"),
                          {qint64(held_id.toDouble()), party_kind});
        if (!p.empty()) {
            h.party_id = qint64(held_id.toDouble());
            h.party = p[0][0].to_text();
        }
    } else if (!held_name.isEmpty() && held_name != CASH) {
        // Two rows are enough to show that a name is not unique, and then neither party is chosen.
        const Rows p = qr(QStringLiteral("select id from parties where name=? and kind=? limit 2"),
                          {held_name, party_kind});
        if (p.size() == 1) {
            h.party_id = p[0][0].to_int();
            h.party = held_name;
        }
    }
    if (!h.party_id) {
        h.party = CASH;
        // An invoice held as cash gets no note, because nothing about its party was lost.
        if ((held_id.isDouble() || !held_name.isEmpty()) && held_name != CASH)
            out.notes << QStringLiteral("الطرف \"%1\" غير موجود الآن (أو له أكثر من سجل بنفس "
                                        "الاسم)، فصارت الفاتورة نقدي. اختر الطرف من القائمة إن "
                                        "لزم.")
                             .arg(held_name);
    }
    h.method = text("method");
    // A method that is no longer offered is replaced by the first one in `methods`, or by CASH
    // when that list is empty. The note appears only if a method had been held.
    if (!methods.contains(h.method)) {
        if (!h.method.isEmpty())
            out.notes << QStringLiteral("طريقة الدفع \"%1\" لم تعد موجودة، فصارت %2.")
                             .arg(h.method, methods.value(0, CASH));
        h.method = methods.value(0, CASH);
    }

    // taken out and audited together: one held invoice is never taken twice
    const double invoice_total = total(h.cart, h.discount_text, kind);
    audit(QStringLiteral("استرجاع فاتورة معلّقة"), kind_label(kind), cart_text(h.cart),
          QStringLiteral("إجمالي ") + format_number(invoice_total));
    // Counted just before the delete, so the difference is what the delete itself removed;
    // anything but one row means the invoice was not there to take.
    const qint64 before = db().total_changes();
    qr(QStringLiteral("delete from held where id=?"), {id});
    if (db().total_changes() - before != 1)
        throw Refusal(QStringLiteral("هذه الفاتورة المعلّقة لم تعد موجودة."));
    return out;
}

bool delete_held(qint64 id) {
    Tx tx;
    const Rows r = qr(QStringLiteral("select kind, ts, label, data from held where id=?"), {id});
    if (r.empty()) return false;
    QString cart = r[0][3].to_text();
    // The audit gets a readable cart when the data can be read and the raw text when it cannot, so
    // even a damaged row leaves its content behind. Unlike take_held, no line is checked or
    // dropped here, since nothing is restored from it.
    if (const auto held = read_held(cart)) {
        Cart lines;
        for (const QJsonValue& v : held->value(QStringLiteral("cart")).toArray()) {
            const QJsonArray a = v.toArray();
            lines.push_back({qint64(a.at(0).toDouble()), a.at(1).toString(), a.at(2).toString(),
                             a.at(3).toDouble(), a.at(4).toDouble(), a.at(5).toDouble()});
        }
        cart = cart_text(lines);
    }
    audit(QStringLiteral("حذف فاتورة معلّقة"), kind_label(r[0][0].to_text()),
          r[0][1].to_text() + QLatin1Char(' ') + r[0][2].to_text(), QStringLiteral("حُذفت"), cart);
    qr(QStringLiteral("delete from held where id=?"), {id});
    return true;
}

int held_count(const QString& kind) {
    // count(*) gives one row even when nothing is held, so an empty list reads as 0.
    return int(one(q(QStringLiteral("select count(*) from held where kind=?"), {kind})).to_int());
}

} // namespace rf
