#pragma once
// The running program's one session: who is working, where the shop's data lives, what the
// start found, and the shop's settings as loaded. Reached through session() on the interface
// thread; a worker thread takes a copy of the fields it needs before it starts.
#include "data/settings.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace rf {

// The roles as stored in the settings and the audit trail.
inline const QString OWNER = QStringLiteral("owner");
inline const QString KEEPER = QStringLiteral("keeper");
inline const QString CASHIER = QStringLiteral("cashier");

// "rafoun_print" in the system's temporary folder.
QString default_print_folder();

struct Session {
    // who is working: OWNER, KEEPER or CASHIER, and the logged-in cashier's name (else empty)
    QString role = OWNER;
    QString user_name;

    // the program folder, the data folder and store.db in it
    QString program_folder;
    QString data_folder;
    QString database_path;
    // the folder of temporary printed pages
    QString print_folder = default_print_folder();

    // what the start found: a legacy file copied in during this start (else empty), why the
    // legacy file could not be moved in (the start stops), whether the quick check (or the last
    // restore) found the file healthy, and why the schema could not be prepared
    QString migrated_from;
    QString legacy_move_failure;
    bool database_healthy = false;
    QString unreadable_reason;

    // the shop's settings as loaded from the settings table
    QString shop_name = DEFAULT_SHOP;
    Currency currency;
    Tax tax;
    QStringList methods = DEFAULT_METHODS;
    Scale scale;

    // the connection's count of changed rows at the last backup that reached every folder;
    // -1 makes the next timed backup copy whatever the count
    qint64 backup_changes = -1;

    // the screen's pixels per inch over 96; multiplies window sizes, never font sizes
    double display_scale = 1.0;
};

Session& session();

} // namespace rf
