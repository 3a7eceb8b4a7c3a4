/*
 * Chooses at most one backup warning for the owner from a set of plain facts. The checks run in
 * order and the first match wins: a local failure, no second folder, a folder that is not
 * connected, a failed copy to it, then a stale one. stored_reminder_facts fills the facts from the
 * settings, and backup_reminder itself reads nothing but its argument.
 */
#include "backup/backup_reminder.h"

#include "data/session.h"
#include "data/settings.h"

namespace rf {

namespace {

const QString STAMP_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm");

} // namespace

std::optional<QString> backup_reminder(const ReminderFacts& f) {
    if (f.role != OWNER) return std::nullopt;
    // Year-first dates compare correctly as text. A `nag_day` of 2026-02-07 keeps the reminder
    // quiet through that day, and it can return on the 8th.
    const QString today = f.now.date().toString(QStringLiteral("yyyy-MM-dd"));
    // shown today already, or postponed to a later day
    if (f.nag_day && f.nag_day->trimmed() >= today) return std::nullopt;
    if (f.local_failure) {
        // The text before the first bar is the stamp and all after it is the reason, even if that
        // holds more bars. mid(11) below skips the date, so "2026-01-31 14:05" shows as 14:05.
        const QString when = f.local_failure->section(u'|', 0, 0);
        const QDateTime failed = QDateTime::fromString(when, STAMP_FORMAT);
        const QDateTime good =
            f.last_local ? QDateTime::fromString(*f.last_local, STAMP_FORMAT) : QDateTime();
        // A failure at 10:00 is dropped once a good copy is stamped 10:00 or later; one from an
        // earlier day is not reported.
        if (failed.isValid() && failed.date() == f.now.date() && (!good.isValid() || failed > good))
            return QStringLiteral("فشلت النسخة الاحتياطية على هذا الجهاز اليوم (") + when.mid(11) +
                   QStringLiteral("):\n") + f.local_failure->section(u'|', 1) +
                   QStringLiteral("\nالنسخ الأقدم باقية كما هي. تأكد من المساحة الخالية على "
                                  "القرص.");
    }
    if (f.backup2.isEmpty())
        return QStringLiteral("لا توجد نسخة احتياطية خارج الجهاز. إذا تعطل القرص أو سُرق الجهاز "
                              "فستضيع بياناتك.\nاختر فلاشة أو قرصاً آخر من إعدادات المحل.");
    // The caller must set `folder_exists` first, or a connected folder is reported as missing.
    if (!f.folder_exists)
        return QStringLiteral("مجلد النسخة الثانية غير متصل:\n") + f.backup2 +
               QStringLiteral("\nصِل الفلاشة أو القرص.");
    // Stays invalid when no copy was stamped or the stamp cannot be read, which then counts as
    // stale.
    const QDateTime last =
        f.last_backup2 ? QDateTime::fromString(*f.last_backup2, STAMP_FORMAT) : QDateTime();
    if (f.last_failure) {
        const QString when = f.last_failure->section(u'|', 0, 0);
        const QDateTime failed = QDateTime::fromString(when, STAMP_FORMAT);
        if (failed.isValid() && failed.date() == f.now.date() && (!last.isValid() || failed > last))
            return QStringLiteral("فشل النسخ إلى المجلد الثاني اليوم (") + when.mid(11) +
                   QStringLiteral("):\n") + f.last_failure->section(u'|', 1) +
                   QStringLiteral("\nتأكد من المجلد ومن المساحة الخالية فيه.");
    }
    // a stamp far in the future is a wrong clock, not a fresh copy
    if (!last.isValid() || last.secsTo(f.now) >= 72 * 3600 || f.now.secsTo(last) > 24 * 3600)
        return QStringLiteral("مرّ على آخر نسخة في المجلد الثاني أكثر من 3 أيام (أو لم تُؤخذ "
                              "بعد).");
    // Reached when the last copy is under 72 hours old, or stamped no more than 24 hours ahead of
    // the clock.
    return std::nullopt;
}

ReminderFacts stored_reminder_facts(const QString& role, const QDateTime& now) {
    ReminderFacts f;
    f.role = role;
    f.now = now;
    f.nag_day = get(QStringLiteral("nag_day"));
    f.backup2 = get(QStringLiteral("backup2")).value_or(QString()).trimmed();
    f.last_backup2 = get(QStringLiteral("last_backup2"));
    f.last_failure = get(QStringLiteral("backup2_failure"));
    f.local_failure = get(QStringLiteral("backup_failure"));
    f.last_local = get(QStringLiteral("last_backup"));
    return f;
}

} // namespace rf
