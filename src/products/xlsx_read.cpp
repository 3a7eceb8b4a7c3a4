/*
 * Turns the bytes of an .xlsx workbook into a Sheet of its first worksheet, or throws a Refusal
 * with a message for the user. read_xlsx runs the steps: it opens the ZIP, finds the sheet, learns
 * which cell formats show dates, and then streams the worksheet into raw rows. Shared-string cells
 * stay as indexes in those rows until the highest index used is known, so that only that many
 * strings are read before the indexes are replaced by text. Each part is opened on the same
 * archive and parsed in chunks, which lets the size limits act while data is still being inflated.
 * Both the archive and the caller's bytes must outlive the parts opened on them.
 */
#include "products/import_read.h"

#include "products/sheet_reading.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

#include <optional>

namespace rf {

using namespace sheet_reading;

namespace {

// The same elements come under one of two namespaces, depending on whether the workbook was saved
// as transitional or strict Open XML. Both are accepted, here and for the relationship ids below.
const QString MAIN_NS = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString STRICT_NS = QStringLiteral("http://purl.oclc.org/ooxml/spreadsheetml/main");
const QString REL_NS =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString STRICT_REL_NS =
    QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships");

// The column letters of a 0-based column, for messages.
QString column_name(int column) {
    QString letters;
    // Base 26 without a zero digit, hence the minus one before both the division and the
    // remainder. Column 27 gives c = 28: 27 % 26 = 1 adds B, then c = 1 adds A in front, so the
    // name is AB.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

QString cell_name(int column, int row) {
    return column_name(column) + QString::number(row);
}

// Owns the libzip handle of a workbook held in memory. The buffer is neither copied nor freed, so
// the bytes passed in must stay alive and unchanged as long as the archive does.
class Archive {
  public:
    explicit Archive(const QByteArray& bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source) {
            // On success the archive takes over the source; on failure the source still belongs to
            // us and has to be freed here.
            zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!zip) zip_source_free(source);
        }
        zip_error_fini(&error);
        // Throwing from the constructor means the destructor does not run, so the source and the
        // error must already be released at this point.
        if (!zip) refuse(DAMAGED_ZIP);
    }
    // Discard closes the archive without trying to write anything back.
    ~Archive() { zip_discard(zip); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    std::optional<zip_uint64_t> find(const QString& name) const {
        // Part names are matched without regard to case. The index is handed out instead of the
        // name, so that the size check and the opening refer to the same entry.
        const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0) return std::nullopt;
        return zip_uint64_t(index);
    }

    // the first xl/worksheets/sheetN.xml in the archive's order
    std::optional<QString> first_worksheet() const {
        const zip_int64_t count = zip_get_num_entries(zip, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* raw = zip_get_name(zip, zip_uint64_t(i), 0);
            if (!raw) continue;
            const QString name = QString::fromUtf8(raw);
            static const QRegularExpression sheet(QStringLiteral("^xl/worksheets/sheet\\d+\\.xml$"),
                                                  QRegularExpression::CaseInsensitiveOption);
            // The order of entries decides, not the number in the name: if sheet2.xml is stored
            // before sheet1.xml, sheet2.xml is returned.
            if (sheet.match(name).hasMatch()) return name;
        }
        return std::nullopt;
    }

