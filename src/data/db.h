#pragma once
// The one connection of the process and the two query operations every other part builds on.
#include <QHash>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace rf {

class WorkProgress;

// A database failure; carries SQLite's own text and its extended result code (0 for a failure
// that this program describes itself).
struct DbError : std::runtime_error {
    explicit DbError(const QString& sqlite_text, int sqlite_code = 0)
        : std::runtime_error(sqlite_text.toStdString()), text(sqlite_text), code(sqlite_code) {}
    QString text;
    int code = 0;
};

// What a person is shown for a failure: the likely cause and what to do about it, in Arabic,
// then SQLite's own text on a last line for whoever gives support. A failure this program
// describes itself keeps its text.
QString explain_db_error(const DbError& e);

// One cell exactly as SQLite typed it: the table cell format tells integers from reals.
class Value {
  public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : v_(qint64(v)) {}
    Value(qint64 v) : v_(v) {}
    Value(long v) : v_(qint64(v)) {}
    Value(double v) : v_(v) {}
    Value(const QString& v) : v_(v) {}
    Value(const char* v) : v_(QString::fromUtf8(v)) {}
    template <class T> Value(const std::optional<T>& o) {
        if (o) *this = Value(*o);
    }

    bool is_null() const { return v_.index() == 0; }
    bool is_int() const { return v_.index() == 1; }
    bool is_real() const { return v_.index() == 2; }
    bool is_text() const { return v_.index() == 3; }

    qint64 to_int() const;   // 0 for null; reals are truncated; text parsed
    double to_real() const;  // 0 for null; text parsed
    QString to_text() const; // empty for null; numbers in SQLite's own text form
    // The text itself without a copy; empty when the value is not text.
    QStringView text_view() const {
        return is_text() ? QStringView(std::get<QString>(v_)) : QStringView();
    }
    bool operator==(const Value& o) const { return v_ == o.v_; }

  private:
    std::variant<std::monostate, qint64, double, QString> v_;
};

using Row = std::vector<Value>;
using Rows = std::vector<Row>;
using Args = std::vector<Value>;

class Db {
  public:
    // Opens (creating when missing) with the 10-second busy time-out; through the SQLite file
    // layer named `vfs` when given (page_checksums_vfs()), else the default one.
    explicit Db(const QString& path, bool read_only = false, const char* vfs = nullptr);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs one statement and returns its rows without committing. A data-changing
    // statement opens a deferred transaction when none is open.
    Rows qr(const QString& sql, const Args& args = {});
    // Streams the rows of a read to `fn` one at a time, for large lists.
    void each(const QString& sql, const Args& args, const std::function<void(const Row&)>& fn);
    // Runs one statement, then commits. Never inside a transaction scope.
    Rows q(const QString& sql, const Args& args = {});
    // Runs several statements; commits any open transaction first.
    void script(const QString& sql);
    void commit();
    void rollback();
    bool in_tx() const;
    int tx_depth() const { return depth_; }
    qint64 total_changes() const;
    qint64 last_id() const; // rowid of the last insert
    QString path() const { return path_; }
    sqlite3* handle() const { return h_; }

    // Called for every row this connection inserts, updates or deletes in a table with row
    // ids (changes later rolled back too), with the table's name and the row's id; for the
    // readers that keep a table in memory. One hook per connection; an empty one removes it.
    // The hook must not run statements.
    using RowHook = std::function<void(const char* table, qint64 id)>;
    void set_row_hook(RowHook hook);
    // Asked now and then while a statement runs; true stops the statement, which then fails
    // with SQLITE_INTERRUPT. For long reads that a person may stop. Empty removes it.
    void set_stop_check(std::function<bool()> stop);

    // Consistent copy of the whole database (write-ahead log included) into another file
    // or connection, with SQLite's online backup.
    // With `progress`, the pages go over in steps that report how many are copied and stop with
    // WorkCancelled when asked to.
    void backup_to(const QString& file) const;
    void backup_to(Db& other, WorkProgress* progress = nullptr) const;

  private:
    friend class Tx;
    sqlite3_stmt* prepare(const QString& sql);
    [[noreturn]] void fail() const;
    void exec(const char* sql);

    sqlite3* h_ = nullptr;
    QString path_;
    int depth_ = 0;
    QHash<QString, sqlite3_stmt*> cache_;
    RowHook row_hook_;
    std::function<bool()> stop_check_;
};

// Transaction scope: BEGIN when made, COMMIT at a normal end, ROLLBACK when an exception
// leaves it (the exception passes on unchanged). Scopes nest: only the outermost one ends
// the transaction.
class Tx {
  public:
    explicit Tx(Db& d);
    Tx(); // on the process connection
    // A failed commit must reach the caller; during unwinding it only rolls back.
    ~Tx() noexcept(false); // NOLINT(bugprone-exception-escape)
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;

  private:
    Db& d_;
    bool outer_;
    int uncaught_;
};

// The process connection; open_db replaces it (start-up, recovery, tests). On a worker thread
// inside a WorkerConnection scope, the worker's own connection instead.
Db& db();
bool has_db();

// Lets the core's reading functions (reports) run on a worker thread: inside the scope, db() on
// this thread is the worker's own read-only connection, never the interface's.
class WorkerConnection {
  public:
    explicit WorkerConnection(Db& own);
    ~WorkerConnection();
    WorkerConnection(const WorkerConnection&) = delete;
    WorkerConnection& operator=(const WorkerConnection&) = delete;
};
Db& open_db(const QString& path);
void close_db();

inline Rows q(const QString& sql, const Args& args = {}) {
    return db().q(sql, args);
}
inline Rows qr(const QString& sql, const Args& args = {}) {
    return db().qr(sql, args);
}

// First cell of the first row, or null when there is no row.
Value one(const Rows& rows);

} // namespace rf
