// The spreadsheet readers of the product import: the shop's real files as spreadsheet programs
// save them, hand-made CSV text and workbooks for the cases those programs never write, and the
// hostile archives, each read from a file in a temporary folder.
#include "data/ask.h"
#include "data/session.h"
#include "products/import_read.h"
#include "support/temp_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <map>

using namespace rf;

namespace {

QString fixture_dir() {
    return rf::test::shared_dir() + u"/fixtures/import"_qs;
}

// The file's bytes under `name` in the test's own folder.
QString place(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

QString copy_fixture(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(QFile::copy(fixture_dir() + u'/' + name, path)) << name.toStdString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Rows as one line each, "number: cell|cell", and problems as "!row,column reason".
QString shown(const Sheet& sheet) {
    QStringList lines;
    for (const SheetRow& r : sheet.rows)
        lines << QString::number(r.number) + u": "_qs + r.cells.join(u'|');
    for (const CellProblem& p : sheet.problems)
        lines << u"!%1,%2 %3"_qs.arg(p.row).arg(p.column).arg(p.reason);
    return lines.join(u'\n');
}

// What reading the file gives: its rows, or "refused: " and the reason.
QString outcome(const QString& path) {
    try {
        return shown(read_sheet_file(path));
    } catch (const Refusal& r) {
        return u"refused: "_qs + r.msg;
    }
}

// A workbook written with libzip: the members given, over a plain one-sheet workbook.
QByteArray workbook(std::map<QString, QByteArray> members) {
    const auto fill = [&](const QString& name, const char* xml) {
        if (!members.count(name)) members[name] = QByteArray(xml);
    };
    fill(u"xl/workbook.xml"_qs,
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<sheets><sheet name="a" sheetId="1" r:id="rId7"/></sheets></workbook>)");
    fill(u"xl/_rels/workbook.xml.rels"_qs,
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId7" Target="worksheets/sheet1.xml" Type="worksheet"/>)"
         R"(</Relationships>)");
    // cell formats: 0 general, 1 built-in date 14, 2 custom date, 3 custom number, 4 #,##0.00
    fill(u"xl/styles.xml"_qs,
         R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
         R"(<numFmts><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/>)"
         R"(<numFmt numFmtId="165" formatCode="#,##0.00 &quot;dm&quot;;[Red]-0"/></numFmts>)"
         R"(<cellStyleXfs><xf numFmtId="14"/></cellStyleXfs><cellXfs><xf numFmtId="0"/>)"
         R"(<xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="4"/>)"
         R"(</cellXfs></styleSheet>)");
    fill(u"xl/sharedStrings.xml"_qs,
         R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
         R"(<si><t>زيت</t></si><si><r><t>أرز </t></r><r><t>مصري</t></r>)"
         R"(<rPh><t>ruz</t></rPh></si></sst>)");
    for (auto it = members.begin(); it != members.end();)
        it = it->second.isNull() ? members.erase(it) : std::next(it);

    QTemporaryDir dir;
    const QByteArray path = dir.filePath(u"w.xlsx"_qs).toLocal8Bit();
    int error = 0;
    zip_t* zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(zip, nullptr);
    for (const auto& [name, xml] : members) {
        zip_source_t* source = zip_source_buffer(zip, xml.constData(), zip_uint64_t(xml.size()), 0);
        EXPECT_GE(zip_file_add(zip, name.toUtf8().constData(), source, 0), 0);
    }
    EXPECT_EQ(zip_close(zip), 0);
    QFile file(QString::fromLocal8Bit(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray sheet_xml(const char* sheet_data) {
    return QByteArray(
               R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
               R"(<sheetData>)") +
           sheet_data + "</sheetData></worksheet>";
}

const char* const HEADINGS[] = {"الكود", "اسم الصنف", "التصنيف", "الوحدة"};

// The base rows: code, name, category, unit and quantity as a person sees them.
struct BaseRow {
    const char* code;
    const char* name;
    const char* cat;
    const char* unit;
    double qty;
};
const BaseRow BASE_ROWS[] = {
    {"6221234567890", "زيت ذرة 1 لتر", "زيوت", "علبة", 24},
    {"", "شماعة بلاستيك", "إكسسوارات", "قطعة", 100},
    {"00123", "مسمار 5 سم", "عدد", "كيلو", 3.25},
    {"ABC-77", "فلتر زيت موتور", "قطع غيار", "قطعة", 3},
    {"6229999999999", "صابون \"لوكس\"، 125 جم", "منظفات", "قطعة", 10},
    {"", "أرز مصري 5 كيلو", "بقالة", "كيس", 10},
    {"6220000000007", "", "", "", -1},
};

QString cell(const SheetRow& row, int column) {
    return column < row.cells.size() ? row.cells[column] : QString();
}

} // namespace

TEST(ImportReadFixtures, EveryProgramsSaveShowsTheBaseRows) {
    QTemporaryDir dir;
    const struct {
        const char* file;
        int heading_row; // where the headings are; the data rows follow it
        int rows_before; // rows shown above the headings
    } cases[] = {
        {"csv_utf8_bom_crlf.csv", 1, 0},
        {"csv_cp1256_crlf.csv", 1, 0},
        {"gn_base_utf8_lf.csv", 1, 0},
        {"lo_base_cp1256_tab.csv", 1, 0},
        {"lo_base_unicode_text.txt", 1, 0},
        {"lo_base_utf8_comma.csv", 1, 0},
        {"lo_base_utf8_semicolon.csv", 1, 0},
        {"csv_sep_line.csv", 2, 0},
        {"csv_title_row.csv", 2, 1},
        {"gn_base.xlsx", 1, 0},
        {"lo_base.xlsx", 1, 0},
        {"py_base.xlsx", 1, 0},
        {"py_sheet2_first.xlsx", 1, 0},
        {"zip_cells_no_r.xlsx", 1, 0},
        {"zip_inline_strings.xlsx", 1, 0},
        {"zip_x_prefix.xlsx", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Sheet sheet = read_sheet_file(copy_fixture(dir, QString::fromUtf8(c.file)));
        EXPECT_TRUE(sheet.problems.isEmpty()) << shown(sheet).toStdString();
        ASSERT_EQ(sheet.rows.size(), std::size(BASE_ROWS) + 1 + size_t(c.rows_before))
            << shown(sheet).toStdString();
        const size_t first = size_t(c.rows_before);
        const SheetRow& headings = sheet.rows[first];
        EXPECT_EQ(headings.number, c.heading_row);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(cell(headings, k), QString::fromUtf8(HEADINGS[k]));
        for (size_t i = 0; i < std::size(BASE_ROWS); ++i) {
            const SheetRow& row = sheet.rows[first + 1 + i];
            const BaseRow& want = BASE_ROWS[i];
            EXPECT_EQ(row.number, c.heading_row + 1 + int(i));
            EXPECT_EQ(cell(row, 0), QString::fromUtf8(want.code));
            EXPECT_EQ(cell(row, 1), QString::fromUtf8(want.name));
            EXPECT_EQ(cell(row, 2), QString::fromUtf8(want.cat));
            EXPECT_EQ(cell(row, 3), QString::fromUtf8(want.unit));
            if (want.qty >= 0)
                EXPECT_EQ(cell(row, 6).toDouble(), want.qty);
            else
                EXPECT_EQ(row.cells.size(), 1);
        }
    }
}

TEST(ImportReadFixtures, BrokenAndHostileFilesAreRefused) {
    QTemporaryDir dir;
    const struct {
        const char* file;
        QString reason_starts;
    } cases[] = {
        {"bad_0byte.xlsx", u"الملف ليس ملف Excel صالحاً (ملف مضغوط تالف)"_qs},
        {"bad_truncated.xlsx", u"الملف ليس ملف Excel صالحاً (ملف مضغوط تالف)"_qs},
        {"bad_cellref_huge.xlsx",
         u"الملف ليس ملف Excel صالحاً (مرجع خلية غير صالح: ZZZZZZZZZZ1)"_qs},
        {"bad_entity_bomb.xlsx", u"الملف ليس ملف Excel صالحاً (فيه تعريف DTD"_qs},
        {"bad_sst_bomb_1gb.xlsx",
         u"الملف ليس ملف Excel صالحاً (الجزء xl/sharedStrings.xml أكبر من 256 ميجابايت"_qs},
        {"bad_sst_index_999999.xlsx", u"الملف ليس ملف Excel صالحاً (الخلية B2 تشير إلى نص"_qs},
        {"bad_sst_index_text.xlsx", u"الملف ليس ملف Excel صالحاً (الخلية B2 تشير إلى نص"_qs},
        {"lo_base_old_format.xls", u"ملف Excel قديم (.xls) أو محمي بكلمة سر"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString got = outcome(copy_fixture(dir, QString::fromUtf8(c.file)));
        EXPECT_TRUE(got.startsWith(u"refused: "_qs + c.reason_starts)) << got.toStdString();
    }
}

TEST(ImportReadFixtures, OtherFilesGiveTheirRows) {
    QTemporaryDir dir;
    EXPECT_EQ(outcome(copy_fixture(dir, u"edge_empty_0byte.csv"_qs)), QString());
    EXPECT_EQ(outcome(copy_fixture(dir, u"csv_one_column.csv"_qs)).count(u'\n'), 3);
    const Sheet title = read_sheet_file(copy_fixture(dir, u"csv_title_row.csv"_qs));
    EXPECT_EQ(title.rows[0].cells, QStringList{u"قائمة أصناف محل التجربة"_qs});
}

TEST(ImportReadCsv, TextAsSpreadsheetProgramsSaveIt) {
    QTemporaryDir dir;
    const struct {
        QByteArray bytes;
        QString want; // rows as shown(), or "refused: " and the start of the reason
    } cases[] = {
        // quoting: "" is a quote, line breaks inside quotes stay in the cell and still count
        {"a,\"b \"\"x\"\"\r\nc\",d\r\ne,f", u"1: a|b \"x\"\r\nc|d\n2: e|f"_qs},
        // LF, CRLF and CR ends; blank records count; inner blanks are kept
        {"a\n\n,\r\n b \rc", u"1: a\n4:  b \n5: c"_qs},
        {"\xEF\xBB\xBF\r\n\r\n", QString()},
        {"", QString()},
        // sep= sets the delimiter, in any case, and its line still counts
        {"SEP=|\na|b;c\n", u"2: a|b;c"_qs},
        {"sep=;\r\n\"x;y\";z", u"2: x;y|z"_qs},
        // the delimiter: most frequent outside quotes, ties to comma, then semicolon
        {"\"a,b,c\";d;e\n1;2;3", u"1: a,b,c|d|e\n2: 1|2|3"_qs},
        {"a,b;c", u"1: a|b;c"_qs},
        {"a;b\tc", u"1: a|b\tc"_qs},
        {"a\tb\tc,d", u"1: a|b|c,d"_qs},
        {"one\ntwo", u"1: one\n2: two"_qs},
        // trailing empty cells are dropped, a row of only blanks is left out
        {"x,,\n , ,\ny", u"1: x\n3: y"_qs},
        // encodings: UTF-16 with its mark, Windows-1256 when the bytes are not UTF-8
        {QByteArray("\xFE\xFF\x06\x27\x06\x44\x00\x2C\x00\x31", 10), u"1: ال|1"_qs},
        {QByteArray("\xFF\xFE\x27\x06\x44\x06\x09\x00\x32\x00", 10), u"1: ال|2"_qs},
        {"\xD5\xC7\xC8\xE6\xE4,\xC7\xE1", u"1: صابون|ال"_qs},
        {"\xE2\x80\x8E"
         "abc",
         u"1: \u200Eabc"_qs},
        // unreadable text
        {"\xEF\xBB\xBF"
         "a,\xC7",
         u"refused: الملف ليس نص UTF-8 صالحاً"_qs},
        {QByteArray("a,b\0c", 5), u"refused: الملف ليس نصاً (فيه محارف فارغة)"_qs},
        {QByteArray("\xFF\xFE\x41\x00\x00\x00", 6), u"refused: الملف ليس نصاً (فيه محارف فارغة)"_qs},
        {QByteArray("\xFF\xFE\x41", 3), u"refused: الملف ليس نص Unicode صالحاً"_qs},
        {"code,name\n1,???? ????\n", u"refused: الحروف العربية في الملف صارت علامات استفهام"_qs},
        {"1,????\n", u"refused: الحروف العربية في الملف صارت علامات استفهام"_qs},
        {"a,\"?\"?\n", u"refused: الحروف العربية في الملف صارت علامات استفهام"_qs},
        {"a,\"b\nc,d\n", u"refused: علامة التنصيص (\") في الصف 1 لم تُغلق"_qs},
        // an old workbook named .csv is still recognised
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", u"refused: ملف Excel قديم (.xls)"_qs},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const QString got = outcome(place(dir, u"t%1.csv"_qs.arg(k++), c.bytes));
        if (c.want.startsWith(u"refused: "_qs))
            EXPECT_TRUE(got.startsWith(c.want)) << got.toStdString();
        else
            EXPECT_EQ(got, c.want);
    }
}

TEST(ImportReadXlsx, CellsAsTheSpreadsheetShowsThem) {
    QTemporaryDir dir;
    const QString sheet1 = u"xl/worksheets/sheet1.xml"_qs;
    const struct {
        std::map<QString, QByteArray> members;
        QString want; // as in the CSV cases
    } cases[] = {
        // every cell type; shared strings join their runs and leave out the phonetic guide
        {{{sheet1,
           sheet_xml(R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="inlineStr">)"
                     R"(<is><r><t>a </t></r><r><t>b</t></r><rPh><t>p</t></rPh></is></c>)"
                     R"(<c r="C2" t="str"><f>A1</f><v>x</v></c><c r="D2" t="b"><v>1</v></c>)"
                     R"(<c r="E2" s="4"><v>1250.5</v></c><c r="F2" t="e"><v>#N/A</v></c>)"
                     R"(<c r="G2" t="s"><v>0</v></c></row>)")}},
         u"2: أرز مصري|a b|x|1|1250.5||زيت\n!2,5 خلية خطأ (#N/A)"_qs},
        // numbers shown as dates are kept and reported; quoted letters do not make a date
        {{{sheet1, sheet_xml(R"(<row><c s="1"><v>45000</v></c><c s="2"><v>45001</v></c>)"
                             R"(<c s="3"><v>12</v></c><c t="d"><v>2024-01-02</v></c>)"
                             R"(<c s="1" t="s"><v>0</v></c></row>)")}},
         u"1: 45000|45001|12|2024-01-02|زيت\n!1,0 تاريخ وليس رقماً\n!1,1 تاريخ وليس رقماً\n"
         u"!1,3 تاريخ وليس رقماً"_qs},
        // rows without r follow the previous one; cells without r the previous cell
        {{{sheet1,
           sheet_xml(R"(<row r="3"><c r="C3"><v>1</v></c><c><v>2</v></c></row>)"
                     R"(<row><c><v>3</v></c></row><row r="9"/><row><c><v>4</v></c></row>)")}},
         u"3: ||1|2\n4: 3\n10: 4"_qs},
        // a styled empty cell far right does not widen the row; XFD is the last column
        {{{sheet1, sheet_xml(R"(<row r="1"><c r="A1"><v>1</v></c><c r="XFD1" s="4"/></row>)")}},
         u"1: 1"_qs},
        {{{sheet1, sheet_xml(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)")}},
         u"refused: الملف ليس ملف Excel صالحاً (مرجع خلية غير صالح: XFE1)"_qs},
        {{{sheet1, sheet_xml(R"(<row r="1"><c r="B"><v>1</v></c></row>)")}},
         u"refused: الملف ليس ملف Excel صالحاً (مرجع خلية غير صالح: B)"_qs},
        {{{sheet1, sheet_xml(R"(<row r="1"><c r="A1" t="s"><v>-1</v></c></row>)")}},
         u"refused: الملف ليس ملف Excel صالحاً (الخلية A1 تشير إلى نص غير موجود)"_qs},
        {{{sheet1, sheet_xml(R"(<row r="5"><c r="C5"><f>A5*2</f></c></row>)")}},
         u"refused: الصيغة في الخلية C5 لم تُحسب: افتح الملف في برنامج الجداول واحفظه ثم استورده"_qs},
        // the first sheet of the workbook's order, through an absolute target
        {{{u"xl/_rels/workbook.xml.rels"_qs,
           R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>)"
           R"(<Relationship Id="rId7" Target="/xl/worksheets/sheet2.xml"/></Relationships>)"},
          {sheet1, sheet_xml(R"(<row><c><v>1</v></c></row>)")},
          {u"xl/worksheets/sheet2.xml"_qs, sheet_xml(R"(<row><c><v>2</v></c></row>)")}},
         u"1: 2"_qs},
        // no workbook part: the first worksheet member; no shared strings or styles needed
        {{{u"xl/workbook.xml"_qs, QByteArray()},
          {u"xl/sharedStrings.xml"_qs, QByteArray()},
          {u"xl/styles.xml"_qs, QByteArray()},
          {u"xl/worksheets/sheet3.xml"_qs, sheet_xml(R"(<row><c s="1"><v>7</v></c></row>)")}},
         u"1: 7"_qs},
        {{{u"xl/workbook.xml"_qs, QByteArray()}},
         u"refused: الملف ليس ملف Excel صالحاً (لا توجد فيه ورقة عمل)"_qs},
        {{{u"xl/_rels/workbook.xml.rels"_qs, R"(<Relationships/>)"}},
         u"refused: الملف ليس ملف Excel صالحاً (الورقة الأولى غير موجودة فيه)"_qs},
        // XML a spreadsheet program would not write
        {{{sheet1, R"(<!DOCTYPE x [<!ENTITY a "b">]><worksheet/>)"}},
         u"refused: الملف ليس ملف Excel صالحاً (فيه تعريف DTD في xl/worksheets/sheet1.xml)"_qs},
        {{{sheet1, R"(<worksheet><sheetData><row><c><v>1</v></c>)"}},
         u"refused: الملف ليس ملف Excel صالحاً (XML تالف في xl/worksheets/sheet1.xml)"_qs},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(k);
        const QString got = outcome(place(dir, u"w%1.xlsx"_qs.arg(k++), workbook(c.members)));
        EXPECT_EQ(got, c.want);
    }
}

TEST(ImportReadFile, ContentDecidesBeforeTheName) {
    QTemporaryDir dir;
    const QByteArray archive =
        workbook({{u"xl/worksheets/sheet1.xml"_qs, sheet_xml(R"(<row><c><v>5</v></c></row>)")}});
    // a workbook saved under another name is still a workbook; CSV text named .xlsx is not
    EXPECT_EQ(outcome(place(dir, u"list.csv"_qs, archive)), u"1: 5"_qs);
    EXPECT_EQ(outcome(place(dir, u"list.XLSM"_qs, "a,b")),
              u"refused: الملف ليس ملف Excel صالحاً (ملف مضغوط تالف)"_qs);
    EXPECT_TRUE(outcome(dir.filePath(u"missing.csv"_qs)).startsWith(u"refused: تعذّر فتح الملف"_qs));
    // a file over the limit is refused before it is read
    const QString big = dir.filePath(u"big.csv"_qs);
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(MAX_IMPORT_BYTES + 1));
    file.close();
    EXPECT_EQ(outcome(big), u"refused: الملف أكبر من 64 ميجابايت"_qs);
}