    zip_t* zip = nullptr;
};

// One XML member, inflated chunk by chunk as the parser asks for more, so a member that
// inflates without end is stopped early and never held whole.
class MemberXml {
  public:
    MemberXml(const Archive& archive, zip_uint64_t index, QString member_name)
        : name(std::move(member_name)) {
        // a member that says it is too large is refused at once; one that says less than it
        // holds is stopped while inflating
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The declared size counts only when libzip marks it as valid; without it the running
        // count in inflate() is the limit.
        if (zip_stat_index(archive.zip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
            stat.size > zip_uint64_t(MAX_MEMBER_BYTES))
            refuse(too_large());
        file = zip_fopen_index(archive.zip, index, 0);
        if (!file) {
            // An encrypted entry gets the message about a password, since the user can do
            // something about that; other failures are reported as a damaged file.
            const int code = zip_error_code_zip(zip_get_error(archive.zip));
            refuse(code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD ||
                           code == ZIP_ER_ENCRNOTSUPP
                       ? OLD_OR_LOCKED
                       : DAMAGED_ZIP);
        }
    }
    // The entry has to be closed before its archive is discarded, so a MemberXml must not outlive
    // the Archive it was opened on.
    ~MemberXml() { zip_fclose(file); }
    MemberXml(const MemberXml&) = delete;
    MemberXml& operator=(const MemberXml&) = delete;

    // Moves to the next token; false at the end of the document.
    bool next() {
        for (;;) {
            // The reader starts with no data, so the first call ends in a premature end of
            // document. That error is not final: feed() adds the next chunk and the loop asks
            // again, picking up where the parser stopped.
            const QXmlStreamReader::TokenType token = xml.readNext();
            // entities declared in a DTD could expand without end
            if (token == QXmlStreamReader::DTD)
                refuse(not_excel(QStringLiteral("فيه تعريف DTD في %1").arg(name)));
            // Tested before hasError(), because a finished document must end the callers' loops
            // and not count as one more token.
            if (token == QXmlStreamReader::EndDocument) return false;
            if (!xml.hasError()) return true;
            // Running out of data is an error only once the whole member has been inflated, when
            // it means that the XML is cut short. Other parser errors refuse the file at once.
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || inflated_all)
                refuse(not_excel(QStringLiteral("XML تالف في %1").arg(name)));
            feed();
        }
    }

    // the local name, when the element is SpreadsheetML under any prefix
    bool is(QLatin1StringView local) const {
        if (xml.name() != local) return false;
        const QStringView ns = xml.namespaceUri();
        // Elements without a namespace are accepted as well, while an element of the same name
        // from a foreign namespace is not mistaken for a cell or a row.
        return ns.isEmpty() || ns == MAIN_NS || ns == STRICT_NS;
    }
    bool starts(QLatin1StringView local) const { return xml.isStartElement() && is(local); }
    bool ends(QLatin1StringView local) const { return xml.isEndElement() && is(local); }
    // Looks up an attribute without a namespace; a missing one gives an empty view. The view does
    // not own its text, so callers convert it before they move to the next token.
    QStringView attribute(QLatin1StringView local) const {
        return xml.attributes().value(QString(), local);
    }

    // Inflates what was not parsed, so a member read only in part still meets the size limit and
    // its checksum.
    void drain() {
        // The chunks are dropped unparsed. The loop ends when inflate() meets the end of the
        // entry, or by its refusal when the data is damaged or too large.
        while (!inflated_all)
            inflate();
    }

    QXmlStreamReader xml;
    const QString name;

  private:
    QString too_large() const {
        return not_excel(QStringLiteral("الجزء %1 أكبر من 256 ميجابايت بعد فك الضغط").arg(name));
    }

    QByteArray inflate() {
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        // A negative result is a read or checksum error, and zero is the end of the entry. libzip
        // compares the checksum when it reaches that end, so reading up to the zero matters.
        const zip_int64_t got = zip_fread(file, chunk.data(), zip_uint64_t(chunk.size()));
        if (got < 0) refuse(DAMAGED_ZIP);
        if (got == 0) inflated_all = true;
        inflated += got;
        // Counts what really came out, whatever size the entry declares. The test follows each
        // chunk, so at most 64 KiB beyond the limit is ever inflated.
        if (inflated > MAX_MEMBER_BYTES) refuse(too_large());
        chunk.truncate(qsizetype(got));
        return chunk;
    }

    void feed() {
        const QByteArray chunk = inflate();
        if (!chunk.isEmpty()) xml.addData(chunk);
    }

