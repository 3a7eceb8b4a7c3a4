#pragma once
// A keyboard-style scanner presses the keys that type its code on a US layout; under the
// Arabic layout that most shops keep on, "SKU-000005" would arrive as Arabic letters. The fields
// a scan can reach read such key presses by their physical key instead.
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace rf {

// What a key press puts into a code: what its physical key types on a US layout, with Shift;
// for a key that is not on that layout, the layout's text with any script's digits as ASCII.
QString code_text(const QKeyEvent& key);

class ScannerKeys : public QObject {
    Q_OBJECT
  public:
    enum class When {
        every_key,   // a field that takes only codes: what people type there is a code too
        scan_bursts, // a field where people type words: only keys that come at a scanner's pace
    };
    // Keys further apart than this (by the events' own times, so a busy screen does not make
    // queued typing look fast) are a person's.
    static constexpr quint64 SCANNER_GAP_MS = 35;
    // Keys in a row that make a scan. People type two letters this close together now and then,
    // never four; a code is seldom shorter.
    static constexpr int SCAN_KEYS = 4;

    // Reads the key presses of `field`, a line edit or an editable combo box, as `when` says.
    // The reader belongs to the field.
    static ScannerKeys* watch(QWidget* field, When when);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ScannerKeys(QLineEdit* line, When when, QObject* parent);
    // What a key typed as the layout has it and as the code has it, at its time.
    bool typed(const QString& typed, const QString& code, quint64 at, bool repeated);
    void end_run();
    void put_held_letters();

    struct RunKey {
        QString typed;
        QString code;
        bool counts; // toward a scan: not a repeat of a held key
    };

    QLineEdit* line_;
    When when_;
    quint64 last_key_at_ = 0;
    QStringList held_letters_; // an input method's letters waiting for their keys' release
    std::vector<RunKey> run_; // keys close together, left as the layout typed them so far
    int run_start_ = 0;       // where the run's first key went in the text
    bool scanning_ = false;   // the run is a scan: its keys go in by physical key
};

} // namespace rf
