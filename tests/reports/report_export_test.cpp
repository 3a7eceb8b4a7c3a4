// Workbooks the strictest readers open: sheet names Excel accepts, only the characters XML 1.0
// allows, every report read back by openpyxl with its numbers as numbers and its codes as text;
// and exports that keep the report's own order however the table on screen is sorted.
#include "data/files.h"
#include "data/session.h"
#include "ledger/money.h"
#include "products/import_read.h"
#include "reports/reports.h"
#include "reports/reports_screen.h"
#include "ui/tree.h"
#include "reports/xlsx_write.h"
#include "support/linux_tools.h"
#include "support/shop.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTreeView>
#include <algorithm>

using namespace rf;

namespace {

const QString BAD_FOR_XML = QString(QChar(0x0001)) + QChar(0xFFFE) + QChar(0xFFFF);

QString without_bad_for_xml(QString text) {
    for (const QChar c : BAD_FOR_XML)
        text.remove(c);
    return text;
}

TEST(XlsxWrite, SheetNamesExcelAccepts) {
    const QString emoji = QString::fromUtf16(u"😀");
    const struct {
        QString wanted, name;
    } cases[] = {
        {u"كارت الصنف: زيت 1/2 لتر?"_qs, u"كارت الصنف زيت 1 2 لتر"_qs},
        {u"[أ]*ب\\ج"_qs, u"أ ب ج"_qs},
        {u"'تقرير'"_qs, u"تقرير"_qs},
        {u"تقرير' المبيعات"_qs, u"تقرير' المبيعات"_qs},
        {u"تقرير"_qs + BAD_FOR_XML + u"\tاليوم"_qs, u"تقرير اليوم"_qs},
        {QString(40, u'س'), QString(31, u'س')},
        // the emoji would straddle the 31st unit: it goes whole
        {QString(30, u'س') + emoji, QString(30, u'س')},
        {QString(29, u'س') + emoji + u"ص"_qs, QString(29, u'س') + emoji},
        {QString(30, u'س') + u" '"_qs + u"ص"_qs, QString(30, u'س')},
        {u""_qs, u"ورقة1"_qs},
        {u" ' : / ' "_qs, u"ورقة1"_qs},
        // a longer name ends at its last whole word
        {u"المبيعات والأرباح (بعد المرتجعات والمصروفات)"_qs, u"المبيعات والأرباح (بعد"_qs},
        {u"كارت الصنف: زيت عباد الشمس الممتاز 1 لتر"_qs, u"كارت الصنف زيت عباد الشمس"_qs},
        {QString(20, u'س') + u" "_qs + QString(10, u'ص') + u" ع"_qs,
         QString(20, u'س') + u" "_qs + QString(10, u'ص')},
        // and loses what the cut leaves hanging
        {QString(27, u'س') + u" - الفرع"_qs, QString(27, u'س')},
        {QString(28, u'س') + u" ( الفرع )"_qs, QString(28, u'س')},
        {QString(28, u'س') + u" « عرض »"_qs, QString(28, u'س')},
        {QString(29, u'س') + u"، الفرع"_qs, QString(29, u'س')},
        // an apostrophe that goes costs no word
        {u"'"_qs + QString(29, u'س') + u" ص"_qs, QString(29, u'س') + u" ص"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted.toStdString());
        EXPECT_EQ(sheet_name(c.wanted), c.name);
    }
}

TEST(XlsxWrite, CellsKeepOnlyWhatXmlCarries) {
    const QString high = QString(QChar(0xD83D)), low = QString(QChar(0xDE00));
    const struct {
        QString text, read;
    } cases[] = {
        {u"أ"_qs + QChar(0x0001) + u"ب"_qs, u"أب"_qs},
        {u"أ"_qs + QChar(0xFFFE) + u"ب"_qs + QChar(0xFFFF), u"أب"_qs},
        {u"أ"_qs + high + u"ب"_qs, u"أب"_qs},
        {u"أ"_qs + low + high + u"ب"_qs, u"أب"_qs},
        {u"تم "_qs + high + low, u"تم "_qs + high + low},
        {u"أ\tب\nج"_qs, u"أ\tب\nج"_qs},
    };
    XlsxSheet sheet;
    sheet.name = u"ورقة"_qs + BAD_FOR_XML + high;
    for (const auto& c : cases)
        sheet.rows.push_back({XlsxCell::of_text(c.text)});
    // the project's reader stops at the first character XML forbids, in any part
    const Sheet read = read_xlsx(xlsx_bytes(sheet));
    ASSERT_EQ(read.rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.rows[i].cells.value(0), cases[i].read);
    }
}

