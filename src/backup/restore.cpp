/*
 * Turns a chosen backup file into the shop's live data, either while the program runs or at start
 * when store.db cannot be opened. Both ways open the file read-only, check it and ask for
 * confirmation before they touch the current data. The running restore saves a safety copy and
 * overwrites the content of the open connection; the recovery at start closes the connection,
 * renames the damaged files and fills a new store.db. Each can undo a failure halfway, so the
 * order of copying, flags and cleanup matters.
 */
#include "backup/restore.h"

#include "backup/backups.h"
#include "data/ask.h"
#include "data/db.h"
#include "data/file_places.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/store.h"
#include "ledger/money.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace rf {

namespace {

const QString PICK_TITLE = QStringLiteral("اختر ملف النسخة الاحتياطية");
const QString PICK_FILTER = QStringLiteral("نسخة احتياطية (*.db);;كل الملفات (*.*)");
const QString CONFIRM_TITLE = QStringLiteral("تأكيد الاسترجاع");
const QString KEEP_PREFIX = QStringLiteral("before_restore_");
constexpr qsizetype KEEP_SAFETY = 5;

QString error_text(const std::exception& e) {
    if (const auto* d = dynamic_cast<const DbError*>(&e)) return d->text;
    return QString::fromLocal8Bit(e.what());
}

QString count(qint64 n) {
    return format_number(double(n));
}

// The newest few safety copies are enough; names sort by time.
void prune_safety(const QString& dir) {
    const QDir d(dir);
    QStringList names = d.entryList({KEEP_PREFIX + u'*'}, QDir::Files, QDir::Name);
    names.sort();
    // With seven copies the loop stops at i = 2, so the two oldest go and five stay; with five or
    // fewer nothing is removed.
    for (qsizetype i = 0; i + KEEP_SAFETY < names.size(); ++i)
        QFile::remove(d.filePath(names[i]));
}

bool quick_ok(Db& d) {
    const Value r = one(d.qr(QStringLiteral("pragma quick_check")));
    return r.is_text() && r.to_text() == u"ok";
}

// The restored shop's settings take effect at once; an empty shop name keeps the current one.
void reload_settings() {
    const auto shop = get(QStringLiteral("shop"));
    if (shop && !shop->isEmpty()) session().shop_name = *shop;
    load_currency();
    load_tax();
    load_methods();
    load_scale();
}

} // namespace

std::unique_ptr<Db> open_read_only(const QString& file) {
    // Every character outside the plain ones is percent-encoded, so a name holding "?" or "#"
    // cannot add parameters of its own to the URI.
    QString path = QDir::fromNativeSeparators(QFileInfo(file).absoluteFilePath());
    if (!path.startsWith(u'/')) path.prepend(u'/'); // C:/... becomes /C:/...
    const QString uri = QStringLiteral("file://") +
                        QString::fromLatin1(QUrl::toPercentEncoding(path, "/:")) +
                        QStringLiteral("?mode=ro");
    return std::make_unique<Db>(uri, true);
}

// The integrity check comes first because counts from a damaged file mean nothing. The table check
// comes before the counts, so that a foreign database is refused with its own message instead of
// an SQL error about a missing table.
BackupInfo check_backup(Db& src) {
    const Value ok = one(src.qr(QStringLiteral("pragma integrity_check")));
    if (!ok.is_text() || ok.to_text() != u"ok") throw DbError(QStringLiteral("الملف تالف"));
    const Value tables =
        one(src.qr(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                  "name in ('products', 'inv', 'items', 'settings')")));
    if (tables.to_int() != 4) throw DbError(QStringLiteral("هذا الملف ليس نسخة من برنامج رفون"));
    BackupInfo info;
    info.products = one(src.qr(QStringLiteral("select count(*) from products"))).to_int();
    info.invoices = one(src.qr(QStringLiteral("select count(*) from inv"))).to_int();
    const Value latest = one(src.qr(QStringLiteral("select max(date) from inv")));
    // max() over an empty inv table is null, and the question to the owner then shows a dash.
    info.latest = latest.is_null() ? QStringLiteral("-") : latest.to_text();
    return info;
}

namespace {

// A chosen backup opened read-only and checked; on failure nothing stays open and `err` says why.
struct Opened {
    std::unique_ptr<Db> src;
    BackupInfo info;
    QString err;
};

Opened open_backup(const QString& file) {
    Opened o;
    try {
        o.src = open_read_only(file);
        o.info = check_backup(*o.src);
    } catch (const std::exception& e) {
        // The file may have opened and then failed a check. Callers test src and not err, so
        // without the reset they would take it as usable.
        o.src.reset();
        o.err = error_text(e);
    }
    return o;
}

} // namespace

