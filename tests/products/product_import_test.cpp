// Product import: every file a shop may bring (written by LibreOffice, Gnumeric, openpyxl and by
// hand) gives the outcome listed beside it, through the core; one through the products screen.
#include "data/db.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "products/product_import.h"
#include "products/products_screen.h"
#include "ui/tree.h"
#include "support/linux_tools.h"
#include "support/script_ask.h"
#include "support/temp_store.h"
#include "ui/product_search.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace rf;

namespace {

// Takes product files through the import and checks the shop's database afterwards. For each name
// in expected.json the main test makes a new shop, copies the file in, and runs `read_sheet_file`,
// `plan_import` and, if nothing was refused, `apply_import`; it then compares products, stock
// movements and audit lines with the listed outcome. Two further tests check how single cells are
// read as numbers and codes, and how the products screen leads the owner through the same import.
// The open database and `session()` are shared state, so the fixture must replace both before any
// import runs.
QString fixtures() {
    return rf::test::shared_dir() + QStringLiteral("/fixtures/import");
}

// Arrays of objects compared key by key, numbers as reals.
void expect_same(const QJsonArray& got, const QJsonArray& want) {
    // Stops here on a length mismatch, which keeps the index valid for both arrays below.
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        const QJsonObject g = got[i].toObject(), w = want[i].toObject();
        for (auto it = w.begin(); it != w.end(); ++it) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(i).arg(it.key()).toStdString());
            if (it.value().isDouble())
                EXPECT_NEAR(g[it.key()].toDouble(), it.value().toDouble(), 1e-9);
            else
                EXPECT_EQ(g[it.key()].toString(), it.value().toString());
        }
    }
}

