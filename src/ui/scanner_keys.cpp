#include "ui/scanner_keys.h"

#include "codes/codes.h"
#include "platform/keys.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace rf {

namespace {

// What a key press means to a run of scanned keys.
enum class KeyRole {
    types,   // puts text in the field
    neutral, // a modifier, a layout switch or a function key: the run goes on
    breaks,  // edits, moves, ends the code (Return) or is a shortcut or a held key
};

KeyRole role_of(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Mode_switch:
        return KeyRole::neutral;
    default:
        break;
    }
    const QString text = key.text();
    if (text.isEmpty()) {
        switch (key.key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
            return KeyRole::breaks;
        default:
            return KeyRole::neutral;
        }
    }
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return KeyRole::breaks;
    for (const QChar ch : text)
        if (!ch.isPrint()) return KeyRole::breaks; // Return, Backspace, Tab, Escape
    return KeyRole::types;
}

} // namespace

QString code_text(const QKeyEvent& key) {
    const QChar us = platform::us_layout_char(key.nativeScanCode(), key.nativeVirtualKey(),
                                              key.modifiers() & Qt::ShiftModifier);
    return us.isNull() ? with_ascii_digits(key.text()) : QString(us);
}

ScannerKeys* ScannerKeys::watch(QWidget* field, When when) {
    auto* line = qobject_cast<QLineEdit*>(field);
    auto* combo = qobject_cast<QComboBox*>(field);
    if (combo) line = combo->lineEdit();
    Q_ASSERT(line);
    auto* keys = new ScannerKeys(line, when, field);
    line->installEventFilter(keys);
    // A combo box hands its keys to its line without the line's filters.
    if (combo) combo->installEventFilter(keys);
    return keys;
}

ScannerKeys::ScannerKeys(QLineEdit* line, When when, QObject* parent)
    : QObject(parent), line_(line), when_(when) {}

bool ScannerKeys::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::InputMethod: {
        // On Linux the lam-alef keys of the Arabic layout type through the input method, which
        // hands their two letters over as soon as the key is read, ahead of the keys still
        // queued before it. They go in when the key's release comes, in their place.
        const auto& input = *static_cast<const QInputMethodEvent*>(event);
        static const QStringList LAM_ALEF = {QStringLiteral("لا"), QStringLiteral("لآ"),
                                             QStringLiteral("لأ"), QStringLiteral("لإ")};
        if (!LAM_ALEF.contains(input.commitString()) || !input.preeditString().isEmpty() ||
            input.replacementLength())
            return false;
        held_letters_ << input.commitString();
        return true;
    }
    case QEvent::KeyRelease: {
        // The release of a lam-alef key has the ligature's single presentation form.
        const auto& key = *static_cast<const QKeyEvent*>(event);
        const QString text = key.text();
        if (held_letters_.isEmpty() || text.size() != 1 || text[0] < QChar(0xFEF5) ||
            text[0] > QChar(0xFEFC))
            return false;
        const QString letters = held_letters_.takeFirst();
        if (!typed(letters, code_text(key), key.timestamp(), key.isAutoRepeat()))
            line_->insert(letters);
        return false;
    }
    case QEvent::KeyPress: {
        const auto& key = *static_cast<const QKeyEvent*>(event);
        switch (role_of(key)) {
        case KeyRole::types:
            return typed(key.text(), code_text(key), key.timestamp(), key.isAutoRepeat());
        case KeyRole::breaks:
            put_held_letters();
            end_run();
            return false;
        case KeyRole::neutral:
            return false;
        }
        return false;
    }
    case QEvent::FocusOut:
        put_held_letters();
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

// Letters of the input method whose key's release never came go in as they are before the
// field's text is edited, taken or left.
void ScannerKeys::put_held_letters() {
    if (held_letters_.isEmpty()) return;
    line_->insert(held_letters_.join(QString()));
    held_letters_.clear();
    end_run();
}

void ScannerKeys::end_run() {
    run_.clear();
    scanning_ = false;
    last_key_at_ = 0;
}

// True when the key went in here, by its physical key; false leaves it to the field.
bool ScannerKeys::typed(const QString& typed, const QString& code, quint64 at, bool repeated) {
    const auto put_code = [&] {
        if (code == typed) return false;
        line_->insert(code);
        return true;
    };
    if (when_ == When::every_key) return put_code();

    // A synthetic event without a time is a person's key.
    const bool close =
        at && last_key_at_ && at >= last_key_at_ && at - last_key_at_ <= SCANNER_GAP_MS;
    last_key_at_ = at;
    if (!close) {
        run_.clear();
        scanning_ = false;
    }
    if (scanning_) return put_code();
    if (run_.empty())
        run_start_ = line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
    run_.push_back({typed, code, !repeated});
    // A held key repeats at about a scanner's pace; so does, on X11, a scanner's key that it
    // presses again at once ("000"), and that stays in the run.
    if (std::count_if(run_.begin(), run_.end(), [](const RunKey& k) { return k.counts; }) <
        SCAN_KEYS)
        return false;

    // A scan: the keys that went in as the layout typed them are put right, if the text still
    // holds them where they went.
    scanning_ = true;
    QString typed_so_far, codes;
    for (size_t i = 0; i + 1 < run_.size(); ++i) {
        typed_so_far += run_[i].typed;
        codes += run_[i].code;
    }
    run_.clear();
    const bool in_place = !line_->hasSelectedText() &&
                          line_->cursorPosition() == run_start_ + typed_so_far.size() &&
                          line_->text().mid(run_start_, typed_so_far.size()) == typed_so_far;
    if (in_place && codes != typed_so_far) {
        line_->setSelection(run_start_, typed_so_far.size());
        line_->insert(codes + code);
        return true;
    }
    return put_code();
}

} // namespace rf