// Up to the confirmation nothing is changed and a refusal just returns false. After it come the
// safety copy, the replacement and the reload, in one try block whose handler uses `replaced` to
// tell whether the old data must be put back.
bool restore_backup(Ask& ask, const QString& role, const std::function<void()>& retitle) {
    if (role != OWNER) {
        ask.warn(QStringLiteral("غير مسموح"), QStringLiteral("الاسترجاع لصاحب المحل فقط"));
        return false;
    }
    const auto file = ask_open_path(ask, FilePlace::backup_restore, PICK_TITLE, PICK_FILTER, backup_dir());
    if (!file || file->isEmpty()) return false;

    // The connection that passed the check stays open through the question and is the one copied
    // from later.
    auto [src, info, err] = open_backup(*file);
    if (!src) {
        ask.error(QStringLiteral("ملف غير صالح"),
                  QStringLiteral("تعذّر استخدام هذا الملف كنسخة احتياطية.\n") + err);
        return false;
    }

    const QString question =
        QStringLiteral("هذه النسخة تحتوي على ") + count(info.products) + QStringLiteral(" صنف و") +
        count(info.invoices) + QStringLiteral(" فاتورة (آخر فاتورة: ") + info.latest +
        QStringLiteral(").\n\n") +
        QStringLiteral("ستُستبدل كل البيانات الحالية بها. وستؤخذ نسخة أمان من البيانات الحالية "
                       "أولاً.\n\nهل تريد المتابعة؟");
    if (!ask.yes_no(CONFIRM_TITLE, question)) return false;

    const QString dir = backup_dir();
    const QString safety = QDir(dir).filePath(
        KEEP_PREFIX + backup_clock_now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".db"));
    bool replaced = false;
    try {
        Db& live = db();
        // An operation still inside its transaction must not have half-done work committed below,
        // so the restore stops here, before anything has changed.
        if (live.tx_depth() > 0) throw DbError(QStringLiteral("عملية أخرى لم تنتهِ بعد."));
        if (!QDir().mkpath(dir))
            throw DbError(QStringLiteral("تعذّر إنشاء المجلد ") + QDir::toNativeSeparators(dir));
        live.commit();
        save_copy(live, safety); // no safety copy, no restore
        // Older safety copies are thinned out only after the new one is written, so a failed save
        // costs none of them.
        prune_safety(dir);
        copy_db(*src, live); // one transaction: on failure the live data is untouched
        // Set right after the copy: an exception before this line leaves only a message to show,
        // one after it makes the handler copy the safety file back.
        replaced = true;
        src.reset();
        init_schema(live);
        reload_settings();
        session().database_healthy = true;
        session().backup_changes = -1;
    } catch (const std::exception& e) {
        src.reset();
        QString text = error_text(e);
        if (replaced) {
            // The restored content is already in; the safety copy puts the old data back, so
            // that the message below stays true.
            try {
                Db& live = db();
                // init_schema may have thrown inside a transaction, which has to end before the
                // connection is overwritten again.
                live.rollback();
                auto back = open_read_only(safety);
                copy_db(*back, live);
                back.reset();
                init_schema(live);
                reload_settings();
            } catch (const std::exception& e2) {
                session().database_healthy = false; // content unknown: keep it away from the good backups
                ask.error(QStringLiteral("خطأ"),
                          QStringLiteral("فشل الاسترجاع.\n") + text + u'\n' + error_text(e2) +
                              QStringLiteral("\nنسخة الأمان من البيانات السابقة: ") +
                              QDir::toNativeSeparators(safety));
                return false;
            }
        }
        ask.error(QStringLiteral("خطأ"),
                  QStringLiteral("فشل الاسترجاع، وبقيت البيانات الحالية كما هي.\n") + text);
        return false;
    }

    // Calling an empty std::function would throw, and `retitle` is empty by default.
    if (retitle) retitle();
    ask.info(QStringLiteral("تم"), QStringLiteral("تم استرجاع النسخة بنجاح.\n(حُفظت نسخة أمان من "
                                                  "البيانات القديمة في مجلد backup)"));
    return true;
}