// What openpyxl reads of each workbook: {path: {"sheets": [...], "rows": [[null or [type,
// value, number format, bold], ...], ...]}}, or {path: {"error": "..."}} when it refuses the
// file. Its warnings (a sheet name too long) count as refusals.
const char* const OPENPYXL_READ = R"(
import json, sys, warnings
import openpyxl
books = {}
for path in sys.argv[1:]:
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            book = openpyxl.load_workbook(path)
        rows = [[None if c.value is None else
                 [c.data_type, c.value, c.number_format, bool(c.font.b)] for c in row]
                for row in book.worksheets[0].iter_rows()]
        books[path] = {"sheets": book.sheetnames, "rows": rows}
    except Exception as e:
        books[path] = {"error": repr(e)}
print(json.dumps(books))
)";

class ReportExport : public rf::test::Shop {
  protected:
    void SetUp() override {
        Shop::SetUp();
        oil = product(u"00123"_qs, u"زيت 1/2 لتر: عرض?"_qs, 20, 30, 40);
        // bought at a fraction of the smallest coin: three cost 90.336
        tea = product(u"0321"_qs, u"شاي"_qs, 10, 30.112, 40);
        rice = product(u"0456"_qs, u"أرز [5 كجم]"_qs, 5, 10, 14.5);
        sugar = product(u"0789"_qs, u"سكر"_qs + BAD_FOR_XML + u" ناعم"_qs, 8, 12, 15);
        q(u"update products set minq=10 where id=?"_qs, {sugar});
        q(u"update parties set phone=? where id=?"_qs, {u"01001234567"_qs, cust});
        q(u"update parties set phone=? where id=?"_qs, {u"0223456789"_qs, supp});
        for (InvoiceState s : {state(u"sale"_qs, {line(oil, 2, 40), line(rice, 3, 14.5)}),
                               state(u"sale"_qs, {line(sugar, 1, 15)}, u"0"_qs, cust),
                               state(u"sret"_qs, {line(oil, 1, 40)}),
                               state(u"buy"_qs, {line(rice, 10, 9.75)}, u"0"_qs, supp),
                               state(u"sale"_qs, {line(tea, 3, 40)}, u"0"_qs, cust)})
            ASSERT_TRUE(post(std::move(s)).saved) << ask.last().text.toStdString();
        q(u"insert into expenses(date, cat, amount, note) values(?, 'كهرباء', 75.5, ?)"_qs,
          {today(), u"فاتورة"_qs + BAD_FOR_XML});
        audit_now(u"تجربة"_qs, u"0123"_qs, {}, {}, u"ملاحظة"_qs + BAD_FOR_XML);
    }
    Period day() { return checked_period(today(), today()); }

    // The system's Python 3 when openpyxl is in it, else empty: python3-openpyxl installs into
    // the system's Python, which a Python of one's own earlier on the search path does not see.
    static QString python_with_openpyxl() {
        const QString python = QStandardPaths::findExecutable(u"python3"_qs, {u"/usr/bin"_qs});
        return !python.isEmpty() &&
                       QProcess::execute(python, {u"-c"_qs, u"import openpyxl"_qs}) == 0
                   ? python
                   : QString();
    }
    // What OPENPYXL_READ prints of the workbooks at `paths`.
    static QJsonObject read_with_openpyxl(const QString& python, const QStringList& paths) {
        QProcess reader;
        reader.start(python, QStringList{u"-c"_qs, QString::fromUtf8(OPENPYXL_READ)} + paths);
        EXPECT_TRUE(reader.waitForFinished(120000));
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    }

    qint64 oil = 0, rice = 0, sugar = 0, tea = 0;
};

// A number cell as openpyxl read it.
void expect_number(const QJsonArray& cell, double value, const QString& format, bool bold) {
    EXPECT_EQ(cell[0].toString(), u"n");
    EXPECT_DOUBLE_EQ(cell[1].toDouble(), value);
    EXPECT_EQ(cell[2].toString(), format);
    EXPECT_EQ(cell[3].toBool(), bold);
}

