#pragma once
// The number pad of the cashier's simple mode: a quantity typed with big keys on a touch screen.
#include <QDialog>
#include <optional>

class QLineEdit;

namespace rf {

class QtyPad : public QDialog {
    Q_OBJECT
  public:
    QtyPad(QWidget* parent, const QString& product_name, double current);

    // A key of the pad: a digit, ".", "⌫", or a preset ("2", "3", "5", "10", "12" with
    // `preset`). Keys and presets both end the fresh state.
    void press(const QString& key);
    void preset(double value);
    // "✔ تم": the typed quantity when it is above zero (the dialog closes); otherwise a
    // warning and the dialog stays.
    void done_pressed();

    QLineEdit* field = nullptr;
    std::optional<double> chosen;

  private:
    // The first key replaces the quantity shown when the pad opens.
    bool fresh_ = true;
};

// Opens the pad over `parent`; the new quantity, or none when it was closed.
std::optional<double> qty_pad(QWidget* parent, const QString& product_name, double current);

} // namespace rf
