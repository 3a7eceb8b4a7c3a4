// The CSV reader of the product import: whatever bytes a shop's file holds, it either refuses
// with a reason or returns rows a person would see, and writing those rows back as plain quoted
// UTF-8 CSV reads back to the same cells.
#include "products/import_read.h"
#include "data/ask.h"
#include "fuzz_check.h"

using namespace rf;

namespace {

bool has_surrogate(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
}

QByteArray as_quoted_csv(const Sheet& sheet) {
    QString text = QStringLiteral("\uFEFF");
    for (const SheetRow& row : sheet.rows) {
        QStringList quoted;
        for (QString cell : row.cells)
            quoted << u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"';
        text += quoted.join(u',') + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Sheet sheet;
    try {
        sheet = read_csv(bytes);
    } catch (const Refusal& refusal) {
        FUZZ_CHECK(!refusal.msg.isEmpty());
        return 0;
    }
    FUZZ_CHECK(sheet.problems.isEmpty());
    int previous = 0;
    bool surrogates = false;
    for (const SheetRow& row : sheet.rows) {
        FUZZ_CHECK(row.number > previous);
        previous = row.number;
        FUZZ_CHECK(!row.cells.isEmpty() && !row.cells.back().isEmpty());
        FUZZ_CHECK(std::any_of(row.cells.cbegin(), row.cells.cend(),
                               [](const QString& c) { return !c.trimmed().isEmpty(); }));
        for (const QString& cell : row.cells) {
            FUZZ_CHECK(!cell.contains(QChar(u'\0')));
            surrogates = surrogates || has_surrogate(cell);
        }
    }
    if (surrogates) return 0; // a lone surrogate does not survive UTF-8
    const Sheet again = read_csv(as_quoted_csv(sheet));
    FUZZ_CHECK(again.rows.size() == sheet.rows.size());
    for (size_t i = 0; i < sheet.rows.size(); ++i)
        FUZZ_CHECK(again.rows[i].cells == sheet.rows[i].cells);
    return 0;
}
