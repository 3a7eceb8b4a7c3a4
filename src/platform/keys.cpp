#include "platform/keys.h"

#include <algorithm>
#include <iterator>

namespace rf::platform {

namespace {

// One key of a US layout: its native code and what it types without and with Shift.
struct UsKey {
    quint32 code;
    char plain;
    char shifted;
};

#ifdef Q_OS_WIN
// Windows virtual-key codes: an Arabic layout keeps those of the US layout for every key.
constexpr UsKey US_KEYS[] = {
    {0x20, ' ', ' '},  {0x30, '0', ')'}, {0x31, '1', '!'},  {0x32, '2', '@'}, {0x33, '3', '#'},
    {0x34, '4', '$'},  {0x35, '5', '%'}, {0x36, '6', '^'},  {0x37, '7', '&'}, {0x38, '8', '*'},
    {0x39, '9', '('},  {0x41, 'a', 'A'}, {0x42, 'b', 'B'},  {0x43, 'c', 'C'}, {0x44, 'd', 'D'},
    {0x45, 'e', 'E'},  {0x46, 'f', 'F'}, {0x47, 'g', 'G'},  {0x48, 'h', 'H'}, {0x49, 'i', 'I'},
    {0x4A, 'j', 'J'},  {0x4B, 'k', 'K'}, {0x4C, 'l', 'L'},  {0x4D, 'm', 'M'}, {0x4E, 'n', 'N'},
    {0x4F, 'o', 'O'},  {0x50, 'p', 'P'}, {0x51, 'q', 'Q'},  {0x52, 'r', 'R'}, {0x53, 's', 'S'},
    {0x54, 't', 'T'},  {0x55, 'u', 'U'}, {0x56, 'v', 'V'},  {0x57, 'w', 'W'}, {0x58, 'x', 'X'},
    {0x59, 'y', 'Y'},  {0x5A, 'z', 'Z'}, {0x60, '0', '0'},  {0x61, '1', '1'}, {0x62, '2', '2'},
    {0x63, '3', '3'},  {0x64, '4', '4'}, {0x65, '5', '5'},  {0x66, '6', '6'}, {0x67, '7', '7'},
    {0x68, '8', '8'},  {0x69, '9', '9'}, {0x6A, '*', '*'},  {0x6B, '+', '+'}, {0x6D, '-', '-'},
    {0x6E, '.', '.'},  {0x6F, '/', '/'}, {0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'},
    {0xBD, '-', '_'},  {0xBE, '.', '>'}, {0xBF, '/', '?'},  {0xC0, '`', '~'}, {0xDB, '[', '{'},
    {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'},
};
#else
// X11 key codes of the positions of a PC keyboard (evdev numbering plus 8, as X11 and Wayland
// report them). The keypad's digits type only with Num Lock on, and then Shift does not apply.
constexpr UsKey US_KEYS[] = {
    {10, '1', '!'}, {11, '2', '@'},  {12, '3', '#'},  {13, '4', '$'}, {14, '5', '%'},
    {15, '6', '^'}, {16, '7', '&'},  {17, '8', '*'},  {18, '9', '('}, {19, '0', ')'},
    {20, '-', '_'}, {21, '=', '+'},  {24, 'q', 'Q'},  {25, 'w', 'W'}, {26, 'e', 'E'},
    {27, 'r', 'R'}, {28, 't', 'T'},  {29, 'y', 'Y'},  {30, 'u', 'U'}, {31, 'i', 'I'},
    {32, 'o', 'O'}, {33, 'p', 'P'},  {34, '[', '{'},  {35, ']', '}'}, {38, 'a', 'A'},
    {39, 's', 'S'}, {40, 'd', 'D'},  {41, 'f', 'F'},  {42, 'g', 'G'}, {43, 'h', 'H'},
    {44, 'j', 'J'}, {45, 'k', 'K'},  {46, 'l', 'L'},  {47, ';', ':'}, {48, '\'', '"'},
    {49, '`', '~'}, {51, '\\', '|'}, {52, 'z', 'Z'},  {53, 'x', 'X'}, {54, 'c', 'C'},
    {55, 'v', 'V'}, {56, 'b', 'B'},  {57, 'n', 'N'},  {58, 'm', 'M'}, {59, ',', '<'},
    {60, '.', '>'}, {61, '/', '?'},  {63, '*', '*'},  {65, ' ', ' '}, {79, '7', '7'},
    {80, '8', '8'}, {81, '9', '9'},  {82, '-', '-'},  {83, '4', '4'}, {84, '5', '5'},
    {85, '6', '6'}, {86, '+', '+'},  {87, '1', '1'},  {88, '2', '2'}, {89, '3', '3'},
    {90, '0', '0'}, {91, '.', '.'},  {106, '/', '/'},
};
#endif

} // namespace

QChar us_layout_char(quint32 native_scan_code, quint32 native_virtual_key, bool shift) {
#ifdef Q_OS_WIN
    Q_UNUSED(native_scan_code);
    const quint32 code = native_virtual_key;
#else
    Q_UNUSED(native_virtual_key);
    const quint32 code = native_scan_code;
#endif
    const auto* key = std::find_if(std::begin(US_KEYS), std::end(US_KEYS),
                                   [code](const UsKey& k) { return k.code == code; });
    if (key == std::end(US_KEYS)) return {};
    return QLatin1Char(shift ? key->shifted : key->plain);
}

int ctrl_letter(quint32 native_scan_code, quint32 native_virtual_key) {
    switch (us_layout_char(native_scan_code, native_virtual_key, false).unicode()) {
    case u'a':
        return 65;
    case u'c':
        return 67;
    case u'v':
        return 86;
    case u'x':
        return 88;
    default:
        return 0;
    }
}

} // namespace rf::platform
