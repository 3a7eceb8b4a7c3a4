/*
 * Wraps one SQLite connection and decides when its transactions begin and end. A statement goes
 * through prepare, which caches it by its text, then bind, then stepping, where column turns each
 * cell into a Value; failures leave as DbError. qr leaves a transaction open for the caller, q
 * commits at once, and Tx holds several calls together through the depth counter it shares with
 * Db. The free functions choose the connection: the worker's own on a thread that has set one,
 * otherwise the process-wide one.
 */
#include "data/db.h"

#include "data/work_progress.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace rf {

// The case numbers follow the order of the variant's alternatives, so reordering those breaks all
// three conversions. Text that is not a whole number gives 0: the real 12.5 becomes 12, but the
// text "12.5" becomes 0.
qint64 Value::to_int() const {
    switch (v_.index()) {
    case 1:
        return std::get<1>(v_);
    case 2:
        return qint64(std::get<2>(v_));
    case 3:
        return std::get<3>(v_).trimmed().toLongLong();
    default:
        return 0;
    }
}

double Value::to_real() const {
    switch (v_.index()) {
    case 1:
        return double(std::get<1>(v_));
    case 2:
        return std::get<2>(v_);
    case 3:
        return std::get<3>(v_).trimmed().toDouble();
    default:
        return 0;
    }
}

QString Value::to_text() const {
    switch (v_.index()) {
    case 1:
        return QString::number(std::get<1>(v_));
    case 2:
        // 17 significant digits are enough to read back the same double, at the price of forms
        // such as 0.10000000000000001 for 0.1.
        return QString::number(std::get<2>(v_), 'g', 17);
    case 3:
        return std::get<3>(v_);
    default:
        return {};
    }
}

namespace {

// Python's sqlite3 rule, which the shop's code was written against: only these statements
// open a transaction implicitly.
bool opens_tx(const QString& sql) {
    // Only the word before the first space counts. A SELECT or CREATE opens nothing here and joins
    // a transaction only if one is already open.
    const QString head = sql.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    return head == u"insert" || head == u"update" || head == u"delete" || head == u"replace";
}

void bind(sqlite3_stmt* st, const Args& args) {
    // SQLite numbers parameters from 1, not 0.
    int i = 1;
    for (const Value& v : args) {
        if (v.is_null())
            sqlite3_bind_null(st, i);
        else if (v.is_int())
            sqlite3_bind_int64(st, i, v.to_int());
        else if (v.is_real())
            sqlite3_bind_double(st, i, v.to_real());
        else {
            const QByteArray b = v.to_text().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is gone
            // before the statement runs.
            sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        ++i;
    }
}

Value column(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return Value(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(st, i));
    case SQLITE_NULL:
        return Value();
    default: {
        // The text is fetched before its length, because fetching may convert the cell and the
        // byte count must belong to the converted form. Blobs also arrive here and are decoded as
        // UTF-8.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return Value(QString::fromUtf8(p, sqlite3_column_bytes(st, i)));
    }
    }
}

// Owns the process connection; replacing or resetting it closes the database and invalidates
// references that db() handed out.
std::unique_ptr<Db> g_db;

} // namespace

Db::Db(const QString& path, bool read_only, const char* vfs) : path_(path) {
    int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // each connection is used by one thread at a time (workers open their own), so SQLite
    // need not lock it around every call: a tenth of a long read's time
    flags |= SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &h_, flags, vfs);
    // SQLite usually hands back a handle even when opening fails. It must be closed here, since
    // the destructor does not run for a constructor that throws, and its message and code must be
    // read before that.
    if (rc != SQLITE_OK) {
        const QString msg =
            h_ ? QString::fromUtf8(sqlite3_errmsg(h_)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = h_ ? sqlite3_extended_errcode(h_) : rc;
        sqlite3_close_v2(h_);
        h_ = nullptr;
        throw DbError(msg, code);
    }
    // Calls return plain result codes, so comparisons such as rc == SQLITE_BUSY hold; the detailed
    // code is fetched separately when an error is built.
    sqlite3_extended_result_codes(h_, 0);
    sqlite3_busy_timeout(h_, 10000);
}

Db::~Db() {
    sqlite3_update_hook(h_, nullptr, nullptr);
    // Cached statements go before the connection: sqlite3_close_v2 would otherwise keep it alive
    // until the last of them is finalized.
    for (sqlite3_stmt* st : std::as_const(cache_))
        sqlite3_finalize(st);
    sqlite3_close_v2(h_);
}

