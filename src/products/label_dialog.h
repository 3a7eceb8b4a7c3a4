#pragma once
// The barcode label dialog: how many labels, which size, on what, and what shows on them; it
// writes the label sheet and opens it in the browser for printing.
#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace rf {

struct Ask;

// A chosen product as the products screen hands it over.
struct LabelRow {
    QString code;
    QString name;
    double sell = 0;
    double qty = 0;
};

class LabelDialog : public QDialog {
    Q_OBJECT
  public:
    LabelDialog(QWidget* parent, QList<LabelRow> rows, Ask& ask);

    // Builds the sheet and opens it; false (with the reason told) when the dialog stays open.
    bool open_sheet();

    QLineEdit* count = nullptr;
    QCheckBox* by_stock = nullptr;
    QComboBox* size = nullptr;
    QComboBox* medium = nullptr;
    QCheckBox* show_name = nullptr;
    QCheckBox* show_price = nullptr;
    QCheckBox* show_shop = nullptr;
    QPushButton* open_button = nullptr;
    // The page written by the last open_sheet, for tests.
    QString written;

  private:
    QList<LabelRow> rows_;
    Ask& ask_;
};

// Shows the dialog modally over `parent`.
void label_dialog(QWidget* parent, const QList<LabelRow>& rows, Ask& ask);

} // namespace rf