// If the file can't be opened or parsed, the result is an empty object; the caller must check for
// that, or its loop would run over nothing and pass.
QJsonObject expected() {
    QFile f(fixtures() + QStringLiteral("/expected.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A fresh copy of the fixtures' shop, opened as the program opens its file.
class Import : public rf::test::TempStore {
  protected:
    void SetUp() override {
        TempStore::SetUp();
        // The base fixture's database must be closed before its file is removed and written anew
        // by another process.
        close_db();
        const QString shop = path(u"shop.db"_qs);
        QFile::remove(shop);
        RF_NEED_LINUX_TOOL(!rf::test::linux_tool("python3").isEmpty(), "The fixtures' Python");
        QProcess make;
        make.start(u"python3"_qs, {fixtures() + u"/make_shop.py"_qs, shop});
        ASSERT_TRUE(make.waitForFinished(60000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
        // The schema step runs on the file the script made, and settings are loaded only after it,
        // from the now open database.
        init_schema(open_db(shop));
        load_settings();
        session().role = u"owner"_qs;
    }
    // The fixture copied into the test's folder (the shared folder is read-only).
    QString copy(const QString& name) {
        const QString to = path(name);
        // `QFile::copy` refuses to overwrite, so an earlier copy has to go first.
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(fixtures() + u'/' + name, to));
        return to;
    }
    // The products as {code, name, cat, unit, buy, sell, qty, minq}, with AUTO for codes handed
    // out by the import (listed in `autos`).
    QJsonArray products(QStringList& autos, const QJsonArray& wanted) {
        QJsonArray out;
        // Ordered by id so that row i can be matched with entry i of the wanted list.
        const Rows rows = q(u"select code, name, cat, unit, buy, sell, qty, minq from products "
                            "order by id"_qs);
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            QString code = r[0].to_text();
            // The generated code is kept in `autos` and replaced by the marker: where AUTO is
            // wanted and the row holds 1001, 1001 goes to the list and AUTO into the result. Rows
            // beyond the wanted list keep their code, and `expect_same` then fails on the size.
            if (i < size_t(wanted.size()) && wanted[qsizetype(i)][u"code"].toString() == u"AUTO") {
                autos << code;
                code = u"AUTO"_qs;
            }
            out.append(QJsonObject{{u"code"_qs, code},
                                   {u"name"_qs, r[1].to_text()},
                                   {u"cat"_qs, r[2].to_text()},
                                   {u"unit"_qs, r[3].to_text()},
                                   {u"buy"_qs, r[4].to_real()},
                                   {u"sell"_qs, r[5].to_real()},
                                   {u"qty"_qs, r[6].to_real()},
                                   {u"minq"_qs, r[7].to_real()}});
        }
        return out;
    }
};

TEST_F(Import, EveryFixtureGivesItsOutcome) {
    const QJsonObject all = expected();
    ASSERT_FALSE(all.isEmpty());
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QString name = it.key();
        const QJsonObject want = it.value().toObject();
        SCOPED_TRACE(name.toStdString());
        // a fresh shop per file
        TearDown();
        // The test framework has already run SetUp once and will run TearDown once more at the
        // end, so this pair keeps the calls balanced; the first shop is simply dropped.
        SetUp();
        const QString file = copy(name);
        QString refusal;
        bool empty = false;
        ImportPlan plan;
        try {
            const Sheet sheet = read_sheet_file(file);
            plan = plan_import(sheet);
            refusal = plan.refusal;
            empty = plan.empty;
            // A plan with a refusal is never applied, which is what lets the checks below demand
            // an untouched database.
            if (refusal.isEmpty()) apply_import(plan, file);
        } catch (const Refusal& r) {
            // A thrown refusal gets the unreadable-file prefix here, so both ways of refusing end
            // up in one string for the checks below.
            refusal = UNREADABLE_FILE + r.msg;
        }
        if (want[u"refused"].toBool()) {
            ASSERT_FALSE(refusal.isEmpty());
            const QString kind = want[u"refusal"].toString();
            // Two outcomes are accepted for an unreadable file: the expected opening words, or a
            // plan that found the sheet empty.
            if (kind == u"unreadable") {
                EXPECT_TRUE(refusal.startsWith(want[u"message_starts_with"].toString()) || empty)
                    << refusal.toStdString();
            }
            if (kind == u"empty" || kind == u"no_name_column") {
                EXPECT_EQ(refusal, want[u"message"].toString());
            }
            // Each faulty row must be named in the message by its number.
            for (const QJsonValue row : want[u"rows_named"].toArray())
                EXPECT_TRUE(refusal.contains(QString::number(row.toInt())))
                    << refusal.toStdString();
            // A refused file must leave no trace: the new shop's three products and three
            // movements are still all there is, and no import line was added to the audit.
            EXPECT_EQ(one(q(u"select count(*) from products"_qs)).to_int(), 3);
            EXPECT_EQ(one(q(u"select count(*) from stock_moves"_qs)).to_int(), 3);
            EXPECT_EQ(
                one(q(u"select count(*) from audit where action='استيراد أصناف'"_qs)).to_int(), 0);
            continue;
        }
        ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        // These counts come from the plan; the database itself is checked further down.
        EXPECT_EQ(plan.added, want[u"new"].toInt());
        EXPECT_EQ(plan.updated, want[u"updated"].toInt());
        EXPECT_EQ(plan.skipped, want[u"skipped"].toInt());
        QList<int> reported;
        for (const QJsonValue row : want[u"reported_rows"].toArray())
            reported << row.toInt();
        // Compared as lists, so the order of the reported rows matters too. On failure the report
        // texts are printed.
        EXPECT_EQ(plan.reported_rows, reported) << plan.reported.join(u'\n').toStdString();
        if (want.contains(u"products")) {
            QStringList autos;
            const QJsonArray wanted = want[u"products"].toArray();
            // `products()` fills `autos` as it builds its result, so this call must come before
            // the comparison of the generated codes.
            expect_same(products(autos, wanted), wanted);
            QStringList wanted_autos;
            for (const QJsonValue a : want[u"auto_codes"].toArray())
                wanted_autos << a.toString();
            if (want.contains(u"auto_codes")) {
                EXPECT_EQ(autos, wanted_autos);
            }
        }
        // the opening movements the import added, in order; each product's stock is its
        // movements' sum (a changed cost adds a movement of no goods)
        QJsonArray moves;
        // The wanted generated codes, used below to turn the same codes into AUTO among the
        // movements.
        const QStringList autos_in_order = [&] {
            QStringList a;
            for (const QJsonValue v : want[u"auto_codes"].toArray())
                a << v.toString();
            return a;
        }();
        // Ids 1 to 3 belong to the movements the new shop starts with, so only what the import
        // added is read.
        for (const Row& m :
             q(u"select p.code, m.qty_change, m.qty_after, m.note from stock_moves m "
               "join products p on p.id = m.prod where m.id > 3 and m.kind = 'open' "
               "order by m.id"_qs)) {
            EXPECT_EQ(m[3].to_text(), u"رصيد افتتاحي (استيراد)");
            // A change equal to the stock after it means that the stock was zero before: an
            // opening movement of 5 must leave 5.
            EXPECT_EQ(m[1].to_real(), m[2].to_real());
            const QString code = m[0].to_text();
            moves.append(
                QJsonObject{{u"code"_qs, autos_in_order.contains(code) ? u"AUTO"_qs : code},
                            {u"qty"_qs, m[1].to_real()}});
        }
        // A fixture that lists no open_moves gives an empty array here, so its import must have
        // added no opening movement.
        expect_same(moves, want[u"open_moves"].toArray());
        // Without coalesce, a product with no movements would have a null sum, the comparison
        // would be null as well, and the row would escape the count even if it held stock.
        EXPECT_EQ(one(q(u"select count(*) from products p where abs(p.qty - (select "
                        "coalesce(sum(qty_change), 0) from stock_moves m where m.prod = p.id)) "
                        "> 1e-9"_qs))
                      .to_int(),
                  0);
        // One audit line for the whole import, however many rows it had.
        EXPECT_EQ(one(q(u"select count(*) from audit where action='استيراد أصناف'"_qs)).to_int(),
                  1);
    }
}

TEST_F(Import, NumbersAndCodesAreReadStrictly) {
    // With both separators present, the last one marks the decimals, so 1,250.00 and 1.250,00 are
    // both 1250. A repeated comma can only group thousands, and in 12,5 it can only be decimal.
    // 1,250 could mean 1250 or 1.25, so it is reported and not guessed.
    const struct {
        const char16_t* typed;
        std::optional<double> value;
        bool problem;
    } numbers[] = {
        {u"1,250.00", 1250, false},     {u"1.250,00", 1250, false},
        {u"١٬٢٥٠٫٥٠", 1250.5, false},   {u"1 250,50", 1250.5, false},
        {u"12,5", 12.5, false},         {u"1,250,000", 1250000, false},
        {u"1,250", std::nullopt, true}, {u"abc", std::nullopt, true},
        {u"-5", std::nullopt, true},    {u"inf", std::nullopt, true},
        {u"1e400", std::nullopt, true}, {u"", std::nullopt, false},
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        const CellNumber n = import_number(QString::fromUtf16(c.typed));
        EXPECT_EQ(n.value, c.value);
        EXPECT_EQ(!n.problem.isEmpty(), c.problem);
    }
    // Spreadsheets may turn long barcodes into exponent form. 6.22123456789E+12 still carries
    // enough digits to restore 6221234567890, but 6.22123E+12 would give 6221230000000 with digits
    // probably lost, so it stays as typed and is marked inexact. 1.5e-3 is no whole number and is
    // taken as a literal code. Direction marks are dropped, Arabic-Indic digits become Latin ones,
    // and leading zeros stay.
    const struct {
        const char16_t* typed;
        const char16_t* code;
        bool exact;
    } codes[] = {
        {u"6.22123456789E+12", u"6221234567890", true},
        {u"123.0", u"123", true},
        {u"6.22123E+12", u"6.22123E+12", false},
        {u"1.5e-3", u"1.5e-3", true},
        {u"\u200E١٠٠١", u"1001", true},
        {u"00123", u"00123", true},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        const CellCode got = import_code(QString::fromUtf16(c.typed));
        EXPECT_EQ(got.code, QString::fromUtf16(c.code));
        EXPECT_EQ(got.exact, c.exact);
    }
}

// The owner's button: the file chosen, the preview confirmed, the closing message; the
// template saved as a workbook reads back as a filled-in template.
TEST_F(Import, TheProductsScreenImportsAndWritesTheTemplate) {
    rf::test::ScriptAsk ask;
    ProductsScreen page(nullptr, &ask);
    // the test's shop has no backup folder: the owner is asked and goes on without one
    ask.answers = {copy(u"lo_base.xlsx"_qs), true, true};
    page.import_file();
    // The file choice is recorded as well, so entry 0 is the choice, entry 1 the preview and the
    // last one the closing message.
    ASSERT_GE(ask.asked.size(), 3);
    EXPECT_EQ(ask.asked[1].title, u"استيراد الأصناف");
    EXPECT_TRUE(ask.asked[1].text.contains(u"أصناف جديدة: 3"));
    EXPECT_EQ(ask.asked.back().title, u"تم الاستيراد");
    EXPECT_TRUE(ask.asked.back().text.startsWith(u"أصناف جديدة: 3\nأصناف حُدّثت بياناتها: 3"));
    // The shop's three products plus the three new ones; the screen must have reloaded its list
    // for this to hold.
    EXPECT_EQ(page.model->rowCount(), 6);

    for (const char16_t* name : {u"نموذج.xlsx", u"نموذج.csv"}) {
        ask.asked.clear();
        const QString target = path(QString::fromUtf16(name));
        ask.answers = {target};
        page.write_template();
        EXPECT_EQ(ask.asked.back().title, u"تم");
        // Read back with the import's own reader, so a template the import could not take would
        // fail here.
        const Sheet sheet = read_sheet_file(target);
        ASSERT_EQ(sheet.rows.size(), 3u);
        EXPECT_EQ(sheet.rows[2].cells.value(0), u"6221234567890");
        // the code of the second example was imported above: it updates that product
        const ImportPlan plan = plan_import(sheet);
        // The plan is not applied, so the second format meets the same shop and must give the same
        // counts.
        EXPECT_EQ(plan.added, 1);
        EXPECT_EQ(plan.updated, 1);
    }
    // a folder that cannot be written is told, never "تم"
    ask.asked.clear();
    ask.answers = {path(u"no/such/folder/نموذج.xlsx"_qs)};
    page.write_template();
    EXPECT_EQ(ask.asked.back().kind, u"error");
    // only the owner imports
    session().role = u"keeper"_qs;
    ask.asked.clear();
    // The page was built while the owner was signed in, so the refusal has to come from a role
    // check made when the import is called. No answers are needed, since nothing should be asked.
    page.import_file();
    EXPECT_EQ(ask.asked.back().text, u"الاستيراد لصاحب المحل فقط");
}

} // namespace
