#pragma once
// The start-up sequence, from the data folder to the event loop. Each step is
// its own function so that tests can run the sequence up to the point they look
// at.
#include <QString>
#include <memory>

namespace rf {

struct Ask;
class MainWindow;

// Data folder, legacy move, database, schema and quick check, and the recovery
// of a file that cannot be opened. False when the program must end (also after
// a legacy move that failed, whose reason it shows).
bool start_store(const QString& base);
// ROLE back to the owner, the shop name and the settings records.
void start_settings();
// The hidden main window: DPI, the Ctrl handler, the scale, sizes and title,
// theme and icon.
std::unique_ptr<MainWindow> start_window();
// Everything after a successful login up to the event loop: the window on show,
// the health warning, old print pages, the forced backup, the contents, the
// first-run settings, the data-move notice and the timers.
void after_login(MainWindow& w, const QString& role, Ask& ask);

// The whole life of the program, from the data folder to the end of the event
// loop.
int run_app(int argc, char** argv);

} // namespace rf
