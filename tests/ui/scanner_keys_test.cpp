/*
 * Types keys into fields watched by ScannerKeys and checks which text ends up there. With
 * scan_bursts the pace decides: fast runs must give the Latin code on the label, while a person's
 * typing keeps its Arabic letters. With every_key the pace does not matter and Latin text is
 * expected throughout. ArabicKeyboard plays the keys with the given gaps on a clock of its own, so
 * the tests set the timing without waiting for it.
 */
#include "support/arabic_keyboard.h"
#include "ui/scanner_keys.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace rf;
using rf::test::ArabicKeyboard;

namespace {

constexpr int SCANNER = 5; // ms between a scanner's keys
// ms between the keys of a person typing, 32 times the scanner's gap.
constexpr int PERSON = 160;

TEST(ScannerKeys, ScansUnderAnArabicLayoutGiveTheLabelsCode) {
    const struct {
        const char* what;
        QString keys;
        QList<int> gaps;
        // One letter for each key, a for the Arabic layout and u for US: "aaaauuuuuu" against
        // SKU-000005 types "SKU-" under Arabic and the six digits under US.
        QString layouts{};
        QString before{}; // the field's text when the scan comes, all selected with `over`
        bool over = false;
        bool letters_ahead = false;
    } cases[] = {
        {"letters, a sign and Arabic-Indic digits", u"SKU-000005"_qs, {SCANNER}},
        {"keys pressed again at once, taken for repeats", u"A-000005"_qs, {PERSON, 0}},
        {"a slower scanner", u"SKU-000005"_qs, {PERSON, 30}},
        {"a lam-alef key (Shift+B)", u"ABC-77"_qs, {PERSON, SCANNER}},
        {"starting with it", u"BA-7777"_qs, {PERSON, SCANNER}},
        {"lam-alef without Shift", u"Ab-7777"_qs, {PERSON, SCANNER}},
        {"lam-alef read ahead of the keys before",
         u"AbB-77"_qs,
         {PERSON, SCANNER},
         {},
         {},
         false,
         true},
        {"layout switched to US mid-scan", u"SKU-000005"_qs, {SCANNER}, u"aaaauuuuuu"_qs},
        {"layout switched to Arabic mid-scan", u"SKU-000005"_qs, {SCANNER}, u"uuuaaaaaaa"_qs},
        {"the layout switched in a pause mid-scan",
         u"ABC-000005"_qs,
         {PERSON, SCANNER, 58, SCANNER},
         u"uu"_qs},
        {"after what the person typed", u"ABC-77"_qs, {SCANNER}, {}, u"2"_qs},
        {"over selected text", u"ABC-77"_qs, {SCANNER}, {}, u"حليب"_qs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit search;
        ScannerKeys::watch(&search, ScannerKeys::When::scan_bursts);
        search.setText(c.before);
        if (c.over) search.selectAll();
        ArabicKeyboard keyboard(&search);
        keyboard.type(c.keys, c.gaps, c.layouts, false, c.letters_ahead);
        // Text already there must survive unless it was selected: "2" followed by the scan gives
        // "2ABC-77", while the selected word is replaced and leaves just "ABC-77".
        EXPECT_EQ(search.text(), (c.over ? QString() : c.before) + c.keys);
        // the next scan, a moment later, after the first one was taken with Return
        keyboard.enter();
        search.clear();
        // Moves the keyboard's clock, not real time. The same scan into the emptied field must
        // read the same, so nothing kept from the first one may leak into it.
        keyboard.clock += 300;
        keyboard.type(c.keys, c.gaps, c.layouts, false, c.letters_ahead);
        EXPECT_EQ(search.text(), c.keys);
    }
}

TEST(ScannerKeys, PeopleTypingArabicKeepTheirLetters) {
    // Short gaps alone must not make a scan: 10 and 20 ms in a row between slow keys still count
    // as typing, and so does the fast repeat of a held key.
    const struct {
        const char* what;
        QList<int> gaps;
        bool held;
    } cases[] = {
        {"at a person's pace", {PERSON}, false},
        {"two keys at once now and then", {PERSON, 12, PERSON, 20, PERSON, PERSON}, false},
        {"three keys close together", {PERSON, 10, 20, PERSON}, false},
        {"a key held down", {PERSON, 30}, true},
        {"events without a time", {0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit search;
        ScannerKeys::watch(&search, ScannerKeys::When::scan_bursts);
        ArabicKeyboard keyboard(&search);
        // With the clock at 0 and no gaps, each key carries time 0. That must not pass for an
        // extremely fast scan.
        if (c.gaps == QList<int>{0}) keyboard.clock = 0;
        keyboard.type(c.held ? u"fffff"_qs : u"hgpgdfbbb"_qs, c.gaps, {}, c.held);
        // Five presses of f give five ب. In the other text b is the lam-alef key and gives two
        // letters, so the nine keys of hgpgdfbbb make twelve letters.
        EXPECT_EQ(search.text(), c.held ? u"بببب"_qs + u"ب"_qs : u"الحليبلالالا"_qs);
    }
}

TEST(ScannerKeys, BarcodeFieldReadsEveryKeyByItsPosition) {
    QLineEdit barcode;
    ScannerKeys::watch(&barcode, ScannerKeys::When::every_key);
    ArabicKeyboard keyboard(&barcode);
    // typed by hand off the label, with a quantity
    keyboard.type(u"3*SKU-5B"_qs, {PERSON});
    EXPECT_EQ(barcode.text(), u"3*SKU-5B"_qs);
    barcode.clear();
    keyboard.type(u"ABbC-77"_qs, {SCANNER}, {}, false, true);
    EXPECT_EQ(barcode.text(), u"ABbC-77"_qs);
    // keys without native codes (an on-screen keyboard) keep their text, digits in ASCII
    barcode.clear();
    for (const QChar ch : u"٦٢٢١حب"_qs) {
        // This constructor leaves the native scan code at 0, so there is no key position to read
        // and the event's own text has to be used.
        QKeyEvent key(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(&barcode, &key);
    }
    EXPECT_EQ(barcode.text(), u"6221حب"_qs);
}

TEST(ScannerKeys, AComboBoxReadsTheKeysItHandsToItsLine) {
    QWidget window;
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    ScannerKeys::watch(combo, ScannerKeys::When::scan_bursts);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget gets the application's focus only in an active window, and the keyboard below types
    // to the focus widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    combo->lineEdit()->setFocus();
    ArabicKeyboard keyboard; // to the focus widget, as the program's keys go
    keyboard.type(u"SKU-000005"_qs, {SCANNER});
    EXPECT_EQ(combo->currentText(), u"SKU-000005"_qs);
    combo->clearEditText();
    // The pause parts the scan from the typing that follows, which must come out in Arabic in the
    // same watched box.
    keyboard.clock += 500;
    keyboard.type(u"hgpgdf"_qs, {PERSON});
    EXPECT_EQ(combo->currentText(), u"الحليب"_qs);
}

} // namespace
