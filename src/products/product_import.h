#pragma once
// What the rows of a products spreadsheet mean: the columns by their headings, codes and
// numbers read strictly, the product each row finds, and the whole import in one transaction.
#include "products/import_read.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace rf {

// The import's columns, in the template's order.
enum class ImportField { code, name, cat, unit, buy, sell, qty, minq };
inline constexpr int IMPORT_FIELDS = 8;
// The headings that name each field, Arabic and English; compared after folding (_norm, with
// invisible marks and tatweel removed).
extern const QList<QStringList> IMPORT_HEADINGS;
// The field a heading names, if any.
std::optional<ImportField> import_field(const QString& heading);

// A number typed in a cell, read strictly: digits of any script, "٫" or a lone point or comma
// as the decimal sign, "٬", commas, points, blanks or no-break spaces as thousands signs where
// that is unambiguous. None for an empty cell.
struct CellNumber {
    std::optional<double> value;
    QString problem; // why a non-empty cell gives no value ("1,250" reads two ways, text, ...)
};
CellNumber import_number(const QString& text);

// A product code as a spreadsheet may have turned it: invisible marks removed, digits of any
// script made ASCII, "123.0" → "123", scientific notation converted when it carries every digit.
// `exact` is false for a code whose digits were lost ("6.22123E+12").
struct CellCode {
    QString code;
    bool exact = true;
};
CellCode import_code(const QString& text);

// One data row as the import will apply it.
struct PlannedRow {
    int number = 0;                // the row number the spreadsheet shows
    std::optional<qint64> product; // the existing product it updates
    int updates_new = -1;          // or the index of an earlier new row it updates
    QString code, name, cat, unit; // code: empty for an update; the new code for a new one
    std::optional<double> buy, sell, qty, minq; // readable, non-empty cells only
};

struct ImportPlan {
    // A refusal of the whole file, with its message; nothing may be written.
    QString refusal;
    bool empty = false; // the refusal is "no rows"
    int heading_row = 0;
    QStringList mapping;          // "heading ← field" lines for the preview
    std::vector<PlannedRow> rows; // in file order, skipped rows left out
    int added = 0, updated = 0, skipped = 0, renamed = 0, quantities_ignored = 0;
    QStringList reported; // "صف N: ..." for cells read as nothing
    QList<int> reported_rows;
};

// Reads the sheet against the shop as it is; writes nothing.
ImportPlan plan_import(const Sheet& sheet);

// Applies a plan in one transaction with one audit line naming `file`; `progress` is told the
// rows done so far now and then. Throws (DbError, Refusal) with nothing written.
void apply_import(const ImportPlan& plan, const QString& file,
                  const std::function<void(int done)>& progress = {});

// The closing message of an import.
QString import_summary(const ImportPlan& plan);
// The preview shown before anything is written.
QString import_preview(const Sheet& sheet, const ImportPlan& plan);

// The heading of every unreadable-file message; the reader's reason follows it.
extern const QString UNREADABLE_FILE;
extern const QString EMPTY_FILE;
extern const QString NO_NAME_COLUMN;

// The template: the headings, a row without code and a row with one.
QList<QStringList> import_template_rows();
// The template as CSV (UTF-8 with BOM, comma, CRLF) and as an .xlsx workbook with the code
// column stored as text and the prices in the currency's money format.
QByteArray import_template_csv();
QByteArray import_template_xlsx();

} // namespace rf
