/*
 * Turns the bytes of a CSV file into a Sheet. The bytes are first decoded to text, by their byte
 * order mark or else as UTF-8 with Windows-1256 as the fallback. The delimiter is then taken from
 * a "sep=" line or guessed from the first lines, and parse_csv feeds the rows one by one to a
 * SheetBuilder. Last, the finished cells are checked for Arabic that was lost before the file was
 * saved. Any step may end the reading through refuse.
 */
#include "products/import_read.h"

#include "products/sheet_reading.h"

#include <QStringDecoder>

namespace rf {

using namespace sheet_reading;

namespace {

// Windows-1256 (Arabic ANSI) bytes 0x80-0xFF. Written out so decoding does not depend on the
// code pages ICU or iconv happen to carry on the shop's machine.
constexpr char16_t CP1256_HIGH[128] = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0679, 0x2039,
    0x0152, 0x0686, 0x0698, 0x0688, 0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA, 0x00A0, 0x060C, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x061B, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x061F, 0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0633,
    0x0634, 0x0635, 0x0636, 0x00D7, 0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x0649, 0x064A, 0x00EE, 0x00EF, 0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
};

// Each byte gives exactly one UTF-16 unit, so the output can be sized up front and no input is
// rejected. Bytes below 0x80 stand for themselves; 0xC7 is looked up at index 0x47.
QString from_cp1256(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *p++ = QChar(u < 0x80 ? char16_t(u) : CP1256_HIGH[u - 0x80]);
    }
    return out;
}

QString decode_strict(QStringConverter::Encoding encoding, QByteArrayView bytes,
                      const QString& reason) {
    // stateless: a sequence cut off at the end is an error, not held back for more input
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // The decoder converts only when its result is assigned to a QString, so the text has to be
    // taken before hasError is asked.
    QString text = decoder(bytes);
    if (decoder.hasError()) refuse(reason);
    return text;
}

QString decode_csv(const QByteArray& bytes) {
    const QByteArrayView all(bytes);
    if (starts_with(bytes, "\xFF\xFE", 2) || starts_with(bytes, "\xFE\xFF", 2)) {
        const QByteArrayView body = all.sliced(2);
        const QString bad = QStringLiteral("الملف ليس نص Unicode صالحاً: ") + SAVE_UTF8;
        if (body.size() % 2 != 0) refuse(bad);
        // Zeros are tested in aligned pairs, because single zero bytes are normal in UTF-16: 41 00
        // 00 06 has two zeros side by side but no zero unit, and passes.
        for (qsizetype i = 0; i < body.size(); i += 2)
            if (body[i] == 0 && body[i + 1] == 0) refuse(NOT_TEXT);
        return decode_strict(
            bytes[0] == '\xFF' ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, body, bad);
    }
    QString text;
    // A marked file must be valid UTF-8 or it is refused. An unmarked one gets a second chance as
    // Windows-1256, which accepts any bytes, so UTF-8 has to be tried first.
    if (starts_with(bytes, "\xEF\xBB\xBF", 3)) {
        text = decode_strict(QStringConverter::Utf8, all.sliced(3),
                             QStringLiteral("الملف ليس نص UTF-8 صالحاً: ") + SAVE_UTF8);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8(all);
        // not UTF-8: an Arabic Windows "CSV" save
        if (utf8.hasError()) text = from_cp1256(all);
    }
    // A zero byte is valid in both encodings above and raises no decoding error, so binary content
    // with zeros is caught here.
    if (text.contains(QChar(u'\0'))) refuse(NOT_TEXT);
    return text;
}

// A code page without Arabic writes every Arabic letter as '?': no cell keeps a letter beyond
// ASCII, and words of question marks stand where the names were.
bool letters_became_question_marks(const Sheet& sheet) {
    bool question_run = false;
    bool ascii_letter = false;
    bool question = false;
    for (const SheetRow& row : sheet.rows)
        for (const QString& cell : row.cells)
            for (qsizetype i = 0; i < cell.size(); ++i) {
                const QChar c = cell[i];
                if (c.isLetter()) {
                    // One letter beyond ASCII shows that the encoding could carry such letters, so
                    // the question marks are taken as real.
                    if (c.unicode() > 0x7F) return false;
                    ascii_letter = true;
                } else if (c == u'?') {
                    question = true;
                    if (i + 1 < cell.size() && cell[i + 1] == u'?') question_run = true;
                }
            }
    return question_run || (question && !ascii_letter);
}

