#pragma once
// The one place that knows every screen of the program.

namespace rf {

// Registers every screen and action of the program. A static library drops object files
// nothing refers to, so screens are registered from here rather than by static objects of
// their own.
void register_all_pages();

} // namespace rf