TEST_F(ReportExport, EveryReportOpensInOpenpyxlAsWritten) {
    const QString python = python_with_openpyxl();
    RF_NEED_LINUX_TOOL(!python.isEmpty(), "Python 3 with openpyxl (python3-openpyxl)");

    const std::vector<Report> reports = {stock_report(),
                                         low_report(),
                                         profit_report(day()),
                                         balances_report(u"c"_qs),
                                         balances_report(u"s"_qs),
                                         top_report(day()),
                                         audit_report(),
                                         moves_report(),
                                         daily_report(day()),
                                         cashier_report(day()),
                                         tax_report(day()),
                                         stock_card_report(u"00123"_qs, day()),
                                         stock_card_report(u"0789"_qs, day())};
    QStringList paths;
    for (size_t i = 0; i < reports.size(); ++i) {
        paths << path(u"report %1.xlsx"_qs.arg(i));
        write_file_safely(paths.back(), report_xlsx(reports[i]));
    }
    const QJsonObject books = read_with_openpyxl(python, paths);
    ASSERT_FALSE(HasFailure());

    for (size_t i = 0; i < reports.size(); ++i) {
        const Report& r = reports[i];
        SCOPED_TRACE(r.title.toStdString());
        // a report without rows would leave its cells untried
        ASSERT_GT(r.rows.size(), size_t(r.pinned));
        const QJsonObject book = books[paths[qsizetype(i)]].toObject();
        ASSERT_FALSE(book.contains(u"error"_qs)) << book[u"error"_qs].toString().toStdString();

        const QJsonArray sheets = book[u"sheets"_qs].toArray();
        ASSERT_EQ(sheets.size(), 1);
        const QString name = sheets[0].toString();
        EXPECT_FALSE(name.isEmpty());
        EXPECT_LE(name.size(), 31);
        EXPECT_FALSE(name.contains(QRegularExpression(u"[:\\\\/?*\\[\\]]|^'|'$"_qs)))
            << name.toStdString();

        const QJsonArray rows = book[u"rows"_qs].toArray();
        const auto text_at = [&rows](qsizetype row) {
            const QJsonArray cell = rows[row].toArray()[0].toArray();
            return cell[0].toString() == u"s" ? cell[1].toString() : QString();
        };
        qsizetype at = 0;
        EXPECT_EQ(text_at(at++), without_bad_for_xml(session().shop_name + u" - "_qs + r.title));
        if (!r.period.isEmpty()) {
            EXPECT_EQ(text_at(at++), r.period);
        }
        if (!r.warning.isEmpty()) {
            EXPECT_EQ(text_at(at++), r.warning);
        }
        ++at; // a blank row before the captions
        ASSERT_EQ(rows.size(), at + 1 + qsizetype(r.rows.size()));
        for (qsizetype c = 0; c < r.captions.size(); ++c)
            EXPECT_EQ(rows[at].toArray()[c].toArray()[1].toString(), r.captions[c]);
        for (size_t row = 0; row < r.rows.size(); ++row) {
            const QJsonArray cells = rows[at + 1 + qsizetype(row)].toArray();
            for (size_t c = 0; c < r.rows[row].size(); ++c) {
                SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(row).arg(c).toStdString());
                const Value& v = r.rows[row][c];
                const QJsonArray cell = cells[qsizetype(c)].toArray();
                if (v.is_null()) {
                    EXPECT_TRUE(cells[qsizetype(c)].isNull());
                } else if ((v.is_int() || v.is_real()) && !r.text_columns.contains(int(c))) {
                    // money to the currency's decimals, anything else as it was read
                    const bool money = r.money_columns.contains(int(c));
                    expect_number(cell, money ? round_money(v.to_real()) : v.to_real(),
                                  money ? u"#,##0.00"_qs : u"General"_qs,
                                  row + size_t(r.pinned) >= r.rows.size());
                } else if (!v.to_text().isEmpty()) {
                    EXPECT_EQ(cell[0].toString(), u"s");
                    EXPECT_EQ(cell[1].toString(), without_bad_for_xml(v.to_text()));
                }
            }
        }
    }
    // what the tables above compared, where a shop would look for it: leading zeros, and the
    // tea's cost and its buying price to the coin
    const auto book_text = [&books, &paths](qsizetype i) {
        return QJsonDocument(books[paths[i]].toObject()[u"rows"_qs].toArray())
            .toJson(QJsonDocument::Compact);
    };
    EXPECT_TRUE(book_text(0).contains(R"(["s","00123","@",false])"));
    EXPECT_TRUE(book_text(3).contains(R"(["s","01001234567","@",false])"));
    EXPECT_TRUE(book_text(2).contains(R"(["n",90.34,"#,##0.00",false])"));
    EXPECT_TRUE(book_text(0).contains(R"(["n",30.11,"#,##0.00",false])"));
    // the profit report's long title names its sheet up to its last whole word
    EXPECT_EQ(books[paths[2]].toObject()[u"sheets"_qs].toArray()[0].toString(),
              u"المبيعات والأرباح (بعد");
}

TEST_F(ReportExport, MoneyIsWrittenToTheCurrencysDecimals) {
    const QString python = python_with_openpyxl();
    RF_NEED_LINUX_TOOL(!python.isEmpty(), "Python 3 with openpyxl (python3-openpyxl)");

    // a cost at a fraction of the coin, a quantity summed as reals, a bold total
    Report r;
    r.title = u"التكلفة"_qs;
    r.captions = {u"البيان"_qs, u"الكمية"_qs, u"التكلفة"_qs};
    r.money_columns = {2};
    r.rows = {{Value(u"شاي"_qs), Value(0.1 + 0.2), Value(90.336)},
              {Value(u"الإجمالي"_qs), Value(), Value(-1234567.5)}};
    r.pinned = 1;
    const struct {
        int decimals;
        QString format;
        double cost, total;
        QString csv_rows;
    } cases[] = {
        {0, u"#,##0"_qs, 90, -1234568, u"شاي,0.30000000000000004,90\r\nالإجمالي,,-1234568\r\n"_qs},
        {2, u"#,##0.00"_qs, 90.34, -1234567.5,
         u"شاي,0.30000000000000004,90.34\r\nالإجمالي,,-1234567.50\r\n"_qs},
        {3, u"#,##0.000"_qs, 90.336, -1234567.5,
         u"شاي,0.30000000000000004,90.336\r\nالإجمالي,,-1234567.500\r\n"_qs},
    };
    QStringList paths;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decimals);
        session().currency.dec = c.decimals;
        paths << path(u"cost %1.xlsx"_qs.arg(c.decimals));
        write_file_safely(paths.back(), report_xlsx(r));
        EXPECT_TRUE(QString::fromUtf8(report_csv(r)).endsWith(c.csv_rows));
    }
    const QJsonObject books = read_with_openpyxl(python, paths);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.decimals);
        const QJsonObject book = books[paths[i]].toObject();
        ASSERT_FALSE(book.contains(u"error"_qs)) << book[u"error"_qs].toString().toStdString();
        // the title, a blank row, the captions, then the report's rows
        const QJsonArray rows = book[u"rows"_qs].toArray();
        ASSERT_EQ(rows.size(), 5);
        expect_number(rows[3].toArray()[2].toArray(), c.cost, c.format, false);
        expect_number(rows[4].toArray()[2].toArray(), c.total, c.format, true);
        // General shows the quantity as 0.3 and keeps what was summed
        expect_number(rows[3].toArray()[1].toArray(), 0.1 + 0.2, u"General"_qs, false);
    }
}

