/*
 * Keeps print tests off the real machine. SetUp saves the environment, then points PATH at a
 * folder of the test that holds a recording xdg-open, so a launch leaves a file behind instead of
 * opening a window; TearDown puts the saved state back. fake_exe writes such recorders and started
 * waits for what they wrote, the two agreeing on the file through record(). add_party and add_inv
 * put rows straight into the database for tests to load and print.
 */
#include "fixture.h"

#include "data/db.h"
#include "printing/print.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace rf::test {

namespace {
const char* const ENV[] = {"PATH", "ProgramFiles", "ProgramFiles(x86)", "LocalAppData"};
}

void PrintStore::SetUp() {
    TempStore::SetUp();
    // An unset variable is saved as nullopt, apart from one set to nothing, so TearDown knows when
    // to unset instead of put.
    for (const char* var : ENV)
        saved_env_.append({var, qEnvironmentVariableIsSet(var)
                                    ? std::optional<QByteArray>(qgetenv(var))
                                    : std::nullopt});
    saved_tmpdir_ = TMPDIR;
    TMPDIR = path(QStringLiteral("print"));
    // Must be read before PATH is replaced below; tests that need the real programs put it back.
    real_path = qgetenv("PATH");
    bin = path(QStringLiteral("bin"));
    QDir().mkpath(bin);
    qputenv("PATH", QFile::encodeName(bin));
    qunsetenv("ProgramFiles");
    qunsetenv("ProgramFiles(x86)");
    qunsetenv("LocalAppData");
    fake_exe(bin, QStringLiteral("xdg-open"));
}

void PrintStore::TearDown() {
    for (const auto& [var, value] : saved_env_) {
        if (value)
            qputenv(var, *value);
        else
            qunsetenv(var);
    }
    TMPDIR = saved_tmpdir_;
    TempStore::TearDown();
}

QString PrintStore::fake_exe(const QString& dir, const QString& name, bool runnable) {
    QDir().mkpath(dir);
    const QString exe = QDir(dir).filePath(name);
    // Keyed by the bare file name, so two fakes of one name in different folders share a record.
    const QString rec = record(QFileInfo(name).fileName());
    QFile f(exe);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Written to a side file and moved, so the test never reads half a record.
    f.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\n"
                       "/bin/mv '%1.part' '%1'\n")
            .arg(rec)
            .toUtf8());
    // Closed before anything starts it: Linux refuses to execute a file still open for writing.
    f.close();
    f.setPermissions(runnable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                              : QFile::ReadOwner | QFile::WriteOwner);
    return exe;
}

// Returns at once when a record already exists, so a test that launches the same name twice must
// remove the first record.
std::optional<QStringList> PrintStore::started(const QString& name, int wait_ms) const {
    QDeadlineTimer deadline(wait_ms);
    const QString rec = record(name);
    while (!QFile::exists(rec)) {
        if (deadline.hasExpired()) return std::nullopt;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    QStringList out = read_text(rec).split(QLatin1Char('\n'));
    // The script ends each argument with a newline, so "a\nb\n" splits into a, b and an empty
    // tail, which is dropped.
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

qint64 PrintStore::add_party(const QString& kind, const QString& name, double bal) {
    q(QStringLiteral("insert into parties(kind, name, phone, note, bal) values(?, ?, '', '', ?)"),
      {kind, name, bal});
    return one(q(QStringLiteral("select max(id) from parties"))).to_int();
}

qint64 PrintStore::add_inv(const InvRecord& h, const std::vector<Line>& lines) {
    Tx tx;
    qr(QStringLiteral("insert into inv(kind, date, party, total, disc, paid, note, method, usr, "
                      "ts, recv, ref_inv, tax, trate) "
                      "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, null, ?, ?)"),
       {h.kind, h.date, h.party_id, h.total, h.disc, h.paid, h.note, h.method, h.usr, h.ts, h.recv,
        h.tax, h.trate});
    // Read before the next insert, which would replace the value.
    const qint64 id = one(qr(QStringLiteral("select last_insert_rowid()"))).to_int();
    for (const Line& l : lines) {
        qr(QStringLiteral("insert into products(code, name, cat, unit, buy, sell, qty) "
                          "values(?, ?, 'عام', 'قطعة', 0, ?, 0)"),
           {QStringLiteral("P%1-%2").arg(id).arg(l.name), l.name, l.price});
        const qint64 prod = one(qr(QStringLiteral("select last_insert_rowid()"))).to_int();
        qr(QStringLiteral("insert into items(inv, prod, qty, price, cost) values(?, ?, ?, ?, 0)"),
           {id, prod, l.qty, l.price});
    }
    return id;
}

QString read_text(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace rf::test
