/*
 * Turns a sheet of cells into the bytes of an .xlsx file, which is a ZIP archive of XML parts.
 * xlsx_bytes writes the sheet's XML cell by cell, adds the workbook, style and relationship parts,
 * has libzip pack them into a temporary file and reads that back. The parts refer to each other by
 * path, relationship id and style number, so a change to one has to be matched in the others. An
 * archive step that fails ends in a Refusal.
 */
#include "reports/xlsx_write.h"

#include "data/ask.h"
#include "ledger/money.h"

#include <QFile>
#include <QTemporaryDir>
#include <zip.h>

#include <charconv>
#include <cmath>

namespace rf {

namespace {

// A1, B1, ..., Z1, AA1, ...
QString cell_ref(int column, int row) {
    // Both arguments count from 0. The letters are a base 26 without a zero, hence the c - 1:
    // column 27 starts with c = 28, gives B, goes on with c = 1 and gives A, so cell_ref(27, 0) is
    // AB1.
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

QString number_text(double v) {
    if (!std::isfinite(v)) return QStringLiteral("0");
    char buffer[32];
    // to_chars gives the shortest digits that read back as the same double, with a point in every
    // locale. It writes no terminating zero, so the length is passed on.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return QString::fromLatin1(buffer, int(end - buffer));
}

// Without the characters XML 1.0 cannot carry, which a note typed or pasted may hold: control
// characters other than tab and line breaks, U+FFFE, U+FFFF and halves of a broken surrogate
// pair. One of them makes the whole sheet unreadable.
QString xml_characters(const QString& s) {
    QString clean;
    clean.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A whole pair is copied and the index moves past its second half; a half without its
        // partner fails both tests and is dropped.
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            clean += c;
            clean += s[++i];
        } else if (!c.isSurrogate() && c.unicode() < 0xFFFE &&
                   (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')) {
            clean += c;
        }
    }
    return clean;
}

// Escapes the double quote as well as the angle brackets and the ampersand, so the result also
// fits the quoted name attribute in the workbook part.
QString xml_text(const QString& s) {
    return xml_characters(s).toHtmlEscaped();
}

// The Override paths must match the entry names xlsx_bytes packs; the .rels entries are covered by
// the Default for their extension.
const char* const CONTENT_TYPES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>";

const char* const ROOT_RELS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

const char* const WORKBOOK_RELS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/styles\" Target=\"styles.xml\"/></Relationships>";

// Styles in pairs, plain then bold: 0-1 General, 2-3 the text format ("@"), 4-5 money; all
// built on the named style "Normal", which Excel always writes and openpyxl warns without.
// Money shows the currency's decimals with a thousands separator ("#,##0.00"); other numbers
// keep General, which shows a quantity without the noise of adding reals.
QByteArray styles(int money_decimals) {
    const QByteArray money_format =
        money_decimals > 0 ? "#,##0." + QByteArray(money_decimals, '0') : "#,##0";
    QByteArray formats;
    // The nesting fixes the numbers xlsx_bytes counts on: format outside, font inside, so "164"
    // with font "1" is the sixth entry, style 5. One more format also needs the cellXfs count of 6
    // raised.
    for (const char* format : {"0", "49", "164"})
        for (const char* font : {"0", "1"})
            formats += QByteArray("<xf numFmtId=\"") + format + "\" fontId=\"" + font +
                       "\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
                       "applyFont=\"1\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"" +
           money_format +
           "\"/></numFmts>"
           "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Arial\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Arial\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border/></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
           "</cellStyleXfs><cellXfs count=\"6\">" +
           formats +
           "</cellXfs><cellStyles count=\"1\">"
           "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
}

} // namespace

// Forbidden characters become spaces first and simplified() then folds the runs, so "A/B: C" ends
// as "A B C". The length is checked after that, on the name as it will be written.
QString sheet_name(const QString& wanted) {
    QString name = xml_characters(wanted);
    for (QChar& c : name)
        if (QStringView(u":\\/?*[]").contains(c)) c = u' ';
    name = name.simplified();
    // an apostrophe at either end is how formulas quote a sheet name
    while (name.startsWith(u'\'') || name.startsWith(u' '))
        name.remove(0, 1);
    // Excel counts UTF-16 units
    constexpr qsizetype most = 31;
    if (name.size() > most) {
        // Index 31 is the first unit that does not fit. A space there means the first 31 end on a
        // whole word; otherwise the cut goes back to the last space before it: with 40 units and
        // spaces at 12 and 28, 28 units stay.
        qsizetype end = name[most] == u' ' ? most : name.lastIndexOf(u' ', most - 1);
        // one word longer than a sheet name: half an emoji would be a broken character
        if (end <= 0) end = name[most - 1].isHighSurrogate() ? most - 1 : most;
        name.truncate(end);
    }
    // what a cut leaves hanging: "(", "«", " -", "،"
    const auto hanging = [](QChar c) {
        return c == u'\'' || c == u' ' || QStringView(u",،؛;").contains(c) ||
               c.category() == QChar::Punctuation_Open ||
               c.category() == QChar::Punctuation_InitialQuote ||
               c.category() == QChar::Punctuation_Dash;
    };
    // Repeats because one removal can bare the next: "Card (" loses the bracket, then the space.
    // Names that were not cut pass here too.
    while (!name.isEmpty() && hanging(name.back()))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("ورقة1") : name;
}

QByteArray xlsx_bytes(const XlsxSheet& sheet) {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetViews><sheetView rightToLeft=\"1\" workbookViewId=\"0\"/></sheetViews>");
    int columns = 0;
    for (const auto& row : sheet.rows)
        columns = std::max(columns, int(row.size()));
    if (columns > 0) {
        xml += QStringLiteral("<cols>");
        for (int c = 0; c < columns; ++c) {
            const bool text = sheet.text_columns.contains(c);
            const double width = sheet.widths.value(c, 0);
            if (!text && width <= 0) continue;
            xml += QStringLiteral("<col min=\"%1\" max=\"%1\"").arg(c + 1);
            if (width > 0) xml += QStringLiteral(" width=\"%1\" customWidth=\"1\"").arg(width);
            // Style 2 is the plain text format. Set on the column, it also covers cells not
            // written below, so a code typed there later keeps its leading zeros.
            if (text) xml += QStringLiteral(" style=\"2\"");
            xml += QStringLiteral("/>");
        }
        xml += QStringLiteral("</cols>");
        // Without a width or a text column the element stays empty, which the format does not
        // allow, so it is taken out again.
        xml.replace(QStringLiteral("<cols></cols>"), QString());
    }
    xml += QStringLiteral("<sheetData>");
    for (int r = 0; r < int(sheet.rows.size()); ++r) {
        xml += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        const auto& row = sheet.rows[size_t(r)];
        for (int c = 0; c < int(row.size()); ++c) {
            const XlsxCell& cell = row[size_t(c)];
            if (cell.kind == XlsxCell::Kind::empty) continue;
            const bool text = sheet.text_columns.contains(c);
            const bool money =
                !text && cell.kind == XlsxCell::Kind::number && sheet.money_columns.contains(c);
            // Picks the pair, then the bold half: bold money is 2 * 2 + 1 = 5, plain text 2 * 1 +
            // 0 = 2. Style 0 is the default and is left out.
            const int style = 2 * (money ? 2 : text ? 1 : 0) + (cell.bold ? 1 : 0);
            const QString s = style ? QStringLiteral(" s=\"%1\"").arg(style) : QString();
            // Money is rounded in the value, not just in its display, so sums made in the workbook
            // agree with the figures shown. The strings go to arg() in one call, which fills the
            // marks in one pass: a text holding "%1" is not filled in again.
            if (cell.kind == XlsxCell::Kind::number)
                xml +=
                    QStringLiteral("<c r=\"%1\"%2><v>%3</v></c>")
                        .arg(cell_ref(c, r), s,
                             number_text(money ? round_to_digits(cell.number, sheet.money_decimals)
                                               : cell.number));
            else
                xml += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"%2><is><t xml:space=\"preserve\">"
                                      "%3</t></is></c>")
                           .arg(cell_ref(c, r), s, xml_text(cell.text));
        }
        xml += QStringLiteral("</row>");
    }
    xml += QStringLiteral("</sheetData></worksheet>");

    const QList<QPair<const char*, QByteArray>> parts = {
        {"[Content_Types].xml", CONTENT_TYPES},
        {"_rels/.rels", ROOT_RELS},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"" +
             xml_text(sheet_name(sheet.name)).toUtf8() +
             "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", WORKBOOK_RELS},
        {"xl/styles.xml", styles(sheet.money_decimals)},
        {"xl/worksheets/sheet1.xml", xml.toUtf8()},
    };
    const QString failed = QStringLiteral("تعذّر إنشاء ملف Excel.");
    // The directory goes with its contents when the function is left, also by a throw; `f` is
    // declared later and so closes first.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw Refusal(failed);
    // `bytes` refers into `parts` and is no copy, so the buffers stay in place until zip_close.
    // The 0 given to zip_source_buffer keeps libzip from freeing them.
    for (const auto& [name, bytes] : parts) {
        // libzip reads the buffer at close: the data must live until then
        zip_source_t* source =
            zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source ||
            zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // After a successful add the archive owns the source, so it is freed here only when
            // the add failed.
            if (source) zip_source_free(source);
            zip_discard(archive);
            throw Refusal(failed);
        }
    }
    // A failed zip_close leaves the archive open, so it still has to be discarded. The file is
    // written by this call, hence the read after it.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw Refusal(failed);
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw Refusal(failed);
    return f.readAll();
}

} // namespace rf
