#include "platform/browser.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#endif
#endif

namespace rf::platform {

QStringList browser_folders() {
    QStringList out;
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "LocalAppData"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty()) out << v;
    }
    return out;
}

#ifdef Q_OS_WIN
namespace {

QString registry_text(HKEY root, const wchar_t* key) {
    wchar_t buffer[MAX_PATH * 2] = {};
    DWORD size = sizeof(buffer);
    // an expandable value (%ProgramFiles%\...) comes back expanded
    if (RegGetValueW(root, key, nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return {};
    return QString::fromWCharArray(buffer).trimmed().remove(u'"');
}

} // namespace

QStringList registered_browsers() {
    QStringList out;
    for (const wchar_t* key :
         {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe",
          L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe"}) {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            const QString path = registry_text(root, key);
            if (!path.isEmpty() && QFileInfo(path).isFile()) {
                out << QDir::toNativeSeparators(path);
                break;
            }
        }
    }
    return out;
}
#else
QStringList registered_browsers() {
    return {};
}
#endif

QString find_executable(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

bool start_detached(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached();
}

bool start_watched(const QString& program, const QStringList& args,
                   const std::function<void(bool succeeded, int status)>& ended) {
    // Destroying a QProcess stops its program, so the watchers live until their program ends,
    // held here and never destroyed, not even at exit (a print started just before the shop
    // closes the window goes on printing).
    static auto* const watched = new QList<QProcess*>;
    auto* p = new QProcess;
    p->setProgram(program);
    p->setArguments(args);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(p, &QProcess::finished, p, [p, ended](int status, QProcess::ExitStatus how) {
        watched->removeOne(p);
        p->deleteLater();
        if (ended) ended(how == QProcess::NormalExit && status == 0, status);
    });
    p->start();
    // the program is there or not within milliseconds: the system starts it or refuses at once
    if (!p->waitForStarted(5000)) {
        delete p;
        return false;
    }
    watched->append(p);
    return true;
}

namespace {

#ifdef Q_OS_WIN
// ShellExecute hands the target to its registered program directly; no command interpreter
// ever parses it.
bool shell_open(const QString& target) {
    const auto r = ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(target.utf16()),
                                 nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<quintptr>(r) > 32;
}
#else
bool shell_open(const QString& target) {
#ifdef Q_OS_MACOS
    const QString opener = find_executable(QStringLiteral("open"));
#else
    const QString opener = find_executable(QStringLiteral("xdg-open"));
#endif
    if (opener.isEmpty()) return false;
    return start_detached(opener, {target});
}
#endif

} // namespace

bool open_file(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.isFile()) return false;
    return shell_open(QDir::toNativeSeparators(fi.absoluteFilePath()));
}

bool open_url(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return shell_open(url.toString(QUrl::FullyEncoded));
}

} // namespace rf::platform