// Comma, semicolon or Tab: the one most often met outside quotes on a single line among the
// first ten non-empty lines.
QChar pick_delimiter(QStringView text) {
    const QChar candidates[3] = {u',', u';', u'\t'};
    int best[3] = {0, 0, 0};
    int line[3] = {0, 0, 0};
    bool quoted = false;
    bool non_empty = false;
    int lines = 0;
    // The loop goes one step past the end so that a last line without a line break is counted too.
    for (qsizetype i = 0; i <= text.size() && lines < 10; ++i) {
        const bool end = i == text.size();
        const QChar c = end ? QChar() : text[i];
        // A line break inside quotes does not end the line. A doubled quote flips the state twice
        // and so leaves it unchanged.
        if (end || (!quoted && (c == u'\n' || c == u'\r'))) {
            if (non_empty) {
                ++lines;
                for (int k = 0; k < 3; ++k)
                    best[k] = std::max(best[k], line[k]);
            }
            std::fill(std::begin(line), std::end(line), 0);
            non_empty = false;
            continue;
        }
        non_empty = true;
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted)
            for (int k = 0; k < 3; ++k)
                if (c == candidates[k]) ++line[k];
    }
    // The comparison is strict, so a tie goes to the earlier candidate and a text with no
    // delimiter gets the comma. For the single line "a;b;c,d" the counts are 1, 2 and 0, and the
    // semicolon wins.
    int winner = 0;
    for (int k = 1; k < 3; ++k)
        if (best[k] > best[winner]) winner = k;
    return candidates[winner];
}

void parse_csv(QStringView text, QChar delimiter, int number, SheetBuilder& out) {
    QStringList cells;
    QString field;
    bool field_start = true;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // The width is checked before the cell is added, so a row never holds more than MAX_COLUMNS
    // cells.
    auto end_field = [&] {
        if (cells.size() >= MAX_COLUMNS) refuse(too_wide(number));
        cells.append(field);
        field.clear();
        field_start = true;
    };
    while (i < n) {
        const QChar c = text[i];
        // A quote opens a quoted field only as the first character; in 5" pipe it is plain text.
        if (field_start && c == u'"') {
            const int opened_on = number;
            ++i;
            for (;;) {
                const qsizetype quote = text.indexOf(u'"', i);
                if (quote < 0)
                    refuse(QStringLiteral("علامة التنصيص (\") في الصف %1 لم تُغلق").arg(opened_on));
                field += text.sliced(i, quote - i);
                // line breaks inside quotes belong to the field but still end physical lines
                i = quote + 1;
                // A doubled quote stands for one quote and the field goes on: "a""b" is read as
                // a"b.
                if (i < n && text[i] == u'"') {
                    field += u'"';
                    ++i;
                    continue;
                }
                break;
            }
            // Cleared even for an empty pair of quotes, so that such a field at the very end of
            // the text still counts. Characters after the closing quote are added to the same
            // field.
            field_start = false;
        } else if (c == delimiter) {
            end_field();
            ++i;
        } else if (c == u'\n' || c == u'\r') {
            end_field();
            out.add(number, std::exchange(cells, {}));
            ++number;
            // CR LF is one line break; taken as two it would add a blank row and shift the later
            // row numbers.
            i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
        } else {
            field += c;
            field_start = false;
            ++i;
        }
    }
    // After a final line break nothing is pending and no extra row is made. A text ending in "a,"
    // still has a cell waiting, so its empty last cell is added.
    if (!field_start || !cells.isEmpty()) {
        end_field();
        out.add(number, std::move(cells));
    }
}

} // namespace

Sheet read_csv(const QByteArray& bytes) {
    const QString text = decode_csv(bytes);
    QStringView rest(text);
    int first_row = 1;
    QChar delimiter;
    // "sep=;" on the first line, as Excel writes it, names the delimiter
    const qsizetype line_end = [&] {
        for (qsizetype i = 0; i < rest.size(); ++i)
            if (rest[i] == u'\n' || rest[i] == u'\r') return i;
        return rest.size();
    }();
    const QStringView first_line = rest.first(line_end);
    // The line must be exactly "sep=" and one character. A quote is not accepted as the delimiter,
    // since it would clash with the quoting.
    if (first_line.size() == 5 && first_line.startsWith(u"sep=", Qt::CaseInsensitive) &&
        first_line[4] != u'"') {
        delimiter = first_line[4];
        qsizetype next = line_end;
        if (next < rest.size())
            next +=
                (rest[next] == u'\r' && next + 1 < rest.size() && rest[next + 1] == u'\n') ? 2 : 1;
        rest = rest.sliced(next);
        // The "sep=" line is still a row of the file, so the data starts at row 2 and reported
        // numbers match what the user sees.
        first_row = 2;
    } else {
        delimiter = pick_delimiter(rest);
    }
    SheetBuilder out;
    parse_csv(rest, delimiter, first_row, out);
    if (letters_became_question_marks(out.sheet))
        refuse(QStringLiteral("الحروف العربية في الملف صارت علامات استفهام (?): ") + SAVE_UTF8);
    return std::move(out.sheet);
}

} // namespace rf
