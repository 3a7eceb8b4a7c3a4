#include "data/store.h"

#include "data/work_progress.h"

#include "data/db.h"
#include "data/page_checksums.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/summaries.h"
#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace rf {

namespace {

bool writable_dir(const QString& dir) {
    // The folder's mode bits lie on some systems (and on Windows); trying is the only proof.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".probe_XXXXXX")));
    return probe.open();
}

void copy_tree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    const QDir src(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(src.relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target)) throw DbError(QStringLiteral("mkdir ") + target);
        } else {
            QDir().mkpath(QFileInfo(target).path());
            if (QFile::exists(target)) QFile::remove(target);
            if (!QFile::copy(path, target)) throw DbError(QStringLiteral("copy ") + path);
        }
    }
}

} // namespace

QString data_folder_for(const QString& base) {
    if (QFile::exists(QDir(base).filePath(QStringLiteral("portable.txt")))) return base;
    const QString dir = QDir(platform::local_app_data()).filePath(QStringLiteral("Rafoun"));
    if (!QDir().mkpath(dir) || !writable_dir(dir)) return base;
    return QDir::cleanPath(dir);
}

void remove_db_files(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

void rename_over(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), ec);
    if (ec) throw DbError(QString::fromLocal8Bit(ec.message()) + QStringLiteral(": ") + to);
}

void write_copy(Db& d, const QString& file, WorkProgress* progress) {
    try {
        Db out(file);
        d.backup_to(out, progress);
        out.qr(QStringLiteral("pragma journal_mode=delete"));
    } catch (...) {
        remove_db_files(file);
        throw;
    }
}

namespace {

// The health check of the whole file: "ok", or SQLite's error text in `error`.
bool quick_check_ok(Db& d, QString& error) {
    try {
        const Value r = one(d.qr(QStringLiteral("pragma quick_check")));
        return r.is_text() && r.to_text() == u"ok";
    } catch (const DbError& e) {
        error = e.text;
        return false;
    }
}

// A quarter less time for reading a whole 200 MB shop than through the page cache.
void read_through_memory_map(Db& reader) {
    reader.qr(QStringLiteral("pragma mmap_size=1073741824"));
}

// quick_check of a written copy, opened read-only: for copies whose source could not be
// checked while it was copied.
void quick_check_copy(const QString& file) {
    QString error;
    bool ok = false;
    try {
        Db check(file, true);
        // nobody else writes this fresh file while it is checked
        read_through_memory_map(check);
        ok = quick_check_ok(check, error);
    } catch (const DbError& e) {
        error = e.text; // not a database at all any more
    }
    if (!ok) throw failed_copy_check(error);
}

// One state of the file for everything `d` reads until the scope ends.
class ReadTransaction {
  public:
    explicit ReadTransaction(Db& d) : d_(d) {
        d_.qr(QStringLiteral("begin"));
        try {
            // the first read: from here on the transaction keeps this state
            version_ = one(d_.qr(QStringLiteral("pragma data_version"))).to_int();
        } catch (...) {
            end();
            throw;
        }
    }
    ~ReadTransaction() { end(); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    // Changes with every commit of another connection that this one has seen.
    qint64 version() const { return version_; }

  private:
    void end() noexcept {
        try {
            d_.commit();
        } catch (...) {
            // a read has nothing to keep; the connection drops it when it closes anyway
        }
    }
    Db& d_;
    qint64 version_ = 0;
};

// quick_check of exactly the state that a copy reads, on a second read-only connection and
// thread while the copy runs: on two cores it costs the copy little, where checking the finished
// copy as a database took about as long as the copy again. The copy is then proved to hold the
// very pages written (PageChecksums), so the two together prove it whole.
class SourceCheck {
  public:
    // Shares the state `source` is about to copy, or starts nothing (started() is false) for a
    // source in a transaction of its own, without a file, or whose file changed at that instant.
    explicit SourceCheck(Db& source) {
        const char* file = sqlite3_db_filename(source.handle(), "main");
        if (source.in_tx() || !file || !*file) return;
        try {
            reader_ = std::make_unique<Db>(QString::fromUtf8(file), true);
            // SQLite reads a mapped file correctly while other connections write it; Windows
            // refuses only to shorten a mapped file, which its SQLite layer lets pass
            read_through_memory_map(*reader_);
            for (int attempt = 0; attempt < 3 && !copy_read_; ++attempt) {
                // Nothing committed between the reader's two looks at the file, so the copy's
                // read, begun between them, sees the state the reader checks.
                const Value before = one(reader_->qr(QStringLiteral("pragma data_version")));
                copy_read_.emplace(source);
                check_read_.emplace(*reader_);
                if (check_read_->version() == before.to_int()) break;
                check_read_.reset();
                copy_read_.reset();
            }
        } catch (const DbError&) {
            check_read_.reset();
            copy_read_.reset();
        }
        if (!copy_read_) {
            reader_.reset();
            return;
        }
        result_ = std::async(std::launch::async, [reader = reader_.get()] {
            QString error;
            try {
                const Value r = one(reader->qr(QStringLiteral("pragma quick_check")));
                if (!r.is_text() || r.to_text() != u"ok") error = r.to_text();
            } catch (const DbError& e) {
                error = e.text;
            }
            return error;
        });
    }
    ~SourceCheck() {
        if (!result_.valid()) return;
        sqlite3_interrupt(reader_->handle());
        result_.wait();
    }
    SourceCheck(const SourceCheck&) = delete;
    SourceCheck& operator=(const SourceCheck&) = delete;

