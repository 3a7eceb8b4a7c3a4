#pragma once
// The owner's recovery code: shown once, kept on paper, stored only as a password hash in `rc`.
#include <QString>

namespace rf {

// 20 random upper-case hexadecimal digits in five groups of four joined by "-".
QString new_recovery_code();
// Only ASCII letters and digits, upper case: how a code is hashed and compared.
QString norm_rc(const QString& text);
// Makes a new code, stores its hash in `rc` (the old code stops working) and returns it for
// display.
QString issue_recovery_code();
// True when `typed` (any case, any separators) is the current recovery code.
bool check_rc(const QString& typed);

} // namespace rf
