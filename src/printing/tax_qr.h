#pragma once
// The QR code of a simplified tax invoice as the Saudi tax authority reads it (its first phase):
// Base64 of five TLV records, tag and length one byte each, the value in UTF-8.
#include <QByteArray>
#include <QString>
#include <optional>

namespace rf {

struct InvRecord;

struct TaxQrFields {
    QString seller;     // tag 1
    QString vat_number; // tag 2
    QString time;       // tag 3, ISO 8601
    QString total;      // tag 4, with VAT
    QString vat;        // tag 5
};

// The longest value a record carries: its length is one byte.
inline constexpr int TAX_QR_VALUE_MAX = 255;

// The records, or none when a value is longer than TAX_QR_VALUE_MAX bytes (never cut short:
// a reader would take a cut name for the seller's).
std::optional<QByteArray> tax_qr_tlv(const TaxQrFields& fields);

// Whether a text fits one record.
bool fits_tax_qr(const QString& value);

// Whether sale receipts carry the code: the setting `zatca_qr` ("1" or "0"); when it was never
// set, on for a shop that counts in Saudi riyals.
bool tax_qr_on();

// The Base64 text of a sale's code, or none when it carries none: not a sale, tax off, no tax
// number, the setting off, or a value too long.
std::optional<QByteArray> invoice_qr_text(const InvRecord& inv);

// `text` as a QR symbol in an SVG picture (medium error correction, the standard quiet zone of
// four modules), the dark modules as one path; empty when it cannot be encoded.
QString qr_svg(const QByteArray& text);

} // namespace rf