    zip_file_t* file = nullptr;
    qint64 inflated = 0;
    bool inflated_all = false;
};

// None means only that the part is absent, which callers may accept; a part that is there but
// cannot be opened is refused by the constructor. It is built in place because a MemberXml can be
// neither copied nor moved.
std::optional<MemberXml> open_member(const Archive& archive, const QString& name) {
    const auto index = archive.find(name);
    if (!index) return std::nullopt;
    return std::optional<MemberXml>(std::in_place, archive, *index, name);
}

// Shared strings kept as one text and the end of each string in it: millions of short strings
// cost a few bytes each instead of a QString each.
struct SharedStrings {
    QString text;
    std::vector<qsizetype> ends;

    // String k runs from the end of the one before it to its own end. For "ab", "" and "c" the
    // text is "abc" and the ends are 2, 2, 3, so at(1) is empty and at(2) is "c". The index is not
    // checked here: k must be below ends.size().
    QString at(qsizetype k) const {
        const qsizetype begin = k == 0 ? 0 : ends[size_t(k - 1)];
        return text.mid(begin, ends[size_t(k)] - begin);
    }
};

// The first `needed` shared strings: the rest are never looked at, so reading stops there.
SharedStrings read_shared_strings(const Archive& archive, qint64 needed) {
    SharedStrings shared;
    // A sheet without shared-string cells does not open the part at all.
    if (needed <= 0) return shared;
    auto member = open_member(archive, QStringLiteral("xl/sharedStrings.xml"));
    // A missing part gives an empty table, not a refusal; a cell that refers to it is then refused
    // in resolve().
    if (!member) return shared;
    MemberXml& m = *member;
    const QString too_many = not_excel(QStringLiteral("النصوص المشتركة أكبر مما يمكن استيراده"));
    bool in_item = false;
    bool in_text = false;
    int phonetic = 0; // inside rPh: a reading guide, not part of the text
    // The count is tested before the next token is asked for, so nothing is parsed beyond the
    // closing tag of the last string needed.
    while (qint64(shared.ends.size()) < needed && m.next()) {
        if (m.xml.isStartElement()) {
            if (m.is(QLatin1StringView("si"))) {
                in_item = true;
            } else if (in_item && m.is(QLatin1StringView("rPh"))) {
                ++phonetic;
            } else if (in_item && phonetic == 0 && m.is(QLatin1StringView("t"))) {
                // An item with rich text has several t elements. Their texts are appended one
                // after another and become one string when the item closes.
                in_text = true;
            }
        } else if (m.xml.isEndElement()) {
            if (m.is(QLatin1StringView("t"))) {
                in_text = false;
            } else if (m.is(QLatin1StringView("rPh"))) {
                phonetic = std::max(0, phonetic - 1);
            } else if (m.is(QLatin1StringView("si"))) {
                in_item = false;
                if (qint64(shared.ends.size()) >= MAX_SHARED_STRINGS) refuse(too_many);
                // An item without text is recorded too; skipping it would shift the index of every
                // string after it.
                shared.ends.push_back(shared.text.size());
            }
        } else if (m.xml.isCharacters() && in_text) {
            shared.text += m.xml.text();
            if (shared.text.size() > MAX_SHARED_TEXT) refuse(too_many);
        }
    }
    m.drain();
    return shared;
}

bool is_date_format_id(int id) {
    // Both ends of each range count: 14 and 22 are dates, 13 and 23 are not. These ids are
    // consulted only when the workbook defines no format of its own under the same id.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// A custom format shows a date when it has a day, month or year part outside quoted text,
// [colour]/[locale] brackets and escaped characters.
bool is_date_format_code(QStringView code) {
    // In [Red]0.00" day" the bracket and the quoted part are jumped over and nothing else matches,
    // so it is not a date. In dd/mm/yyyy the first letter decides. A time such as h:mm counts as a
    // date too, through its m.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            // An unclosed quote or bracket swallows the rest of the code, so no date part can
            // follow it.
            if (close < 0) return false;
            // Lands on the closing quote; the loop's own step then moves past it.
            i = close;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0) return false;
            i = close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown as it is, or is padding
        } else {
            const QChar lower = c.toLower();
            if (lower == u'd' || lower == u'm' || lower == u'y') return true;
        }
    }
    return false;
}