TEST_F(ReportExport, ExportsKeepTheReportsOwnOrder) {
    ReportsScreen page(nullptr, &ask);
    const Report own = stock_report();
    page.show_report(own);
    page.table->sortByColumn(3, Qt::DescendingOrder);
    // the screen is sorted by stock (oil, 19, first), the report by category and name (rice)
    ASSERT_EQ(page.model->data(page.model->index(0, 0), Qt::DisplayRole).toString(), u"00123");
    ASSERT_EQ(own.rows[0][0].to_text(), u"0456");

    for (const QString& name : {u"stock.csv"_qs, u"stock.xlsx"_qs}) {
        SCOPED_TRACE(name.toStdString());
        ask.answers.push_back(path(name));
        page.export_report();
        ASSERT_EQ(ask.last().kind, u"info") << ask.last().text.toStdString();
        const Sheet sheet = read_sheet_file(path(name));
        auto row = std::find_if(sheet.rows.begin(), sheet.rows.end(),
                                [](const SheetRow& r) { return r.cells.value(0) == u"الكود"; });
        ASSERT_NE(row, sheet.rows.end());
        ASSERT_EQ(sheet.rows.end() - row, qsizetype(own.rows.size()) + 1);
        for (const Row& expected : own.rows)
            EXPECT_EQ((++row)->cells.value(0), expected[0].to_text());
        EXPECT_EQ(row->cells.value(1), u"الإجمالي");
    }

    // the title holds characters Windows refuses in a file name
    page.show_report(stock_card_report(u"00123"_qs, day()));
    page.export_report();
    EXPECT_EQ(QFileInfo(ask.last(u"save_file"_qs).text).fileName(), u"كارت الصنف زيت 1 2 لتر عرض.xlsx");
}

} // namespace
