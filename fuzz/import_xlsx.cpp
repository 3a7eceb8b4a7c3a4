// The workbook reader of the product import. Input starting "PK" is an archive as it is; any
// other input is the XML of the members below, separated by \x01, packed into an archive here so
// the mutations reach the XML instead of breaking the compression. Either way the reader refuses
// with a reason or returns rows a person would see.
#include "products/import_read.h"
#include "data/ask.h"
#include "fuzz_check.h"

#include <zip.h>

using namespace rf;

namespace {

const char* const MEMBERS[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                               "xl/workbook.xml", "xl/_rels/workbook.xml.rels"};

// An archive in memory holding the non-empty parts under the member names, in order.
QByteArray pack(const QList<QByteArray>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    FUZZ_CHECK(buffer);
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    FUZZ_CHECK(zip);
    for (qsizetype i = 0; i < std::min<qsizetype>(parts.size(), std::size(MEMBERS)); ++i) {
        if (parts[i].isEmpty()) continue;
        zip_source_t* member =
            zip_source_buffer(zip, parts[i].constData(), zip_uint64_t(parts[i].size()), 0);
        FUZZ_CHECK(member && zip_file_add(zip, MEMBERS[i], member, 0) >= 0);
    }
    FUZZ_CHECK(zip_close(zip) == 0);
    // with no member libzip writes no archive at all: the reader then gets empty input
    QByteArray archive;
    if (zip_source_open(buffer) == 0) {
        char chunk[4096];
        for (zip_int64_t got; (got = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
            archive.append(chunk, qsizetype(got));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return archive;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray archive = bytes.startsWith("PK") ? bytes : pack(bytes.split('\x01'));
    Sheet sheet;
    try {
        sheet = read_xlsx(archive);
    } catch (const Refusal& refusal) {
        FUZZ_CHECK(!refusal.msg.isEmpty());
        return 0;
    }
    for (const SheetRow& row : sheet.rows) {
        FUZZ_CHECK(row.number >= 1);
        FUZZ_CHECK(!row.cells.isEmpty() && !row.cells.back().isEmpty());
        FUZZ_CHECK(row.cells.size() <= 16384);
        FUZZ_CHECK(std::any_of(row.cells.cbegin(), row.cells.cend(),
                               [](const QString& c) { return !c.trimmed().isEmpty(); }));
    }
    for (const CellProblem& p : sheet.problems) {
        FUZZ_CHECK(p.row >= 1 && p.column >= 0 && p.column < 16384);
        FUZZ_CHECK(!p.reason.isEmpty());
    }
    return 0;
}