// For each cell format (a cell's `s`), whether numbers in it are shown as dates.
std::vector<bool> read_date_styles(const Archive& archive) {
    auto member = open_member(archive, QStringLiteral("xl/styles.xml"));
    // Without a styles part the list is empty, and read_worksheet then treats no cell format as a
    // date.
    if (!member) return {};
    MemberXml& m = *member;
    QHash<int, bool> custom; // numFmtId -> shows a date
    std::vector<int> format_ids;
    bool in_cell_formats = false;
    while (m.next()) {
        if (m.xml.isStartElement()) {
            if (m.is(QLatin1StringView("numFmt"))) {
                bool ok = false;
                const int id = m.attribute(QLatin1StringView("numFmtId")).toInt(&ok);
                if (ok)
                    custom.insert(
                        id, is_date_format_code(m.attribute(QLatin1StringView("formatCode"))));
            } else if (m.is(QLatin1StringView("cellXfs"))) {
                in_cell_formats = true;
            } else if (in_cell_formats && m.is(QLatin1StringView("xf"))) {
                if (qsizetype(format_ids.size()) >= MAX_CELL_FORMATS)
                    refuse(not_excel(QStringLiteral("تنسيقات كثيرة جداً")));
                // An absent or unreadable id becomes 0, and the entry is still added, so later
                // formats keep their positions.
                format_ids.push_back(m.attribute(QLatin1StringView("numFmtId")).toInt());
            }
        } else if (m.ends(QLatin1StringView("cellXfs"))) {
            in_cell_formats = false;
        }
    }
    std::vector<bool> date(format_ids.size());
    for (size_t k = 0; k < format_ids.size(); ++k) {
        const int id = format_ids[k];
        // Looked up only after the whole part is read, so it does not matter whether a format's
        // definition comes before or after its use. The workbook's own definition wins over the
        // built-in meaning of an id.
        date[k] = custom.contains(id) ? custom.value(id) : is_date_format_id(id);
    }
    return date;
}

// The member of the first sheet in the workbook's own order, or none when the workbook part is
// missing.
std::optional<QString> first_sheet_member(const Archive& archive) {
    auto workbook = open_member(archive, QStringLiteral("xl/workbook.xml"));
    // This is the only case that returns none and lets read_xlsx search the archive by name. A
    // workbook part that is there but lacks a sheet, its id or its relation is refused.
    if (!workbook) return std::nullopt;
    QString id;
    while (id.isEmpty() && workbook->next()) {
        // The first sheet element settles the matter: it either yields an id, which ends the loop,
        // or is refused for lacking one.
        if (!workbook->starts(QLatin1StringView("sheet"))) continue;
        const QXmlStreamAttributes attributes = workbook->xml.attributes();
        id = attributes.value(REL_NS, QLatin1StringView("id")).toString();
        if (id.isEmpty()) id = attributes.value(STRICT_REL_NS, QLatin1StringView("id")).toString();
        if (id.isEmpty())
            refuse(not_excel(QStringLiteral("الورقة الأولى بلا مرجع في workbook.xml")));
    }
    if (id.isEmpty()) refuse(not_excel(QStringLiteral("لا توجد فيه ورقة عمل")));

    auto relations = open_member(archive, QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!relations) refuse(not_excel(QStringLiteral("لا يوجد فيه xl/_rels/workbook.xml.rels")));
    while (relations->next()) {
        if (!relations->xml.isStartElement() || relations->xml.name() != u"Relationship") continue;
        const QXmlStreamAttributes attributes = relations->xml.attributes();
        if (attributes.value(QLatin1StringView("Id")) != id) continue;
        const QString target = attributes.value(QLatin1StringView("Target")).toString();
        // A target is relative to xl/ unless it starts with a slash: worksheets/sheet1.xml and
        // /xl/worksheets/sheet1.xml both become xl/worksheets/sheet1.xml. Archive names have no
        // leading slash, so it is cut off, and cleanPath resolves parts such as "../".
        return target.startsWith(u'/') ? QDir::cleanPath(target.mid(1))
                                       : QDir::cleanPath(QStringLiteral("xl/") + target);
    }
    refuse(not_excel(QStringLiteral("الورقة الأولى غير موجودة فيه")));
}

