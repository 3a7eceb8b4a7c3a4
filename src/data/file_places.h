#pragma once
// Where the file dialogs start. A shortcut starts the program in its own folder, which an
// ordinary Windows user cannot write to; so each kind of file starts in the folder used last
// for it on this computer, else in a folder that fits it, else in Documents.
#include <QString>
#include <optional>

namespace rf {

struct Ask;

enum class FilePlace {
    spreadsheet_out, // reports, statements and templates written for Excel
    spreadsheet_in,  // product lists read from Excel or CSV
    backup_copy,     // a backup saved by hand
    backup_restore,  // a backup to restore
};

// The folder a dialog for `place` starts in, always an existing one: the folder used last for
// it, else `suited` (the automatic backups for a restore), else Documents.
QString start_folder(FilePlace place, const QString& suited = {});
// Remembers the folder of a file just chosen for `place`.
void remember_folder(FilePlace place, const QString& chosen_file);

// The file dialogs with their start folder: `name` proposed in it when saving. The chosen
// folder is remembered for the next time.
std::optional<QString> ask_save_path(Ask& ask, FilePlace place, const QString& title,
                                     const QString& name, const QString& filter);
std::optional<QString> ask_open_path(Ask& ask, FilePlace place, const QString& title,
                                     const QString& filter, const QString& suited = {});

// "في المجلد:" and the folder of `file`, on a line of its own: the end of a "done" message,
// so the owner knows where to look.
QString saved_in_folder(const QString& file);

} // namespace rf