    bool started() const { return result_.valid(); }
    // The copy has read everything: the live file's write-ahead log may be written back again.
    void copy_read_done() { copy_read_.reset(); }
    // Waits for the check: failed_copy_check when it found damage, WorkCancelled when stopped.
    void finish(WorkProgress* progress) {
        while (result_.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (progress && progress->stop_asked()) sqlite3_interrupt(reader_->handle());
        const QString error = result_.get();
        if (progress) progress->check_stop();
        if (!error.isEmpty()) throw failed_copy_check(error);
    }

  private:
    std::unique_ptr<Db> reader_;
    std::optional<ReadTransaction> copy_read_, check_read_;
    std::future<QString> result_; // SQLite's complaint; empty when the state is sound
};

// write_copy, proved: the source checked while it is copied, every page of the copy read back
// as it was written. failed_copy_check when either finds a fault.
void write_checked_copy(Db& d, const QString& file, WorkProgress* progress) {
    SourceCheck source_check(d);
    PageChecksums written(int(one(d.qr(QStringLiteral("pragma page_size"))).to_int()));
    {
        Db out(file, false, page_checksums_vfs());
        record_pages_written(out, written);
        d.backup_to(out, progress);
        out.qr(QStringLiteral("pragma journal_mode=delete"));
    }
    source_check.copy_read_done();
    const qint64 pages = progress ? progress->total() : 0;
    if (progress) {
        progress->set_step(QStringLiteral("جارٍ فحص النسخة…"));
        progress->report(0, 0); // how long the check takes is not known
    }
    if (COPY_WRITTEN) COPY_WRITTEN(file);
    written.verify_file(file);
    if (source_check.started())
        source_check.finish(progress);
    else
        quick_check_copy(file);
    if (progress) progress->report(pages, pages);
}

} // namespace

void save_copy(Db& d, const QString& file, bool verify, WorkProgress* progress) {
    const QString tmp = file + QStringLiteral(".tmp");
    // A leftover of an interrupted copy, with its journal, must not mix into the new one.
    remove_db_files(tmp);
    try {
        if (progress) progress->set_step(QStringLiteral("جارٍ نسخ البيانات…"));
        // a backup that cannot be read back must never take the place of one that can
        if (verify)
            write_checked_copy(d, tmp, progress);
        else
            write_copy(d, tmp, progress);
        if (progress) progress->check_stop();
        rename_over(tmp, file);
    } catch (...) {
        remove_db_files(tmp);
        throw;
    }
}

void move_legacy() {
    session().legacy_move_failure.clear();
    const QString legacy = QDir(session().program_folder).filePath(QStringLiteral("store.db"));
    if (QDir(session().data_folder) == QDir(session().program_folder) || QFile::exists(session().database_path) || !QFile::exists(legacy)) return;
    try {
        Db old(legacy);
        save_copy(old, session().database_path);
    } catch (const std::exception& e) {
        const auto* db_error = dynamic_cast<const DbError*>(&e);
        session().legacy_move_failure =
            QStringLiteral("تعذّر نقل بيانات البرنامج من:\n") + QDir::toNativeSeparators(legacy) +
            QStringLiteral("\nإلى:\n") + QDir::toNativeSeparators(session().data_folder) + QStringLiteral("\n\n") +
            (db_error ? explain_db_error(*db_error) : QString::fromLocal8Bit(e.what())) +
            QStringLiteral("\n\nلم يُحذف شيء: الملف القديم باقٍ بجانب البرنامج، وسيُعاد النقل "
                           "عند التشغيل التالي. تأكد من وجود مساحة خالية على القرص ثم شغّل "
                           "البرنامج من جديد.");
        return;
    }
    session().migrated_from = legacy;
    const QString bk = QDir(session().program_folder).filePath(QStringLiteral("backup"));
    if (!QFileInfo(bk).isDir()) return;
    try {
        copy_tree(bk, QDir(session().data_folder).filePath(QStringLiteral("backup")));
    } catch (const DbError&) {
        // The database itself is complete and is kept; the old copies stay beside the program.
    }
}

namespace {

// A check running on its own read-only connection while the login window waits.
struct HealthCheck {
    std::thread worker;
    bool ok = false;
    bool sums_agree = true; // the kept sales figures against the invoices
    QString error;
};
std::unique_ptr<HealthCheck> pending_check;

} // namespace

void open_and_check(bool check_in_background) {
    finish_health_check();
    session().database_healthy = false;
    session().unreadable_reason.clear();
    try {
        Db& d = open_db(session().database_path);
        init_schema(d, !check_in_background);
        if (check_in_background) {
            pending_check = std::make_unique<HealthCheck>();
            HealthCheck* check = pending_check.get();
            check->worker = std::thread([check, path = session().database_path] {
                try {
                    Db reader(path, true);
                    check->ok = quick_check_ok(reader, check->error);
                    if (check->ok) check->sums_agree = summaries_agree(reader);
                } catch (const DbError& e) {
                    check->error = explain_db_error(e);
                }
            });
            return;
        }
        QString error;
        session().database_healthy = quick_check_ok(d, error);
        session().unreadable_reason = error;
    } catch (const DbError& e) {
        session().unreadable_reason = explain_db_error(e);
    }
}

void finish_health_check() {
    if (!pending_check) return;
    pending_check->worker.join();
    const std::unique_ptr<HealthCheck> check = std::move(pending_check);
    session().database_healthy = check->ok;
    session().unreadable_reason = check->error;
    if (!check->ok || check->sums_agree) return;
    // a tool wrote invoices without the triggers: once, before any report reads the figures
    try {
        rebuild_summaries(db());
    } catch (const DbError& e) {
        session().database_healthy = false;
        session().unreadable_reason = explain_db_error(e);
    }
}

void open_store(const QString& base, bool check_in_background) {
    session().program_folder = QDir::cleanPath(base);
    session().data_folder = data_folder_for(session().program_folder);
    session().database_path = QDir(session().data_folder).filePath(QStringLiteral("store.db"));
    session().migrated_from.clear();
    move_legacy();
    if (!session().legacy_move_failure.isEmpty()) {
        session().database_healthy = false;
        session().unreadable_reason.clear();
        return;
    }
    open_and_check(check_in_background);
}

} // namespace rf
