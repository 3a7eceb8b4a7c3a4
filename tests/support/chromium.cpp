/*
 * Finds an installed Chromium, has it print a local HTML file to PDF and reads the page sizes
 * back, so that a test can check the printed layout. print_to_pdf gets the program from
 * chromium(), while pdf_pages needs only the finished file and pdfinfo. No state is kept between
 * calls.
 */
#include "support/chromium.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace rf::test {

std::optional<QString> chromium() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty()) return p;
    }
    return std::nullopt;
}

bool print_to_pdf(const QString& html, const QString& pdf, int timeout_ms) {
    const auto exe = chromium();
    if (!exe) return false;
    // A profile of its own, removed on return, keeps the run apart from any other Chromium session
    // of the user.
    QTemporaryDir profile;
    QProcess p;
    // The machine has no outside network: keep Chromium from trying to reach it.
    p.start(*exe, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                   QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                   QStringLiteral("--no-first-run"),
                   QStringLiteral("--disable-background-networking"),
                   QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                   QStringLiteral("--no-pdf-header-footer"),
                   QStringLiteral("--user-data-dir=") + profile.path(),
                   QStringLiteral("--print-to-pdf=") + pdf,
                   QUrl::fromLocalFile(html).toString()});
    if (!p.waitForFinished(timeout_ms)) {
        // The second wait lets the killed process end before its profile folder is removed.
        p.kill();
        p.waitForFinished();
        return false;
    }
    return QFile(pdf).size() > 0;
}

QList<QSizeF> pdf_pages(const QString& pdf) {
    QProcess p;
    // With a page range pdfinfo prints a size line for each page, the form the pattern below looks
    // for.
    p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("100000"), pdf});
    p.waitForFinished(60000);
    QList<QSizeF> out;
    static const QRegularExpression re(
        QStringLiteral("Page\\s+\\d+\\s+size:\\s+([\\d.]+)\\s+x\\s+([\\d.]+)\\s+pts"));
    auto it = re.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
    // A point is 1/72 inch, so a width of 595.28 points comes out as 210 mm.
    const double mm = 25.4 / 72.0;
    while (it.hasNext()) {
        const auto m = it.next();
        out << QSizeF(m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm);
    }
    return out;
}

}  // namespace rf::test
