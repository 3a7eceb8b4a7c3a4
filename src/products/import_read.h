#pragma once
// Reading the products spreadsheet a shop brings: CSV text as spreadsheet programs save it, and
// .xlsx workbooks. Only reading: what the rows mean is the import's business.
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace rf {

// One row as the spreadsheet shows it: its row number (the file's first row is 1, blank rows
// count) and its cells as text from column A; trailing empty cells may be missing.
struct SheetRow {
    int number = 0;
    QStringList cells;
};

// A cell whose text must not be imported as written: an error value ("#N/A"), a number shown as
// a date (its text is a day count), a formula that was never calculated. `column` counts from 0.
struct CellProblem {
    int row = 0; // the row number as in SheetRow
    int column = 0;
    QString reason; // Arabic, for the user, e.g. "خلية خطأ (#N/A)", "تاريخ وليس رقماً"
};

struct Sheet {
    std::vector<SheetRow> rows; // rows with at least one non-blank cell, in file order
    QList<CellProblem> problems;
};

// The largest file the import reads, and the most any one archive member may inflate to.
inline constexpr qint64 MAX_IMPORT_BYTES = 64LL * 1024 * 1024;
inline constexpr qint64 MAX_MEMBER_BYTES = 256LL * 1024 * 1024;

// CSV text in any of the encodings below. Throws Refusal (data/ask.h) with the reason in
// Arabic when the text cannot be read.
Sheet read_csv(const QByteArray& bytes);
// An .xlsx (or .xlsm) workbook held in memory. Throws Refusal with the reason in Arabic.
Sheet read_xlsx(const QByteArray& bytes);
// A file chosen by the user: refuses files over MAX_IMPORT_BYTES before reading, recognises an
// old .xls or an encrypted workbook (content starting D0 CF 11 E0) whatever its name, reads a
// ZIP archive (content starting "PK\x03\x04") or a name ending .xlsx/.xlsm (any case) as a
// workbook, anything else as CSV. Throws Refusal with the reason in Arabic.
Sheet read_sheet_file(const QString& path);

} // namespace rf
