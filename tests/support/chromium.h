#pragma once
// A real headless Chromium for tests where the printed layout matters.
#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

namespace rf::test {

// The Chromium executable, or none when it is not installed.
std::optional<QString> chromium();

// Prints a local HTML file to PDF; false when Chromium failed or wrote nothing.
bool print_to_pdf(const QString& html, const QString& pdf, int timeout_ms = 120000);

// Page sizes of a PDF in millimetres, read with pdfinfo.
QList<QSizeF> pdf_pages(const QString& pdf);

}  // namespace rf::test