void Db::set_row_hook(RowHook hook) {
    row_hook_ = std::move(hook);
    if (!row_hook_) {
        sqlite3_update_hook(h_, nullptr, nullptr);
        return;
    }
    // SQLite takes a plain function pointer, so the lambda captures nothing and finds the object
    // through the pointer passed as its first argument. That pointer stays right because a Db
    // cannot be copied or moved.
    sqlite3_update_hook(
        h_,
        [](void* self, int, const char*, const char* table, sqlite3_int64 id) {
            static_cast<Db*>(self)->row_hook_(table, id);
        },
        this);
}

void Db::set_stop_check(std::function<bool()> stop) {
    stop_check_ = std::move(stop);
    if (!stop_check_) {
        sqlite3_progress_handler(h_, 0, nullptr, nullptr);
        return;
    }
    // every few thousand steps of the statement: a few times a millisecond
    sqlite3_progress_handler(
        h_, 4000, [](void* self) { return static_cast<Db*>(self)->stop_check_() ? 1 : 0; }, this);
}

// Reads the connection's latest error, so call it straight after the failing call, before another
// SQLite call replaces that error.
void Db::fail() const {
    throw DbError(QString::fromUtf8(sqlite3_errmsg(h_)), sqlite3_extended_errcode(h_));
}

void Db::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(h_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(h_));
        // SQLite allocated the message, so it is released once copied; freeing null does nothing.
        sqlite3_free(err);
        throw DbError(msg, sqlite3_extended_errcode(h_));
    }
}

sqlite3_stmt* Db::prepare(const QString& sql) {
    // The key is the exact text and entries stay until the connection closes. Pass changing values
    // as arguments: values written into the SQL would add a statement for each one.
    if (sqlite3_stmt* st = cache_.value(sql)) return st;
    sqlite3_stmt* st = nullptr;
    const QByteArray b = sql.toUtf8();
    if (sqlite3_prepare_v2(h_, b.constData(), int(b.size()), &st, nullptr) != SQLITE_OK) fail();
    // Blank text or a lone comment compiles without an error but yields no statement.
    if (!st) throw DbError(QStringLiteral("empty statement"));
    cache_.insert(sql, st);
    return st;
}

bool Db::in_tx() const {
    // Asks SQLite instead of keeping a flag, so the answer stays right even when SQLite itself
    // rolls back after a serious error.
    return !sqlite3_get_autocommit(h_);
}

Rows Db::qr(const QString& sql, const Args& args) {
    if (!in_tx() && opens_tx(sql)) exec("BEGIN");
    sqlite3_stmt* st = prepare(sql);
    // A cached statement may still carry its last run. It must be reset before it accepts new
    // values, and clearing makes parameters without an argument null instead of leaving old ones.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    bind(st, args);
    Rows rows;
    const int n = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Row r;
        r.reserve(n);
        for (int i = 0; i < n; ++i)
            r.push_back(column(st, i));
        rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) {
        // Message and code are copied before the reset, which is a further call on the same
        // connection. The reset itself is needed so that the cached statement does not stay
        // active.
        const QString msg = QString::fromUtf8(sqlite3_errmsg(h_));
        const int code = sqlite3_extended_errcode(h_);
        sqlite3_reset(st);
        throw DbError(msg, code);
    }
    sqlite3_reset(st);
    return rows;
}

// The same Row object is refilled for each call of fn, so fn must copy what it keeps. fn must not
// run the same SQL text on this connection: the cache would return this very statement and restart
// it in the middle of the read.
void Db::each(const QString& sql, const Args& args, const std::function<void(const Row&)>& fn) {
    sqlite3_stmt* st = prepare(sql);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    bind(st, args);
    const int n = sqlite3_column_count(st);
    Row r;
    r.resize(size_t(n));
    // A column's few texts seen last (a day, a kind, a category, a unit in a long list) are
    // kept: a repeat takes the same string, with no decoding and no allocation, and the rows a
    // caller keeps share it.
    constexpr size_t KEPT_TEXTS = 8;
    // The raw UTF-8 bytes are kept beside the decoded value so that a lookup compares bytes
    // without decoding. A null value marks an unused place, which tells it from a stored empty
    // text.
    struct KeptText {
        std::string bytes;
        Value value;
    };
    std::vector<std::array<KeptText, KEPT_TEXTS>> kept(static_cast<size_t>(n));
    std::vector<size_t> next_place(static_cast<size_t>(n), 0);
    // a column of codes or names rarely repeats: after a while it is no longer looked up
    std::vector<qint64> repeats(static_cast<size_t>(n), 0);
    qint64 rows_read = 0;
    int rc;
    try {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                if (sqlite3_column_type(st, i) != SQLITE_TEXT) {
                    r[size_t(i)] = column(st, i);
                    continue;
                }
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                const std::string_view bytes(text, size_t(sqlite3_column_bytes(st, i)));
                // After 64 rows a column is dropped once fewer than half of its rows were repeats:
                // with 65 rows read, 32 repeats drop it and 33 keep it. Dropping is final, as its
                // repeats stop growing while the row count goes on.
                if (rows_read > 64 && repeats[size_t(i)] * 2 < rows_read) {
                    r[size_t(i)] = Value(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
                    continue;
                }
                auto& texts = kept[size_t(i)];
                const auto found = std::find_if(texts.begin(), texts.end(), [&](const KeptText& k) {
                    return k.value.is_text() && k.bytes == bytes;
                });
                if (found != texts.end()) {
                    r[size_t(i)] = found->value;
                    ++repeats[size_t(i)];
                    continue;
                }
                // Places are reused in turn, however often they were hit: the ninth different text
                // replaces the first.
                KeptText& place = texts[next_place[size_t(i)]++ % KEPT_TEXTS];
                place.bytes.assign(bytes);
                place.value = Value(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
                r[size_t(i)] = place.value;
            }
            ++rows_read;
            fn(r);
        }
    } catch (...) {
        // An exception from fn would otherwise leave the cached statement halfway through its
        // read, still holding the database.
        sqlite3_reset(st);
        throw;
    }
    const QString msg = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(h_));
    const int code = rc == SQLITE_DONE ? 0 : sqlite3_extended_errcode(h_);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) throw DbError(msg, code);
}

