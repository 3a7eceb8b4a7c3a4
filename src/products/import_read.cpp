/*
 * Loads the file the user chose within the size limit and passes its bytes to the workbook or CSV
 * reader, going by content first and name second.
 */
#include "products/import_read.h"

#include "products/sheet_reading.h"

#include <QFile>

namespace rf {

using namespace sheet_reading;

Sheet read_sheet_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("تعذّر فتح الملف: تأكد أنه موجود وغير مفتوح في برنامج آخر"));
    const QString too_big =
        QStringLiteral("الملف أكبر من %1 ميجابايت").arg(MAX_IMPORT_BYTES / (1024 * 1024));
    if (file.size() > MAX_IMPORT_BYTES) refuse(too_big);
    // Asking for one byte more than the limit shows when the file has grown since its size was
    // checked.
    const QByteArray bytes = file.read(MAX_IMPORT_BYTES + 1);
    if (bytes.size() > MAX_IMPORT_BYTES) refuse(too_big);
    if (file.error() != QFileDevice::NoError) refuse(QStringLiteral("تعذّرت قراءة الملف من القرص"));
    // Tested before the name, since such a file may be called .xlsx.
    if (is_ole(bytes)) refuse(OLD_OR_LOCKED);
    const bool workbook_name = path.endsWith(QLatin1StringView(".xlsx"), Qt::CaseInsensitive) ||
                               path.endsWith(QLatin1StringView(".xlsm"), Qt::CaseInsensitive);
    if (starts_with(bytes, "PK\x03\x04", 4) || workbook_name) return read_xlsx(bytes);
    return read_csv(bytes);
}

} // namespace rf
