/*
 * Gives each printing test a closed world: SetUp builds the temporary store, saves the
 * environment, then leaves the search path holding one folder of fake programs. Each fake is a
 * copy of the argument recorder, which writes a rec_ file into the test's folder; started() waits
 * for that file and returns its lines. The recorder finds the folder through RAFOUN_TEST_RECORDS,
 * so that variable and record() must name the same place. TearDown puts back the environment and,
 * on Windows, the .html association, before the store is closed.
 */
#include "support/printing_fixture.h"

#include "data/db.h"
#include "data/session.h"
#include "printing/print.h"
#include "support/wine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

namespace rf::test {

namespace {
// Every variable that SetUp changes must be listed here, or its change outlives the test.
// RAFOUN_TEST_EXIT_STATUS is not set by SetUp; it is listed so that a test that sets it has it
// undone.
const char* const ENV[] = {"PATH", "ProgramFiles", "ProgramFiles(x86)", "LocalAppData",
                           "RAFOUN_TEST_RECORDS", "RAFOUN_TEST_EXIT_STATUS"};

#ifdef Q_OS_WIN
// Pages open through the per-user association of .html, pointed at the fake opener for the
// test's life. (A user choice made in Windows' own settings would still win over it.) Wine reads
// only the machine's classes, so under Wine the machine's association is set too.
const QString PAGE_CLASS = QStringLiteral("RafounTest.Page");

QStringList class_roots() {
    QStringList roots = {QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes")};
    if (under_wine()) roots << QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes");
    return roots;
}
#endif
} // namespace

// Adds the suffix on Windows only when it is missing, in either case of letters, so "tool" and
// "tool.exe" name the same file there.
QString program_path(const QString& dir, const QString& name) {
    QString file = QDir(dir).filePath(name);
#ifdef Q_OS_WIN
    if (!file.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) file += QLatin1String(".exe");
#endif
    return file;
}

// The base goes first: it replaces the whole session, which would wipe print_folder, and it opens
// the store that the tests write to.
void PrintStore::SetUp() {
    TempStore::SetUp();
    // An unset variable is kept as nullopt, apart from one set to an empty value, so that TearDown
    // can unset it again. This must run before the first qputenv below.
    for (const char* var : ENV)
        saved_env_.append({var, qEnvironmentVariableIsSet(var)
                                    ? std::optional<QByteArray>(qgetenv(var))
                                    : std::nullopt});
    session().print_folder = path(QStringLiteral("print"));
    real_path = qgetenv("PATH");
    bin = path(QStringLiteral("bin"));
    QDir().mkpath(bin);
    qputenv("PATH", QFile::encodeName(bin));
    qunsetenv("ProgramFiles");
    qunsetenv("ProgramFiles(x86)");
    qunsetenv("LocalAppData");
    // An empty name gives the temporary folder itself, the one where record() looks. Child
    // processes inherit the variable.
    qputenv("RAFOUN_TEST_RECORDS", QFile::encodeName(QDir::toNativeSeparators(path(QString()))));
    const QString opener = fake_exe(bin, QStringLiteral("xdg-open"));
#ifdef Q_OS_WIN
    for (const QString& root : class_roots()) {
        QSettings classes(root, QSettings::NativeFormat);
        // The old default is kept in the order of class_roots(), and TearDown matches the two
        // lists by index. An invalid value means there was no default.
        saved_html_classes_ << classes.value(QStringLiteral(".html/Default"));
        classes.setValue(QStringLiteral(".html/Default"), PAGE_CLASS);
        // The second argument is a literal %1 that stays in the stored command, giving
        // "<folder>\xdg-open.exe" "%1"; the shell puts the opened page's path there.
        classes.setValue(PAGE_CLASS + QStringLiteral("/shell/open/command/Default"),
                         QStringLiteral("\"%1\" \"%2\"")
                             .arg(QDir::toNativeSeparators(opener), QStringLiteral("%1")));
        classes.sync();
    }
#else
    Q_UNUSED(opener);
#endif
}

void PrintStore::TearDown() {
    for (const auto& [var, value] : saved_env_) {
        if (value)
            qputenv(var, *value);
        else
            qunsetenv(var);
    }
#ifdef Q_OS_WIN
    const QStringList roots = class_roots();
    // The second bound leaves alone a root whose old value was never saved.
    for (qsizetype i = 0; i < roots.size() && i < saved_html_classes_.size(); ++i) {
        QSettings classes(roots[i], QSettings::NativeFormat);
        classes.remove(PAGE_CLASS);
        if (saved_html_classes_[i].isValid())
            classes.setValue(QStringLiteral(".html/Default"), saved_html_classes_[i]);
        else
            classes.remove(QStringLiteral(".html/Default"));
        classes.sync();
    }
    saved_html_classes_.clear();
#endif
    TempStore::TearDown();
}

QString PrintStore::fake_exe(const QString& folder, const QString& name, bool runnable) {
    QDir().mkpath(folder);
    const QString exe = program_path(folder, name);
    // QFile::copy does not overwrite, so an earlier fake of the same name has to go first.
    QFile::remove(exe);
    if (runnable) {
        EXPECT_TRUE(QFile::copy(QStringLiteral(RAFOUN_RECORD_ARGS), exe)) << exe.toStdString();
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
        QFile f(exe);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a program\n");
        f.close();
        // Without the execute permission, and with plain text inside, the file exists but cannot
        // be started where permissions decide.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return exe;
}

// True at once when the file is already absent. Otherwise it retries every 50 ms and gives up only
// after a removal fails past the ten seconds.
bool PrintStore::remove_program(const QString& dir, const QString& name) {
    const QString file = program_path(dir, name);
    QDeadlineTimer deadline(10000);
    while (QFile::exists(file) && !QFile::remove(file)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// Must give the same name as the recorder, which drops ".exe" from its own file name: a full path
// ending in xdg-open.exe and plain xdg-open both lead to rec_xdg-open.
QString PrintStore::record(const QString& name) const {
    QString stem = QFileInfo(name).fileName();
    if (stem.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) stem.chop(4);
    return path(QStringLiteral("rec_") + stem);
}

std::optional<QStringList> PrintStore::started(const QString& name, int wait_ms) const {
    QDeadlineTimer deadline(wait_ms);
    const QString rec = record(name);
    // The recorder renames its finished file into place, so existence alone means the record is
    // whole. Events are processed while waiting, so that queued work of the code under test can
    // still run.
    while (!QFile::exists(rec)) {
        if (deadline.hasExpired()) return std::nullopt;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    QStringList out = read_text(rec).split(QLatin1Char('\n'));
    // Each argument ends with a newline, so "a\nb\n" splits into three pieces and the last is
    // dropped. Only one is removed, which keeps an empty final argument; a start with no arguments
    // gives an empty list, not nullopt.
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    // Windows programs are handed paths with backslashes; the tests compare with Qt's form
    for (QString& line : out)
        line = QDir::fromNativeSeparators(line);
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
       {h.kind, h.date, h.party_id, h.total, h.discount, h.paid, h.note, h.method, h.usr, h.ts, h.received,
        h.tax, h.trate});
    // Read before the product inserts below, which change last_insert_rowid().
    const qint64 id = one(qr(QStringLiteral("select last_insert_rowid()"))).to_int();
    for (const Line& l : lines) {
        // Each line gets a product of its own, with no stock and no cost. The invoice id is part
        // of the code, so the same name on invoices 7 and 8 gives two codes, P7-name and P8-name.
        qr(QStringLiteral("insert into products(code, name, cat, unit, buy, sell, qty) "
                          "values(?, ?, 'عام', 'قطعة', 0, ?, 0)"),
           {QStringLiteral("P%1-%2").arg(id).arg(l.name), l.name, l.price});
        const qint64 prod = one(qr(QStringLiteral("select last_insert_rowid()"))).to_int();
        qr(QStringLiteral("insert into items(inv, prod, qty, price, cost) values(?, ?, ?, ?, 0)"),
           {id, prod, l.qty, l.price});
    }
    return id;
}

// A file that cannot be opened gives the same empty string as an empty one.
QString read_text(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace rf::test
