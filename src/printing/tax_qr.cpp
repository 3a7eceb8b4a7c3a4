/*
 * Turns a sale into the text of its tax QR code, and draws such a text as an SVG picture.
 * invoice_qr_text decides whether the invoice carries a code at all, gathers five strings from the
 * session and the record, has tax_qr_tlv pack them and returns the bytes in Base64. The shop name,
 * tax number and currency come from the current session, not from the invoice.
 */
#include "printing/tax_qr.h"

#include "data/session.h"
#include "data/settings.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "printing/invoice_doc.h"

#include <QDateTime>
#include <qrencode.h>

#include <memory>

namespace rf {

namespace {

const QString RIYAL = QStringLiteral("ر.س");

} // namespace

bool fits_tax_qr(const QString& value) {
    // The limit counts UTF-8 bytes, not characters: an Arabic letter takes two, so 128 of them
    // make 256 bytes and do not fit.
    return value.toUtf8().size() <= TAX_QR_VALUE_MAX;
}

std::optional<QByteArray> tax_qr_tlv(const TaxQrFields& fields) {
    QByteArray out;
    char tag = 1;
    // The order of this list sets the tags, which count up from 1.
    for (const QString& value :
         {fields.seller, fields.vat_number, fields.time, fields.total, fields.vat}) {
        const QByteArray bytes = value.toUtf8();
        if (bytes.size() > TAX_QR_VALUE_MAX) return std::nullopt;
        out += tag++;
        out += char(quint8(bytes.size()));
        out += bytes;
    }
    return out;
}

bool tax_qr_on() {
    std::optional<QString> stored;
    // A setting that cannot be read counts as never set, so the currency decides.
    try {
        stored = get(QStringLiteral("zatca_qr"));
    } catch (const DbError&) {
    }
    if (stored && !stored->isEmpty()) return *stored == u"1";
    return session().currency.sym.trimmed() == RIYAL;
}

std::optional<QByteArray> invoice_qr_text(const InvRecord& inv) {
    if (inv.kind != SALE || !session().tax.on || session().tax.no.trimmed().isEmpty() || !tax_qr_on())
        return std::nullopt;
    // the invoice's local time, told in UTC so that any reader takes the same moment
    QDateTime when = QDateTime::fromString(inv.ts.left(16), QStringLiteral("yyyy-MM-dd HH:mm"));
    // A timestamp that does not parse falls back to midnight of the invoice's date.
    if (!when.isValid())
        when = QDateTime(QDate::fromString(inv.date, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!when.isValid()) return std::nullopt;
    const auto tlv = tax_qr_tlv({session().shop_name.trimmed(), session().tax.no.trimmed(),
                                 when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")),
                                 fixed(round_money(inv.total), session().currency.dec, false),
                                 fixed(round_money(inv.tax), session().currency.dec, false)});
    if (!tlv) return std::nullopt;
    return tlv->toBase64();
}

QString qr_svg(const QByteArray& text) {
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(text.size()),
                          reinterpret_cast<const unsigned char*>(text.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) return {};
    constexpr int quiet = 4;
    const int width = code->width;
    // The quiet zone lies on both sides: a symbol 21 modules wide gives a picture 29 units wide.
    const int side = width + 2 * quiet;
    QString path;
    path.reserve(width * width * 4);
    // Each dark module becomes a unit square moved in by the quiet zone; the one at 0,0 is "M4
    // 4h1v1h-1z".
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1) // the low bit is the module's colour
                path += QStringLiteral("M%1 %2h1v1h-1z").arg(x + quiet).arg(y + quiet);
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %1\" "
                          "shape-rendering=\"crispEdges\"><rect width=\"%1\" height=\"%1\" "
                          "fill=\"#fff\"/><path fill=\"#000\" d=\"%2\"/></svg>")
        .arg(side)
        .arg(path);
}

} // namespace rf