// The 0-based column of a reference such as "C5": letters A..XFD followed by digits.
int column_of(QStringView reference) {
    const QString bad =
        not_excel(QStringLiteral("مرجع خلية غير صالح: %1").arg(reference.left(20).toString()));
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const char16_t c = QChar(reference[i]).toUpper().unicode();
        if (c < u'A' || c > u'Z') break;
        // For "AB7", A gives 1 and B gives 1 * 26 + 2 = 28, so the result is column 27. XFD gives
        // exactly 16384, the last one allowed.
        column = column * 26 + (c - u'A' + 1);
        // Tested at every letter, so a long run of letters is refused before the number can
        // overflow.
        if (column > MAX_COLUMNS) refuse(bad);
    }
    // Refuses an empty reference, one without letters and one without digits.
    if (i == 0 || i == reference.size()) refuse(bad);
    // The digits are checked for form only; the row number itself comes from the enclosing row
    // element.
    for (; i < reference.size(); ++i)
        if (!reference[i].isDigit() || reference[i].unicode() > 0x7F) refuse(bad);
    return column - 1;
}

// A row as the worksheet gives it: shared-string cells still as indexes, because the shared
// strings are read after the sheet, and only as far as the sheet needs.
struct RawRow {
    int number = 0;
    QStringList cells;
    std::vector<std::pair<int, qint64>> shared; // column, shared string index
};

struct RawSheet {
    std::vector<RawRow> rows;
    QList<CellProblem> problems;
    qint64 shared_needed = 0; // the highest shared string index used, plus one
};