Rows Db::q(const QString& sql, const Args& args) {
    // The commit below would end the enclosing scope's transaction early. A logic_error is not a
    // DbError, so handlers for database failures do not catch it.
    if (depth_ > 0) throw std::logic_error("q inside a transaction scope");
    Rows rows = qr(sql, args);
    commit();
    return rows;
}

void Db::script(const QString& sql) {
    // With no transaction left open, the script's statements take effect one by one unless it has
    // its own BEGIN.
    commit();
    exec(sql.toUtf8().constData());
}

void Db::commit() {
    // COMMIT without an open transaction is an error in SQLite, so the check makes a spare call
    // harmless.
    if (in_tx()) exec("COMMIT");
}

void Db::rollback() {
    if (in_tx()) exec("ROLLBACK");
}

qint64 Db::total_changes() const {
    return sqlite3_total_changes64(h_);
}

qint64 Db::last_id() const {
    return sqlite3_last_insert_rowid(h_);
}

void Db::backup_to(Db& other, WorkProgress* progress) const {
    sqlite3_backup* b = sqlite3_backup_init(other.h_, "main", h_, "main");
    // SQLite records a failed start in the destination connection, so the error is read from
    // there.
    if (!b) other.fail();
    int rc = SQLITE_OK;
    if (!progress) {
        rc = sqlite3_backup_step(b, -1);
    } else {
        // 4 MB at a time at the usual page size: a flash drive shows steady progress
        constexpr int PAGES_PER_STEP = 1024;
        do {
            // Asked before each step, so a stop waits for one step at most. Finishing the backup
            // releases its handle and rolls back the unfinished copy.
            if (progress->stop_asked()) {
                sqlite3_backup_finish(b);
                throw WorkCancelled{};
            }
            rc = sqlite3_backup_step(b, PAGES_PER_STEP);
            const int total = sqlite3_backup_pagecount(b);
            // The page counts are refreshed only by a step, so they are read after it.
            progress->report(total - sqlite3_backup_remaining(b), total);
            // A lock held elsewhere is waited out in 20 ms pauses for as long as nobody asks to
            // stop. Without progress there is no such loop, and a busy result ends as a DbError.
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    }
    // Comes before the result is checked, so the handle is released on failure too.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) throw DbError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
    if (sqlite3_errcode(other.h_) != SQLITE_OK && sqlite3_errcode(other.h_) != SQLITE_DONE)
        other.fail();
}

void Db::backup_to(const QString& file) const {
    Db out(file);
    backup_to(out);
}

Tx::Tx(Db& d) : d_(d), outer_(d.depth_ == 0), uncaught_(std::uncaught_exceptions()) {
    // A statement run before the scope may have opened a transaction; the scope takes it over.
    if (outer_ && !d_.in_tx()) d_.exec("BEGIN");
    // Raised last: if BEGIN throws, the destructor never runs and the depth would stay too high.
    ++d_.depth_;
}

Tx::Tx() : Tx(db()) {}

Tx::~Tx() noexcept(false) { // NOLINT(bugprone-exception-escape): see the declaration
    --d_.depth_;
    // An inner scope decides nothing. If its exception is caught inside the outer scope, the inner
    // changes are still committed with the rest.
    if (!outer_) return;
    // Compared with the count at construction, not with zero, so a scope made while another
    // exception is already unwinding can still commit.
    if (std::uncaught_exceptions() > uncaught_) {
        try {
            d_.rollback();
        } catch (...) {
            // the original error is what the caller must see
        }
        return;
    }
    try {
        d_.commit();
    } catch (...) {
        // A failed COMMIT, for example on a busy database, can leave the transaction open; it is
        // undone so that later work does not join it.
        d_.rollback();
        throw;
    }
}

namespace {
// One pointer per thread, so setting it on a worker leaves the other threads on the process
// connection. It does not own the connection, which must outlive the scope.
thread_local Db* worker_connection = nullptr;
} // namespace

WorkerConnection::WorkerConnection(Db& own) {
    worker_connection = &own;
}

WorkerConnection::~WorkerConnection() {
    // Resets to none, not to an earlier value, so these scopes must not be nested on one thread.
    worker_connection = nullptr;
}

Db& db() {
    if (worker_connection) return *worker_connection;
    if (!g_db) throw DbError(QStringLiteral("no database is open"));
    return *g_db;
}

bool has_db() {
    return worker_connection || bool(g_db);
}

Db& open_db(const QString& path) {
    // The old connection closes before the new one opens. If opening then throws, no database is
    // open and db() throws until a later call succeeds.
    g_db.reset();
    g_db = std::make_unique<Db>(path);
    return *g_db;
}

void close_db() {
    g_db.reset();
}

QString explain_db_error(const DbError& e) {
    if (e.code == 0) return e.text;
    QString cause;
    // The low byte of an extended code is its general kind: 266 (SQLITE_IOERR_READ) & 0xff is 10,
    // SQLITE_IOERR, so one case covers all its variants.
    switch (e.code & 0xff) {
    case SQLITE_FULL:
        cause = QStringLiteral("القرص الذي عليه بيانات البرنامج ممتلئ. وفّر مساحة على هذا القرص "
                               "(احذف أو انقل ملفات لا تحتاجها وأفرغ سلة المحذوفات)، ثم حاول مرة "
                               "أخرى.");
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        cause = QStringLiteral("ملف البيانات أو المجلد الذي فيه للقراءة فقط، فلا يمكن الكتابة "
                               "فيه. أزل علامة \"للقراءة فقط\" من خصائص الملف والمجلد أو اطلب "
                               "صلاحية الكتابة عليهما، أو انقل مجلد البيانات إلى مكان يمكن الكتابة "
                               "فيه، ثم أعد تشغيل البرنامج.");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        cause = QStringLiteral("ملف البيانات مشغول الآن ببرنامج آخر، مثل برنامج نسخ احتياطي أو "
                               "برنامج مكافحة فيروسات أو نسخة ثانية من البرنامج مفتوحة. أغلق ذلك "
                               "البرنامج، ثم حاول مرة أخرى.");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        cause = QStringLiteral("ملف البيانات تالف (ربما بسبب انقطاع الكهرباء أو عطل في القرص). "
                               "استرجع آخر نسخة احتياطية سليمة من قائمة \"استرجاع نسخة "
                               "احتياطية\" (أو اطلب ذلك من صاحب المحل).");
        break;
    case SQLITE_IOERR:
        cause = QStringLiteral("تعذّرت القراءة من القرص أو الكتابة عليه. تأكد أن القرص أو الفلاشة "
                               "التي عليها البيانات موصولة وسليمة، ثم حاول مرة أخرى. إن تكرر "
                               "الخطأ فاتصل بالدعم الفني.");
        break;
    case SQLITE_CANTOPEN:
        cause = QStringLiteral("تعذّر فتح ملف البيانات: ربما نُقل مجلد البيانات أو حُذف، أو ليس "
                               "لهذا المستخدم صلاحية عليه. تأكد من وجود المجلد وصلاحياته، ثم أعد "
                               "تشغيل البرنامج.");
        break;
    case SQLITE_NOMEM:
        cause = QStringLiteral("ذاكرة الجهاز لا تكفي الآن. أغلق البرامج الأخرى، ثم حاول مرة "
                               "أخرى.");
        break;
    default:
        cause = QStringLiteral("حدث خطأ في قاعدة البيانات. حاول مرة أخرى، وإن تكرر الخطأ فاتصل "
                               "بالدعم الفني.");
    }
    return cause + QStringLiteral("\n(للدعم الفني: ") + e.text + QLatin1Char(')');
}

Value one(const Rows& rows) {
    // A stored null and a missing row give the same answer, so callers cannot tell them apart
    // here.
    if (rows.empty() || rows.front().empty()) return {};
    return rows.front().front();
}

} // namespace rf
