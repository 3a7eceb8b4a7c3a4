#pragma once
// Key presses as a keyboard-style scanner or a person sends them while the Arabic layout is on:
// each event carries the native codes of the key's position (the X11 key code and the Windows
// virtual key, so the same events serve both platforms) and the text that the active layout
// puts on that key. Times are the events' own, set by the test.
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace rf::test {

class ArabicKeyboard {
  public:
    // A key of a PC keyboard: what it types on a US layout, its native codes, and what the
    // Arabic layout types there (the Arabic-Indic digits of a layout that has them).
    struct Key {
        char16_t us;
        quint32 x11;
        quint32 windows;
        bool shift;
        const char16_t* arabic;
    };
    static const Key* key_for(QChar us) {
        static const Key keys[] = {
            {u'S', 39, 0x53, true, u"\u064D"},       {u'K', 45, 0x4B, true, u"\u060C"},
            {u'U', 30, 0x55, true, u"\u2018"},       {u'A', 38, 0x41, true, u"\u0650"},
            {u'B', 56, 0x42, true, u"\u0644\u0622"}, {u'C', 54, 0x43, true, u"}"},
            {u'-', 20, 0xBD, false, u"-"},           {u'*', 17, 0x38, true, u"*"},
            {u'p', 33, 0x50, false, u"ح"},           {u'g', 42, 0x47, false, u"ل"},
            {u'd', 40, 0x44, false, u"ي"},           {u'f', 41, 0x46, false, u"ب"},
            {u'h', 43, 0x48, false, u"ا"},           {u'b', 56, 0x42, false, u"لا"},
            {u'0', 19, 0x30, false, u"٠"},           {u'1', 10, 0x31, false, u"١"},
            {u'2', 11, 0x32, false, u"٢"},           {u'3', 12, 0x33, false, u"٣"},
            {u'4', 13, 0x34, false, u"٤"},           {u'5', 14, 0x35, false, u"٥"},
            {u'6', 15, 0x36, false, u"٦"},           {u'7', 16, 0x37, false, u"٧"},
            {u'8', 17, 0x38, false, u"٨"},           {u'9', 18, 0x39, false, u"٩"},
        };
        for (const Key& k : keys)
            if (k.us == us) return &k;
        return nullptr;
    }

    // Sends to `target`, or to the application's focus widget as the program's events go.
    explicit ArabicKeyboard(QWidget* target = nullptr) : target_(target) {}

    // Types the keys that type `us` on a US layout, the n-th key `gaps[n]` ms after the one
    // before (the last gap repeats); `layouts` says per key which layout is on ('a' Arabic,
    // 'u' US; Arabic where it is short). A held key repeats the first. A lam-alef key comes as
    // Linux hands it over: the input method's letters, then the key's release with the
    // ligature's form; with `letters_ahead` the letters come before the key ahead of it, as
    // they do when the keys come faster than the screen reads them.
    void type(const QString& us, const QList<int>& gaps, const QString& layouts = {},
              bool held = false, bool letters_ahead = false) {
        const auto text_of = [&](int i) {
            const Key* k = key_for(us[i]);
            const bool arabic = i >= layouts.size() || layouts[i] == u'a';
            return arabic ? QString::fromUtf16(k->arabic) : QString(QChar(k->us));
        };
        const auto lam_alef = [&](int i) { return i < us.size() && text_of(i).size() > 1; };
        for (int i = 0; i < us.size(); ++i) {
            const Key* k = key_for(us[i]);
            ASSERT_TRUE(k) << "no key for " << us.mid(i, 1).toStdString();
            clock += quint64(gaps[std::min(i, int(gaps.size()) - 1)]);
            const QString text = text_of(i);
            const Qt::KeyboardModifiers mods = k->shift ? Qt::ShiftModifier : Qt::NoModifier;
            if (letters_ahead && lam_alef(i + 1)) commit(text_of(i + 1));
            if (k->shift) send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 50, 0x10, {});
            if (lam_alef(i)) {
                if (!letters_ahead || i == 0) commit(text);
                const QString form(QChar(k->shift ? 0xFEF5 : 0xFEFB));
                send(QEvent::KeyRelease, form[0].unicode(), mods, k->x11, k->windows, form);
            } else {
                send(QEvent::KeyPress, text[0].toUpper().unicode(), mods, k->x11, k->windows, text,
                     held && i > 0);
                send(QEvent::KeyRelease, text[0].toUpper().unicode(), mods, k->x11, k->windows,
                     text);
            }
            if (k->shift) send(QEvent::KeyRelease, Qt::Key_Shift, mods, 50, 0x10, {});
        }
    }
    // Return, as a scanner ends every code.
    void enter() {
        clock += 5;
        send(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, 36, 0x0D, QStringLiteral("\r"));
        send(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, 36, 0x0D, QStringLiteral("\r"));
    }

    quint64 clock = 1'000'000; // the time of the last key, in ms

  private:
    void commit(const QString& letters) {
        QInputMethodEvent e;
        e.setCommitString(letters);
        QApplication::sendEvent(receiver(), &e);
    }
    void send(QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 x11, quint32 windows,
              const QString& text, bool autorepeat = false) {
        QKeyEvent e(type, key, mods, x11, windows, 0, text, autorepeat);
        e.setTimestamp(clock);
        QApplication::sendEvent(receiver(), &e);
    }
    QWidget* receiver() const {
        QWidget* to = target_ ? target_ : QApplication::focusWidget();
        EXPECT_TRUE(to) << "no widget has the keyboard";
        return to;
    }

    QWidget* target_;
};

} // namespace rf::test
