#pragma once
// The owner's daily reminder about the copy outside the computer: when there is none, when its
// folder is not connected, when copying to it failed, or when it is stale.
#include <QDateTime>
#include <QString>
#include <optional>

namespace rf {

// What the reminder decides from; read on the interface thread, except `folder_exists`,
// which may take seconds on a network folder and is found on a worker thread.
struct ReminderFacts {
    QString role;
    QDateTime now;
    std::optional<QString> nag_day; // YYYY-MM-DD: shown that day, or postponed to it
    QString backup2;                // trimmed; empty when none is chosen
    bool folder_exists = false;
    std::optional<QString> last_backup2; // YYYY-MM-DD HH:MM of the last good copy there
    std::optional<QString> last_failure; // "YYYY-MM-DD HH:MM|reason" of the last failed copy
    // the same for the copy in the data folder's own backup folder
    std::optional<QString> local_failure;
    std::optional<QString> last_local; // YYYY-MM-DD HH:MM of the last good copy there
};

// The message to show, or none.
std::optional<QString> backup_reminder(const ReminderFacts& facts);

// The facts as stored now (folder_exists left false for the caller to find).
ReminderFacts stored_reminder_facts(const QString& role, const QDateTime& now);

// What the reminder offers besides closing it.
inline const QString REMIND_OPEN = QStringLiteral("فتح إعدادات المحل");
inline const QString REMIND_LATER = QStringLiteral("ذكّرني بعد أسبوع");

} // namespace rf
