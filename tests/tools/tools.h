#pragma once
// Running the shop generator and the activity simulator as the people around the shop do.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace rf::test {

struct Run {
    int code = -1;
    QString out; // standard output and error together
};

inline Run run_tool(const QString& program, const QStringList& args, int timeout_ms = 120000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        p.waitForFinished();
        r.out = QStringLiteral("timed out\n");
    }
    r.out += QString::fromUtf8(p.readAll());
    if (p.exitStatus() == QProcess::NormalExit) r.code = p.exitCode();
    return r;
}

inline Run books(const QString& folder) {
    return run_tool(QStringLiteral(RAFOUN_SIM),
                    {QStringLiteral("--check"), QStringLiteral("--data"), folder});
}

} // namespace rf::test