// Works as a small state machine: start tags set flags, character data goes to the buffer the
// flags select, and the closing tag of a cell calls end_cell(), which files the result in the
// current row. Limits are applied on the way, since resolve() can check the finished sheet only
// after the raw rows are in memory.
RawSheet read_worksheet(MemberXml& m, const std::vector<bool>& dates) {
    RawSheet out;
    qint64 kept_cells = 0;
    qint64 kept_text = 0;
    bool in_row = false;
    int row = 0;
    RawRow current;
    // One before the first column, so that a first cell without a reference lands in column 0.
    int column = -1;
    // the cell being read
    QString type;
    int style = -1;
    bool has_value = false;
    bool has_formula = false;
    bool in_value = false;
    bool in_inline = false;
    bool in_text = false;
    int phonetic = 0;
    QString value;
    QString inline_text;

    // Runs after each piece of character data, so an overlong cell is refused while it is being
    // collected and not once it is complete.
    const auto too_long = [&] {
        if (value.size() > MAX_CELL_TEXT || inline_text.size() > MAX_CELL_TEXT)
            refuse(QStringLiteral("الخلية %1 أطول من %2 حرفاً")
                       .arg(cell_name(column, row))
                       .arg(MAX_CELL_TEXT));
    };

    const auto end_cell = [&] {
        const QString where = cell_name(column, row);
        // Formulas are not calculated here; only the stored result can be used. A formula cell
        // without a v element has no result, and reading it as empty would lose a value silently.
        if (has_formula && !has_value)
            refuse(QStringLiteral("الصيغة في الخلية %1 لم تُحسب: افتح الملف في برنامج الجداول "
                                  "واحفظه ثم استورده")
                       .arg(where));
        QString text;
        if (type == u"s") {
            bool ok = false;
            const qlonglong index = value.trimmed().toLongLong(&ok);
            // The bound on the index also bounds shared_needed, and with it how many strings are
            // read later.
            if (!ok || index < 0 || index >= MAX_SHARED_STRINGS)
                refuse(not_excel(QStringLiteral("الخلية %1 تشير إلى نص غير موجود").arg(where)));
            // Only the index is kept. The text stays empty, so the cell leaves at the test below
            // and is filled in by resolve().
            current.shared.emplace_back(column, index);
            out.shared_needed = std::max(out.shared_needed, qint64(index) + 1);
            ++kept_cells;
        } else if (type == u"inlineStr") {
            text = inline_text;
        } else if (type == u"e") {
            // An error cell does not stop the import. It is noted as a problem, with a 0-based
            // column and the sheet's own row number, and the cell stays empty.
            out.problems.append({row, column, QStringLiteral("خلية خطأ (%1)").arg(value)});
        } else {
            text = value;
            const bool number = type.isEmpty() || type == u"n";
            const bool date_style =
                style >= 0 && size_t(style) < dates.size() && dates[size_t(style)];
            // The problem is recorded and the raw text is kept as well: a cell holding 45000 in a
            // date format gives both the note and the text "45000".
            if (!text.isEmpty() && (type == u"d" || (number && date_style)))
                out.problems.append({row, column, QStringLiteral("تاريخ وليس رقماً")});
        }
        // only cells with a value widen the row: styled empty cells far right cost nothing
        if (text.isEmpty()) return;
        // Charges the padding together with the value. With 2 cells in the row, a value in column
        // 5 costs 6 - 2 = 4: three empty cells and itself. The limit is tested before the row is
        // widened, so the memory is not taken first.
        kept_cells += column + 1 - std::min(qsizetype(column), current.cells.size());
        kept_text += text.size();
        if (kept_cells > MAX_CELLS || kept_text > MAX_TEXT) refuse(TOO_LARGE);
        while (current.cells.size() <= column)
            current.cells.append(QString());
        current.cells[column] = text;
    };

    while (m.next()) {
        if (m.xml.isStartElement()) {
            if (m.is(QLatin1StringView("row"))) {
                const QStringView r = m.attribute(QLatin1StringView("r"));
                if (r.isEmpty()) {
                    // A row without a number follows the previous one, and the first such row is
                    // 1.
                    ++row;
                } else {
                    bool ok = false;
                    row = r.toInt(&ok);
                    if (!ok || row < 1)
                        refuse(not_excel(
                            QStringLiteral("رقم صف غير صالح: %1").arg(r.left(20).toString())));
                }
                // Covers given and counted numbers alike, and keeps the increment above from
                // overflowing.
                if (row > MAX_ROW_NUMBER) refuse(TOO_LARGE);
                in_row = true;
                current = RawRow{row, {}, {}};
                column = -1;
            } else if (in_row && m.is(QLatin1StringView("c"))) {
                const QStringView r = m.attribute(QLatin1StringView("r"));
                column = r.isEmpty() ? column + 1 : column_of(r);
                // column_of() has already refused references past XFD, so this catches cells
                // without a reference that run on past the last column.
                if (column >= MAX_COLUMNS) refuse(too_wide(row));
                type = m.attribute(QLatin1StringView("t")).toString();
                bool ok = false;
                style = m.attribute(QLatin1StringView("s")).toInt(&ok);
                if (!ok) style = -1;
                // Everything about the previous cell must be reset here, or a cell without a value
                // would inherit the text or the formula flag of its neighbour.
                has_value = has_formula = in_value = in_inline = in_text = false;
                phonetic = 0;
                value.clear();
                inline_text.clear();
            } else if (m.is(QLatin1StringView("v"))) {
                in_value = has_value = true;
            } else if (m.is(QLatin1StringView("f"))) {
                has_formula = true;
            } else if (m.is(QLatin1StringView("is"))) {
                in_inline = true;
            } else if (in_inline && m.is(QLatin1StringView("rPh"))) {
                ++phonetic;
            } else if (in_inline && phonetic == 0 && m.is(QLatin1StringView("t"))) {
                in_text = true;
            }
        } else if (m.xml.isEndElement()) {
            if (m.is(QLatin1StringView("v"))) {
                in_value = false;
            } else if (m.is(QLatin1StringView("t"))) {
                in_text = false;
            } else if (m.is(QLatin1StringView("rPh"))) {
                phonetic = std::max(0, phonetic - 1);
            } else if (m.is(QLatin1StringView("is"))) {
                in_inline = false;
            } else if (in_row && m.is(QLatin1StringView("c"))) {
                end_cell();
            } else if (m.is(QLatin1StringView("row"))) {
                in_row = false;
                // Rows that hold nothing are dropped. That includes a row with only error cells,
                // whose problems still stay in the list.
                if (!current.cells.isEmpty() || !current.shared.empty())
                    out.rows.push_back(std::exchange(current, {}));
            }
        } else if (m.xml.isCharacters()) {
            // Character data outside a value or an inline text, such as line breaks between tags,
            // matches neither flag and is ignored.
            if (in_value)
                value += m.xml.text();
            else if (in_text)
                inline_text += m.xml.text();
            too_long();
        }
    }
    return out;
}

