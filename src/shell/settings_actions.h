#pragma once
// The shop settings and the backup reminder as actions of the main window.

namespace rf {

// Opens the dialog over the main window (refused while a screen holds an unsaved cart); after
// a save the main window is rebuilt, after a restore request the restore runs and the window
// is rebuilt once.
void open_shop_settings();

// The daily reminder: decides on a worker thread whether the second folder is reachable, then
// asks the owner; at most once a day, or a week later when asked to.
void run_backup_reminder();

// Registers "shop_settings" and "backup_nag".
void register_settings_actions();

} // namespace rf
