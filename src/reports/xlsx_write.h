#pragma once
// A one-sheet .xlsx workbook written with libzip: right to left, numbers as numbers, texts as
// inline strings, chosen columns in the text format so codes and phone numbers keep their
// digits and leading zeros when a person types in them, and money columns rounded to the
// currency's decimals and shown with them and a thousands separator.
#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

namespace rf {

struct XlsxCell {
    enum class Kind { empty, number, text };
    Kind kind = Kind::empty;
    double number = 0;
    QString text;
    bool bold = false;
    static XlsxCell of_number(double v) { return {Kind::number, v, {}, false}; }
    static XlsxCell of_text(const QString& t, bool bold = false) {
        return {Kind::text, 0, t, bold};
    }
};

struct XlsxSheet {
    QString name;
    std::vector<std::vector<XlsxCell>> rows;
    QList<int> text_columns;  // columns (from 0) formatted as text
    QList<int> money_columns; // their numbers are money: rounded and shown to money_decimals
    int money_decimals = 2;
    QList<double> widths;    // column widths in characters; missing ones are Excel's own
};

// The workbook's bytes; throws Refusal when the archive cannot be made. Characters XML cannot
// carry are left out of every text, and the sheet is named by sheet_name.
QByteArray xlsx_bytes(const XlsxSheet& sheet);

// A sheet name Excel opens without "repairing" the file: none of : \ / ? * [ ], no apostrophe
// at either end, at most 31 UTF-16 units, never empty ("ورقة1" when nothing is left). A longer
// name is cut after its last whole word, less an opening bracket or separator left hanging at
// the end; a first word longer than that is cut where it reaches the limit.
QString sheet_name(const QString& wanted);

} // namespace rf