// The rows with their shared strings in place; blank rows left out.
Sheet resolve(RawSheet raw, const SharedStrings& shared) {
    SheetBuilder out;
    for (RawRow& row : raw.rows) {
        for (const auto& [column, index] : row.shared) {
            // The table may hold fewer strings than the sheet asked for, and at() does not check
            // its index, so this test has to come first.
            if (index >= qint64(shared.ends.size()))
                refuse(not_excel(QStringLiteral("الخلية %1 تشير إلى نص غير موجود")
                                     .arg(cell_name(column, row.number))));
            const QString text = shared.at(qsizetype(index));
            if (text.isEmpty()) continue;
            // read_worksheet() widened the row only for cells with text of their own, so a shared
            // string further right needs the gap filled with empty cells.
            while (row.cells.size() <= column)
                row.cells.append(QString());
            row.cells[column] = text;
        }
        // The builder trims trailing empty cells, drops blank rows and applies the limits again,
        // now with the shared texts counted at every place they are used.
        out.add(row.number, std::move(row.cells));
    }
    out.sheet.problems = std::move(raw.problems);
    // A member of a local object would be copied on return without the explicit move.
    return std::move(out.sheet);
}

} // namespace

Sheet read_xlsx(const QByteArray& bytes) {
    // Tested before the ZIP signature, so that an old or locked workbook gets advice on how to
    // save it and is not called damaged.
    if (is_ole(bytes)) refuse(OLD_OR_LOCKED);
    // libzip takes empty input for an empty archive; every ZIP starts "PK"
    if (!starts_with(bytes, "PK", 2)) refuse(DAMAGED_ZIP);
    const Archive archive(bytes);
    std::optional<QString> sheet_name = first_sheet_member(archive);
    if (!sheet_name) sheet_name = archive.first_worksheet();
    if (!sheet_name) refuse(not_excel(QStringLiteral("لا توجد فيه ورقة عمل")));
    const std::vector<bool> dates = read_date_styles(archive);
    RawSheet raw;
    {
        auto sheet = open_member(archive, *sheet_name);
        if (!sheet) refuse(not_excel(QStringLiteral("الورقة الأولى غير موجودة فيه")));
        raw = read_worksheet(*sheet, dates);
    }
    // Must follow the worksheet, which determines how many strings are needed.
    const SharedStrings shared = read_shared_strings(archive, raw.shared_needed);
    return resolve(std::move(raw), shared);
}

} // namespace rf