// Sorts the failure by the words in `err`: a lock or an unknown error only gets a message, and
// only damage leads to choosing a backup. The damaged files are then renamed and a new database is
// opened under the old name and filled; on success its connection stays open for the program.
bool recover_unreadable_db(Ask& ask, const QString& err) {
    const QString low = err.toLower();
    if (low.contains(u"locked")) {
        ask.error(QStringLiteral("البرنامج شغّال"),
                  QStringLiteral("قاعدة البيانات مفتوحة في نافذة أخرى للبرنامج. أغلقها ثم شغّل "
                                 "البرنامج من جديد."));
        return false;
    }
    // Compared with the lowered message: "database disk image is malformed" and "file is not a
    // database" count as damage, while "disk I/O error" contains none of these words and leaves
    // the files alone.
    const char* const damage[] = {"malformed", "not a database", "corrupt", "disk image",
                                  "encrypted"};
    if (std::none_of(std::begin(damage), std::end(damage),
                     [&](const char* w) { return low.contains(QLatin1String(w)); })) {
        ask.error(QStringLiteral("خطأ في قاعدة البيانات"),
                  QStringLiteral("مقدرتش أفتح قاعدة البيانات:\n") + err +
                      QStringLiteral("\n\nمكان البيانات:\n") + QDir::toNativeSeparators(session().data_folder));
        return false;
    }
    ask.error(QStringLiteral("قاعدة البيانات تالفة"),
              QStringLiteral("ملف البيانات تالف (ربما بسبب انقطاع الكهرباء أو مشكلة في القرص "
                             "الصلب).\n\nاضغط موافق ثم اختر نسخة احتياطية سليمة. لن يُحذف "
                             "الملف التالف، بل سيُحفظ جانباً."));
    const auto file = ask_open_path(ask, FilePlace::backup_restore, PICK_TITLE, PICK_FILTER, backup_dir());
    if (!file || file->isEmpty()) return false;

    const auto failed = [&](const QString& text) {
        ask.error(QStringLiteral("الاسترجاع فشل"),
                  QStringLiteral("تعذّر استرجاع هذه النسخة:\n") + text);
        return false;
    };

    auto [src, info, why] = open_backup(*file);
    if (!src) return failed(why);
    if (!ask.yes_no(CONFIRM_TITLE, QStringLiteral("هذه النسخة تحتوي على ") + count(info.products) +
                                       QStringLiteral(" صنف و") + count(info.invoices) +
                                       QStringLiteral(" فاتورة.\nهل تريد المتابعة؟")))
        return false;

    // Closing must not write the damaged log into the damaged file: both are kept as they are.
    if (has_db()) sqlite3_db_config(db().handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // The connection goes before the renames, because Windows normally refuses to rename a file
    // that SQLite still holds open.
    close_db();
    const QString stamp = backup_clock_now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString aside = session().database_path + QStringLiteral(".corrupt_") + stamp;
    std::vector<std::pair<QString, QString>> moved;
    bool fresh = false;
    try {
        // A rollback journal left beside the new file would be played back into it, so it
        // goes aside with the others.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString from = session().database_path + QLatin1String(suffix);
            if (!QFileInfo(from).exists()) continue;
            // The suffix stays last: store.db-wal becomes store.db.corrupt_20261217_213000-wal,
            // the name SQLite expects for the log of the renamed database.
            const QString to = aside + QLatin1String(suffix);
            if (!QFile::rename(from, to))
                throw DbError(QStringLiteral("تعذّر نقل الملف ") + QDir::toNativeSeparators(from));
            // Noted only after the rename worked, so the undo touches just the files that really
            // moved.
            moved.emplace_back(from, to);
        }
        // From here on whatever lies at database_path is new. Before this line a failed rename may
        // have left damaged originals there, and the handler must not delete those.
        fresh = true;
        Db& d = open_db(session().database_path);
        copy_db(*src, d);
        src.reset();
        init_schema(d);
        // A failed quick check does not undo the recovery; it only leaves the session marked as
        // not healthy.
        session().database_healthy = quick_ok(d);
        session().backup_changes = -1;
        session().unreadable_reason.clear();
    } catch (const std::exception& e) {
        const QString text = error_text(e);
        src.reset();
        // Closed before the new files are removed and the old ones renamed back. QFile::rename
        // does not overwrite, so the names have to be free first.
        close_db();
        // Leave nothing worse than before: no half-filled store.db that the next start would
        // take for the shop's data, and the damaged files under their own names again.
        if (fresh) remove_db_files(session().database_path);
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            QFile::rename(it->second, it->first);
        return failed(text);
    }
    ask.info(QStringLiteral("تم"),
             QStringLiteral("تم استرجاع النسخة. حُفظ الملف التالف بجانبها باسم store.db.corrupt_") +
                 stamp);
    return true;
}

} // namespace rf
