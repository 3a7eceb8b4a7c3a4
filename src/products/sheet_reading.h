#pragma once
// What the spreadsheet readers share: the limits that keep a hostile file from exhausting memory,
// the refusals they give, and the builder that keeps a sheet within them.
#include "data/ask.h"
#include "products/import_read.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstring>

namespace rf::sheet_reading {

// A spreadsheet row has at most 16,384 columns (A to XFD).
inline constexpr int MAX_COLUMNS = 16384;
// Cells and characters kept in the returned sheet (empty cells before a value count): a list of
// 100,000 products is far below; a hostile file stops here instead of exhausting memory.
inline constexpr qint64 MAX_CELLS = 8'000'000;
inline constexpr qint64 MAX_TEXT = 64LL * 1024 * 1024;
// Shared strings: the count and the total text, checked while the member is still inflating;
// only as many are read as the sheet uses.
inline constexpr qint64 MAX_SHARED_STRINGS = 2'000'000;
inline constexpr qint64 MAX_SHARED_TEXT = 64LL * 1024 * 1024;
// Excel's own limit for one cell; a longer inline value is not a spreadsheet's.
inline constexpr qsizetype MAX_CELL_TEXT = 32767;
// More cell formats than any spreadsheet program writes.
inline constexpr qsizetype MAX_CELL_FORMATS = 1'000'000;
inline constexpr int MAX_ROW_NUMBER = 100'000'000;

inline const QString SAVE_UTF8 = QStringLiteral("احفظه من برنامج الجداول بصيغة CSV UTF-8");
inline const QString NOT_TEXT = QStringLiteral("الملف ليس نصاً (فيه محارف فارغة): إذا كان ملف Excel "
                                        "فاحفظه بصيغة .xlsx أو CSV UTF-8");
inline const QString OLD_OR_LOCKED = QStringLiteral("ملف Excel قديم (.xls) أو محمي بكلمة سر: افتحه واحفظه "
                                             "بصيغة .xlsx أو CSV UTF-8");
inline const QString DAMAGED_ZIP = QStringLiteral("الملف ليس ملف Excel صالحاً (ملف مضغوط تالف)");
inline const QString TOO_LARGE = QStringLiteral("الملف أكبر مما يمكن استيراده (خلايا أو نصوص كثيرة جداً)");

[[noreturn]] inline void refuse(const QString& reason) {
    throw Refusal(reason);
}

inline QString not_excel(const QString& why) {
    return QStringLiteral("الملف ليس ملف Excel صالحاً (%1)").arg(why);
}

inline bool starts_with(const QByteArray& bytes, const char* magic, qsizetype n) {
    return bytes.size() >= n && std::memcmp(bytes.constData(), magic, size_t(n)) == 0;
}

inline bool is_ole(const QByteArray& bytes) {
    return starts_with(bytes, "\xD0\xCF\x11\xE0", 4);
}

// Collects rows as read: leaves out blank ones and trailing empty cells, and keeps the whole
// sheet within the limits above.
class SheetBuilder {
  public:
    void add(int number, QStringList cells) {
        while (!cells.isEmpty() && cells.back().isEmpty())
            cells.pop_back();
        const bool blank = std::all_of(cells.cbegin(), cells.cend(),
                                       [](const QString& c) { return c.trimmed().isEmpty(); });
        if (blank) return;
        cell_count += cells.size();
        for (const QString& c : cells)
            text_size += c.size();
        if (cell_count > MAX_CELLS || text_size > MAX_TEXT) refuse(TOO_LARGE);
        sheet.rows.push_back({number, std::move(cells)});
    }
    Sheet sheet;

  private:
    qint64 cell_count = 0;
    qint64 text_size = 0;
};

inline QString too_wide(int row) {
    return QStringLiteral("الصف %1 فيه أكثر من %2 عموداً").arg(row).arg(MAX_COLUMNS);
}

} // namespace rf::sheet_reading
