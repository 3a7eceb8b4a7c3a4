#pragma once
// Browsers and child processes: where browsers are installed, opening a page in the default
// browser, starting a program without waiting for it. Everything is read when called, so the
// environment and the search path of the moment decide.
#include <QString>
#include <QStringList>
#include <functional>

class QUrl;

namespace rf::platform {

// The folders where Windows installs browsers, from the environment variables ProgramFiles,
// ProgramFiles(x86) and LocalAppData, in that order; only those that are set.
QStringList browser_folders();

// Browsers Windows knows by their App Paths registration (machine, then user): Edge, then
// Chrome, as the paths the registry gives. Empty elsewhere.
QStringList registered_browsers();

// Full path of an executable found on the search path, or empty.
QString find_executable(const QString& name);

// Starts a program as an independent process with its input and output discarded; the caller
// neither waits for it nor tracks it. False when the operating system could not start it.
bool start_detached(const QString& program, const QStringList& args);

// Starts a program like start_detached, and calls `ended` on this thread's event loop when it
// ends: with true when it ended on its own with status 0. The program is never stopped by us,
// not even when this process ends first. False (and `ended` never called) when it could not
// start.
bool start_watched(const QString& program, const QStringList& args,
                   const std::function<void(bool succeeded, int status)>& ended);

// Opens a local file with the program the system associates with it (the default browser for
// an .html page). False when the file is missing or nothing could be started.
bool open_file(const QString& path);

// Opens an http or https address in the default browser; other schemes are refused, so a
// stored text can never make the shell run something.
bool open_url(const QUrl& url);

} // namespace rf::platform
