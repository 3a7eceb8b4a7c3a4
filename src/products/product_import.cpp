/*
 * Turns a products spreadsheet into database changes in two stages. plan_import matches headings
 * to fields, reads codes and numbers strictly, decides for each named row whether it updates a
 * product or adds one, and only reads the database. The resulting ImportPlan feeds import_preview,
 * then apply_import, which writes it, then import_summary. The plan describes the shop at the
 * moment it was made, so it should be applied before products change. A non-empty refusal stops
 * the whole file, while an unreadable figure is only reported and leaves that field alone. The
 * last functions build the blank template as CSV and as a workbook.
 */
#include "products/product_import.h"

#include "codes/codes.h"
#include "codes/names.h"
#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "ledger/journal.h"
#include "ledger/labels.h"
#include "ledger/money.h"
#include "reports/xlsx_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <zip.h>

namespace rf {

// The position in this list is the field: import_field casts the index to ImportField, so the
// groups must stay in the order of that enum and number IMPORT_FIELDS.
const QList<QStringList> IMPORT_HEADINGS = {
    {u"الكود"_qs, u"كود"_qs, u"باركود"_qs, u"الباركود"_qs, u"كود الصنف"_qs, u"code"_qs,
     u"barcode"_qs, u"sku"_qs},
    {u"اسم الصنف"_qs, u"الصنف"_qs, u"الاسم"_qs, u"اسم"_qs, u"اسم المنتج"_qs, u"المنتج"_qs,
     u"البيان"_qs, u"name"_qs, u"item"_qs, u"product"_qs},
    {u"التصنيف"_qs, u"تصنيف"_qs, u"القسم"_qs, u"الفئة"_qs, u"category"_qs},
    {u"الوحدة"_qs, u"وحدة"_qs, u"unit"_qs},
    {u"سعر الشراء"_qs, u"الشراء"_qs, u"التكلفة"_qs, u"سعر التكلفة"_qs, u"buy"_qs, u"cost"_qs},
    {u"سعر البيع"_qs, u"البيع"_qs, u"السعر"_qs, u"سعر"_qs, u"price"_qs, u"sell"_qs},
    {u"الكمية"_qs, u"الكميه"_qs, u"الرصيد"_qs, u"رصيد افتتاحي"_qs, u"الرصيد الافتتاحي"_qs,
     u"الرصيد الحالي"_qs, u"qty"_qs, u"quantity"_qs, u"stock"_qs},
    {u"حد الطلب"_qs, u"الحد الادنى"_qs, u"الحد الأدنى"_qs, u"min"_qs},
};

const QString UNREADABLE_FILE = QStringLiteral(
    "تعذّرت قراءة الملف. إذا كان ملف Excel قديماً (.xls) فافتحه واحفظه بصيغة .xlsx أو CSV.\n\n");
const QString EMPTY_FILE = QStringLiteral("الملف فارغ أو يحتوي على صف العناوين فقط");
const QString NO_NAME_COLUMN =
    QStringLiteral("لم أجد عمود \"اسم الصنف\". يجب أن يحتوي الصف الأول على عناوين الأعمدة. "
                   "اضغط \"نموذج Excel\" لترى الشكل المطلوب.");

namespace {

// Labels for the preview's mapping lines and for the reported cells, indexed by ImportField like
// the heading list.
const QString FIELD_NAMES[IMPORT_FIELDS] = {u"الكود"_qs,  u"اسم الصنف"_qs,  u"التصنيف"_qs,
                                            u"الوحدة"_qs, u"سعر الشراء"_qs, u"سعر البيع"_qs,
                                            u"الكمية"_qs, u"حد الطلب"_qs};

// Headings as a person sees them: invisible marks and tatweel do not count.
QString heading_key(const QString& heading) {
    QString t = clean_code(heading);
    t.remove(QChar(0x0640));
    return fold_name(t);
}

// Accepts ASCII digits only, so other scripts must be converted first, as import_number does. An
// empty view gives false, which is what rejects an empty group ("1,,250") or a missing fraction
// ("1,250.").
bool digits_only(QStringView s) {
    return !s.isEmpty() &&
           std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Whether `s` is digits in groups of three after a first group of one to three.
bool grouped(const QString& s, QChar separator) {
    const QStringList groups = s.split(separator);
    // At least one separator is required, so plain "1250" is not grouped. "1,250,000" passes;
    // "1250,000" fails on its first group and "12,50" on its second.
    if (groups.size() < 2 || groups[0].isEmpty() || groups[0].size() > 3) return false;
    for (qsizetype i = 0; i < groups.size(); ++i)
        if (!digits_only(groups[i]) || (i > 0 && groups[i].size() != 3)) return false;
    return true;
}

// A field without a column (-1) and a row shorter than the heading row both read as an empty cell,
// so callers need no bounds checks.
QString cell(const SheetRow& row, int column) {
    return column >= 0 && column < row.cells.size() ? row.cells[column].trimmed() : QString();
}

} // namespace

std::optional<ImportField> import_field(const QString& heading) {
    // Built once, on the first call. The keys go through fold_name alone while the looked-up
    // heading goes through heading_key, so entries in IMPORT_HEADINGS must be written without
    // tatweel or invisible marks or they would not match.
    static const QHash<QString, ImportField> by_heading = [] {
        QHash<QString, ImportField> h;
        for (int f = 0; f < IMPORT_FIELDS; ++f)
            for (const QString& name : IMPORT_HEADINGS[f])
                h.insert(fold_name(name), ImportField(f));
        return h;
    }();
    const auto it = by_heading.constFind(heading_key(heading));
    return it == by_heading.constEnd() ? std::nullopt : std::optional<ImportField>(*it);
}

// Normalises the text step by step until it is plain digits with at most one point, then converts
// it. The result has three forms: a value, a problem, or neither for an empty cell, which callers
// take as "leave the field alone".
CellNumber import_number(const QString& text) {
    QString t = with_ascii_digits(clean_code(text));
    if (t.isEmpty()) return {};
    // The text is rewritten below, so the messages quote this copy, which the user can find in the
    // sheet.
    const QString shown = text.trimmed();
    const auto unreadable = [&shown] {
        return CellNumber{std::nullopt,
                          QStringLiteral("\"") + shown + QStringLiteral("\" ليس رقماً")};
    };
    // Both the hyphen and the Unicode minus sign count as a sign. Negative figures get their own
    // message instead of "not a number".
    if (t.startsWith(u'-') || t.startsWith(QChar(0x2212)))
        return {std::nullopt, QStringLiteral("\"") + shown + QStringLiteral("\" رقم سالب")};
    t.replace(QChar(0x066B), u'.'); // Arabic decimal sign
    t.remove(QChar(0x066C));        // Arabic thousands sign
    // blanks between digit groups are thousands signs: "1 250,50"
    static const QRegularExpression blank_groups(
        QStringLiteral("^\\d{1,3}([ \\x{00A0}\\x{202F}\\x{2009}]\\d{3})+([.,]\\d+)?$"));
    // Blanks go only when the whole text fits the grouping: "1 250,50" becomes "1250,50" and is
    // read below as 1250.5, while "12 50" keeps its blank and ends as unreadable.
    if (blank_groups.match(t).hasMatch())
        t.remove(QRegularExpression(QStringLiteral("[ \\x{00A0}\\x{202F}\\x{2009}]")));
    // The final gate after the separators are resolved. It wants digits on both sides of a point,
    // so ".5" and "5." are refused, and it allows an exponent, so "1E3" reads as 1000.
    static const QRegularExpression plain(QStringLiteral("^\\d+(\\.\\d+)?([eE][+-]?\\d+)?$"));
    const bool has_comma = t.contains(u','), has_point = t.contains(u'.');
    if (has_comma && has_point) {
        // the last sign is the decimal one, the other groups thousands: 1,250.00 or 1.250,00
        const qsizetype last = std::max(t.lastIndexOf(u','), t.lastIndexOf(u'.'));
        // For "1.250,00" the last sign is the comma at index 5, so the point is the thousands
        // sign, the parts are "1.250" and "00", and the text becomes "1250.00".
        const QChar decimal = t[last], thousands = decimal == u',' ? u'.' : u',';
        const QString whole = t.left(last), fraction = t.mid(last + 1);
        // The part before the decimal sign must be properly grouped: "12,50.00" is refused rather
        // than read as 1250.
        if (!grouped(whole, thousands) || !digits_only(fraction)) return unreadable();
        t = QString(whole).remove(thousands) + u'.' + fraction;
    } else if (has_comma) {
        // A single comma before exactly three digits, as in "1,250", may mean 1250 or 1.25. A
        // wrong guess would be a thousandfold error in a price, so the cell is reported instead.
        if (t.count(u',') == 1 && grouped(t, u','))
            return {std::nullopt, QStringLiteral("\"") + shown +
                                      QStringLiteral("\" يُقرأ بطريقتين (ألف ومئتان وخمسون أو "
                                                     "واحد وربع): اكتبه بدون فاصلة الآلاف")};
        // A grouped text that gets here has two commas or more, so "1,250,000" is 1250000. A lone
        // comma that does not group is a decimal sign, "12,5" giving 12.5, and anything else, such
        // as "1,25,0", is refused.
        if (grouped(t, u','))
            t.remove(u',');
        else if (t.count(u',') == 1)
            t.replace(u',', u'.');
        else
            return unreadable();
    } else if (has_point && t.count(u'.') > 1) {
        // Several points can only be thousands signs: "1.250.000" is 1250000. A single point does
        // not come here and stays decimal, so "1.250" is 1.25.
        if (!grouped(t, u'.')) return unreadable();
        t.remove(u'.');
    }
    if (!plain.match(t).hasMatch()) return unreadable();
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The pattern lets exponents through, so a text such as "1e999" is well formed and still has
    // to be stopped here.
    if (!ok || !std::isfinite(v) || v > MAX_AMOUNT) return unreadable();
    return {v, {}};
}

// Codes are handled as text throughout, never through a double, so leading zeros and long digit
// runs are kept. The caller must test `exact` before using `code`.
CellCode import_code(const QString& text) {
    const QString t = clean_code(text);
    static const QRegularExpression point_zeros(QStringLiteral("^(\\d+)\\.0+$"));
    // Only the zeros after the point are dropped: "00123.0" gives "00123".
    if (const auto m = point_zeros.match(t); m.hasMatch()) return {m.captured(1), true};
    static const QRegularExpression scientific(
        QStringLiteral("^(\\d+)(?:\\.(\\d+))?[eE]\\+?(\\d+)$"));
    const auto m = scientific.match(t);
    // Whatever is not in scientific form is an ordinary code and is returned as cleaned.
    if (!m.hasMatch()) return {t, true};
    const QString whole = m.captured(1), fraction = m.captured(2);
    const int exponent = m.captured(3).toInt();
    if (fraction.size() > exponent) return {t, true}; // not a whole number: a text code
    // a spreadsheet writes a number's digits in full and leaves out one trailing zero at most;
    // fewer digits are a display rounded to fit the column ("6.22123E+12"): the code is lost
    if (fraction.size() + 1 < exponent || exponent > 30) return {t, false};
    // The exponent moves the point to the right and missing places are filled with zeros.
    // "6.22123456789E+12" has 11 fraction digits, so 11 + 1 is not below 12, the code counts as
    // complete, and one zero gives "6221234567890". "6.22123E+12" has 5 and was refused above.
    QString digits = whole + fraction + QString(exponent - fraction.size(), u'0');
    // A whole part of 0 would leave a false leading zero: "0.5E1" gives "05" and then "5". The
    // size test keeps one digit, so zero stays "0".
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    return {digits, true};
}

// On a refusal the plan is returned at once, possibly with rows and counts already filled in from
// earlier rows, so callers must look at `refusal` before anything else in it.
ImportPlan plan_import(const Sheet& sheet) {
    ImportPlan plan;
    // One row can at best be the headings, so fewer than two means there is nothing to import.
    if (sheet.rows.size() < 2) {
        plan.refusal = EMPTY_FILE;
        plan.empty = true;
        return plan;
    }
    // the heading row: the first of the first ten rows that names a name column
    size_t heading = sheet.rows.size();
    int columns[IMPORT_FIELDS];
    for (size_t r = 0; r < std::min<size_t>(10, sheet.rows.size()) && heading == sheet.rows.size();
         ++r) {
        // Cleared for each candidate row, so a title row that happens to contain a known heading
        // leaves nothing behind. The search stops at the first row with a name column, and
        // `columns` then still describes that row.
        std::fill(std::begin(columns), std::end(columns), -1);
        const QStringList& cells = sheet.rows[r].cells;
        // The first of two columns with the same meaning wins; later ones are ignored.
        for (int c = 0; c < cells.size(); ++c)
            if (const auto f = import_field(cells[c]); f && columns[int(*f)] < 0)
                columns[int(*f)] = c;
        if (columns[int(ImportField::name)] >= 0) heading = r;
    }
    if (heading == sheet.rows.size()) {
        plan.refusal = NO_NAME_COLUMN;
        return plan;
    }
    // The headings were found but are the last row, which is treated like an empty file.
    if (heading + 1 >= sheet.rows.size()) {
        plan.refusal = EMPTY_FILE;
        plan.empty = true;
        return plan;
    }
    plan.heading_row = sheet.rows[heading].number;
    for (int f = 0; f < IMPORT_FIELDS; ++f)
        if (columns[f] >= 0)
            plan.mapping << sheet.rows[heading].cells[columns[f]].trimmed() +
                                QStringLiteral(" ← ") + FIELD_NAMES[f];
    const auto column = [&columns](ImportField f) { return columns[int(f)]; };

    // Keyed by the row number shown in the spreadsheet, not by the index in sheet.rows, together
    // with the zero-based column. Lookups below must use row.number.
    QHash<QPair<int, int>, QString> problem_at;
    for (const CellProblem& p : sheet.problems)
        problem_at.insert({p.row, p.column}, p.reason);

    // names of the shop in memory: a code-less row finds its product without a query per row
    QHash<QString, QList<qint64>> ids_by_name;
    QHash<qint64, QString> name_of;
    for (const Row& r : q(QStringLiteral("select id, name from products"))) {
        ids_by_name[r[1].to_text()] << r[0].to_int();
        name_of.insert(r[0].to_int(), r[1].to_text());
    }
    QHash<QString, int> new_by_name; // name → index of the new row that adds it
    QHash<QString, int> row_of_code; // folded code → spreadsheet row, for duplicates
    QSet<QString> new_codes;         // codes the file's new products take
    QList<int> auto_code_rows;       // new rows waiting for an automatic code

    for (size_t r = heading + 1; r < sheet.rows.size(); ++r) {
        const SheetRow& row = sheet.rows[r];
        // Adds one line per problem but lists the row number once, so a row with two bad cells
        // gives two messages and counts as one row in the preview.
        const auto report = [&](const QString& why) {
            plan.reported << QStringLiteral("صف %1: %2").arg(row.number).arg(why);
            if (!plan.reported_rows.contains(row.number)) plan.reported_rows << row.number;
        };
        PlannedRow p;
        p.number = row.number;
        p.name = cell(row, column(ImportField::name));
        // A name cell the reader could not deliver is reported and then treated as empty, so the
        // row is skipped rather than imported under a damaged name.
        if (const QString why = problem_at.value({row.number, column(ImportField::name)});
            !why.isEmpty()) {
            report(QStringLiteral("الاسم: ") + why);
            p.name.clear();
        }
        // This comes before the code checks, so a totals line or a stray row without a name cannot
        // refuse the file through its code.
        if (p.name.isEmpty()) {
            ++plan.skipped;
            continue;
        }
        const CellCode code = import_code(cell(row, column(ImportField::code)));
        // Unlike a bad figure, a damaged code refuses the whole file: it decides which product the
        // row touches, and a guess could update or create the wrong one.
        if (!problem_at.value({row.number, column(ImportField::code)}).isEmpty() || !code.exact) {
            plan.refusal =
                QStringLiteral("الكود في الصف %1 (\"%2\") فقد بعض أرقامه: البرنامج حفظه كرقم "
                               "بصيغة علمية. نسّق عمود الكود كنص في برنامج الجداول، واكتب "
                               "الأكواد كاملة، ثم احفظ الملف واستورده.")
                    .arg(row.number)
                    .arg(cell(row, column(ImportField::code)));
            return plan;
        }
        if (!code.code.isEmpty()) {
            // Codes that differ only in letter case count as duplicates. Zero is the "not seen"
            // value of the lookup, so it depends on spreadsheet rows being numbered from 1.
            const QString folded = code.code.toLower();
            if (const int first = row_of_code.value(folded, 0); first > 0) {
                plan.refusal = QStringLiteral("الكود \"%1\" مكرر في الصفين %2 و%3. كل صنف له كود "
                                              "واحد: صحّح الملف ثم استورده.")
                                   .arg(code.code)
                                   .arg(first)
                                   .arg(row.number);
                return plan;
            }
            row_of_code.insert(folded, row.number);
        }
        // texts and figures of the row
        p.cat = cell(row, column(ImportField::cat));
        p.unit = clean_unit(cell(row, column(ImportField::unit)));
        // Each entry ties a column to the PlannedRow member it fills and to its upper limit, so
        // the four figures share one loop.
        const struct {
            ImportField field;
            std::optional<double> PlannedRow::*target;
            double max;
        } figures[] = {{ImportField::buy, &PlannedRow::buy, MAX_AMOUNT},
                       {ImportField::sell, &PlannedRow::sell, MAX_AMOUNT},
                       {ImportField::qty, &PlannedRow::qty, MAX_QTY},
                       {ImportField::minq, &PlannedRow::minq, MAX_QTY}};
        for (const auto& f : figures) {
            const int c = column(f.field);
            // A missing column leaves the member unset, which an update takes as "keep the stored
            // value" and an insert as "use the default".
            if (c < 0) continue;
            const QString what = FIELD_NAMES[int(f.field)];
            if (const QString why = problem_at.value({row.number, c}); !why.isEmpty()) {
                report(what + QStringLiteral(": ") + why);
                continue;
            }
            const CellNumber n = import_number(cell(row, c));
            if (!n.problem.isEmpty()) {
                report(what + QStringLiteral(": ") + n.problem);
            } else if (n.value && *n.value > f.max) {
                // import_number already applies MAX_AMOUNT to each figure; this test applies the
                // field's own limit, which is MAX_QTY for quantities.
                report(what + QStringLiteral(": رقم كبير جداً"));
            } else {
                p.*f.target = n.value;
            }
        }
        // the product the row finds, as a scan would find it
        if (!code.code.isEmpty()) {
            const Found found = find_code(code.code, SALE, Scale{});
            if (found.found()) {
                p.product = found.prod.id;
            } else {
                // The code belongs to no product yet, so this row will add one. It is also
                // remembered so that no automatic code below can equal it.
                p.code = code.code;
                new_codes.insert(code.code.toLower());
            }
        } else if (const QList<qint64> ids = ids_by_name.value(p.name); ids.size() > 1) {
            // Without a code, the name is the only link to a product, compared exactly as stored.
            // When several products share it, none is chosen.
            report(QStringLiteral("الاسم \"%1\" لأكثر من صنف في المحل (%2): لم يُحدَّث أي منها. "
                                  "أضف الكود إلى الصف.")
                       .arg(p.name)
                       .arg(ids.size()));
            ++plan.skipped;
            continue;
        } else if (ids.size() == 1) {
            p.product = ids.first();
        } else if (const int earlier = new_by_name.value(p.name, -1); earlier >= 0) {
            // The same new name appeared earlier in this file, so this row refines that product
            // instead of adding a second one.
            p.updates_new = earlier;
        } else {
            // The index is the place the row takes at the push_back below, so nothing in between
            // may skip the row or add another.
            auto_code_rows << int(plan.rows.size());
        }
        if (p.product || p.updates_new >= 0) {
            ++plan.updated;
            // A row found by name has the same name by definition, so only rows found by their
            // code can count as renames.
            if (p.product && name_of.value(*p.product) != p.name) ++plan.renamed;
            // apply_import writes a quantity for new products only. Counting the others lets the
            // summary tell the user that those balances did not move.
            if (p.qty && *p.qty != 0) ++plan.quantities_ignored;
        } else {
            ++plan.added;
            new_by_name.insert(p.name, int(plan.rows.size()));
        }
        plan.rows.push_back(std::move(p));
    }
    // automatic codes step past every code the shop or the file already uses
    qint64 next = next_code().toLongLong();
    // Runs after all rows are read, because a code typed further down the file must also be
    // avoided. If the next code is 1001 and the file uses 1001 itself, the first waiting row gets
    // 1002, and the increment keeps the next one from repeating it.
    for (const int i : auto_code_rows) {
        while (code_taken(QString::number(next)) || new_codes.contains(QString::number(next)))
            ++next;
        plan.rows[size_t(i)].code = QString::number(next++);
    }
    return plan;
}

// Rows are applied in file order, which later rows rely on when they point back at an earlier new
// one. The refusal is checked before the transaction opens.
void apply_import(const ImportPlan& plan, const QString& file,
                  const std::function<void(int)>& progress) {
    if (!plan.refusal.isEmpty()) throw Refusal(plan.refusal);
    const double default_minq = def_minq();
    Tx tx;
    // Maps a plan index to the id its insert received; zero means the row was not an insert.
    // updates_new points to an earlier row, so its entry is filled by the time it is read.
    std::vector<qint64> new_ids(plan.rows.size(), 0);
    int done = 0;
    for (size_t i = 0; i < plan.rows.size(); ++i) {
        const PlannedRow& p = plan.rows[i];
        const std::optional<qint64> target =
            p.product ? p.product
                      : (p.updates_new >= 0 ? std::optional<qint64>(new_ids[size_t(p.updates_new)])
                                            : std::nullopt);
        if (target) {
            // The name is present in each planned row and is written each time. The other columns
            // are written only when their cell held something, so a blank cell does not erase
            // stored data.
            qr(QStringLiteral("update products set name=? where id=?"), {p.name, *target});
            if (!p.cat.isEmpty())
                qr(QStringLiteral("update products set cat=? where id=?"), {p.cat, *target});
            if (!p.unit.isEmpty())
                qr(QStringLiteral("update products set unit=? where id=?"), {p.unit, *target});
            if (p.buy) {
                // a product of the shop keeps the change in its history, as a hand edit does
                const double before =
                    p.product
                        ? one(qr(QStringLiteral("select buy from products where id=?"), {*target}))
                              .to_real()
                        : *p.buy;
                qr(QStringLiteral("update products set buy=? where id=?"), {*p.buy, *target});
                if (*p.buy != before) cost_move(*target, before, *p.buy, QStringLiteral("استيراد"));
            }
            if (p.sell)
                qr(QStringLiteral("update products set sell=? where id=?"), {*p.sell, *target});
            if (p.minq)
                qr(QStringLiteral("update products set minq=? where id=?"), {*p.minq, *target});
        } else {
            // Defaults apply only to new products. A missing quantity means zero and records no
            // opening movement.
            const double stock = p.qty.value_or(0);
            qr(QStringLiteral("insert into products(code, name, cat, unit, buy, sell, minq, qty) "
                              "values(?,?,?,?,?,?,?,?)"),
               {p.code, p.name, p.cat.isEmpty() ? DEFAULT_CAT : p.cat,
                p.unit.isEmpty() ? DEFAULT_UNIT : p.unit, p.buy.value_or(0), p.sell.value_or(0),
                p.minq.value_or(default_minq), stock});
            new_ids[i] = db().last_id();
            if (stock != 0)
                move(new_ids[i], QStringLiteral("open"), stock, {},
                     QStringLiteral("رصيد افتتاحي (استيراد)"));
        }
        // Called at 500, 1000 and so on while the transaction is still open. An import of 1200
        // rows reports twice, and the final count is not announced.
        if (progress && ++done % 500 == 0) progress(done);
    }
    audit(QStringLiteral("استيراد أصناف"), QFileInfo(file).fileName(), {},
          QStringLiteral("جديدة %1، حُدّثت %2، تُخطّيت %3")
              .arg(plan.added)
              .arg(plan.updated)
              .arg(plan.skipped));
}

QString import_summary(const ImportPlan& plan) {
    QString text = QStringLiteral("أصناف جديدة: %1\nأصناف حُدّثت بياناتها: %2\nصفوف تم تخطيها "
                                  "(بدون اسم): %3")
                       .arg(plan.added)
                       .arg(plan.updated)
                       .arg(plan.skipped);
    // Shown only when there is something to tell, like the list of cells below, which is cut at 15
    // lines with an ellipsis so the message box stays usable.
    if (plan.quantities_ignored > 0)
        text += QStringLiteral("\nصفوف لأصناف موجودة فيها كمية (لم تتغير أرصدتها، عدّلها بالجرد): "
                               "%1")
                    .arg(plan.quantities_ignored);
    if (!plan.reported.isEmpty())
        text += QStringLiteral("\n\nخلايا لم تُقرأ (بقيت قيمها كما كانت):\n") +
                plan.reported.mid(0, 15).join(u'\n') +
                (plan.reported.size() > 15 ? QStringLiteral("\n…") : QString());
    return text;
}

QString import_preview(const Sheet& sheet, const ImportPlan& plan) {
    QString text = QStringLiteral("الأعمدة (صف العناوين %1):\n").arg(plan.heading_row) +
                   plan.mapping.join(u'\n') + QStringLiteral("\n\nأول الصفوف:\n");
    int shown = 0;
    for (const SheetRow& row : sheet.rows) {
        // Compares spreadsheet numbers, so titles above the headings are left out along with the
        // heading row itself.
        if (row.number <= plan.heading_row) continue;
        if (++shown > 5) break;
        // Cells are shown raw, before any interpretation, and joined after arg() has run, so a
        // cell containing "%1" is not taken for a placeholder.
        text +=
            QStringLiteral("%1: ").arg(row.number) + row.cells.join(QStringLiteral(" | ")) + u'\n';
    }
    text += QStringLiteral("\nأصناف جديدة: %1\nأصناف ستُحدَّث: %2 (منها %3 سيتغير اسمها)\nصفوف "
                           "تُتخطّى: %4\nصفوف فيها خلايا لن تُقرأ: %5\n\nهل تستورد الملف؟ ستُؤخذ "
                           "نسخة احتياطية أولاً.")
                .arg(plan.added)
                .arg(plan.updated)
                .arg(plan.renamed)
                .arg(plan.skipped)
                .arg(plan.reported_rows.size());
    return text;
}

QList<QStringList> import_template_rows() {
    // prices as the shop writes money, with its currency's decimals
    const auto price = [](double v) { return format_money(v, false, false); };
    return {{u"الكود"_qs, u"اسم الصنف"_qs, u"التصنيف"_qs, u"الوحدة"_qs, u"سعر الشراء"_qs,
             u"سعر البيع"_qs, u"الكمية"_qs, u"حد الطلب"_qs},
            {QString(), u"مثال: شماعة بلاستيك"_qs, u"إكسسوارات"_qs, u"قطعة"_qs, price(5), price(8),
             u"100"_qs, u"20"_qs},
            {u"6221234567890"_qs, u"مثال: زيت محرك 1 لتر"_qs, u"زيوت"_qs, u"علبة"_qs, price(120),
             price(150), u"24"_qs, u"6"_qs}};
}

QByteArray import_template_csv() {
    // The byte order mark lets spreadsheet programs recognise UTF-8; without it the Arabic
    // headings may open garbled.
    QByteArray out("\xEF\xBB\xBF");
    for (const QStringList& row : import_template_rows()) {
        QStringList cells;
        // A cell with a comma or a quote is wrapped in quotes and its own quotes are doubled, so
        // it stays one column.
        for (const QString& c : row)
            cells << (c.contains(u',') || c.contains(u'"')
                          ? u'"' + QString(c).replace(u'"', QStringLiteral("\"\"")) + u'"'
                          : c);
        out += cells.join(u',').toUtf8() + "\r\n";
    }
    return out;
}

QByteArray import_template_xlsx() {
    XlsxSheet sheet;
    sheet.name = QStringLiteral("الأصناف");
    // the code column keeps the text format, so 13-digit codes and leading zeros survive what
    // the user types in it
    sheet.text_columns = {0};
    sheet.money_columns = {4, 5};
    sheet.money_decimals = session().currency.dec;
    sheet.widths = {18, 28};
    const QList<QStringList> rows = import_template_rows();
    for (int r = 0; r < rows.size(); ++r) {
        std::vector<XlsxCell> cells;
        // Below the headings, columns 4 to 7 are the two prices, the quantity and the reorder
        // limit, and are stored as real numbers. The code stays text even when it is all digits.
        for (int c = 0; c < rows[r].size(); ++c)
            cells.push_back(r > 0 && c >= 4 ? XlsxCell::of_number(rows[r][c].toDouble())
                                            : XlsxCell::of_text(rows[r][c]));
        sheet.rows.push_back(std::move(cells));
    }
    return xlsx_bytes(sheet);
}

} // namespace rf
